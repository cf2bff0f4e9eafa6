/*
 * Renders the string courses through the string bank into the left and right buffers, at a vector
 * level chosen first for the current courses.
 */
#include "SantoorEngine.h"

namespace velmora
{
void SantoorEngine::renderStrings (float* left, float* right, int numInternalSamples, float resonanceDrive) noexcept
{
    const SimdLevel level = StringBank::fittingLevel (courses.data(), stringSet.count, simdLevel);
    stringBank.render (courses.data(), stringSet.count, bridgeCoupling, resonanceDrive, left, right, numInternalSamples, level);
}
} // namespace velmora
