#pragma once

#include "SimdLevel.h"
#include "StringCourse.h"
#include "simd/StringLanes.h"

namespace velmora
{
// The string stage run across courses: for one render call the active courses' waveguides are
// laid out side by side in lanes, run together for every internal sample of the call, and written
// back. Its output and every state it leaves behind are bit for bit those of calling
// SantoorEngine::tickStrings once per sample. Fixed size: it allocates nothing.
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
    // full. A few courses in wide vectors leave the filter chains waiting on their own recursion,
    // where twice as many eight-lane chains side by side keep the processor busy. The output is
    // the same at every level.
    static SimdLevel fittingLevel (const StringCourse* courses, int count, SimdLevel level) noexcept;

private:
    struct CourseOrder;

    // The lanes for one call, in steps: the active courses ordered, given their lanes (course
    // groups, wave groups, the bridge sum's order), the run length their strings allow, then the
    // courses' and the waveguides' state packed into the lanes.
    void pack (StringCourse* courses, int count, int numSamples, int width) noexcept;
    static void orderCourses (const StringCourse* courses, int count, CourseOrder& order) noexcept;
    void assignLanes (StringCourse* courses, int count, const CourseOrder& order) noexcept;
    void limitRuns() noexcept;
    void packCourses (int numSamples) noexcept;
    void packCourse (int group, int laneInGroup, StringCourse& course, int numSamples) noexcept;
    void packWaves (int width) noexcept;
    void packWave (simd::WaveGroup& group, int lane, StringWaveguide& s) noexcept;
    void unpack (int numSamples) noexcept;

    simd::StringLanes lanes {};

    // Where the lanes came from: the course of every course lane and the waveguide of every
    // waveguide lane.
    StringCourse* courseOfLane[simd::kMaxCourseGroups * simd::kGroupLanes] {};
    StringWaveguide* waveOfLane[simd::kMaxWaveGroups][simd::kGroupLanes] {};
    int waveGroupCount = 0;
};
} // namespace velmora
