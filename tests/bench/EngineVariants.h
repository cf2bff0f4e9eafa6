// What the engine benchmarks share: the render paths they compare side by side, the thread's CPU
// clock and the host rate of a benchmark argument.
#pragma once

#include "SantoorEngine.h"
#include "ThreadTime.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::bench
{
struct Variant
{
    std::string label;
    EnginePath path;
    SimdLevel level;
};

// The reference first, then the fast path at each level this processor has, the best last.
inline std::vector<Variant> variants()
{
    std::vector<Variant> list { { "reference", EnginePath::Reference, SimdLevel::Sse2 } };
    const std::pair<SimdLevel, const char*> levels[] { { SimdLevel::Sse2, "fast_sse2" },
                                                       { SimdLevel::Avx2, "fast_avx2" },
                                                       { SimdLevel::Avx512, "fast_avx512" } };
    for (const auto& [level, label] : levels)
        if (usableSimdLevel (level) == level)
            list.push_back ({ label, EnginePath::Fast, level });
    return list;
}

using tools::threadSeconds;

// Host rates are given in tenths of a hertz.
inline double hostRate (const benchmark::State& state)
{
    return static_cast<double> (state.range (0)) / 10.0;
}
} // namespace velmora::bench
