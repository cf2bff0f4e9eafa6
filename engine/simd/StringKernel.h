#pragma once

// The string stage over lanes, written once for every instruction set: each kernel source
// instantiates it with its own Isa (IsaSse2.h, IsaAvx2.h, IsaAvx512.h). Only kernel sources
// include this; it uses nothing but the lanes, the Isa and the baseline helpers declared in
// StringLanes.h, so no function compiled here can stand in for one the rest of the engine uses.
//
// Every value is computed with the same float operations, in the same order, as the scalar string
// update (SantoorEngine::tickStrings and StringWaveguide::tick); see StringLanes.h for the order of
// the work.
// The sums over courses (the bridge sum and the stereo output) stay scalar, in course order, several
// samples side by side.
//
// A call's work comes in five parts, each in a header of its own: the moves between waveguides and
// lanes (StringKernelMoves.h), the course passes (StringKernelCourses.h), the filter chains
// (StringKernelChains.h), the line sweeps (StringKernelSweeps.h), all walking the lanes alike
// (StringKernelWalk.h), and the waveguides too short for the run (StringKernelAlone.h). Like this one, they define nothing but class templates of the Isa.

#include "StringKernelAlone.h"
#include "StringKernelChains.h"
#include "StringKernelCourses.h"
#include "StringKernelMoves.h"
#include "StringKernelSweeps.h"

namespace velmora::simd
{
template <class Isa>
struct StringKernel
{
    using Moves = StringKernelMoves<Isa>;
    using Courses = StringKernelCourses<Isa>;
    using Chains = StringKernelChains<Isa>;
    using Sweeps = StringKernelSweeps<Isa>;
    using Alone = StringKernelAlone<Isa>;

    static void run (StringLanes& s, const StringCall& call) noexcept
    {
        typename Chains::Job jobs[Chains::kMaxJobs];
        const int jobCount = Chains::listJobs (s, jobs);
        if (s.sectionsKept == 0)
            Moves::moveSections (s, true);
        Sweeps::settleSkippedLines (s);

        for (int first = 0; first < call.numSamples;)
        {
            const int length = call.numSamples - first < s.runLimit ? call.numSamples - first : s.runLimit;
            Moves::readBridges (s, first, length);
            Courses::bridgePass (s, length);
            Courses::couplingPass (s, length, call);
            Chains::run (s, jobs, jobCount, length);
            Sweeps::sweepBusyCourses (s, first, length);
            Sweeps::sweepLines (s, first, length);
            Alone::run (s, call.resonanceDrive, first, length);
            Courses::outputs (s, first, length, call);
            first += length;
        }
        Moves::moveSections (s, false);
    }
};
} // namespace velmora::simd
