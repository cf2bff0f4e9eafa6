#pragma once

#include "EngineDriver.h"
#include "SantoorEngine.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace velmora::test
{
// The default parameters without random variation: every stroke is the nominal one.
inline EngineParams withoutVariation()
{
    EngineParams p;
    p.variation = 0.0f;
    return p;
}

// An engine prepared by the driver for a host rate, with the given parameters applied.
inline std::unique_ptr<SantoorEngine> preparedEngine (double hostRate = 48000.0, const EngineParams& params = {})
{
    auto engine = prepareEngine (hostRate, params);
    if (engine == nullptr)
        throw std::invalid_argument ("unusable test rate");
    return engine;
}

inline void fillWaveguide (StringWaveguide& s, float value)
{
    for (auto& line : s.lines)
        std::fill (line.buffer.begin(), line.buffer.end(), value);
    s.tuning.x1 = s.tuning.x2 = s.tuning.y1 = s.tuning.y2 = s.lossY1 = value;
    for (auto& section : s.sections)
        section.x1 = section.x2 = section.y1 = section.y2 = value;
}

inline bool waveguideIs (const StringWaveguide& s, float value)
{
    for (const auto& line : s.lines)
        if (line.buffer.empty() || ! std::all_of (line.buffer.begin(), line.buffer.end(), [value] (float x) { return x == value; }))
            return false;
    const DispersionSection& t = s.tuning;
    if (t.x1 != value || t.x2 != value || t.y1 != value || t.y2 != value || s.lossY1 != value)
        return false;
    return std::all_of (s.sections.begin(), s.sections.end(), [value] (const DispersionSection& d)
                        { return d.x1 == value && d.x2 == value && d.y1 == value && d.y2 == value; });
}

// Puts sound into every line and filter of a course and hammer force into its rings.
inline void soundCourse (StringCourse& course)
{
    for (auto& s : course.strings)
        fillWaveguide (s, 0.25f);
    fillWaveguide (course.resonanceLine, 0.25f);
    fillWaveguide (course.polarisationLine, 0.25f);
    for (auto& ring : course.injectionRing)
        ring.fill (0.5f);
}

// Whether every line and filter memory of a course holds `sample` and every ring slot `force`.
inline bool courseHolds (const StringCourse& course, float sample, float force)
{
    bool all = waveguideIs (course.resonanceLine, sample) && waveguideIs (course.polarisationLine, sample);
    for (const auto& s : course.strings)
        all = all && waveguideIs (s, sample);
    for (const auto& ring : course.injectionRing)
        all = all && std::all_of (ring.begin(), ring.end(), [force] (float x) { return x == force; });
    return all;
}

inline bool courseIsSounding (const StringCourse& course) { return courseHolds (course, 0.25f, 0.5f); }
inline bool courseIsSilent (const StringCourse& course) { return courseHolds (course, 0.0f, 0.0f); }

inline bool sameDesign (const StringDesign& a, const StringDesign& b)
{
    return a.stretchedFrequency == b.stretchedFrequency && a.loopDelay == b.loopDelay && a.tuningA1 == b.tuningA1
        && a.tuningA2 == b.tuningA2 && a.frac == b.frac && a.period == b.period && a.modes.count == b.modes.count
        && a.modes.radius == b.modes.radius && a.modes.angle == b.modes.angle && a.lossB0 == b.lossB0
        && a.lossA1 == b.lossA1;
}

inline bool sameStringSet (const StringSet& a, const StringSet& b)
{
    if (a.count != b.count || a.noteToCourse != b.noteToCourse)
        return false;
    for (std::size_t i = 0; i < a.tunings.size(); ++i)
        if (a.tunings[i].note != b.tunings[i].note || a.tunings[i].frequency != b.tunings[i].frequency)
            return false;
    return true;
}

// Index of the course slot that holds a note, -1 for none.
inline int slotOf (const SantoorEngine& engine, int note)
{
    for (int i = 0; i < engine.stringSet.count; ++i)
        if (engine.stringSet.tunings[static_cast<std::size_t> (i)].note == note)
            return i;
    return -1;
}
} // namespace velmora::test
