#pragma once

// The string kernel's walk over the lanes (StringKernel.h): the wave groups' blocks of lanes, and
// how many planes, strings and vectors each course group has.

#include "StringLanes.h"

namespace velmora::simd
{
template <class Isa>
struct StringKernelWalk
{
    static constexpr int W = Isa::kWidth;
    using Block = typename Isa::Block;
    static constexpr int C = Block::kSize;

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

    static int planesOf (const StringLanes& s, int g) noexcept { return g < s.struckGroups ? kPlanes : 1; }
    static int stringsOf (const StringLanes& s, int g) noexcept { return g < s.struckGroups ? kStringPlanes : 1; }
    static int vectorsOf (int usedLanes) noexcept { return (usedLanes + W - 1) / W; }
};
} // namespace velmora::simd
