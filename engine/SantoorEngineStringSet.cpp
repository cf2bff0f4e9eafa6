// The string set: the courses of the current scale, their designs and what follows from them.
#include "SantoorEngine.h"

#include "DispersionTables.h"
#include "StringDesign.h"
#include "Xorshift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;

    // Impedance of a course's strings per hertz, by register (the wound bass strings are heavier).
    double impedanceFactor (int note) noexcept
    {
        return note < 60 ? 0.002355252012396268 : 0.001598065351028056;
    }

    // Frequency ratio of the polarisation line: 0.3 cent above the course.
    constexpr double kPolarisationRatio = 1.000173301810164;
} // namespace

void SantoorEngine::buildStringSet (const EngineParams& params) noexcept
{
    coursesResting = false;
    stringSet = makeStringSet (params);
    const int count = stringSet.count;
    dampedTargetsTime = std::numeric_limits<float>::quiet_NaN();

    // Every course's five designs are requested first and made together, then loaded.
    DesignRequest requests[kCourseSlotCount * kDesignsPerCourse];
    StringDesign* designs[kCourseSlotCount * kDesignsPerCourse];
    bool changed[kCourseSlotCount] {};
    for (int i = 0; i < count; ++i)
    {
        const auto slot = static_cast<std::size_t> (i);
        changed[slot] = beginCourse (courses[slot], stringSet.tunings[slot], params, requests + i * kDesignsPerCourse,
                                     designs + i * kDesignsPerCourse);
    }

    const int designCount = count * kDesignsPerCourse;
    if (path == EnginePath::Reference)
        designStringsReference (requests, designs, designCount, internalRate);
    else
        designStrings (requests, designCount, internalRate, designMemo.data(), designs, simdLevel);
    designReferenceStrings (requests);

    for (int i = 0; i < count; ++i)
        finishCourse (i, changed[i]);

    for (int i = stringSet.count; i < kCourseSlotCount; ++i)
    {
        // A slot that loses its course keeps whatever its lines hold.
        const auto slot = static_cast<std::size_t> (i);
        linesMayHoldSound[slot] = linesMayHoldSound[slot] || courses[slot].active;
        courses[slot].active = false;
        courses[slot].note = 0;
    }

    // The held keys now land on the new set's courses.
    countHeldNotes();
}

// The courses' struck lines (strings and polarisation line) designed again at the reference rate,
// whose whole-sample strike points they keep (the designs themselves at that rate), from the
// requests of their designs.
void SantoorEngine::designReferenceStrings (const DesignRequest* requests) noexcept
{
    const int count = stringSet.count;
    if (internalRate == kReferenceInternalRate)
    {
        for (int i = 0; i < count; ++i)
        {
            StringCourse& c = courses[static_cast<std::size_t> (i)];
            c.referenceDesigns = c.designs;
            c.polarisationReferenceDesign = c.polarisationDesign;
        }
        return;
    }

    DesignRequest struck[kCourseSlotCount * kStruckLines];
    StringDesign* designs[kCourseSlotCount * kStruckLines];
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        const DesignRequest* own = requests + i * kDesignsPerCourse;
        for (int k = 0; k < kUnisonStrings; ++k)
        {
            struck[i * kStruckLines + k] = own[k];
            designs[i * kStruckLines + k] = &c.referenceDesigns[static_cast<std::size_t> (k)];
        }
        struck[i * kStruckLines + kUnisonStrings] = own[kPolarisationDesignIndex];
        designs[i * kStruckLines + kUnisonStrings] = &c.polarisationReferenceDesign;
    }
    const int designCount = count * kStruckLines;
    if (path == EnginePath::Reference)
        designStringsReference (struck, designs, designCount, kReferenceInternalRate);
    else
        designStrings (struck, designCount, kReferenceInternalRate, referenceMemo.data(), designs, simdLevel);
}

// The tuning, impedance and strike point of a course, and the requests for its five designs: its
// three strings, the resonance line and the polarisation line, in that order. Returns whether the
// course moved to another note or frequency.
bool SantoorEngine::beginCourse (StringCourse& course, const StringTuning& tuning, const EngineParams& params,
                                 DesignRequest* requests, StringDesign** designs) noexcept
{
    const int n = tuning.note;
    const double f = tuning.frequency;
    const int j = n - kLowestCourseNote;

    const bool changed = course.note != n || std::fabs (course.frequency - f) > 1e-9;
    course.note = n;
    course.frequency = f;

    course.impedance = impedanceFactor (n) * std::pow (2.0, (43 - n) / 42.0) * 0.5 * f;
    const double B = kInharmonicity[static_cast<std::size_t> (std::clamp (j, 0, kCourseSlotCount - 1))];
    course.inharmonicity = B;

    // Every note draws the same three numbers, so its strings always detune the same way.
    std::uint32_t x = static_cast<std::uint32_t> (n) * 0x85EBCA77u;
    if (x == 0)
        x = 1;
    const double u1 = nextSignedRandom (x);
    const double u2 = nextSignedRandom (x);
    const double u3 = nextSignedRandom (x);

    double d = params.decay;
    if (d < 0.05)
        d = 0.05;
    const double lossLow = 0.9 / d;
    const double lossHigh = 2.0 / d;
    const double spread = params.spread;

    // Unison: the outer strings 1.5 cents below and above the middle one, each with its own offset.
    const double stringFrequency[kUnisonStrings] = {
        f * std::pow (2.0, spread * (0.6 * u1 - 1.5) / 1200.0),
        f,
        f * std::pow (2.0, spread * (0.6 * u2 + 1.5) / 1200.0),
    };
    for (int k = 0; k < kUnisonStrings; ++k)
    {
        requests[k] = { stringFrequency[k], B, lossLow, lossHigh, n };
        designs[k] = &course.designs[static_cast<std::size_t> (k)];
    }

    // The resonance line sits between 2.2 and 3.6 times the course frequency, fixed per note; it has
    // no dispersion (note 0 has no modes).
    const double u = static_cast<double> ((static_cast<std::uint32_t> (j + 1) * 0x9E3779B1u) >> 8) * (1.0 / 16777216.0);
    requests[3] = { f * (2.2 + 1.4 * u), 0.0, 1.8 / d, 4.0 / d, 0 };
    designs[3] = &course.resonanceDesign;

    requests[kPolarisationDesignIndex] = { f * kPolarisationRatio, B, lossLow, lossHigh, n };
    designs[kPolarisationDesignIndex] = &course.polarisationDesign;

    course.strikeTarget = (1.0 + 0.12 * u3) * static_cast<double> (params.strike);
    if (changed)
        course.strikePosition = course.strikeTarget;
    return changed;
}

// Loads the designs into the waveguides and sets what depends on them; silences a course that moved.
void SantoorEngine::finishCourse (int slot, bool changed) noexcept
{
    StringCourse& course = courses[static_cast<std::size_t> (slot)];
    const double f = course.frequency;
    const double R = internalRate;

    for (int k = 0; k < kUnisonStrings; ++k)
    {
        StringWaveguide& s = course.strings[static_cast<std::size_t> (k)];
        const StringDesign& design = course.designs[static_cast<std::size_t> (k)];
        s.strikePosition = course.strikePosition;
        s.split (design.loopDelay, course.referenceDesigns[static_cast<std::size_t> (k)].loopDelay, R / kReferenceInternalRate);
        s.applyDesign (design);
    }
    course.resonanceLine.strikePosition = 0.3;
    course.resonanceLine.split (course.resonanceDesign.loopDelay);
    course.resonanceLine.applyDesign (course.resonanceDesign);
    course.appliedBendCents = kNoBendApplied;
    course.polarisationLine.strikePosition = course.strikePosition;
    course.polarisationLine.split (course.polarisationDesign.loopDelay, course.polarisationReferenceDesign.loopDelay, R / kReferenceInternalRate);
    course.polarisationLine.applyDesign (course.polarisationDesign);

    // The share of the wave the loss filter takes per period at the course frequency.
    const StringDesign& middle = course.designs[1];
    const double b0 = middle.lossB0;
    const double a1 = middle.lossA1;
    const double w = kTwoPi * f / R;
    double g = std::fabs (b0) / std::sqrt (a1 * a1 + 2.0 * a1 * std::cos (w) + 1.0);
    if (g < 1e-9)
        g = 1e-9;
    course.bridgeLoss = static_cast<float> (1.0 - std::exp (std::log (g) * middle.stretchedFrequency / f));

    course.gain = 1.0f;
    course.pan = 1.0f - static_cast<float> (course.note - kLowestCourseNote) / 43.0f;
    course.dampedReflection = static_cast<float> (std::exp (-6.91 / (0.08 * f)));

    if (changed)
        silenceCourse (slot);
}

// StringCourse::silence, except that the fast path leaves out the clearing of lines that are known
// to hold nothing: those of a course that has not been simulated since they were last cleared. (Under
// automation of A4 every block moves every course, and clearing all lines would be most of the work.)
void SantoorEngine::silenceCourse (int slot) noexcept
{
    const auto i = static_cast<std::size_t> (slot);
    StringCourse& course = courses[i];
    if (path == EnginePath::Reference || course.active || linesMayHoldSound[i])
    {
        course.silence();
        linesMayHoldSound[i] = false;
        return;
    }
    course.stopMotion();
}
} // namespace velmora
