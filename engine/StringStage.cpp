#include "SantoorEngine.h"

namespace velmora
{
void SantoorEngine::renderStrings (float* left, float* right, int numInternalSamples, float resonanceDrive) noexcept
{
    stringBank.render (courses.data(), stringSet.count, bridgeCoupling, resonanceDrive, left, right, numInternalSamples, simdLevel);
}
} // namespace velmora
