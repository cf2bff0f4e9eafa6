// Bit-for-bit comparison of string courses and waveguides, naming the first field that differs.
#pragma once

#include "SameBits.h"
#include "StringCourse.h"

#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

namespace velmora::test
{
// Describes the first field in which two courses differ, bit for bit; empty when they agree.
class Difference
{
public:
    // Records only the first mismatch: once text is set, later calls do nothing, so the order of
    // calls decides which field is named. Arithmetic values are printed with unary plus so that
    // char-sized integers show as numbers. Other types give the name alone.
    template <typename T>
    void field (const char* name, const T& a, const T& b)
    {
        if (text.empty() && ! sameBits (a, b))
        {
            std::ostringstream out;
            out << name;
            if constexpr (std::is_arithmetic_v<T>)
                out << ": " << +a << " vs " << +b;
            text = out.str();
        }
    }

    // The lines are compared as the waveguide step leaves them: a nut side the string bank left
    // unwritten is written out first, in a copy.
    void section (const std::string& name, const DispersionSection& a, const DispersionSection& b)
    {
        field ((name + ".a1").c_str(), a.a1, b.a1);
        field ((name + ".a2").c_str(), a.a2, b.a2);
        field ((name + ".x1").c_str(), a.x1, b.x1);
        field ((name + ".x2").c_str(), a.x2, b.x2);
        field ((name + ".y1").c_str(), a.y1, b.y1);
        field ((name + ".y2").c_str(), a.y2, b.y2);
    }

    // Brings both waveguides to their written-out form, then compares the four delay lines, the
    // tuning section, the section count, each dispersion section and lossY1, in that order.
    void waveguide (const char* name, const StringWaveguide& waveA, const StringWaveguide& waveB)
    {
        // The copies must live as long as a and b, because writtenOut may return a reference to
        // one of them.
        StringWaveguide copyA, copyB;
        const StringWaveguide& a = writtenOut (waveA, copyA);
        const StringWaveguide& b = writtenOut (waveB, copyB);
        const std::string prefix = name;
        for (std::size_t k = 0; k < 4; ++k)
        {
            const std::string line = prefix + ".lines[" + std::to_string (k) + "]";
            field ((line + ".writeIndex").c_str(), a.lines[k].writeIndex, b.lines[k].writeIndex);
            field ((line + ".delay").c_str(), a.lines[k].delay, b.lines[k].delay);
            // Buffers match only when their sizes agree and their float bytes are identical, so
            // 0.0f and -0.0f differ and a NaN matches a NaN with the same bits. The size test
            // comes first, so memcmp runs only on equal lengths.
            if (text.empty() && (a.lines[k].buffer.size() != b.lines[k].buffer.size()
                                 || std::memcmp (a.lines[k].buffer.data(), b.lines[k].buffer.data(), a.lines[k].buffer.size() * sizeof (float)) != 0))
                text = line + ".buffer";
        }
        section (prefix + ".tuning", a.tuning, b.tuning);
        field ((prefix + ".sectionCount").c_str(), a.sectionCount, b.sectionCount);
        // Sections are compared by index over the length of a's sections array, after sectionCount
        // has already had its turn.
        for (std::size_t i = 0; i < a.sections.size(); ++i)
            section (prefix + ".sections[" + std::to_string (i) + "]", a.sections[i], b.sections[i]);
        field ((prefix + ".lossY1").c_str(), a.lossY1, b.lossY1);
    }

    // Returns s itself when neither nutSkipped nor bridgeSkipped is set. Otherwise it copies s
    // into copy and calls refillSkipped on the copy, leaving the caller's waveguide as it was.
    static const StringWaveguide& writtenOut (const StringWaveguide& s, StringWaveguide& copy)
    {
        if ((s.nutSkipped | s.bridgeSkipped) == 0)
            return s;
        copy = s;
        copy.refillSkipped();
        return copy;
    }

    // Compares the three strings, the two extra lines, the three-entry bridge and injection
    // arrays, the hammer and the scalar fields, naming only the first difference. Array entries
    // reuse one name, so the text does not say which index differed.
    void course (const StringCourse& a, const StringCourse& b)
    {
        waveguide ("strings[0]", a.strings[0], b.strings[0]);
        waveguide ("strings[1]", a.strings[1], b.strings[1]);
        waveguide ("strings[2]", a.strings[2], b.strings[2]);
        waveguide ("resonanceLine", a.resonanceLine, b.resonanceLine);
        waveguide ("polarisationLine", a.polarisationLine, b.polarisationLine);
        for (std::size_t k = 0; k < 3; ++k)
        {
            field ("bridgeSample", a.bridgeSample[k], b.bridgeSample[k]);
            field ("injectionRing", a.injectionRing[k], b.injectionRing[k]);
        }
        field ("ringIndex", a.ringIndex, b.ringIndex);
        field ("hammer.position", a.hammer.position, b.hammer.position);
        field ("hammer.velocity", a.hammer.velocity, b.hammer.velocity);
        field ("hammer.stringPosition", a.hammer.stringPosition, b.hammer.stringPosition);
        field ("hammer.force", a.hammer.force, b.hammer.force);
        field ("hammer.contactSamplesLeft", a.hammer.contactSamplesLeft, b.hammer.contactSamplesLeft);
        field ("hammer.contactSampleCount", a.hammer.contactSampleCount, b.hammer.contactSampleCount);
        field ("reflection", a.reflection, b.reflection);
        field ("bridgeMean", a.bridgeMean, b.bridgeMean);
        field ("bridgeForce", a.bridgeForce, b.bridgeForce);
        field ("couplingWeight", a.couplingWeight, b.couplingWeight);
        field ("peak", a.peak, b.peak);
        field ("active", a.active, b.active);
        field ("struck", a.struck, b.struck);
    }

    // Empty until the first mismatch; after that it holds the field path, such as
    // strings[1].lines[2].buffer, plus both values for arithmetic fields.
    std::string text;
};
} // namespace velmora::test
