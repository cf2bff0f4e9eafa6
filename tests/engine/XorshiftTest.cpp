/*
 * Checks that nextRandom advances a 32-bit xorshift state and maps it to [0, 1), and that
 * nextSignedRandom maps the same draw to 2r - 1.
 */
#include "Xorshift.h"

#include <gtest/gtest.h>

TEST (Xorshift, StepsTheStateAndScalesTheTop24Bits)
{
    std::uint32_t state = 1;
    // 1 -> 1 ^ (1 << 13) = 0x2001; ^ (0x2001 >> 17) = 0x2001; ^ (0x2001 << 5) = 0x42021
    const float r = velmora::nextRandom (state);
    EXPECT_EQ (state, 0x42021u);
    // The top 24 bits (state >> 8) divided by 2^24 stay below 1.
    EXPECT_EQ (r, static_cast<float> (0x42021u >> 8) / 16777216.0f);

    std::uint32_t same = 1;
    // A fresh state of 1 gives the same first draw, so the signed value is derived from r.
    EXPECT_EQ (velmora::nextSignedRandom (same), 2.0f * r - 1.0f);
}

TEST (Xorshift, StaysInsideTheHalfOpenUnitInterval)
{
    std::uint32_t state = 0x5A2700;
    for (int i = 0; i < 100000; ++i)
    {
        const float r = velmora::nextRandom (state);
        ASSERT_GE (r, 0.0f);
        ASSERT_LT (r, 1.0f);
    }
}
