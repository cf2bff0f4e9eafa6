#pragma once

// The string stage laid out in lanes: the state the vector kernels run on for one render call.
// Plain data only. The kernels are compiled for instruction sets the host may lack, so this header
// must never grow inline functions: the linker could keep a copy compiled for the wrong machine.
//
// How a call is run. Within a run of samples no longer than the shortest bridge-side delay of the
// strings, every bridge-side read of the strings returns a sample written before the run began.
// So the bridge samples, the bridge sum and every filter chain's input are known for the whole run
// at its start; the chains can then run one section at a time along the run with their state in
// registers, and each waveguide's lines can be read and written in one sweep along the run. Every
// value is still computed by the same operations as in the scalar update, only independent work is
// done in another order. Waveguides whose own bridge-side delay is shorter than the run (the
// resonance lines of high courses) only feed their course's output, so they simply run sample by
// sample alongside, their lines lane by lane and their filter chains side by side in the order of
// the scalar update's step (AloneRows); the hammers and rings of busy courses run through the
// course's own step (stepBusyCourse).

#include "../CourseRange.h"
#include "../StringConstants.h"

#include <cstdint>

namespace velmora
{
struct StringCourse;
struct StringWaveguide;
}

namespace velmora::simd
{
// Lanes per group: the widest vector the kernels use (16 floats); narrower kernels walk a group
// in 4 or 2 steps.
inline constexpr int kGroupLanes = 16;

// Longest run of samples done at once.
inline constexpr int kRunLength = 32;

// Waveguides of a struck course, in plane order: the unison strings, the resonance line and the
// polarisation line. A course ringing in sympathy runs plane 0 only.
inline constexpr int kStringPlanes = kUnisonStrings;
inline constexpr int kResonancePlane = kStringPlanes;
inline constexpr int kPolarisationPlane = kStringPlanes + 1;
inline constexpr int kPlanes = kStringPlanes + 2;

// Struck and sympathetic courses fill groups of their own, so at most one group per class is
// partly filled: one group more than all courses fill, of which all but one may be struck.
inline constexpr int kMaxCourses = kCourseSlotCount;
inline constexpr int kMaxCourseGroups = (kMaxCourses + kGroupLanes - 1) / kGroupLanes + 1;
inline constexpr int kMaxWaveGroups = kPlanes * (kMaxCourseGroups - 1) + 1;
static_assert (kMaxCourseGroups == 4 && kMaxWaveGroups == 16);

// One delay line per lane: sample t of the call reads position (readStart + t) & mask and writes
// position (writeStart + t) & mask of buffer.
struct alignas(64) LaneLines
{
    std::int32_t mask[kGroupLanes];
    std::int32_t readStart[kGroupLanes];  // writeIndex - delay at the start of the call
    std::int32_t writeStart[kGroupLanes]; // writeIndex at the start of the call
    float* buffer[kGroupLanes];
};

// One dispersion section for the lanes of a group. Its six rows follow the order of a waveguide's
// section, and the sections of a group follow one another: a group's cascades are the transpose of
// its lanes' cascades.
struct alignas(64) LaneSection
{
    float a1[kGroupLanes];
    float a2[kGroupLanes];
    float x1[kGroupLanes];
    float x2[kGroupLanes];
    float y1[kGroupLanes];
    float y2[kGroupLanes];
};

// Sixteen waveguides of one plane, side by side. Lane j belongs to lane j of its course group.
struct alignas(64) WaveGroup
{
    LaneLines lines[4];

    LaneSection tuning; // the tuning allpass, a section of the same form
    float lossB0[kGroupLanes];
    float lossA1[kGroupLanes];
    float lossY1[kGroupLanes];
    LaneSection sections[kMaxDispersionSections];
    std::int32_t sectionCount[kGroupLanes];

    // Every lane's own dispersion cascade, its kMaxDispersionSections sections of six floats (a1, a2, x1,
    // x2, y1, y2) side by side; null for a lane without a waveguide. The kernel moves them into
    // `sections` at the start of a call and the states back at its end.
    float* sectionSource[kGroupLanes];

    // Per vector of the kernel's width: sections every lane in use runs, and sections any runs.
    std::int32_t sharedSections[kGroupLanes / 4];
    std::int32_t maxSections[kGroupLanes / 4];

    // Lanes that run sample by sample (1), not in runs (0).
    std::int32_t alone[kGroupLanes];

    // Excitation of a lane whose course's hammer and rings are at rest for the whole call, toward
    // the bridge and toward the nut.
    float restExcitation[kGroupLanes];
    float restNutExcitation[kGroupLanes];

    // Per lane: samples since lines 0 and 1 were last written, samples for which they were
    // written with +0 toward the nut and the delays as they are, and samples since line 2 was last
    // written (StringWaveguide::nutSkipped, nutSteady, bridgeSkipped).
    std::int32_t nutSkipped[kGroupLanes];
    std::int32_t nutSteady[kGroupLanes];
    std::int32_t bridgeSkipped[kGroupLanes];

    float bridge[kRunLength][kGroupLanes]; // line 2 read, per sample of the run
    float signal[kRunLength][kGroupLanes]; // the filter chain's input, then its output
};

// Per sample of the run, per course lane.
struct alignas(64) CourseRun
{
    float mean[kRunLength][kMaxCourseGroups * kGroupLanes];
    float force[kRunLength][kMaxCourseGroups * kGroupLanes];
    float weight[kRunLength][kMaxCourseGroups * kGroupLanes];
    float contribution[kRunLength][kMaxCourseGroups * kGroupLanes];
    float reflection[kRunLength][kMaxCourseGroups * kGroupLanes]; // after the damping glide
    // Per course lane, 1 where the glide left the reflections of the lane's vector as they are all
    // run long: its reflection is then StringLanes::reflection and its weight steadyWeight, and
    // neither row holds them.
    std::int32_t steady[kMaxCourseGroups * kGroupLanes];
    float steadyWeight[kMaxCourseGroups * kGroupLanes];
    // Of busy courses only (the others take their rest values all run long): the injection, and
    // what the polarisation line takes toward its nut.
    float injection[kRunLength][kMaxCourseGroups * kGroupLanes];
    float polarisationNut[kRunLength][kMaxCourseGroups * kGroupLanes];
    float leftPart[kRunLength][kMaxCourseGroups * kGroupLanes];
    float rightPart[kRunLength][kMaxCourseGroups * kGroupLanes];
    float bridgeSum[kRunLength]; // the bridge sum times the coupling: a course's coupled share is its weight times it
};

// A course whose hammer is in contact or whose rings still carry force: its strings run their
// lines sample by sample, with the course's own step for its hammer and rings.
struct BusyCourse
{
    int lane;                      // course lane (group * 16 + lane in group)
    int strings;                   // strings in use: all when struck, else 1
    int waveGroup[kUnisonStrings]; // wave group of each string in use
    StringCourse* course;
};

// A waveguide too short for the run: it runs on its own, sample by sample, its filter chain in
// the alone rows. The chains run over its lane of the wave group too; what they leave there is not
// used.
struct AloneLane
{
    int courseLane;
    int waveGroup;
    int lane;  // lane in the wave group
    int plane; // resonance or polarisation
    StringWaveguide* wave;
};

// The filter chains of the waveguides too short for the run, side by side in the order of
// StringLanes::aloneLanes; lanes past the last hold no waveguide and filter silence. Filled by the
// bank from the waveguides and written back by it. The chains run along stretches no longer than
// any of these waveguides' line 3 delays: within one, nothing the chains give reaches their own
// input.
inline constexpr int kMaxAloneLanes = kMaxCourses * 2;
inline constexpr int kAloneRowLanes = (kMaxAloneLanes + kGroupLanes - 1) / kGroupLanes * kGroupLanes;

struct alignas(64) AloneRows
{
    float tuning[6][kAloneRowLanes]; // the tuning allpass: a1, a2, x1, x2, y1, y2
    float lossB0[kAloneRowLanes];
    float lossA1[kAloneRowLanes];
    float lossY1[kAloneRowLanes];
    std::int32_t sectionCount[kAloneRowLanes];
    float sections[kMaxDispersionSections][6][kAloneRowLanes]; // a1, a2, x1, x2, y1, y2
    float signal[kRunLength][kAloneRowLanes]; // the chain's input, then the loss filter's output, per sample of the stretch
};

// Everything one render call runs on. Course lanes are numbered group * 16 + lane in group.
// Trivial on purpose (see above): the owner value-initialises it.
struct alignas(64) StringLanes
{
    int courseGroups;
    int struckGroups;                  // course groups 0 .. struckGroups - 1 hold struck courses
    int usedLanes[kMaxCourseGroups];
    int waveGroupOf[kMaxCourseGroups][kPlanes];

    // Course lane of every simulated course, in course order: the order of the bridge sum and of
    // the output sums.
    int courseCount;
    int laneOfCourse[kMaxCourses];

    // Longest run the strings' bridge-side delays allow.
    int runLimit;

    // 1 when the wave groups' sections still hold every lane's cascade from the last call (or
    // were filled by the bank), 0 when the kernel is to move them in from the waveguides.
    int sectionsKept;

    int busyCount;
    BusyCourse busy[kMaxCourses];
    std::int32_t courseBusy[kMaxCourseGroups * kGroupLanes]; // 1 for the course lanes of busy courses
    int aloneCount;
    int aloneSections; // sections any alone lane runs
    int aloneStretch;  // longest stretch the alone lanes' chains run along at once
    AloneLane aloneLanes[kMaxAloneLanes];
    AloneRows alone;

    // Course state, per course lane.
    float impedance[kMaxCourseGroups * kGroupLanes];
    float reflection[kMaxCourseGroups * kGroupLanes];
    float reflectionTarget[kMaxCourseGroups * kGroupLanes];
    float dampedReflection[kMaxCourseGroups * kGroupLanes];
    float bridgeLoss[kMaxCourseGroups * kGroupLanes];
    float gain[kMaxCourseGroups * kGroupLanes];
    float pan[kMaxCourseGroups * kGroupLanes];
    float rightShare[kMaxCourseGroups * kGroupLanes];
    float peak[kMaxCourseGroups * kGroupLanes];
    float restInjection[kMaxCourseGroups * kGroupLanes]; // injection while the hammer is away
    float restPolarisationNut[kMaxCourseGroups * kGroupLanes]; // the polarisation line's wave toward its nut then

    CourseRun run;
    int lastRunLength; // samples in the call's last run: its last sample holds the values left behind
    WaveGroup waves[kMaxWaveGroups];
};

// What a kernel needs besides the lanes.
// A course lane's reflection or coupling weight along the run from sample t on: sample t + u's is
// at[u * stride]. A steady lane keeps one value all run long (stride 0), the others a row each.
struct CourseSeries
{
    const float* at;
    int stride;
};

inline CourseSeries reflectionFrom (const StringLanes& s, int c, int t) noexcept
{
    if (s.run.steady[c] != 0)
        return { s.reflection + c, 0 };
    return { &s.run.reflection[t][c], kMaxCourseGroups * kGroupLanes };
}

inline CourseSeries weightFrom (const StringLanes& s, int c, int t) noexcept
{
    if (s.run.steady[c] != 0)
        return { s.run.steadyWeight + c, 0 };
    return { &s.run.weight[t][c], kMaxCourseGroups * kGroupLanes };
}

struct StringCall
{
    float bridgeCoupling;
    float resonanceDrive;
    float* left;
    float* right;
    int numSamples;
};

// Compiled for the baseline machine, called by the kernels. The hammer and rings of a busy
// course for one sample (StringCourse::strikeStep), given this sample's reads of lines 1 and 3 of
// the strings in use: returns the hammer's wave and fills each string's excitation toward the
// bridge and toward the nut, and what the course's polarisation line takes toward its nut.
float stepBusyCourse (BusyCourse& course, const float* fromNut, const float* fromBridge, float* excitation,
                      float* towardNut, float& polarisationNut) noexcept;

// Where the counts of skipped lines' samples and of a nut side's steady samples stop.
inline constexpr std::int32_t kSkipCountLimit = 1 << 30;

// A loop's four lines as the nut-side refill sees them: each line's samples, mask, the position
// written next and the delay.
struct LoopLines
{
    float* buffer[4];
    std::int32_t mask[4];
    std::int32_t writeIndex[4];
    std::int32_t delay[4];
};

// Compiled for the baseline machine. Writes the last `skipped` samples of lines 0 and 1 of a loop
// whose nut side took +0 toward the nut and was left unwritten, as the waveguide step would have
// written them: line 0 the wave leaving line 3 (+0 added), line 1 the negated wave leaving line 0.
// Line 3 must still hold every sample that needs: its delay, line 0's and line 1's whole length
// back.
void refillNutSide (const LoopLines& lines, std::int32_t skipped) noexcept;

// Compiled for the baseline machine. Writes the last `skipped` samples of line 2 of a loop that
// skipped its nut side and took +0 both ways from the hammer, as the waveguide step would have
// written them: the wave line 3 held the nut side's length and its own delay back, negated, with
// +0 added before and after. Line 3 must hold line 2's whole length and those delays back.
void refillBridgeSide (const LoopLines& lines, std::int32_t skipped) noexcept;

// What line 2 was given, while skipped, for the wave x line 3 held the loop's other three delays
// back: -(0 + x) + 0, as the step computes it with +0 from the hammer both ways.
inline float skippedLine2 (float fromLine3) noexcept
{
    return -(0.0f + fromLine3) + 0.0f;
}

// The kernels, one per instruction set; each runs numSamples samples of the string stage.
void runStringsSse2 (StringLanes& lanes, const StringCall& call) noexcept;
void runStringsAvx2 (StringLanes& lanes, const StringCall& call) noexcept;
void runStringsAvx512 (StringLanes& lanes, const StringCall& call) noexcept;
} // namespace velmora::simd
