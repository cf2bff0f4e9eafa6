#pragma once

// The string kernel's filter chains (StringKernel.h): each waveguide's tuning allpass, dispersion
// sections, loss filter and reflection, a vector of lanes at a time along the whole run, several
// vectors side by side.

#include "StringFilterSteps.h"
#include "StringKernelWalk.h"

namespace velmora::simd
{
template <class Isa>
struct StringKernelChains
{
    using Walk = StringKernelWalk<Isa>;
    using Step = StringFilterSteps<Isa>;
    using F = typename Isa::F;
    static constexpr int W = Isa::kWidth;

    // One vector of one wave group: the unit the filter chains are run in.
    struct Job
    {
        WaveGroup* w;
        int o;       // first lane in the group
        int course;  // course lane of that first lane
        int shared;  // sections every lane in use runs
        int most;    // sections any lane in use runs
    };

    static constexpr int kMaxJobs = kMaxWaveGroups * (kGroupLanes / W);

    // Every vector of every wave group, the longest chains first, so that chains run side by side
    // mostly have the same length.
    static int listJobs (StringLanes& s, Job* jobs) noexcept
    {
        int count = 0;
        for (int g = 0; g < s.courseGroups; ++g)
            for (int p = 0; p < Walk::planesOf (s, g); ++p)
            {
                WaveGroup& w = s.waves[s.waveGroupOf[g][p]];
                for (int v = 0; v < Walk::vectorsOf (s.usedLanes[g]); ++v)
                {
                    const Job job { &w, v * W, g * kGroupLanes + v * W, w.sharedSections[v], w.maxSections[v] };
                    int k = count++;
                    for (; k > 0 && (jobs[k - 1].most < job.most || (jobs[k - 1].most == job.most && jobs[k - 1].shared < job.shared)); --k)
                        jobs[k] = jobs[k - 1];
                    jobs[k] = job;
                }
            }
        return count;
    }

    // Every job along a run.
    static void run (StringLanes& s, Job* jobs, int jobCount, int length) noexcept
    {
        for (int j = 0; j < jobCount; j += Isa::kChains)
            runChains (s, jobs + j, jobCount - j < Isa::kChains ? jobCount - j : Isa::kChains, length);
    }

    // The filter chains of up to kChains jobs, each stage along the whole run before the next:
    // tuning allpass, dispersion sections, loss filter and the reflection at the bridge. The jobs
    // are interleaved so that their serial recursions overlap.
    static void runChains (StringLanes& s, Job* jobs, int count, int length) noexcept
    {
        switch (count)
        {
            case 4: chains<4> (s, jobs, length); break;
            case 3: chains<3> (s, jobs, length); break;
            case 2: chains<2> (s, jobs, length); break;
            default: chains<1> (s, jobs, length); break;
        }
    }

    template <int K>
    static void chains (StringLanes& s, Job* jobs, int length) noexcept
    {
        float* signal[K];
        for (int k = 0; k < K; ++k)
            signal[k] = jobs[k].w->signal[0] + jobs[k].o;

        // Tuning allpass, a section of the dispersion's form that every lane runs.
        sections<K, 1, false, true> (jobs, signal, 0, length);

        // Dispersion: the jobs come longest first, so the ones that still have section i are
        // always the first few. A pass takes from section i on as many sections as every one of
        // them still has, up to kChains recursions side by side: where few jobs are left, each
        // runs several sections in one pass, a sample through all of them before the next.
        int most = 0;
        for (int k = 0; k < K; ++k)
            most = jobs[k].most > most ? jobs[k].most : most;
        for (int i = 0; i < most;)
        {
            int active = 0;
            int common = most - i;
            for (int k = 0; k < K; ++k)
                if (i < jobs[k].most)
                {
                    ++active;
                    common = jobs[k].most - i < common ? jobs[k].most - i : common;
                }
            const int span = common < Isa::kChains / active ? common : Isa::kChains / active;
            bool blend = false;
            for (int k = 0; k < active; ++k)
                blend = blend || i + span > jobs[k].shared;
            runSections<K> (active, span, blend, jobs, signal, i, length);
            i += span;
        }

        // Loss filter, y = b0 x - a1 y1, and the reflection: out = -reflection y.
        {
            F b0[K], a1[K], y1[K];
            const float* reflection[K];
            int stride[K];
            for (int k = 0; k < K; ++k)
            {
                b0[k] = Isa::load (jobs[k].w->lossB0 + jobs[k].o);
                a1[k] = Isa::load (jobs[k].w->lossA1 + jobs[k].o);
                y1[k] = Isa::load (jobs[k].w->lossY1 + jobs[k].o);
                const CourseSeries series = reflectionFrom (s, jobs[k].course, 0);
                reflection[k] = series.at;
                stride[k] = series.stride;
            }
            for (int t = 0; t < length; ++t)
                for (int k = 0; k < K; ++k)
                {
                    float* at = signal[k] + t * kGroupLanes;
                    const F y = Step::loss (b0[k], a1[k], Isa::load (at), y1[k]);
                    Isa::store (at, Isa::mul (Isa::negate (Isa::load (reflection[k] + t * stride[k])), y));
                }
            for (int k = 0; k < K; ++k)
                Isa::store (jobs[k].w->lossY1 + jobs[k].o, y1[k]);
        }
    }

    template <int K>
    static void runSections (int active, int span, bool blend, Job* jobs, float* const* signal, int i, int length) noexcept
    {
        if constexpr (K > 1)
            if (active < K)
                return runSections<K - 1> (active, span, blend, jobs, signal, i, length);
        if constexpr (Isa::kChains / K >= 4)
            if (span == 4)
                return runSpan<K, 4> (blend, jobs, signal, i, length);
        if constexpr (Isa::kChains / K >= 3)
            if (span == 3)
                return runSpan<K, 3> (blend, jobs, signal, i, length);
        if constexpr (Isa::kChains / K >= 2)
            if (span == 2)
                return runSpan<K, 2> (blend, jobs, signal, i, length);
        runSpan<K, 1> (blend, jobs, signal, i, length);
    }

    template <int K, int S>
    static void runSpan (bool blend, Job* jobs, float* const* signal, int i, int length) noexcept
    {
        if (blend)
            sections<K, S, true> (jobs, signal, i, length);
        else
            sections<K, S, false> (jobs, signal, i, length);
    }

    // Sections i .. i + S - 1 of the first K jobs along the run, each y = a2 (x - y2) + a1 (x1 - y1)
    // + x2 on the one before's output. With Blend, lanes without a section pass its input through
    // untouched. With Tuning, the jobs' tuning allpass instead (S 1, i 0).
    template <int K, int S, bool Blend, bool Tuning = false>
    static void sections (Job* jobs, float* const* signal, int i, int length) noexcept
    {
        F a1[K][S], a2[K][S], x1[K][S], x2[K][S], y1[K][S], y2[K][S];
        typename Isa::M has[K][S];
        for (int k = 0; k < K; ++k)
            for (int n = 0; n < S; ++n)
            {
                const LaneSection& d = Tuning ? jobs[k].w->tuning : jobs[k].w->sections[i + n];
                const int o = jobs[k].o;
                a1[k][n] = Isa::load (d.a1 + o);
                a2[k][n] = Isa::load (d.a2 + o);
                x1[k][n] = Isa::load (d.x1 + o);
                x2[k][n] = Isa::load (d.x2 + o);
                y1[k][n] = Isa::load (d.y1 + o);
                y2[k][n] = Isa::load (d.y2 + o);
                if constexpr (Blend)
                    has[k][n] = Isa::above (Isa::loadi (jobs[k].w->sectionCount + o), i + n);
            }
        for (int t = 0; t < length; ++t)
            for (int k = 0; k < K; ++k)
            {
                float* at = signal[k] + t * kGroupLanes;
                F x = Isa::load (at);
                for (int n = 0; n < S; ++n)
                {
                    const F y = Step::section (a1[k][n], a2[k][n], x, x1[k][n], x2[k][n], y1[k][n], y2[k][n]);
                    if constexpr (Blend)
                        x = Isa::select (has[k][n], y, x);
                    else
                        x = y;
                }
                Isa::store (at, x);
            }
        for (int k = 0; k < K; ++k)
            for (int n = 0; n < S; ++n)
            {
                LaneSection& d = Tuning ? jobs[k].w->tuning : jobs[k].w->sections[i + n];
                const int o = jobs[k].o;
                Isa::store (d.x1 + o, x1[k][n]);
                Isa::store (d.x2 + o, x2[k][n]);
                Isa::store (d.y1 + o, y1[k][n]);
                Isa::store (d.y2 + o, y2[k][n]);
            }
    }
};
} // namespace velmora::simd
