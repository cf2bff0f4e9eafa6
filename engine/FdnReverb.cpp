#include "FdnReverb.h"

#include "ZeroRuns.h"
#include "simd/IsaSse2.h"
#include "simd/ReverbKernels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace velmora
{
namespace
{
    // At two, four ... times 44.1 or 48 kHz the reverb takes the times it has at that rate: the
    // multiple of it the host rate is (1 at other rates).
    float rateMultiple (float fs) noexcept
    {
        const float octaves = std::log2 (fs / 48000.0f);
        if (! (octaves >= 0.5f))
            return 1.0f;
        return std::exp2 (std::round (std::min (octaves, 10.0f)));
    }

    // Samples by which a damping filter of coefficient c delays low frequencies.
    double dampingDelay (double c) noexcept { return (1.0 - c) / c; }

    // The sample written k samples ago (1 <= k < size); the index never wraps below zero.
    inline float sampleAgo (const std::vector<float>& buffer, std::size_t writeIndex, std::size_t k) noexcept
    {
        const std::size_t size = buffer.size();
        return buffer[(writeIndex + size - k) % size];
    }

    // One diffuser step on x with the sample q read from its line: what goes into the line's slot
    // (+0 below the flush threshold), and what comes out.
    inline float diffuse (float x, float q, float& slot) noexcept
    {
        const float v = x + 0.6f * q;
        slot = std::abs (v) < kReverbFlushThreshold ? 0.0f : v;
        return q - 0.6f * v;
    }
} // namespace

float ReverbDiffuser::process (float x) noexcept
{
    const float y = diffuse (x, sampleAgo (buffer, writeIndex, delay), buffer[writeIndex]);
    if (++writeIndex == buffer.size())
        writeIndex = 0;
    return y;
}

void ReverbDiffuser::processBlock (float* x, int n) noexcept
{
    const std::size_t size = buffer.size();
    float* b = buffer.data();
    std::size_t read = (writeIndex + size - delay) % size;
    if (delay >= static_cast<std::size_t> (n))
    {
        // Every read reaches a value written before this block: the samples are independent, taken
        // four at a time between the wraps of the two indices.
        using V = simd::sse2::Isa;
        const V::F gain = V::set1 (0.6f);
        const V::F threshold = V::set1 (kReverbFlushThreshold);
        for (int t = 0; t < n;)
        {
            const int run = static_cast<int> (std::min ({ static_cast<std::size_t> (n - t), size - writeIndex, size - read }));
            int k = 0;
            for (; k + 4 <= run; k += 4)
            {
                const V::F q = V::load (b + read + k);
                const V::F v = V::add (V::load (x + t + k), V::mul (gain, q));
                V::store (b + writeIndex + k, V::zeroWhere (V::less (V::abs (v), threshold), v));
                V::store (x + t + k, V::sub (q, V::mul (gain, v)));
            }
            for (; k < run; ++k)
                x[t + k] = diffuse (x[t + k], b[read + k], b[writeIndex + k]);
            t += run;
            writeIndex += static_cast<std::size_t> (run);
            read += static_cast<std::size_t> (run);
            if (writeIndex == size)
                writeIndex = 0;
            if (read == size)
                read = 0;
        }
        return;
    }
    for (int t = 0; t < n; ++t)
        x[t] = process (x[t]);
}

FdnReverb::FdnReverb (float hostRate) : lines (kLineCount), sampleRate (hostRate)
{
    const float fs = hostRate;
    // A diffuser's delay is a whole number of samples at the rate it was first given for, so that
    // its time does not move with the rate.
    const float multiple = rateMultiple (fs);
    const float baseRate = fs / multiple;
    for (std::size_t i = 0; i < 4; ++i)
    {
        ReverbDiffuser& d = diffusers[i];
        d.delay = static_cast<std::size_t> (kReverbDiffuserMs[i] * baseRate * 0.001f) * static_cast<std::size_t> (multiple);
        d.buffer.assign (std::max<std::size_t> (4, d.delay + 2) + 4, 0.0f);
        d.writeIndex = 0;
    }
    for (std::size_t i = 0; i < kLineCount; ++i)
    {
        const auto m = static_cast<std::size_t> ((2.0f * kReverbDelayMs[i]) * (fs * 0.001f)) + 8;
        lines[i].buffer.assign (std::max<std::size_t> (4, m) + 4, 0.0f);
        lines[i].writeIndex = 0;
    }
    std::fill (std::begin (lowpassState), std::end (lowpassState), 0.0f);
    for (const ReverbLine& line : lines)
        longestBuffer = std::max (longestBuffer, line.buffer.size());
    for (const ReverbDiffuser& d : diffusers)
        longestBuffer = std::max (longestBuffer, d.buffer.size());
    quietSamples = longestBuffer;
    setRoom (1.0f, 2.0f, 0.5f);
}

void FdnReverb::setRoom (float size, float decaySeconds, float damping) noexcept
{
    const float fs = sampleRate;
    const float s = std::clamp (size, 0.3f, 2.0f);
    const float t = std::max (decaySeconds, 0.1f);
    const float d = std::min (damping, 1.0f);
    const float cutoff = (1.0f - d) * 18000.0f + d * 1500.0f;
    dampingCoefficient = 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * cutoff / fs);

    // Each line's loop is its delay and its damping filter's. The filter delays a little longer at
    // a multiple of the rate it was given for; the line gives that back, so that the loop takes the
    // same time there and the room's resonances stay where they are.
    float excess = 0.0f;
    const float multiple = rateMultiple (fs);
    if (multiple > 1.0f)
    {
        const double base = static_cast<double> (fs / multiple);
        const double baseCoefficient = 1.0 - std::exp (-2.0 * std::numbers::pi * static_cast<double> (cutoff) / base);
        excess = static_cast<float> (dampingDelay (static_cast<double> (dampingCoefficient))
                                     - dampingDelay (baseCoefficient) * static_cast<double> (multiple));
    }
    for (std::size_t i = 0; i < kLineCount; ++i)
    {
        const float nominal = (kReverbDelayMs[i] * s) * (0.001f * fs);
        delaySamples[i] = nominal - excess;
        feedbackGain[i] = std::pow (10.0f, -3.0f * nominal / (fs * t));
    }
}

void FdnReverb::process (float& left, float& right, float amount) noexcept
{
    quietSamples = 0; // not followed sample by sample: known again after a run of blocks
    const float yL = diffusers[1].process (diffusers[0].process (left));
    const float yR = diffusers[3].process (diffusers[2].process (right));

    // Read every line before writing any.
    float o[kLineCount];
    for (std::size_t i = 0; i < kLineCount; ++i)
    {
        const ReverbLine& line = lines[i];
        const float limit = static_cast<float> (line.buffer.size() - 3);
        const float delay = delaySamples[i] > limit ? limit : std::max (2.0f, delaySamples[i]);
        const auto n = static_cast<std::size_t> (delay);
        const float t = delay - static_cast<float> (n);

        const float p0 = sampleAgo (line.buffer, line.writeIndex, n - 1);
        const float p1 = sampleAgo (line.buffer, line.writeIndex, n);
        const float p2 = sampleAgo (line.buffer, line.writeIndex, n + 1);
        const float p3 = sampleAgo (line.buffer, line.writeIndex, n + 2);
        const float c1 = 0.5f * (p2 - p0);
        const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const float c3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
        const float v = ((c3 * t + c2) * t + c1) * t + p1;

        float state = lowpassState[i] + dampingCoefficient * (v - lowpassState[i]);
        if (std::abs (state) < kReverbFlushThreshold)
            state = 0.0f;
        lowpassState[i] = state;
        o[i] = state;
    }

    // Householder feedback: I - (2/8) J applied to the gain-scaled line outputs.
    float sum = 0.0f;
    for (std::size_t i = 0; i < kLineCount; ++i)
        sum += feedbackGain[i] * o[i];
    const float r = -0.25f * sum;
    for (std::size_t i = 0; i < kLineCount; ++i)
    {
        ReverbLine& line = lines[i];
        const float input = (i % 2 == 0) ? yL : yR;
        line.buffer[line.writeIndex] = 0.5f * input + feedbackGain[i] * o[i] + r;
        if (++line.writeIndex == line.buffer.size())
            line.writeIndex = 0;
    }

    left += amount * 0.5f * (o[0] - o[2] + o[4] - o[6]);
    right += amount * 0.5f * (o[1] - o[3] + o[5] - o[7]);
}

void FdnReverb::processBlock (float* left, float* right, int n, float amount, SimdLevel level) noexcept
{
    // With every state at +0 and zero input, each output is the input plus amount x 0.5 x (+0),
    // that is +0 for a finite amount of positive sign.
    if (! std::signbit (amount) && std::isfinite (amount) && holdsOnlyZeros() && allZero (left, n) && allZero (right, n))
    {
        skipZeros (n);
        std::fill_n (left, n, 0.0f);
        std::fill_n (right, n, 0.0f);
        return;
    }

    simd::reverbKernels (level).processStretches (*this, left, right, n, amount);

    // The damping filters are cheap to look at; the writes only once they have come to rest.
    const bool quiet = allPositiveZero (lowpassState, kLineCount) && lastWritesWereZero (n);
    quietSamples = quiet ? std::min (quietSamples + static_cast<std::size_t> (n), longestBuffer) : 0;
}

bool FdnReverb::holdsOnlyZeros() const noexcept
{
    // Finite gains and damping keep the products of +0 at zero.
    bool finite = std::isfinite (dampingCoefficient);
    for (const float g : feedbackGain)
        finite = finite && std::isfinite (g);
    return finite && quietSamples >= longestBuffer && allPositiveZero (lowpassState, kLineCount);
}

void FdnReverb::skipZeros (std::int64_t n) noexcept
{
    const auto count = static_cast<std::uint64_t> (n);
    const auto advance = [count] (std::size_t& index, std::size_t size)
    {
        index = static_cast<std::size_t> ((index + count % size) % size);
    };
    for (ReverbLine& line : lines)
        advance (line.writeIndex, line.buffer.size());
    for (ReverbDiffuser& d : diffusers)
        advance (d.writeIndex, d.buffer.size());
}

bool FdnReverb::lastWritesWereZero (int n) const noexcept
{
    // The n values before the write index, in at most two runs.
    const auto wroteZeros = [n] (const std::vector<float>& buffer, std::size_t writeIndex)
    {
        const auto count = std::min (static_cast<std::size_t> (n), buffer.size());
        const std::size_t before = std::min (count, writeIndex);
        return allPositiveZero (buffer.data() + writeIndex - before, static_cast<int> (before))
            && allPositiveZero (buffer.data() + buffer.size() - (count - before), static_cast<int> (count - before));
    };
    for (const ReverbLine& line : lines)
        if (! wroteZeros (line.buffer, line.writeIndex))
            return false;
    for (const ReverbDiffuser& d : diffusers)
        if (! wroteZeros (d.buffer, d.writeIndex))
            return false;
    return true;
}

void FdnReverb::clear() noexcept
{
    for (ReverbLine& line : lines)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    for (ReverbDiffuser& d : diffusers)
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
    std::fill (std::begin (lowpassState), std::end (lowpassState), 0.0f);
    quietSamples = longestBuffer;
}
} // namespace velmora
