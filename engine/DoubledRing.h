#pragma once

#include <algorithm>

namespace velmora
{
// A ring of `size` values held twice in a row, so that a window of up to `size` values ending at
// any position reads without a wrap. Writes `count` values of `in` from `position` on into both
// copies, a run at a time up to the wrap (only the newest `size` can stay), and returns the
// position after them.
inline int writeDoubled (float* ring, int size, int position, const float* in, int count) noexcept
{
    const int kept = std::min (count, size);
    int at = (position + (count - kept)) % size;
    for (int done = count - kept; done < count;)
    {
        const int run = std::min (count - done, size - at);
        std::copy_n (in + done, run, ring + at);
        std::copy_n (in + done, run, ring + at + size);
        done += run;
        at += run;
        if (at == size)
            at = 0;
    }
    return at;
}
} // namespace velmora
