#pragma once

#include "SimdLevel.h"
#include "StringCourse.h"
#include "simd/StringLanes.h"

#include <cstdint>

namespace velmora
{
// The string stage run across courses: the active courses' waveguides are laid out side by side in
// lanes, run together for every internal sample of a call, and written back. Its output and every
// state it leaves behind are bit for bit those of calling SantoorEngine::tickStrings once per
// sample. Fixed size: it allocates nothing.
//
// The lanes stay from one call to the next while the same courses are active with the same number
// of sections: then only the courses' own values are laid out again, and the waveguides changed
// since the last call (StringWaveguide::bankStamp), of one whose loop alone moved only its loop.
// Everything the bank writes back, it also keeps.
class StringBank
{
public:
    // Advances the active courses among the first `count` of `courses` by numSamples internal
    // samples and writes each sample's stereo sum of the courses to left and right (overwriting),
    // with the kernels of `level` (lowered to what the processor has). The level never changes
    // the output.
    void render (StringCourse* courses, int count, float bridgeCoupling, float resonanceDrive,
                 float* left, float* right, int numSamples, SimdLevel level) noexcept;

    // The level to render the active courses among the first `count` of `courses` with, given
    // `level` (lowered to what the processor has): AVX-512 only when its sixteen lanes are mostly
    // full (two thirds). A few courses in wide vectors leave the filter chains waiting on their own
    // recursion, where twice as many eight-lane chains side by side keep the processor busy: with
    // a handful of courses struck the eight-lane kernels are clearly the cheaper. Wherever both
    // widths fill about as many lanes, they cost within a few percent of each other either way, so
    // no finer threshold, nor counting struck and sympathetic courses apart, pays. The output is
    // the same at every level.
    static SimdLevel fittingLevel (const StringCourse* courses, int count, SimdLevel level) noexcept;

private:
    struct CourseOrder;

    // The lanes for one call, in steps: the active courses ordered, given their lanes (course
    // groups, wave groups, the bridge sum's order), the run length their strings allow, then the
    // courses' and the waveguides' state packed into the lanes.
    void pack (StringCourse* courses, int count, int numSamples, int width) noexcept;
    bool keepsLayout (const StringCourse* courses, int count, int width) const noexcept;
    bool refreshWaves (bool& bridgeSidesMoved) noexcept;
    void refreshWave (simd::WaveGroup& group, int lane, StringWaveguide& s, int width) noexcept;
    bool refreshLoop (simd::WaveGroup& group, int lane, const StringWaveguide& s) noexcept;
    void rememberLayout (const StringCourse* courses, int count, int width) noexcept;
    static void orderCourses (const StringCourse* courses, int count, CourseOrder& order) noexcept;
    void assignLanes (StringCourse* courses, int count, const CourseOrder& order) noexcept;
    void limitRuns() noexcept;
    void packCourses (int numSamples) noexcept;
    void packCourse (int group, int laneInGroup, StringCourse& course, int numSamples) noexcept;
    void packWaves (int width) noexcept;
    void packWave (simd::WaveGroup& group, int lane, StringWaveguide& s) noexcept;
    void findAloneLanes() noexcept;
    void retuneAloneRows() noexcept;
    void packAloneLane (int a, const StringWaveguide& wave) noexcept;
    void packAlonePadding (int from, int to) noexcept;
    void unpackAloneLanes() noexcept;
    void unpack (int numSamples) noexcept;

    simd::StringLanes lanes {};

    // Where the lanes came from: the course of every course lane and the waveguide of every
    // waveguide lane.
    StringCourse* courseOfLane[simd::kMaxCourseGroups * simd::kGroupLanes] {};
    StringWaveguide* waveOfLane[simd::kMaxWaveGroups][simd::kGroupLanes] {};
    int waveGroupCount = 0;

    // The layout the lanes hold, and the stamp of the call that left them (0: none).
    const StringCourse* keptCourses = nullptr;
    int keptCount = 0;
    int keptWidth = 0;
    bool keptActive[simd::kMaxCourses] {};
    bool keptStruck[simd::kMaxCourses] {};
    std::uint64_t stamp = 0;

    // Row lanes of lanes.alone that may hold a chain (from 0): the rest hold silence.
    int aloneRowsHeld = 0;

    // Per row lane of lanes.alone: the sections whose rows may hold anything but silence (from 0);
    // the chains run over every section any alone lane runs.
    int aloneRowSections[simd::kAloneRowLanes] {};

    // Per course lane: samples (up to a whole ring) for which the course's injection rings have
    // taken nothing but the excitation whose bits ringRest holds.
    int ringRestRun[simd::kMaxCourseGroups * simd::kGroupLanes] {};
    std::uint32_t ringRest[simd::kMaxCourseGroups * simd::kGroupLanes] {};
};
} // namespace velmora
