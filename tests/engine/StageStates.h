// Bit-for-bit comparisons of the states the sample and block forms of the stages leave behind.
#pragma once

#include "BodyConvolver.h"
#include "FdnReverb.h"
#include "SameBits.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace velmora::test
{
// The lengths of a convolver's two impulse responses, for tables of cases.
struct ResponseLengths
{
    std::size_t lengthA, lengthB;
};

// Positions and every signal value of two convolvers (the block form's waiting step run first).
inline void expectSameConvolverState (const BodyConvolver& fast, const BodyConvolver& reference)
{
    EXPECT_EQ (fast.blockPosition, reference.blockPosition);
    EXPECT_EQ (fast.headIndex, reference.headIndex);
    EXPECT_EQ (fast.slot, reference.slot);
    EXPECT_EQ (firstDifference (fast.history, reference.history), "");
    EXPECT_EQ (firstDifference (fast.tailA, reference.tailA), "");
    EXPECT_EQ (firstDifference (fast.tailB, reference.tailB), "");
    EXPECT_EQ (firstDifference (fast.block, reference.block), "");
    EXPECT_EQ (firstDifference (fast.previousBlock, reference.previousBlock), "");
    EXPECT_EQ (firstDifference (fast.spectrumDelayLine, reference.spectrumDelayLine), "");
    EXPECT_EQ (firstDifference (fast.accumulator, reference.accumulator), "");
}

// Every line, diffuser and damping filter of two reverbs, with their write indices.
inline void expectSameReverbState (const FdnReverb& block, const FdnReverb& reference)
{
    for (std::size_t i = 0; i < FdnReverb::kLineCount; ++i)
    {
        EXPECT_TRUE (sameBits (reference.lowpassState[i], block.lowpassState[i])) << i;
        EXPECT_EQ (reference.lines[i].writeIndex, block.lines[i].writeIndex) << i;
        EXPECT_EQ (firstDifference (reference.lines[i].buffer, block.lines[i].buffer), "") << i;
    }
    for (std::size_t d = 0; d < 4; ++d)
    {
        EXPECT_EQ (reference.diffusers[d].writeIndex, block.diffusers[d].writeIndex) << d;
        EXPECT_EQ (firstDifference (reference.diffusers[d].buffer, block.diffusers[d].buffer), "") << d;
    }
}
} // namespace velmora::test
