/*
 * Shows first that the counter sees a single allocation. It then runs the per-sample decimator,
 * body convolver and output chain, with periodic output updates and final resets, and requires no
 * allocation on this thread.
 */
#include "AllocationCounter.h"
#include "BodyConvolver.h"
#include "HalfBandDecimator.h"
#include "OutputChain.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

TEST (AllocationCounter, SeesAnAllocation)
{
    const std::vector<float> source = test::randomSignal (100, 1);
    // Made after source, so only the copy's buffer is counted.
    const test::AllocationCounter counter;
    const std::vector<float> copy = source;
    EXPECT_EQ (counter.count(), 1u);
    EXPECT_EQ (copy, source);
}

// Everything that runs per sample or per block on the audio thread, after preparation.
TEST (BodyAndOutput, RenderingPathsAllocateNothing)
{
    BodyConvolver body;
    body.prepare (test::randomSignal (19200, 1, 0.01f), test::randomSignal (19200, 2, 0.01f));
    HalfBandDecimator decimator;
    OutputStage output;
    output.prepare (48000.0);
    output.update (0.0f, 0.0f, 0.4f);
    float dc[4] {};
    const std::vector<float> input = test::randomSignal (2 * 3000, 3);

    // Starts after the prepare calls, which are allowed to allocate.
    const test::AllocationCounter counter;
    for (std::size_t n = 0; n < 3000; ++n)
    {
        const float x = decimator.process (input[2 * n], input[2 * n + 1]);
        float l = 0.0f, r = 0.0f;
        body.process (x, l, r);
        // Changing settings every 256 samples, so update is counted too.
        if (n % 256 == 0)
            output.update (static_cast<float> (n % 7), -static_cast<float> (n % 5), static_cast<float> (n % 11) / 10.0f);
        processOutputChain (l, r, 0.8f, 0.3f, 0.53f, dc, output);
    }
    // The resets sit inside the counted span, so they must not allocate either.
    body.reset();
    decimator.reset();
    output.reset();
    EXPECT_EQ (counter.count(), 0u);
}
