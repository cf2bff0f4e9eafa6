#pragma once

// The string kernel's line sweeps (StringKernel.h): the delay lines of every waveguide along the
// run, the busy courses' sample by sample with their hammers and rings, the others a block of
// lanes at a time and as vectors where no line reads back what the block writes.

#include "StringKernelWalk.h"

#include <cstdint>
#include <cstring>

namespace velmora::simd
{
template <class Isa>
struct StringKernelSweeps
{
    using Walk = StringKernelWalk<Isa>;
    using Block = typename Isa::Block;
    static constexpr int C = Block::kSize;
    using LaneBlock = typename Walk::LaneBlock;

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
                float nutward[kUnisonStrings];
                r.injection[t][course.lane] = stepBusyCourse (course, fromNut, fromBridge, excitation, nutward, r.polarisationNut[t][course.lane]);
                for (int k = 0; k < course.strings; ++k)
                {
                    WaveGroup& w = s.waves[course.waveGroup[k]];
                    const float towardNut = line (w.lines[0], j, w.lines[0].readStart[j] + at);
                    line (w.lines[1], j, w.lines[1].writeStart[j] + at) = -towardNut;
                    line (w.lines[2], j, w.lines[2].writeStart[j] + at) = fromNut[k] + excitation[k];
                    line (w.lines[0], j, w.lines[0].writeStart[j] + at) = nutward[k] + fromBridge[k];
                    line (w.lines[3], j, w.lines[3].writeStart[j] + at) = w.signal[t][j];
                }
            }
        }
    }

    // Before a call: the lanes whose lines are stepped sample by sample (the strings of busy
    // courses, the lines that run alone) get their skipped lines written out, and start counting
    // anew.
    static void settleSkippedLines (StringLanes& s) noexcept
    {
        const auto settle = [&s] (int waveGroup, int lane)
        {
            WaveGroup& w = s.waves[waveGroup];
            refillLines (w, lane, 0);
            w.nutSteady[lane] = 0;
        };
        for (int b = 0; b < s.busyCount; ++b)
            for (int k = 0; k < s.busy[b].strings; ++k)
                settle (s.busy[b].waveGroup[k], s.busy[b].lane % kGroupLanes);
        for (int a = 0; a < s.aloneCount; ++a)
            settle (s.aloneLanes[a].waveGroup, s.aloneLanes[a].lane);
    }

    // Lane j's skipped samples written out at sample `first` of the call: line 2's alone
    // (Nut false) or the nut side's as well.
    template <bool Nut = true>
    static void refillLines (WaveGroup& w, int j, int first) noexcept
    {
        if ((w.bridgeSkipped[j] | (Nut ? w.nutSkipped[j] : 0)) == 0)
            return;
        LoopLines l;
        for (int k = 0; k < 4; ++k)
        {
            l.buffer[k] = w.lines[k].buffer[j];
            l.mask[k] = w.lines[k].mask[j];
            l.writeIndex[k] = w.lines[k].writeStart[j] + first;
            l.delay[k] = w.lines[k].writeStart[j] - w.lines[k].readStart[j];
        }
        refillBridgeSide (l, w.bridgeSkipped[j]);
        w.bridgeSkipped[j] = 0;
        if (! Nut)
            return;
        refillNutSide (l, w.nutSkipped[j]);
        w.nutSkipped[j] = 0;
    }

    static float& line (const LaneLines& l, int j, std::int32_t position) noexcept
    {
        return l.buffer[j][position & l.mask[j]];
    }

    // Every other waveguide's lines along the run: the waves meeting at the strike point, the
    // inversion at the nut and the chain's output entering line 3. A block of lanes at a time:
    // the chain outputs are turned into each lane's stretch of samples, and a lane whose lines
    // do not wrap within the stretch runs it as vectors, either because no line reads back what
    // the stretch writes, or because only the short nut side does and those reads are taken from
    // the block's own writes.
    static void sweepLines (StringLanes& s, int first, int length) noexcept
    {
        LaneBlock blocks[kMaxWaveGroups * (kGroupLanes / C)];
        const int count = Walk::listBlocks (s, blocks);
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
        const float* nutExcitation;   // the same toward the nut
        int stride;                   // 1 or 0
        int towardNutDelay;           // the nut side's delays (line 0, line 1) modulo their length
        int fromNutDelay;
    };

    // One block of lanes along the run, lane after lane: the chain outputs are first turned into
    // each lane's stretch of samples, straight into line 3 for a lane that skips its nut side and
    // line 2. A lane runs its blocks of C samples as vectors, either because no line reads back
    // within a block what the block writes, or because only the short nut side does and those
    // reads are taken from the block's own writes; blocks in which a position wraps, and the
    // samples after the last whole block, run sample by sample.
    static void sweepBlock (StringLanes& s, WaveGroup& w, int g, int p, int j0, int first, int length) noexcept
    {
        const int lanes = s.usedLanes[g] - j0 < C ? s.usedLanes[g] - j0 : C;

        // What each lane writes along the run: nothing here (it runs alone or with its hammer),
        // every line, all but the nut side, or line 3 alone.
        enum Writes { Elsewhere, EveryLine, BridgeSide, Line3 };
        Writes writes[C];
        bool quiet[C];
        bool varying[C]; // a busy course's polarisation line: the hammer's excitation sample by sample
        alignas (64) float out[C][kRunLength];
        float* into[C];
        for (int i = 0; i < C; ++i)
        {
            writes[i] = Elsewhere;
            into[i] = out[i];
        }
        for (int i = 0; i < lanes; ++i)
        {
            const int j = j0 + i;
            if (w.alone[j] != 0)
                continue;
            const bool busy = s.courseBusy[g * kGroupLanes + j] != 0;
            if (busy && p < kStringPlanes)
                continue; // swept with its hammer
            writes[i] = EveryLine;
            quiet[i] = false;
            varying[i] = busy && p == kPolarisationPlane;
            if (varying[i])
                continue;

            // A lane that takes +0 toward its nut may skip its nut side once the nut side's writes
            // of the whole way back took +0 with the delays as they are: line 2 is then given
            // what line 3 held that far back, through the same two steps. Only where line 3 keeps
            // all a refill needs, and the read lies behind the whole run. With +0 toward the
            // bridge as well, line 2 holds only what line 3 holds the nut side's length back, and
            // is skipped too where line 3 keeps all of line 2 that far back (the bridge is then
            // read from line 3).
            const LaneLines* lines = w.lines;
            const auto delayOf = [lines, j] (int k) { return std::int64_t { lines[k].writeStart[j] - lines[k].readStart[j] }; };
            const auto sizeOf = [lines, j] (int k) { return std::int64_t { lines[k].mask[j] } + 1; };
            const std::int64_t nutSide = delayOf (0) + delayOf (1);
            const std::int64_t bridgeSide = delayOf (3);
            const std::int64_t keep = sizeOf (3);
            std::uint32_t towardNutBits;
            std::memcpy (&towardNutBits, w.restNutExcitation + j, sizeof towardNutBits);
            quiet[i] = towardNutBits == 0;
            const bool skippable = quiet[i] && nutSide + bridgeSide >= kRunLength && sizeOf (1) + delayOf (0) + bridgeSide <= keep
                                && sizeOf (0) + bridgeSide <= keep;
            if (! (skippable && (w.nutSkipped[j] != 0 || w.nutSteady[j] >= nutSide)))
                continue;
            writes[i] = BridgeSide;
            std::uint32_t towardBridgeBits;
            std::memcpy (&towardBridgeBits, w.restExcitation + j, sizeof towardBridgeBits);
            if (towardBridgeBits != 0 || sizeOf (2) + nutSide + bridgeSide > keep)
                continue;
            writes[i] = Line3;
            const std::int32_t at = (lines[3].writeStart[j] + first) & lines[3].mask[j];
            if (at + length <= lines[3].mask[j] + 1)
                into[i] = lines[3].buffer[j] + at;
        }

        int t = 0;
        for (; t + C <= length; t += C)
        {
            typename Block::B rows[C];
            for (int i = 0; i < C; ++i)
                rows[i] = Block::load (w.signal[t + i] + j0);
            Block::transpose (rows);
            for (int i = 0; i < C; ++i)
                Block::store (into[i] + t, rows[i]);
        }
        for (; t < length; ++t)
            for (int i = 0; i < lanes; ++i)
                into[i][t] = w.signal[t][j0 + i];

        const auto count = [length] (std::int32_t& n) { n = n < kSkipCountLimit - length ? n + length : kSkipCountLimit; };
        for (int i = 0; i < lanes; ++i)
        {
            const int j = j0 + i;
            if (writes[i] == Elsewhere)
                continue;
            if (writes[i] == Line3)
            {
                if (into[i] == out[i])
                    sweepReflected (w.lines[3], j, first, out[i], length); // line 3 wraps within the run
                count (w.bridgeSkipped[j]);
                count (w.nutSkipped[j]);
                continue;
            }
            LaneSweep l = laneSweep (w, j, first);
            if (writes[i] == BridgeSide)
            {
                refillLines<false> (w, j, first);
                sweepSkipping (l, out[i], length, (l.start[ToStrike] - l.start[TowardNut]) + (l.start[ToNut] - l.start[FromNut]));
                count (w.nutSkipped[j]);
                continue;
            }
            float excitation[kRunLength];
            float nutExcitation[kRunLength];
            if (varying[i])
            {
                for (int u = 0; u < length; ++u)
                {
                    excitation[u] = kPolarisationDrive * s.run.injection[u][g * kGroupLanes + j];
                    nutExcitation[u] = s.run.polarisationNut[u][g * kGroupLanes + j];
                }
                l.excitation = excitation;
                l.nutExcitation = nutExcitation;
                l.stride = 1;
            }
            refillLines (w, j, first);
            std::int32_t& steady = w.nutSteady[j];
            steady = quiet[i] && steady < kSkipCountLimit - length ? steady + length : quiet[i] ? kSkipCountLimit : 0;

            // A block of C samples may run as vectors when no line reads within it what it wrote
            // earlier in it: every delay (modulo the line's length) is 0 or at least C.
            // A nut-side line whose delay is shorter than a block reads within the block what the
            // block writes: sample u reads the write of sample u - delay, taken from the block's
            // own values, and the samples before it what the line held. Any later write to a
            // position the block reads comes after the read, as every store follows every load.
            const auto apart = [] (std::int32_t delay) { return delay == 0 || delay >= C; };
            l.towardNutDelay = (l.start[ToStrike] - l.start[TowardNut]) & l.mask[TowardNut];
            l.fromNutDelay = (l.start[ToNut] - l.start[FromNut]) & l.mask[FromNut];
            const std::int32_t bridgeDelay = (l.start[Reflected] - l.start[FromBridge]) & l.mask[FromBridge];
            if (! apart (bridgeDelay))
                sweepStretches (l, out[i], 0, length);
            else if (apart (l.fromNutDelay) && apart (l.towardNutDelay))
                sweepLane<false> (l, out[i], length);
            else if (l.fromNutDelay != 0 && l.towardNutDelay != 0)
                sweepLane<true> (l, out[i], length);
            else
                sweepStretches (l, out[i], 0, length);
        }
    }

    // Lane j's seven streams from sample `first` of the call on, taking the rest excitations.
    static LaneSweep laneSweep (const WaveGroup& w, int j, int first) noexcept
    {
        constexpr int lineOf[kStreams] = { 1, 3, 0, 1, 2, 0, 3 };
        LaneSweep l;
        for (int k = 0; k < kStreams; ++k)
        {
            const LaneLines& line = w.lines[lineOf[k]];
            l.buffer[k] = line.buffer[j];
            l.mask[k] = line.mask[j];
            l.start[k] = (k < ToNut ? line.readStart[j] : line.writeStart[j]) + first;
        }
        l.excitation = w.restExcitation + j;
        l.nutExcitation = w.restNutExcitation + j;
        l.stride = 0;
        return l;
    }

    // A lane's run with its nut side and line 2 skipped whose line 3 wraps within it: line 3 is
    // given the chain output.
    static void sweepReflected (const LaneLines& line, int j, int first, const float* out, int length) noexcept
    {
        const std::int32_t mask = line.mask[j];
        const std::int32_t at = line.writeStart[j] + first;
        for (int t = 0; t < length; ++t)
            line.buffer[j][(at + t) & mask] = out[t];
    }

    // A lane's run with its nut side skipped: line 2 is given what line 3 held `nutSide` samples
    // before the wave leaving it now (0 + x toward the nut, negated, plus the excitation toward
    // the bridge, as the step gives it) and line 3 the chain output. The read lies behind the run.
    static void sweepSkipping (const LaneSweep& l, const float* out, int length, std::int32_t nutSide) noexcept
    {
        const float* far = l.buffer[FromBridge];
        float* toBridge = l.buffer[ToBridge];
        float* reflected = l.buffer[Reflected];
        const std::int32_t farMask = l.mask[FromBridge];
        const std::int32_t bridgeMask = l.mask[ToBridge];
        const std::int32_t reflectedMask = l.mask[Reflected];
        std::int32_t farAt = (l.start[FromBridge] - nutSide) & farMask;
        std::int32_t bridgeAt = l.start[ToBridge] & bridgeMask;
        std::int32_t reflectedAt = l.start[Reflected] & reflectedMask;
        const float e = l.excitation[0];
        const float en = l.nutExcitation[0];
        const typename Block::B excite = Block::set1 (e);
        const typename Block::B exciteNut = Block::set1 (en);
        for (int t = 0; t < length;)
        {
            int run = length - t;
            run = farMask + 1 - farAt < run ? farMask + 1 - farAt : run;
            run = bridgeMask + 1 - bridgeAt < run ? bridgeMask + 1 - bridgeAt : run;
            run = reflectedMask + 1 - reflectedAt < run ? reflectedMask + 1 - reflectedAt : run;
            const float* from = far + farAt;
            float* toB = toBridge + bridgeAt;
            float* toR = reflected + reflectedAt;
            const float* o = out + t;
            int u = 0;
            for (; u + C <= run; u += C)
            {
                Block::store (toB + u, Block::add (Block::negate (Block::add (exciteNut, Block::load (from + u))), excite));
                Block::store (toR + u, Block::load (o + u));
            }
            for (; u < run; ++u)
            {
                toB[u] = -(en + from[u]) + e;
                toR[u] = o[u];
            }
            farAt = (farAt + run) & farMask;
            bridgeAt = (bridgeAt + run) & bridgeMask;
            reflectedAt = (reflectedAt + run) & reflectedMask;
            t += run;
        }
    }

    // The samples, at most limit, before the first of the streams at these positions wraps.
    static int untilWrap (const std::int32_t* mask, const std::int32_t* position, int limit) noexcept
    {
        for (int k = 0; k < kStreams; ++k)
            limit = mask[k] + 1 - position[k] < limit ? mask[k] + 1 - position[k] : limit;
        return limit;
    }

    // One lane's run: as vectors wherever a block of C samples has none of its positions wrap.
    // Follows: the nut side's reads follow the block's own writes.
    template <bool Follows>
    static void sweepLane (const LaneSweep& l, const float* out, int length) noexcept
    {
        std::int32_t position[kStreams];
        for (int k = 0; k < kStreams; ++k)
            position[k] = l.start[k] & l.mask[k];
        int t = 0;
        while (t + C <= length)
        {
            int blocks = untilWrap (l.mask, position, length - t) / C;
            if (blocks == 0)
            {
                // A stream wraps within this block.
                sweepStretches (l, out, t, t + C);
                blocks = 1;
            }
            else if (l.stride != 0)
                vectorBlocks<Follows, true> (l, position, out + t, l.excitation + t, l.nutExcitation + t, blocks);
            else
                vectorBlocks<Follows, false> (l, position, out + t, l.excitation, l.nutExcitation, blocks);
            for (int k = 0; k < kStreams; ++k)
                position[k] = (position[k] + blocks * C) & l.mask[k];
            t += blocks * C;
        }
        if (t < length)
            sweepStretches (l, out, t, length);
    }

    // `blocks` blocks of one lane from `position` on, where none of its positions wraps.
    template <bool Follows, bool Varying>
    static void vectorBlocks (const LaneSweep& l, const std::int32_t* position, const float* out, const float* excitation,
                              const float* nutExcitation, int blocks) noexcept
    {
        const float* fromNut = l.buffer[FromNut] + position[FromNut];
        const float* fromBridge = l.buffer[FromBridge] + position[FromBridge];
        const float* towardNut = l.buffer[TowardNut] + position[TowardNut];
        float* toNut = l.buffer[ToNut] + position[ToNut];
        float* toBridge = l.buffer[ToBridge] + position[ToBridge];
        float* toStrike = l.buffer[ToStrike] + position[ToStrike];
        float* reflected = l.buffer[Reflected] + position[Reflected];
        typename Block::B excite = Block::set1 (excitation[0]);
        typename Block::B exciteNut = Block::set1 (nutExcitation[0]);
        // A nut-side line shorter than a block reads, in every block but the first, the last
        // samples the block before it wrote: taken from that block's values rather than loaded
        // back, partly, from stores that may not have reached memory yet.
        const bool towardCarried = l.towardNutDelay < C;
        const bool fromCarried = l.fromNutDelay < C;
        typename Block::B lastTowardStrike = Block::zero();
        typename Block::B lastTowardNut = Block::zero();
        for (int b = 0; b < blocks; ++b)
        {
            const int u = b * C;
            if (Varying)
            {
                excite = Block::load (excitation + u);
                exciteNut = Block::load (nutExcitation + u);
            }
            const typename Block::B towardStrike = Block::add (exciteNut, Block::load (fromBridge + u));
            if (Follows)
            {
                const typename Block::B strike = b > 0 && towardCarried
                                                     ? Block::followAcross (towardStrike, lastTowardStrike, l.towardNutDelay)
                                                     : Block::follow (towardStrike, Block::load (towardNut + u), l.towardNutDelay);
                const typename Block::B nutward = Block::negate (strike);
                const typename Block::B nut = b > 0 && fromCarried ? Block::followAcross (nutward, lastTowardNut, l.fromNutDelay)
                                                                   : Block::follow (nutward, Block::load (fromNut + u), l.fromNutDelay);
                Block::store (toNut + u, nutward);
                Block::store (toBridge + u, Block::add (nut, excite));
                lastTowardStrike = towardStrike;
                lastTowardNut = nutward;
            }
            else
            {
                const typename Block::B nut = Block::load (fromNut + u);
                const typename Block::B strike = Block::load (towardNut + u);
                Block::store (toNut + u, Block::negate (strike));
                Block::store (toBridge + u, Block::add (nut, excite));
            }
            Block::store (toStrike + u, towardStrike);
            Block::store (reflected + u, Block::load (out + u));
        }
    }

    // Samples `from` to `to` - 1 of one lane's lines, in stretches where none of the seven
    // positions wraps; `out` holds the lane's chain outputs along the run.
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
            const int run = untilWrap (mask, position, to - t);
            float* at[kStreams];
            for (int k = 0; k < kStreams; ++k)
                at[k] = buffer[k] + position[k];
            if (l.stride == 0)
                stretch<false> (run, at, out + t, l.excitation, l.nutExcitation);
            else
                stretch<true> (run, at, out + t, l.excitation + t, l.nutExcitation + t);
            for (int k = 0; k < kStreams; ++k)
                position[k] = (position[k] + run) & mask[k];
            t += run;
        }
    }

    // The order of reads and writes is the waveguide step's: a line read and written in one
    // sample (line 0 when its delay is 1) sees exactly what the step would.
    template <bool Varying>
    static void stretch (int run, float* const* at, const float* out, const float* excitation, const float* nutExcitation) noexcept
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
            const float en = Varying ? nutExcitation[u] : nutExcitation[0];
            toNut[u] = -strike;
            toBridge[u] = nut + e;
            toStrike[u] = en + bridge;
            reflected[u] = out[u];
        }
    }
};
} // namespace velmora::simd
