// Equality of every bit: what the fast forms must keep against the plain ones (NaNs and signed
// zeros included, which == would not tell apart).
#pragma once

#include <cstring>

namespace velmora::test
{
template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace velmora::test
