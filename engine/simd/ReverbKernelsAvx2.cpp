/*
 * Publishes the AVX2 level's reverb table, holding the shared stretch kernel.
 */
#include "ReverbKernelsImpl.h"

namespace velmora::simd
{
const ReverbKernels kReverbKernelsAvx2 { &processStretchesKernel };
} // namespace velmora::simd
