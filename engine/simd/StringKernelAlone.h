#pragma once

// The string kernel's waveguides too short for the run (StringKernel.h), along stretches no longer
// than any of their line 3 delays: each one's lines sample by sample through the stretch, giving
// its chain's inputs; then all their filter chains side by side, a vector of them at a time, each
// stage along the whole stretch up to the loss filter (chains without dispersion sections in few
// vectors both stages a sample at a time). The chains' outputs, the loss filter's times
// the reflection, go into line 3 as each lane begins its next stretch, and after the last one; the
// lanes' ring positions are worked out once a run and move on along it. Within a stretch no line 3
// read meets a write of the same stretch, so per waveguide every value is what the scalar update's
// step gives (StringWaveguide::tick, fed as tickResonanceLine and tickPolarisationLine feed it); no
// waveguide shares a line with another.

#include "StringFilterSteps.h"
#include "StringLanes.h"

namespace velmora::simd
{
template <class Isa>
struct StringKernelAlone
{
    using F = typename Isa::F;
    using Step = StringFilterSteps<Isa>;
    static constexpr int W = Isa::kWidth;
    static constexpr int kMaxVectors = kAloneRowLanes / W;

    // A lane's four lines, their positions at the next sample to run within the ring.
    struct LaneRing
    {
        float* buffer[4];
        std::int32_t mask[4];
        std::int32_t read[4];
        std::int32_t write[4];
    };

    static void run (StringLanes& s, float resonanceDrive, int first, int length) noexcept
    {
        if (s.aloneCount == 0)
            return;
        AloneRows& rows = s.alone;
        const int vectors = (s.aloneCount + W - 1) / W;
        LaneRing rings[kMaxAloneLanes];
        for (int a = 0; a < s.aloneCount; ++a)
        {
            const AloneLane& alone = s.aloneLanes[a];
            const WaveGroup& w = s.waves[alone.waveGroup];
            for (int k = 0; k < 4; ++k)
            {
                const LaneLines& l = w.lines[k];
                const int j = alone.lane;
                rings[a].buffer[k] = l.buffer[j];
                rings[a].mask[k] = l.mask[j];
                rings[a].read[k] = (l.readStart[j] + first) & l.mask[j];
                rings[a].write[k] = (l.writeStart[j] + first) & l.mask[j];
            }
        }
        int held = 0; // the last stretch's chain outputs, in rows.signal, not yet in line 3
        int from = 0;
        for (; from < length; from += s.aloneStretch)
        {
            const int n = length - from < s.aloneStretch ? length - from : s.aloneStretch;
            for (int a = 0; a < s.aloneCount; ++a)
                stepLines (s, rings[a], a, resonanceDrive, from, n, held);
            runChains (rows, vectors, s.aloneSections, n);
            held = n;
        }
        for (int a = 0; a < s.aloneCount; ++a)
            storeOutputs (s, a, rings[a], from - s.aloneStretch, held);
    }

    // The chain outputs of the held samples from sample t of the run on, the last before line 3's
    // write position, into line 3 of alone lane a: the loss filter's output and the reflection.
    static void storeOutputs (const StringLanes& s, int a, const LaneRing& ring, int t, int held) noexcept
    {
        float* buffer = ring.buffer[3];
        const std::int32_t mask = ring.mask[3];
        const std::int32_t write = ring.write[3] - held;
        const CourseSeries reflection = reflectionFrom (s, s.aloneLanes[a].courseLane, t);
        for (int u = 0; u < held; ++u)
            buffer[(write + u) & mask] = -reflection.at[u * reflection.stride] * s.alone.signal[u][a];
    }

    // Samples t .. t + n - 1 of the run of alone lane a: first the chain outputs of the held
    // samples before them into line 3 (no line 3 read of these samples reaches back that far),
    // then the bridge reads, the lines' reads and writes before the chain, and the chain's inputs.
    static void stepLines (StringLanes& s, LaneRing& ring, int a, float resonanceDrive, int t, int n, int held) noexcept
    {
        storeOutputs (s, a, ring, t - held, held);
        const AloneLane& alone = s.aloneLanes[a];
        WaveGroup& w = s.waves[alone.waveGroup];
        bool wraps = false;
        for (int k = 0; k < 4; ++k)
            wraps = wraps || ring.read[k] + n > ring.mask[k] + 1 || ring.write[k] + n > ring.mask[k] + 1;
        const int c = alone.courseLane;
        const bool busy = s.courseBusy[c] != 0;
        const int rowStride = kMaxCourseGroups * kGroupLanes;
        const Stretch stretch { &s.run,
                                &w.bridge[t][alone.lane],
                                &s.alone.signal[0][a],
                                t,
                                c,
                                n,
                                resonanceDrive,
                                weightFrom (s, c, t),
                                busy ? CourseSeries { &s.run.injection[t][c], rowStride } : CourseSeries { s.restInjection + c, 0 },
                                busy ? CourseSeries { &s.run.polarisationNut[t][c], rowStride } : CourseSeries { s.restPolarisationNut + c, 0 } };
        if (alone.plane == kResonancePlane)
            wraps ? stepSamples<true, true> (ring, stretch) : stepSamples<true, false> (ring, stretch);
        else
            wraps ? stepSamples<false, true> (ring, stretch) : stepSamples<false, false> (ring, stretch);
        for (int k = 0; k < 4; ++k)
        {
            ring.read[k] = (ring.read[k] + n) & ring.mask[k];
            ring.write[k] = (ring.write[k] + n) & ring.mask[k];
        }
    }

    struct Stretch
    {
        const CourseRun* run;
        float* bridge;     // the lane's bridge read at the stretch's first sample (rows of kGroupLanes)
        float* signal;     // the chain's input (rows of kAloneRowLanes)
        int t;             // the stretch's first sample in the run
        int c;             // course lane
        int n;
        float resonanceDrive;
        CourseSeries weight; // the course's coupling weight, for a resonance line
        // The polarisation line's injection and what it takes toward its nut: the rows of a busy
        // course, else its rest values all along.
        CourseSeries injection;
        CourseSeries nutward;
    };

    // The stretch's samples for a resonance or a polarisation line; when no position of the
    // stretch meets the end of its ring (kWraps false), without folding positions back into it.
    template <bool kResonance, bool kWraps>
    static void stepSamples (const LaneRing& ring, const Stretch& stretch) noexcept
    {
        const auto at = [&ring] (int k, std::int32_t position, int u) -> float&
        {
            return ring.buffer[k][kWraps ? (position + u) & ring.mask[k] : position + u];
        };
        const CourseRun& r = *stretch.run;
        const int c = stretch.c;
        for (int u = 0; u < stretch.n; ++u)
        {
            const int tu = stretch.t + u;
            const float atBridge = at (2, ring.read[2], u);
            stretch.bridge[u * kGroupLanes] = atBridge;
            const float excitation = kResonance ? 0.0f : kPolarisationDrive * stretch.injection.at[u * stretch.injection.stride];
            const float nutward = kResonance ? 0.0f : stretch.nutward.at[u * stretch.nutward.stride];
            const float weight = stretch.weight.at[u * stretch.weight.stride];
            const float input = kResonance ? atBridge - stretch.resonanceDrive * r.mean[tu][c] - weight * r.bridgeSum[tu] : atBridge;

            const float fromNut = at (1, ring.read[1], u);
            const float fromBridge = at (3, ring.read[3], u);
            const float towardNut = at (0, ring.read[0], u);
            at (1, ring.write[1], u) = -towardNut;
            at (2, ring.write[2], u) = fromNut + excitation;
            at (0, ring.write[0], u) = nutward + fromBridge;

            stretch.signal[u * kAloneRowLanes] = input;
        }
    }

    // One vector of a section's six rows (a1, a2, x1, x2, y1, y2), from lane o on.
    struct SectionVector
    {
        F a1, a2, x1, x2, y1, y2;
    };

    static SectionVector loadSection (const float (&rows)[6][kAloneRowLanes], int o) noexcept
    {
        return { Isa::load (rows[0] + o), Isa::load (rows[1] + o), Isa::load (rows[2] + o),
                 Isa::load (rows[3] + o), Isa::load (rows[4] + o), Isa::load (rows[5] + o) };
    }

    static void storeSectionState (float (&rows)[6][kAloneRowLanes], int o, const SectionVector& s) noexcept
    {
        Isa::store (rows[2] + o, s.x1);
        Isa::store (rows[3] + o, s.x2);
        Isa::store (rows[4] + o, s.y1);
        Isa::store (rows[5] + o, s.y2);
    }

    static F step (SectionVector& s, F x) noexcept { return Step::section (s.a1, s.a2, x, s.x1, s.x2, s.y1, s.y2); }

    // The chains along n samples of the stretch. Chains without dispersion sections (as the short
    // lines usually are) in few vectors run both stages of a sample before the next sample, so that
    // the two recursions overlap; others stage by stage.
    static void runChains (AloneRows& rows, int vectors, int most, int n) noexcept
    {
        if (most == 0)
            switch (vectors)
            {
                case 1: return plainChains<1> (rows, n);
                case 2: return plainChains<2> (rows, n);
                case 3: return plainChains<3> (rows, n);
                default: break;
            }
        chains (rows, vectors, most, n);
    }

    // V vectors of chains without dispersion sections along n samples, a sample at a time through
    // the tuning allpass and the loss filter.
    template <int V>
    static void plainChains (AloneRows& rows, int n) noexcept
    {
        SectionVector tuning[V];
        F b0[V], a1[V], lossY1[V];
        for (int v = 0; v < V; ++v)
        {
            const int o = v * W;
            tuning[v] = loadSection (rows.tuning, o);
            b0[v] = Isa::load (rows.lossB0 + o);
            a1[v] = Isa::load (rows.lossA1 + o);
            lossY1[v] = Isa::load (rows.lossY1 + o);
        }
        for (int u = 0; u < n; ++u)
            for (int v = 0; v < V; ++v)
            {
                float* at = rows.signal[u] + v * W;
                Isa::store (at, Step::loss (b0[v], a1[v], step (tuning[v], Isa::load (at)), lossY1[v]));
            }
        for (int v = 0; v < V; ++v)
        {
            const int o = v * W;
            storeSectionState (rows.tuning, o, tuning[v]);
            Isa::store (rows.lossY1 + o, lossY1[v]);
        }
    }

    // The chains along n samples of the stretch: tuning allpass, the dispersion sections (lanes
    // without section i pass the signal through) and loss filter, the vectors side by side at
    // every sample; the reflection follows as the outputs go into line 3.
    static void chains (AloneRows& rows, int vectors, int most, int n) noexcept
    {
        {
            SectionVector tuning[kMaxVectors];
            for (int v = 0; v < vectors; ++v)
                tuning[v] = loadSection (rows.tuning, v * W);
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < vectors; ++v)
                {
                    float* at = rows.signal[u] + v * W;
                    Isa::store (at, step (tuning[v], Isa::load (at)));
                }
            for (int v = 0; v < vectors; ++v)
                storeSectionState (rows.tuning, v * W, tuning[v]);
        }

        for (int i = 0; i < most; ++i)
        {
            float (&d)[6][kAloneRowLanes] = rows.sections[i];
            SectionVector section[kMaxVectors];
            typename Isa::M has[kMaxVectors];
            for (int v = 0; v < vectors; ++v)
            {
                section[v] = loadSection (d, v * W);
                has[v] = Isa::above (Isa::loadi (rows.sectionCount + v * W), i);
            }
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < vectors; ++v)
                {
                    float* at = rows.signal[u] + v * W;
                    const F x = Isa::load (at);
                    Isa::store (at, Isa::select (has[v], step (section[v], x), x));
                }
            for (int v = 0; v < vectors; ++v)
                storeSectionState (d, v * W, section[v]);
        }

        {
            F b0[kMaxVectors], a1[kMaxVectors], y1[kMaxVectors];
            for (int v = 0; v < vectors; ++v)
            {
                b0[v] = Isa::load (rows.lossB0 + v * W);
                a1[v] = Isa::load (rows.lossA1 + v * W);
                y1[v] = Isa::load (rows.lossY1 + v * W);
            }
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < vectors; ++v)
                {
                    float* at = rows.signal[u] + v * W;
                    Isa::store (at, Step::loss (b0[v], a1[v], Isa::load (at), y1[v]));
                }
            for (int v = 0; v < vectors; ++v)
                Isa::store (rows.lossY1 + v * W, y1[v]);
        }
    }
};
} // namespace velmora::simd
