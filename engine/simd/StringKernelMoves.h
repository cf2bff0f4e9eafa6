#pragma once

// The string kernel's moves between waveguides and lanes (StringKernel.h): the dispersion
// cascades into the lanes and back, and each run's bridge-side reads, a block of lanes at a time
// turned from one lane's stretch of samples into samples side by side.

#include "StringKernelWalk.h"

#include <cstdint>

namespace velmora::simd
{
template <class Isa>
struct StringKernelMoves
{
    using Walk = StringKernelWalk<Isa>;
    using Block = typename Isa::Block;
    static constexpr int C = Block::kSize;
    using LaneBlock = typename Walk::LaneBlock;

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
        const int count = Walk::listBlocks (s, blocks);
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

    // The bridge-side read of every waveguide for the whole run: none of them reads a sample the
    // run itself writes. Each lane's stretch of line 2 is turned into samples side by side a block
    // at a time. Samples of a skipped line 2 are taken from line 3, the loop's other three delays
    // further back, as line 2 would have been given them (see refillBridgeSide).
    static void readBridges (StringLanes& s, int first, int length) noexcept
    {
        LaneBlock blocks[kMaxWaveGroups * (kGroupLanes / C)];
        const int count = Walk::listBlocks (s, blocks);
        for (int b = 0; b < count; ++b)
            readBridgeBlock (s, blocks[b], first, length);
    }

    // Where lane j's samples of line 2 come from along a run starting at sample `first`: the read
    // of the run's sample t is the sample line 2 was given (delay - t) samples before the run,
    // skipped when that is at most `skipped`; line 3's sample for it lies at far + t.
    struct BridgeSource
    {
        std::int32_t delay;
        std::int32_t skipped;
        std::int32_t far;
    };

    static BridgeSource bridgeSource (const WaveGroup& w, int j, int first) noexcept
    {
        const auto delayOf = [&w, j] (int k) { return w.lines[k].writeStart[j] - w.lines[k].readStart[j]; };
        const std::int32_t delay = delayOf (2);
        return { delay, w.bridgeSkipped[j], w.lines[3].readStart[j] + first - (delayOf (0) + delayOf (1) + delay) };
    }

    static void readBridgeBlock (StringLanes& s, const LaneBlock& block, int first, int length) noexcept
    {
        WaveGroup& w = s.waves[block.wave];
        const int used = s.usedLanes[block.group];
        const int j0 = block.j0;

        // Per lane, where its run's samples come from: line 2, line 3 (negated, as line 2 was
        // given them), both (sample by sample), or nowhere (no waveguide, or one running alone).
        enum Source { None, Line2, Line3, Both };
        alignas (64) static constexpr float kSilence[kRunLength] {};
        Source source[C];
        const float* buffer[C];
        std::int32_t mask[C];
        std::int32_t at[C];
        BridgeSource parts[C];
        for (int i = 0; i < C; ++i)
        {
            const int j = j0 + i;
            source[i] = None;
            buffer[i] = kSilence;
            mask[i] = kRunLength - 1;
            at[i] = 0;
            parts[i] = {};
            if (j >= used || w.alone[j] != 0)
                continue;
            const BridgeSource& b = parts[i] = bridgeSource (w, j, first);
            const bool written = b.skipped == 0 || b.delay - (length - 1) > b.skipped;
            source[i] = written ? Line2 : b.delay <= b.skipped ? Line3 : Both;
            const LaneLines& line = w.lines[written ? 2 : 3];
            buffer[i] = line.buffer[j];
            mask[i] = line.mask[j];
            at[i] = written ? line.readStart[j] + first : b.far;
        }

        // Mostly every lane's stretch lies in one piece: loaded as it lies, without a look at each
        // block's positions.
        const float* stretchOf[C];
        bool inOnePiece = true;
        bool negated = false;
        for (int i = 0; i < C; ++i)
        {
            const std::int32_t from = at[i] & mask[i];
            stretchOf[i] = buffer[i] + from;
            inOnePiece = inOnePiece && (source[i] == None || (source[i] != Both && from + length <= mask[i] + 1));
            negated = negated || source[i] == Line3;
        }
        int t = 0;
        if (inOnePiece)
        {
            for (; t + C <= length; t += C)
            {
                typename Block::B rows[C];
                for (int i = 0; i < C; ++i)
                    rows[i] = Block::load (stretchOf[i] + t);
                if (negated)
                    for (int i = 0; i < C; ++i)
                        if (source[i] == Line3)
                            rows[i] = asLine2 (rows[i]);
                Block::transpose (rows);
                for (int u = 0; u < C; ++u)
                    Block::store (w.bridge[t + u] + j0, rows[u]);
            }
        }
        for (; t + C <= length; t += C)
        {
            typename Block::B rows[C];
            for (int i = 0; i < C; ++i)
            {
                const std::int32_t from = (at[i] + t) & mask[i];
                if (source[i] == None)
                    rows[i] = Block::zero();
                else if (source[i] != Both && from + C <= mask[i] + 1)
                {
                    rows[i] = Block::load (buffer[i] + from);
                    if (source[i] == Line3)
                        rows[i] = asLine2 (rows[i]);
                }
                else
                {
                    float stretch[C];
                    for (int u = 0; u < C; ++u)
                        stretch[u] = sample (w, j0 + i, parts[i], first, t + u);
                    rows[i] = Block::load (stretch);
                }
            }
            Block::transpose (rows);
            for (int u = 0; u < C; ++u)
                Block::store (w.bridge[t + u] + j0, rows[u]);
        }
        for (int i = 0; i < C && t < length; ++i)
            if (source[i] != None)
                for (int u = t; u < length; ++u)
                    w.bridge[u][j0 + i] = sample (w, j0 + i, parts[i], first, u);
    }

    // Samples of line 3 as a skipped line 2 was given them: -(0 + x) + 0, as the step computes
    // them with +0 from the hammer both ways.
    static typename Block::B asLine2 (typename Block::B fromLine3) noexcept
    {
        return Block::add (Block::negate (Block::add (Block::zero(), fromLine3)), Block::zero());
    }

    // The read of lane j's line 2 at the run's sample t, from line 2 or (skipped) from line 3.
    static float sample (const WaveGroup& w, int j, const BridgeSource& source, int first, int t) noexcept
    {
        const LaneLines& line = w.lines[2];
        if (source.delay - t > source.skipped)
            return line.buffer[j][(line.readStart[j] + first + t) & line.mask[j]];
        return skippedLine2 (w.lines[3].buffer[j][(source.far + t) & w.lines[3].mask[j]]);
    }
};
} // namespace velmora::simd
