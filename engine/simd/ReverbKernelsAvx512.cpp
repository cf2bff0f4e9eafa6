/*
 * Publishes the AVX-512 level's reverb table, holding the shared stretch kernel.
 */
#include "ReverbKernelsImpl.h"

namespace velmora::simd
{
const ReverbKernels kReverbKernelsAvx512 { &processStretchesKernel };
} // namespace velmora::simd
