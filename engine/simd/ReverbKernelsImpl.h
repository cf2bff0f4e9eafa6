#pragma once

// The reverb's block processing, written once and compiled once per level (the
// ReverbKernels<Level>.cpp files): plain loops over the samples of a stretch, which the compiler
// turns into the vectors of the level, each value computed with the same operations in the same
// order at every level.

#include "ReverbKernels.h"
#include "IsaSse2.h"
#include "../FdnReverb.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::simd
{
namespace
{
    // The damping filters of the eight lines side by side, four lines to a vector, over m samples:
    // in[k] holds the lines' filter inputs of sample k and out[k] receives their outputs. Each lane
    // computes state + coefficient * (input - state), flushed to zero below the threshold, exactly
    // as one line's filter does.
    void dampLines (const float (*in)[8], float (*out)[8], int m, float* state, float coefficient) noexcept
    {
        using V = simd::sse2::Isa;
        const V::F c = V::set1 (coefficient);
        const V::F threshold = V::set1 (kReverbFlushThreshold);
        V::F low = V::load (state);
        V::F high = V::load (state + 4);
        for (int k = 0; k < m; ++k)
        {
            low = V::add (low, V::mul (c, V::sub (V::load (in[k]), low)));
            high = V::add (high, V::mul (c, V::sub (V::load (in[k] + 4), high)));

            low = V::zeroWhere (V::less (V::abs (low), threshold), low);
            high = V::zeroWhere (V::less (V::abs (high), threshold), high);
            V::store (out[k], low);
            V::store (out[k] + 4, high);
        }
        V::store (state, low);
        V::store (state + 4, high);
    }

    constexpr int kStretch = 32;

    // Transposes a 4 x 4 block: row r of `from` (rows fromStride floats apart) becomes column r of
    // `to`.
    void transpose4 (const float* from, int fromStride, float* to, int toStride) noexcept
    {
        using B = simd::sse2::Block4;
        B::B rows[B::kSize];
        for (int r = 0; r < B::kSize; ++r)
            rows[r] = B::load (from + r * fromStride);
        B::transpose (rows);
        for (int r = 0; r < B::kSize; ++r)
            B::store (to + r * toStride, rows[r]);
    }

    // The 4-point cubic between p1 and p2 at t, from the samples p0 (newest) ... p3 (oldest).
    inline float cubic (float p0, float p1, float p2, float p3, float t) noexcept
    {
        const float c1 = 0.5f * (p2 - p0);
        const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const float c3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
        return ((c3 * t + c2) * t + c1) * t + p1;
    }

    void processStretchesKernel (FdnReverb& reverb, float* left, float* right, int n, float amount) noexcept
    {
        constexpr std::size_t kLineCount = FdnReverb::kLineCount;
        std::vector<ReverbLine>& lines = reverb.lines;
        ReverbDiffuser (&diffusers)[4] = reverb.diffusers;
        const float* delaySamples = reverb.delaySamples;
        const float* feedbackGain = reverb.feedbackGain;

        float yL[kStretch], yR[kStretch];
        alignas (16) float o[kLineCount][kStretch];
        float feedback[kStretch];

        // Where each line's cubic read starts (n in process), and the longest stretch whose reads all
        // reach back to samples written before it.
        std::size_t reach[kLineCount];
        float frac[kLineCount];
        int stretch = kStretch;
        for (std::size_t i = 0; i < kLineCount; ++i)
        {
            const float limit = static_cast<float> (lines[i].buffer.size() - 3);
            const float delay = delaySamples[i] > limit ? limit : std::max (2.0f, delaySamples[i]);
            reach[i] = static_cast<std::size_t> (delay);
            frac[i] = delay - static_cast<float> (reach[i]);
            stretch = std::min (stretch, static_cast<int> (reach[i]) - 1);
        }

        for (int start = 0; start < n;)
        {
            const int m = std::min (n - start, stretch);
            float* l = left + start;
            float* r = right + start;

            std::copy_n (l, m, yL);
            std::copy_n (r, m, yR);
            diffusers[0].processBlock (yL, m);
            diffusers[1].processBlock (yL, m);
            diffusers[2].processBlock (yR, m);
            diffusers[3].processBlock (yR, m);

            for (std::size_t i = 0; i < kLineCount; ++i)
            {
                // The cubic reads of every sample of the stretch: s(k) at sample t is
                // b[writeIndex + t - k], and p0 ... p3 are s(n - 1) ... s(n + 2).
                const ReverbLine& line = lines[i];
                const float* b = line.buffer.data();
                const std::size_t size = line.buffer.size();
                const std::size_t newest = (line.writeIndex + size - (reach[i] - 1)) % size;
                const float t = frac[i];
                if (newest >= 3 && newest + static_cast<std::size_t> (m) <= size)
                {
                    const float* p = b + newest;
                    for (int k = 0; k < m; ++k)
                        o[i][k] = cubic (p[k], p[k - 1], p[k - 2], p[k - 3], t);
                }
                else
                {
                    for (int k = 0; k < m; ++k)
                    {
                        const std::size_t at0 = (newest + static_cast<std::size_t> (k)) % size;
                        const std::size_t at1 = (at0 + size - 1) % size;
                        const std::size_t at2 = (at0 + size - 2) % size;
                        const std::size_t at3 = (at0 + size - 3) % size;
                        o[i][k] = cubic (b[at0], b[at1], b[at2], b[at3], t);
                    }
                }

                std::fill (o[i] + m, o[i] + (m + 3) / 4 * 4, 0.0f);
            }

            // The damping filters, one sample after the other, all lines at once on the stretch turned
            // to sample-major order, then turned back.
            alignas (16) float bySample[kStretch][kLineCount];
            for (int b = 0; 4 * b < m; ++b)
                for (int g = 0; g < 2; ++g)
                    transpose4 (o[4 * g] + 4 * b, kStretch, bySample[4 * b] + 4 * g, kLineCount);
            dampLines (bySample, bySample, m, reverb.lowpassState, reverb.dampingCoefficient);
            for (int b = 0; 4 * b < m; ++b)
                for (int g = 0; g < 2; ++g)
                    transpose4 (bySample[4 * b] + 4 * g, kLineCount, o[4 * g] + 4 * b, kStretch);

            // Householder feedback, summed over the lines in order for every sample.
            for (int k = 0; k < m; ++k)
                feedback[k] = 0.0f;
            for (std::size_t i = 0; i < kLineCount; ++i)
                for (int k = 0; k < m; ++k)
                    feedback[k] += feedbackGain[i] * o[i][k];
            for (int k = 0; k < m; ++k)
                feedback[k] = -0.25f * feedback[k];

            for (std::size_t i = 0; i < kLineCount; ++i)
            {
                ReverbLine& line = lines[i];
                float* b = line.buffer.data();
                const std::size_t size = line.buffer.size();
                const float* input = (i % 2 == 0) ? yL : yR;
                const float g = feedbackGain[i];
                const float* lineOut = o[i];
                // Up to the end of the buffer, then from its start.
                const std::size_t w = line.writeIndex;
                const int first = static_cast<int> (std::min (static_cast<std::size_t> (m), size - w));
                float* at = b + w;
                for (int k = 0; k < first; ++k)
                    at[k] = 0.5f * input[k] + g * lineOut[k] + feedback[k];
                for (int k = first; k < m; ++k)
                    b[k - first] = 0.5f * input[k] + g * lineOut[k] + feedback[k];
                line.writeIndex = first < m ? static_cast<std::size_t> (m - first) : (w + static_cast<std::size_t> (m)) % size;
            }

            for (int k = 0; k < m; ++k)
            {
                l[k] += amount * 0.5f * (o[0][k] - o[2][k] + o[4][k] - o[6][k]);
                r[k] += amount * 0.5f * (o[1][k] - o[3][k] + o[5][k] - o[7][k]);
            }
            start += m;
        }
    }
} // namespace
} // namespace velmora::simd
