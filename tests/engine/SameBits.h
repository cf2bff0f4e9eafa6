// Equality of every bit: what the fast forms must keep against the plain ones (NaNs and signed
// zeros included, which == would not tell apart).
#pragma once

#include "AlignedBuffer.h"

#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test
{
template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

inline std::string bitsText (float x)
{
    char hex[16];
    std::snprintf (hex, sizeof hex, "%08x", std::bit_cast<std::uint32_t> (x));
    return std::to_string (x) + " (0x" + hex + ")";
}

inline std::string bitsText (double x)
{
    char hex[24];
    std::snprintf (hex, sizeof hex, "%016llx", static_cast<unsigned long long> (std::bit_cast<std::uint64_t> (x)));
    return std::to_string (x) + " (0x" + hex + ")";
}

inline std::string bitsText (std::complex<float> x)
{
    return bitsText (x.real()) + " + i " + bitsText (x.imag());
}

// Empty when the two runs agree in every bit; otherwise which value differs first and how.
template <typename T>
std::string firstDifference (const T* expected, const T* actual, std::size_t count, std::string_view what = "value")
{
    for (std::size_t i = 0; i < count; ++i)
        if (! sameBits (expected[i], actual[i]))
            return std::string (what) + " " + std::to_string (i) + ": expected " + bitsText (expected[i]) + ", got "
                 + bitsText (actual[i]);
    return {};
}

// The same for two whole buffers (std::vector, AlignedFloats), which must also be as long.
template <typename Buffer>
    requires requires (const Buffer& b) { b.data(); b.size(); }
std::string firstDifference (const Buffer& expected, const Buffer& actual, std::string_view what = "value")
{
    if (expected.size() != actual.size())
        return std::string (what) + ": " + std::to_string (expected.size()) + " values expected, " + std::to_string (actual.size())
             + " given";
    return firstDifference (expected.data(), actual.data(), expected.size(), what);
}
} // namespace velmora::test
