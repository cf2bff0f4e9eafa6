#pragma once

#include <bit>
#include <cstdint>

namespace velmora
{
// What the fast path's stages use to tell that their work can only produce zeros. A stage skips work
// only where the skipped result is known bit for bit, and the sign of a zero is one of those bits, so
// these look at bit patterns: +0 is the pattern 0, -0 is not.
//
// The reasoning the stages rely on: in round-to-nearest a sum is -0 only when both terms are -0, so a
// sum that starts from +0 and adds only zeros (of either sign) stays +0, and adding a zero of either
// sign to a value that is not zero leaves it exactly as it was.

inline bool isPositiveZero (float x) noexcept
{
    return std::bit_cast<std::uint32_t> (x) == 0;
}

// Whether all n values are +0.
inline bool allPositiveZero (const float* x, int n) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= std::bit_cast<std::uint32_t> (x[i]);
    return bits == 0;
}

// Whether all n values are zero of either sign.
inline bool allZero (const float* x, int n) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= std::bit_cast<std::uint32_t> (x[i]) & 0x7FFFFFFFu;
    return bits == 0;
}

// The length of the run of +0 at the end of x[0 ... n - 1] added to `run`, the run before them, with
// both kept at most `cap`: the number of newest values that are +0, for a stage that only needs to know
// whether it reaches `cap`.
inline int extendZeroRun (int run, const float* x, int n, int cap) noexcept
{
    int trailing = 0;
    while (trailing < n && isPositiveZero (x[n - 1 - trailing]))
        ++trailing;
    const int total = trailing == n ? run + n : trailing;
    return total < cap ? total : cap;
}
} // namespace velmora
