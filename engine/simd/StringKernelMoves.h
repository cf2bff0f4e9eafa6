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
    // at a time.
    static void readBridges (StringLanes& s, int first, int length) noexcept
    {
        LaneBlock blocks[kMaxWaveGroups * (kGroupLanes / C)];
        const int count = Walk::listBlocks (s, blocks);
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
};
} // namespace velmora::simd
