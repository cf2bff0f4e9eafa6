/*
 * Publishes a reverb kernel table whose one entry is processStretchesKernel, from
 * ReverbKernelsImpl.h.
 */
#include "ReverbKernelsImpl.h"

namespace velmora::simd
{
const ReverbKernels kReverbKernelsSse2 { &processStretchesKernel };
} // namespace velmora::simd
