#pragma once

#include "SimdLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora
{
// Nominal delays of the eight lines at room size 1, ms.
inline constexpr std::array<float, 8> kReverbDelayMs { 31.3f, 37.9f, 41.5f, 47.3f, 53.1f, 59.7f, 67.9f, 73.1f };

// Values whose magnitude is below this are stored as +0 in the lines, diffusers and damping filters.
inline constexpr float kReverbFlushThreshold = 1e-15f;

// Diffuser times, ms: two for the left input, then two for the right, in the order passed.
inline constexpr std::array<float, 4> kReverbDiffuserMs { 4.77f, 3.59f, 5.31f, 2.93f };

struct ReverbLine
{
    std::vector<float> buffer;
    std::size_t writeIndex = 0;
};

// Schroeder allpass with gain 0.6.
struct ReverbDiffuser
{
    std::vector<float> buffer;
    std::size_t writeIndex = 0;
    std::size_t delay = 0;

    float process (float x) noexcept;

    // process() on each of n samples, in place.
    void processBlock (float* x, int n) noexcept;
};

// Eight-line feedback delay network with a Householder feedback matrix, one-pole damping in
// every line and two allpass diffusers on each input.
class FdnReverb
{
public:
    static constexpr int kLineCount = 8;

    // Sizes every buffer for the largest room at this host rate and sets the default room.
    explicit FdnReverb (float sampleRate);

    // Only rewrites numbers: the lines already hold the largest room.
    void setRoom (float size, float decaySeconds, float damping) noexcept;

    // Adds amount times the wet signal to left and right; the dry signal is kept.
    void process (float& left, float& right, float amount) noexcept;

    // Exactly process() on each of n consecutive samples of left and right, in place, computed a
    // stretch at a time: all of a stretch's line reads first (they reach back beyond the stretch),
    // then the damping filters, then the writes; with the vectors of `level`.
    void processBlock (float* left, float* right, int n, float amount, SimdLevel level) noexcept;

    // Silences every line, diffuser and damping filter; indices, delays and gains stay.
    void clear() noexcept;

    // Whether every line, diffuser and damping filter holds only +0. Then zeros in (of either sign)
    // give zeros out and change no value: the reads give +0, the filters stay at +0 and every write
    // is +0. processBlock then only moves the write indices.
    bool holdsOnlyZeros() const noexcept;

    // Exactly processBlock on n samples of zeros while holdsOnlyZeros(), apart from the outputs,
    // which become +0. One call of n moves the positions as calls of any counts adding up to n.
    void skipZeros (std::int64_t n) noexcept;

    std::vector<ReverbLine> lines;
    float lowpassState[kLineCount] {};
    float feedbackGain[kLineCount] {};
    float delaySamples[kLineCount] {};
    float dampingCoefficient = 0.0f;
    ReverbDiffuser diffusers[4];
    float sampleRate = 0.0f;

private:
    // Whether the last n writes of every line and diffuser were +0: counts towards quietSamples.
    bool lastWritesWereZero (int n) const noexcept;

    // The number of newest samples in which every value written to a line or diffuser was +0, at
    // most longestBuffer: once it reaches that, every buffer has been written over with +0.
    std::size_t quietSamples = 0;
    std::size_t longestBuffer = 0;
};
} // namespace velmora
