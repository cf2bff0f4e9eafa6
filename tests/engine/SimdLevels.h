#pragma once

#include "SimdLevel.h"

#include <vector>

namespace velmora::test
{
// Every vector level this processor can run, from the baseline up.
inline std::vector<SimdLevel> levelsOfThisProcessor()
{
    std::vector<SimdLevel> levels;
    for (const SimdLevel level : { SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512 })
        if (usableSimdLevel (level) == level)
            levels.push_back (level);
    return levels;
}
} // namespace velmora::test
