#pragma once

#include "../SimdLevel.h"

namespace velmora
{
class FdnReverb;
}

namespace velmora::simd
{
// The reverb's block processing, one copy per instruction-set level; each computes exactly what
// FdnReverb::process computes sample by sample.
struct ReverbKernels
{
    // The reverb on n consecutive samples of left and right, in place, a stretch at a time: all of
    // a stretch's line reads first (they reach back beyond the stretch), then the damping filters,
    // then the writes.
    void (*processStretches) (FdnReverb& reverb, float* left, float* right, int n, float amount) noexcept;
};

extern const ReverbKernels kReverbKernelsSse2;
extern const ReverbKernels kReverbKernelsAvx2;
extern const ReverbKernels kReverbKernelsAvx512;

// The kernels of a level (the caller makes sure the processor supports it).
const ReverbKernels& reverbKernels (SimdLevel level) noexcept;
} // namespace velmora::simd
