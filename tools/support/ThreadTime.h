// The CPU time the calling thread has used, for the measurements of the tools and benchmarks.
#pragma once

#include <ctime>

namespace velmora::tools
{
// Seconds of CPU time of the calling thread since it started.
inline double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}
} // namespace velmora::tools
