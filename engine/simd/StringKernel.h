#pragma once

// The string stage over lanes, written once for every instruction set: each kernel source
// instantiates it with its own Isa (IsaSse2.h, IsaAvx2.h, IsaAvx512.h). Only kernel sources
// include this; it uses nothing but the lanes, the Isa and the baseline helpers declared in
// StringLanes.h, so no function compiled here can stand in for one the rest of the engine uses.
//
// Every value is computed with the same float operations, in the same order, as the scalar string
// update (StringUpdate.cpp and StringWaveguide::tick); see StringLanes.h for the order of the work.
// The sums over courses (the bridge sum and the stereo output) stay scalar, in course order.

#include "StringLanes.h"

#include <cstdint>

namespace velmora::simd
{
template <class Isa>
struct StringKernel
{
    using F = typename Isa::F;
    using I = typename Isa::I;
    static constexpr int W = Isa::kWidth;
    using Block = typename Isa::Block;
    static constexpr int C = Block::kSize;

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

    // C lanes of one wave group.
    struct LaneBlock
    {
        int group;
        int plane;
        int wave;
        int j0;
    };

    static int listBlocks (const StringLanes& s, LaneBlock* blocks) noexcept
    {
        int count = 0;
        for (int g = 0; g < s.courseGroups; ++g)
            for (int p = 0; p < planesOf (s, g); ++p)
                for (int j0 = 0; j0 < s.usedLanes[g]; j0 += C)
                    blocks[count++] = { g, p, s.waveGroupOf[g][p], j0 };
        return count;
    }

    static void run (StringLanes& s, const StringCall& call) noexcept
    {
        Job jobs[kMaxJobs];
        const int jobCount = listJobs (s, jobs);
        moveSections (s, true);

        for (int first = 0; first < call.numSamples;)
        {
            const int length = call.numSamples - first < s.runLimit ? call.numSamples - first : s.runLimit;
            readBridges (s, first, length);
            bridgePass (s, length);
            couplingPass (s, length, call);
            for (int j = 0; j < jobCount; j += Isa::kChains)
                runChains (s, jobs + j, jobCount - j < Isa::kChains ? jobCount - j : Isa::kChains, length);
            sweepBusyCourses (s, first, length);
            sweepLines (s, first, length);
            for (int a = 0; a < s.aloneCount; ++a)
                runAloneLane (s, s.aloneLanes[a], call.resonanceDrive, length);
            outputs (s, first, length, call);
            first += length;
        }
        moveSections (s, false);
    }

    // Sections any lane in use of group g runs.
    static int mostSections (const StringLanes& s, const WaveGroup& w, int g) noexcept
    {
        int most = 0;
        for (int j = 0; j < s.usedLanes[g]; ++j)
            most = w.sectionCount[j] > most ? w.sectionCount[j] : most;
        return most;
    }

    // The waveguides' cascades into the lanes (in) or the lanes' back into the waveguides (out),
    // C lanes at a time: a block of C floats of each of C cascades becomes C rows of the group.
    // Sections a lane lacks but its group runs start silent and with no effect on the lane; only
    // the sections a waveguide has are written back, and none of a lane that ran alone.
    static void moveSections (StringLanes& s, bool in) noexcept
    {
        constexpr int kFields = 6;
        LaneBlock blocks[kMaxWaveGroups * (kGroupLanes / C)];
        const int count = listBlocks (s, blocks);
        for (int b = 0; b < count; ++b)
        {
            const LaneBlock& block = blocks[b];
            WaveGroup& w = s.waves[block.wave];
            const int used = s.usedLanes[block.group];
            const int j0 = block.j0;
            const int most = mostSections (s, w, block.group);
            float* rows = &w.sections[0].a1[0];
            for (int f0 = 0; f0 < most * kFields; f0 += C)
            {
                typename Block::B r[C];
                if (in)
                {
                    for (int i = 0; i < C; ++i)
                        r[i] = j0 + i < used ? Block::load (w.sectionSource[j0 + i] + f0) : Block::zero();
                    Block::transpose (r);
                    for (int u = 0; u < C; ++u)
                        Block::store (rows + (f0 + u) * kGroupLanes + j0, r[u]);
                    continue;
                }
                for (int u = 0; u < C; ++u)
                    r[u] = Block::load (rows + (f0 + u) * kGroupLanes + j0);
                Block::transpose (r);
                for (int i = 0; i < C && j0 + i < used; ++i)
                {
                    const int j = j0 + i;
                    const int end = w.sectionCount[j] * kFields;
                    if (w.alone[j] != 0 || f0 >= end)
                        continue;
                    if (f0 + C <= end)
                    {
                        Block::store (w.sectionSource[j] + f0, r[i]);
                        continue;
                    }
                    float part[C];
                    Block::store (part, r[i]);
                    for (int u = 0; u < end - f0; ++u)
                        w.sectionSource[j][f0 + u] = part[u];
                }
            }
            if (! in)
                continue;
            for (int j = j0; j < j0 + C && j < used; ++j)
                for (int f = w.sectionCount[j] * kFields; f < most * kFields; ++f)
                    rows[f * kGroupLanes + j] = 0.0f;
        }
    }

    static int planesOf (const StringLanes& s, int g) noexcept { return g < s.struckGroups ? kPlanes : 1; }
    static int stringsOf (const StringLanes& s, int g) noexcept { return g < s.struckGroups ? kStringPlanes : 1; }
    static int vectorsOf (int usedLanes) noexcept { return (usedLanes + W - 1) / W; }

    // Every vector of every wave group, the longest chains first, so that chains run side by side
    // mostly have the same length.
    static int listJobs (StringLanes& s, Job* jobs) noexcept
    {
        int count = 0;
        for (int g = 0; g < s.courseGroups; ++g)
            for (int p = 0; p < planesOf (s, g); ++p)
            {
                WaveGroup& w = s.waves[s.waveGroupOf[g][p]];
                for (int v = 0; v < vectorsOf (s.usedLanes[g]); ++v)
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

    // The bridge-side read of every waveguide for the whole run: none of them reads a sample the
    // run itself writes. Each lane's stretch of line 2 is turned into samples side by side a block
    // at a time.
    static void readBridges (StringLanes& s, int first, int length) noexcept
    {
        LaneBlock blocks[kMaxWaveGroups * (kGroupLanes / C)];
        const int count = listBlocks (s, blocks);
        for (int b = 0; b < count; ++b)
            readBridgeBlock (s, blocks[b], first, length);
    }

    static void readBridgeBlock (StringLanes& s, const LaneBlock& block, int first, int length) noexcept
    {
        WaveGroup& w = s.waves[block.wave];
        const LaneLines& line = w.lines[2];
        const int used = s.usedLanes[block.group];
        const int j0 = block.j0;
        int t = 0;
        for (; t + C <= length; t += C)
        {
            typename Block::B rows[C];
            for (int i = 0; i < C; ++i)
            {
                const int j = j0 + i;
                if (j >= used || w.alone[j] != 0)
                {
                    rows[i] = Block::zero();
                    continue;
                }
                const std::int32_t mask = line.mask[j];
                const std::int32_t at = (line.readStart[j] + first + t) & mask;
                if (at + C <= mask + 1)
                {
                    rows[i] = Block::load (line.buffer[j] + at);
                    continue;
                }
                float stretch[C];
                for (int u = 0; u < C; ++u)
                    stretch[u] = line.buffer[j][(at + u) & mask];
                rows[i] = Block::load (stretch);
            }
            Block::transpose (rows);
            for (int u = 0; u < C; ++u)
                Block::store (w.bridge[t + u] + j0, rows[u]);
        }
        for (; t < length; ++t)
            for (int j = j0; j < j0 + C && j < used; ++j)
                if (w.alone[j] == 0)
                    w.bridge[t][j] = line.buffer[j][(line.readStart[j] + first + t) & line.mask[j]];
    }

    // What every course puts on the bridge (mean, force, coupling weight and its share of the
    // bridge sum), then the damping glide of its reflection.
    static void bridgePass (StringLanes& s, int length) noexcept
    {
        const F zero = Isa::set1 (0.0f);
        const F one = Isa::set1 (1.0f);
        const F glide = Isa::set1 (kReflectionGlide);
        for (int g = 0; g < s.courseGroups; ++g)
        {
            const bool struck = g < s.struckGroups;
            const F strings = Isa::set1 (struck ? 3.0f : 1.0f);
            const WaveGroup& w0 = s.waves[s.waveGroupOf[g][0]];
            const WaveGroup& w1 = s.waves[s.waveGroupOf[g][struck ? 1 : 0]];
            const WaveGroup& w2 = s.waves[s.waveGroupOf[g][struck ? 2 : 0]];
            CourseRun& r = s.run;
            const int vectors = vectorsOf (s.usedLanes[g]);
            for (int t = 0; t < length; ++t)
                for (int v = 0; v < vectors; ++v)
                {
                    const int o = v * W;
                    const int c = g * kGroupLanes + o;
                    F sum = Isa::add (zero, Isa::load (w0.bridge[t] + o));
                    if (struck)
                    {
                        sum = Isa::add (sum, Isa::load (w1.bridge[t] + o));
                        sum = Isa::add (sum, Isa::load (w2.bridge[t] + o));
                    }
                    const F mean = Isa::div (sum, strings);
                    const F force = Isa::mul (Isa::load (s.impedance + c), Isa::mul (mean, strings));
                    const F reflection = Isa::load (s.reflection + c);
                    const F damped = Isa::load (s.dampedReflection + c);
                    const F share = Isa::div (Isa::sub (reflection, damped), Isa::sub (one, damped));
                    const F weight = Isa::min (one, Isa::max (zero, share)); // passes a NaN through, as std::clamp does
                    Isa::store (r.mean[t] + c, mean);
                    Isa::store (r.force[t] + c, force);
                    Isa::store (r.weight[t] + c, weight);
                    Isa::store (r.contribution[t] + c, Isa::mul (weight, force));

                    const F glided = Isa::add (reflection, Isa::mul (Isa::sub (Isa::load (s.reflectionTarget + c), reflection), glide));
                    Isa::store (s.reflection + c, glided);
                    Isa::store (r.reflection[t] + c, glided);
                }
        }
    }

    // The bridge sum of every sample (scalar, in course order), each course's coupled share of
    // it, and the input of every filter chain.
    static void couplingPass (StringLanes& s, int length, const StringCall& call) noexcept
    {
        float bridgeSum[kRunLength];
        for (int t = 0; t < length; ++t)
        {
            float sum = 0.0f;
            const float* contribution = s.run.contribution[t];
            for (int c = 0; c < s.courseCount; ++c)
                sum += contribution[s.laneOfCourse[c]];
            bridgeSum[t] = sum * call.bridgeCoupling;
        }

        const F drive = Isa::set1 (call.resonanceDrive);
        for (int g = 0; g < s.courseGroups; ++g)
        {
            const bool struck = g < s.struckGroups;
            CourseRun& r = s.run;
            const int vectors = vectorsOf (s.usedLanes[g]);
            for (int t = 0; t < length; ++t)
            {
                const F sum = Isa::set1 (bridgeSum[t]);
                for (int v = 0; v < vectors; ++v)
                {
                    const int o = v * W;
                    const int c = g * kGroupLanes + o;
                    const F mean = Isa::load (r.mean[t] + c);
                    const F coupled = Isa::mul (Isa::load (r.weight[t] + c), sum);
                    Isa::store (r.coupled[t] + c, coupled);
                    Isa::store (r.injection[t] + c, Isa::load (s.restInjection + c));
                    const F loss = Isa::mul (Isa::load (s.bridgeLoss + c), mean);
                    for (int k = 0; k < stringsOf (s, g); ++k)
                    {
                        WaveGroup& w = s.waves[s.waveGroupOf[g][k]];
                        Isa::store (w.signal[t] + o, Isa::sub (Isa::sub (Isa::load (w.bridge[t] + o), loss), coupled));
                    }
                    if (struck)
                    {
                        WaveGroup& resonance = s.waves[s.waveGroupOf[g][kResonancePlane]];
                        Isa::store (resonance.signal[t] + o, Isa::sub (Isa::sub (Isa::load (resonance.bridge[t] + o), Isa::mul (drive, mean)), coupled));
                        WaveGroup& polarisation = s.waves[s.waveGroupOf[g][kPolarisationPlane]];
                        Isa::store (polarisation.signal[t] + o, Isa::load (polarisation.bridge[t] + o));
                    }
                }
            }
        }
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

        // Tuning allpass: y = eta (x - y1) + x1.
        {
            F coef[K], x1[K], y1[K];
            for (int k = 0; k < K; ++k)
            {
                coef[k] = Isa::load (jobs[k].w->tuningCoef + jobs[k].o);
                x1[k] = Isa::load (jobs[k].w->tuningX1 + jobs[k].o);
                y1[k] = Isa::load (jobs[k].w->tuningY1 + jobs[k].o);
            }
            for (int t = 0; t < length; ++t)
                for (int k = 0; k < K; ++k)
                {
                    float* at = signal[k] + t * kGroupLanes;
                    const F x = Isa::load (at);
                    const F y = Isa::add (Isa::mul (coef[k], Isa::sub (x, y1[k])), x1[k]);
                    x1[k] = x;
                    y1[k] = y;
                    Isa::store (at, y);
                }
            for (int k = 0; k < K; ++k)
            {
                Isa::store (jobs[k].w->tuningX1 + jobs[k].o, x1[k]);
                Isa::store (jobs[k].w->tuningY1 + jobs[k].o, y1[k]);
            }
        }

        // Dispersion: the jobs come longest first, so the ones that still have section i are
        // always the first few.
        int most = 0;
        for (int k = 0; k < K; ++k)
            most = jobs[k].most > most ? jobs[k].most : most;
        for (int i = 0; i < most; ++i)
        {
            int active = 0;
            bool blend = false;
            for (int k = 0; k < K; ++k)
                if (i < jobs[k].most)
                {
                    ++active;
                    blend = blend || i >= jobs[k].shared;
                }
            runSections<K> (active, blend, jobs, signal, i, length);
        }

        // Loss filter, y = b0 x - a1 y1, and the reflection: out = -reflection y.
        {
            F b0[K], a1[K], y1[K];
            const float* reflection[K];
            for (int k = 0; k < K; ++k)
            {
                b0[k] = Isa::load (jobs[k].w->lossB0 + jobs[k].o);
                a1[k] = Isa::load (jobs[k].w->lossA1 + jobs[k].o);
                y1[k] = Isa::load (jobs[k].w->lossY1 + jobs[k].o);
                reflection[k] = s.run.reflection[0] + jobs[k].course;
            }
            for (int t = 0; t < length; ++t)
                for (int k = 0; k < K; ++k)
                {
                    float* at = signal[k] + t * kGroupLanes;
                    const F y = Isa::sub (Isa::mul (b0[k], Isa::load (at)), Isa::mul (a1[k], y1[k]));
                    y1[k] = y;
                    Isa::store (at, Isa::mul (Isa::negate (Isa::load (reflection[k] + t * kMaxCourseGroups * kGroupLanes)), y));
                }
            for (int k = 0; k < K; ++k)
                Isa::store (jobs[k].w->lossY1 + jobs[k].o, y1[k]);
        }
    }

    template <int K>
    static void runSections (int active, bool blend, Job* jobs, float* const* signal, int i, int length) noexcept
    {
        if constexpr (K > 1)
            if (active < K)
                return runSections<K - 1> (active, blend, jobs, signal, i, length);
        if (blend)
            sections<K, true> (jobs, signal, i, length);
        else
            sections<K, false> (jobs, signal, i, length);
    }

    // Section i of the first K jobs along the run: y = a2 (x - y2) + a1 (x1 - y1) + x2. With Blend,
    // lanes without section i pass the signal through untouched.
    template <int K, bool Blend>
    static void sections (Job* jobs, float* const* signal, int i, int length) noexcept
    {
        F a1[K], a2[K], x1[K], x2[K], y1[K], y2[K];
        typename Isa::M has[K];
        for (int k = 0; k < K; ++k)
        {
            const LaneSection& d = jobs[k].w->sections[i];
            const int o = jobs[k].o;
            a1[k] = Isa::load (d.a1 + o);
            a2[k] = Isa::load (d.a2 + o);
            x1[k] = Isa::load (d.x1 + o);
            x2[k] = Isa::load (d.x2 + o);
            y1[k] = Isa::load (d.y1 + o);
            y2[k] = Isa::load (d.y2 + o);
            if constexpr (Blend)
                has[k] = Isa::above (Isa::loadi (jobs[k].w->sectionCount + o), i);
        }
        for (int t = 0; t < length; ++t)
            for (int k = 0; k < K; ++k)
            {
                float* at = signal[k] + t * kGroupLanes;
                const F x = Isa::load (at);
                const F y = Isa::add (Isa::add (Isa::mul (a2[k], Isa::sub (x, y2[k])), Isa::mul (a1[k], Isa::sub (x1[k], y1[k]))), x2[k]);
                x2[k] = x1[k];
                x1[k] = x;
                y2[k] = y1[k];
                y1[k] = y;
                if constexpr (Blend)
                    Isa::store (at, Isa::select (has[k], y, x));
                else
                    Isa::store (at, y);
            }
        for (int k = 0; k < K; ++k)
        {
            LaneSection& d = jobs[k].w->sections[i];
            const int o = jobs[k].o;
            Isa::store (d.x1 + o, x1[k]);
            Isa::store (d.x2 + o, x2[k]);
            Isa::store (d.y1 + o, y1[k]);
            Isa::store (d.y2 + o, y2[k]);
        }
    }

    // Courses whose hammer or rings are busy: sample by sample, the hammer and rings from this
    // sample's reads, and the strings' line writes.
    static void sweepBusyCourses (StringLanes& s, int first, int length) noexcept
    {
        for (int b = 0; b < s.busyCount; ++b)
        {
            BusyCourse& course = s.busy[b];
            const int j = course.lane % kGroupLanes;
            CourseRun& r = s.run;
            for (int t = 0; t < length; ++t)
            {
                const int at = first + t;
                float fromNut[kUnisonStrings];
                float fromBridge[kUnisonStrings];
                for (int k = 0; k < course.strings; ++k)
                {
                    const WaveGroup& w = s.waves[course.waveGroup[k]];
                    fromNut[k] = line (w.lines[1], j, w.lines[1].readStart[j] + at);
                    fromBridge[k] = line (w.lines[3], j, w.lines[3].readStart[j] + at);
                }
                float excitation[kUnisonStrings];
                r.injection[t][course.lane] = stepBusyCourse (course, fromNut, fromBridge, excitation);
                for (int k = 0; k < course.strings; ++k)
                {
                    WaveGroup& w = s.waves[course.waveGroup[k]];
                    const float towardNut = line (w.lines[0], j, w.lines[0].readStart[j] + at);
                    line (w.lines[1], j, w.lines[1].writeStart[j] + at) = -towardNut;
                    line (w.lines[2], j, w.lines[2].writeStart[j] + at) = fromNut[k] + excitation[k];
                    line (w.lines[0], j, w.lines[0].writeStart[j] + at) = excitation[k] + fromBridge[k];
                    line (w.lines[3], j, w.lines[3].writeStart[j] + at) = w.signal[t][j];
                }
            }
        }
    }

    static float& line (const LaneLines& l, int j, std::int32_t position) noexcept
    {
        return l.buffer[j][position & l.mask[j]];
    }

    // Every other waveguide's lines along the run: the waves meeting at the strike point, the
    // inversion at the nut and the chain's output entering line 3. A block of lanes at a time:
    // the chain outputs are turned into each lane's stretch of samples, and a lane whose lines
    // neither wrap within the stretch nor read back what the stretch writes runs it as vectors.
    static void sweepLines (StringLanes& s, int first, int length) noexcept
    {
        LaneBlock blocks[kMaxWaveGroups * (kGroupLanes / C)];
        const int count = listBlocks (s, blocks);
        for (int b = 0; b < count; ++b)
            sweepBlock (s, s.waves[blocks[b].wave], blocks[b].group, blocks[b].plane, blocks[b].j0, first, length);
    }

    // The seven streams of one lane's step: reads of lines 1, 3 and 0, writes of lines 1, 2, 0, 3.
    enum Stream { FromNut, FromBridge, TowardNut, ToNut, ToBridge, ToStrike, Reflected, kStreams };

    struct LaneSweep
    {
        float* buffer[kStreams];
        std::int32_t mask[kStreams];
        std::int32_t start[kStreams]; // position of the run's first sample, not yet wrapped
        const float* excitation;      // per sample, or one value for the whole run
        int stride;                   // 1 or 0
        bool vectors;                 // no line reads back, within a block, what the block writes

        // Samples from `from` up to `until` of every stream lie side by side from at[k] on.
        float* at[kStreams];
        int from;
        int until;
    };

    // Points every stream of a lane at sample t and finds how far they all go before one wraps.
    static void anchor (LaneSweep& l, int t) noexcept
    {
        int room = kRunLength;
        for (int k = 0; k < kStreams; ++k)
        {
            const std::int32_t position = (l.start[k] + t) & l.mask[k];
            room = l.mask[k] + 1 - position < room ? l.mask[k] + 1 - position : room;
            l.at[k] = l.buffer[k] + position;
        }
        l.from = t;
        l.until = t + room;
    }

    static void sweepBlock (StringLanes& s, WaveGroup& w, int g, int p, int j0, int first, int length) noexcept
    {
        constexpr int lineOf[kStreams] = { 1, 3, 0, 1, 2, 0, 3 };
        const int lanes = s.usedLanes[g] - j0 < C ? s.usedLanes[g] - j0 : C;
        LaneSweep lane[C];
        bool active[C];
        float excitation[C][kRunLength];
        for (int i = 0; i < C; ++i)
        {
            const int j = j0 + i;
            active[i] = false;
            if (i >= lanes || w.alone[j] != 0)
                continue;
            const bool busy = s.courseBusy[g * kGroupLanes + j] != 0;
            if (busy && p < kStringPlanes)
                continue; // swept with its hammer
            active[i] = true;
            LaneSweep& l = lane[i];
            for (int k = 0; k < kStreams; ++k)
            {
                const LaneLines& line = w.lines[lineOf[k]];
                l.buffer[k] = line.buffer[j];
                l.mask[k] = line.mask[j];
                l.start[k] = (k < ToNut ? line.readStart[j] : line.writeStart[j]) + first;
            }
            if (busy && p == kPolarisationPlane)
            {
                for (int t = 0; t < length; ++t)
                    excitation[i][t] = kPolarisationDrive * s.run.injection[t][g * kGroupLanes + j];
                l.excitation = excitation[i];
                l.stride = 1;
            }
            else
            {
                l.excitation = w.restExcitation + j;
                l.stride = 0;
            }
            // A block of C samples may run as vectors when no line reads within it what it wrote
            // earlier in it: every delay (modulo the line's length) is 0 or at least C.
            const auto apart = [&] (int read, int write)
            {
                const std::int32_t distance = (l.start[write] - l.start[read]) & l.mask[read];
                return distance == 0 || distance >= C;
            };
            l.vectors = apart (FromNut, ToNut) && apart (TowardNut, ToStrike) && apart (FromBridge, Reflected);
            l.from = l.until = 0;
        }

        for (int i = 0; i < lanes; ++i)
            if (active[i] && ! lane[i].vectors)
                sweepStretches (lane[i], w.signal[0] + j0 + i, 0, length);

        int t = 0;
        for (; t + C <= length; t += C)
        {
            typename Block::B out[C];
            for (int i = 0; i < C; ++i)
                out[i] = Block::load (w.signal[t + i] + j0);
            Block::transpose (out);
            for (int i = 0; i < lanes; ++i)
            {
                if (! active[i] || ! lane[i].vectors)
                    continue;
                LaneSweep& l = lane[i];
                if (t + C > l.until)
                    anchor (l, t);
                if (t + C > l.until)
                {
                    // A stream wraps within this block.
                    sweepStretches (l, w.signal[0] + j0 + i, t, t + C);
                    continue;
                }
                const int u = t - l.from;
                const float* e = l.excitation + t * l.stride;
                const typename Block::B excite = l.stride != 0 ? Block::load (e) : Block::set1 (e[0]);
                const typename Block::B nut = Block::load (l.at[FromNut] + u);
                const typename Block::B bridge = Block::load (l.at[FromBridge] + u);
                const typename Block::B strike = Block::load (l.at[TowardNut] + u);
                Block::store (l.at[ToNut] + u, Block::negate (strike));
                Block::store (l.at[ToBridge] + u, Block::add (nut, excite));
                Block::store (l.at[ToStrike] + u, Block::add (excite, bridge));
                Block::store (l.at[Reflected] + u, out[i]);
            }
        }
        for (int i = 0; i < lanes; ++i)
            if (active[i] && lane[i].vectors && t < length)
                sweepStretches (lane[i], w.signal[0] + j0 + i, t, length);
    }

    // Samples `from` to `to` - 1 of one lane's lines, in stretches where none of the seven
    // positions wraps; `out` is the lane's chain output of the run's first sample.
    static void sweepStretches (const LaneSweep& l, const float* out, int from, int to) noexcept
    {
        float* buffer[kStreams];
        std::int32_t mask[kStreams];
        std::int32_t position[kStreams];
        for (int k = 0; k < kStreams; ++k)
        {
            buffer[k] = l.buffer[k];
            mask[k] = l.mask[k];
            position[k] = (l.start[k] + from) & mask[k];
        }
        for (int t = from; t < to;)
        {
            int run = to - t;
            for (int k = 0; k < kStreams; ++k)
                run = mask[k] + 1 - position[k] < run ? mask[k] + 1 - position[k] : run;
            float* at[kStreams];
            for (int k = 0; k < kStreams; ++k)
                at[k] = buffer[k] + position[k];
            if (l.stride == 0)
                stretch<false> (run, at, out + t * kGroupLanes, l.excitation);
            else
                stretch<true> (run, at, out + t * kGroupLanes, l.excitation + t);
            for (int k = 0; k < kStreams; ++k)
                position[k] = (position[k] + run) & mask[k];
            t += run;
        }
    }

    // The order of reads and writes is the waveguide step's: a line read and written in one
    // sample (line 0 when its delay is 1) sees exactly what the step would.
    template <bool Varying>
    static void stretch (int run, float* const* at, const float* out, const float* excitation) noexcept
    {
        const float* fromNut = at[FromNut];
        const float* fromBridge = at[FromBridge];
        const float* towardNut = at[TowardNut];
        float* toNut = at[ToNut];
        float* toBridge = at[ToBridge];
        float* toStrike = at[ToStrike];
        float* reflected = at[Reflected];
        for (int u = 0; u < run; ++u)
        {
            const float nut = fromNut[u];
            const float bridge = fromBridge[u];
            const float strike = towardNut[u];
            const float e = Varying ? excitation[u] : excitation[0];
            toNut[u] = -strike;
            toBridge[u] = nut + e;
            toStrike[u] = e + bridge;
            reflected[u] = out[u * kGroupLanes];
        }
    }

    // Each course's output, its peak, and the stereo sums in course order.
    static void outputs (StringLanes& s, int first, int length, const StringCall& call) noexcept
    {
        const F polarisationShare = Isa::set1 (kPolarisationOutput);
        for (int g = 0; g < s.courseGroups; ++g)
        {
            const bool struck = g < s.struckGroups;
            CourseRun& r = s.run;
            const WaveGroup& resonance = s.waves[s.waveGroupOf[g][struck ? kResonancePlane : 0]];
            const WaveGroup& polarisation = s.waves[s.waveGroupOf[g][struck ? kPolarisationPlane : 0]];
            for (int v = 0; v < vectorsOf (s.usedLanes[g]); ++v)
            {
                const int o = v * W;
                const int c = g * kGroupLanes + o;
                const F Z = Isa::load (s.impedance + c);
                const F gain = Isa::load (s.gain + c);
                const F pan = Isa::load (s.pan + c);
                const F rightShare = Isa::load (s.rightShare + c);
                F peak = Isa::load (s.peak + c);
                for (int t = 0; t < length; ++t)
                {
                    F out = Isa::load (r.force[t] + c);
                    if (struck)
                        out = Isa::add (Isa::add (out, Isa::mul (Z, Isa::load (resonance.bridge[t] + o))),
                                        Isa::mul (Isa::mul (polarisationShare, Z), Isa::load (polarisation.bridge[t] + o)));
                    out = Isa::mul (out, gain);
                    peak = Isa::max (Isa::abs (out), peak); // keeps the peak when out is not a number
                    Isa::store (r.leftPart[t] + c, Isa::mul (pan, out));
                    Isa::store (r.rightPart[t] + c, Isa::mul (rightShare, out));
                }
                Isa::store (s.peak + c, peak);
            }
        }

        for (int t = 0; t < length; ++t)
        {
            float left = 0.0f;
            float right = 0.0f;
            const float* leftPart = s.run.leftPart[t];
            const float* rightPart = s.run.rightPart[t];
            for (int c = 0; c < s.courseCount; ++c)
            {
                const int lane = s.laneOfCourse[c];
                left += leftPart[lane];
                right += rightPart[lane];
            }
            call.left[first + t] = left;
            call.right[first + t] = right;
        }
        s.lastRunLength = length;
    }
};
} // namespace velmora::simd
