#include "SantoorEngine.h"

namespace velmora
{
void SantoorEngine::renderStrings (float* left, float* right, int numInternalSamples, float resonanceDrive) noexcept
{
    for (int i = 0; i < numInternalSamples; ++i)
    {
        float l = 0.0f;
        float r = 0.0f;
        tickStrings (l, r, resonanceDrive);
        left[i] = l;
        right[i] = r;
    }
}
} // namespace velmora
