#pragma once

#include "OutputStage.h"
#include "ZeroRuns.h"

#include <cmath>

namespace velmora
{
// The per-sample steps of the output chain after the body, in the order the engine runs them:
// width, DC blocker, output gain, shelves and reverb, soft clip.

// Mid/side width: 1 leaves the image unchanged, 0 makes it mono.
inline void applyWidth (float& left, float& right, float width) noexcept
{
    const float mid = (left + right) * 0.5f;
    const float side = (left - right) * 0.5f * width;
    left = mid + side;
    right = mid - side;
}

// One-pole DC blocker; x1 and y1 are the channel's previous input and output.
inline float blockDc (float x, float& x1, float& y1) noexcept
{
    const float y = x - x1 + 0.9995f * y1;
    x1 = x;
    y1 = y;
    return y;
}

// Passes magnitudes up to 0.8 unchanged and compresses larger ones towards 1.
inline float softClip (float x) noexcept
{
    constexpr float threshold = 0.8f;
    constexpr float knee = 1.0f - threshold;
    const float magnitude = std::abs (x);
    if (magnitude <= threshold)
        return x;
    const float t = (magnitude - threshold) / knee;
    return std::copysign (threshold + knee * t / (t + 1.0f), x);
}

// The whole chain on one stereo sample. dcState holds the previous input and output of the
// left channel, then of the right.
inline void processOutputChain (float& left, float& right, float width, float reverbAmount, float outputGain,
                                float (&dcState)[4], OutputStage& output) noexcept
{
    applyWidth (left, right, width);
    left = blockDc (left, dcState[0], dcState[1]);
    right = blockDc (right, dcState[2], dcState[3]);
    left *= outputGain;
    right *= outputGain;
    output.processSample (left, right, reverbAmount);
    left = softClip (left);
    right = softClip (right);
}
// Whether width, DC blocker and output gain turn +0 into +0 and keep the DC blocker's memory as it
// is: with its memory at +0, a finite width and a finite gain of positive sign.
inline bool widthAndDcAtRest (float width, float outputGain, const float (&dcState)[4]) noexcept
{
    return allPositiveZero (dcState, 4) && std::isfinite (width) && ! std::signbit (outputGain) && std::isfinite (outputGain);
}

// processOutputChain on each of n consecutive samples, in place, a stage at a time over the run.
inline void processOutputBlock (float* left, float* right, int n, float width, float reverbAmount, float outputGain,
                                float (&dcState)[4], OutputStage& output, SimdLevel level) noexcept
{
    if (! (widthAndDcAtRest (width, outputGain, dcState) && allPositiveZero (left, n) && allPositiveZero (right, n)))
    {
        for (int t = 0; t < n; ++t)
        {
            applyWidth (left[t], right[t], width);
            left[t] = blockDc (left[t], dcState[0], dcState[1]) * outputGain;
            right[t] = blockDc (right[t], dcState[2], dcState[3]) * outputGain;
        }
    }
    output.processBlock (left, right, n, reverbAmount, level);
    for (int t = 0; t < n; ++t)
    {
        left[t] = softClip (left[t]);
        right[t] = softClip (right[t]);
    }
}
} // namespace velmora
