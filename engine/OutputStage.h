#pragma once

#include "FdnReverb.h"
#include "StereoBiquad.h"

#include <memory>

namespace velmora
{
// Bass and treble shelves followed by the reverb, at the host rate.
struct OutputStage
{
    static constexpr double kLowShelfHz = 150.0;
    static constexpr double kHighShelfHz = 4000.0;

    StereoBiquad lowShelf;
    StereoBiquad highShelf;
    std::unique_ptr<FdnReverb> reverbUnit;
    double sampleRate = 48000.0;
    float lastRoom = -1.0f;     // outside every parameter range, so the first update designs all
    float lastLowDb = -100.0f;
    float lastHighDb = -100.0f;

    // For a new host rate: builds a fresh reverb (replacing any earlier one) with the default
    // room and forgets the last design, so that the next update designs everything. Allocates.
    void prepare (double hostRate);

    // Redesigns whatever changed by more than 1e-6 since the last design; filter states stay.
    void update (float eqLowDb, float eqHighDb, float room) noexcept;

    // Both shelves, then the reverb when the amount is above zero and a reverb exists.
    void processSample (float& left, float& right, float reverbAmount) noexcept;

    // processSample on each of n consecutive samples, in place: both shelves over the run, then the
    // reverb over the run (with the vectors of `level`).
    void processBlock (float* left, float* right, int n, float reverbAmount, SimdLevel level) noexcept;

    // Silences the shelves' and the reverb's state; coefficients and last values stay.
    void reset() noexcept;

    // Whether both shelves hold only +0 and give +0 for +0 in: then +0 in changes nothing.
    bool shelvesAtRest() const noexcept;

    // Whether processBlock with this amount on +0 gives +0 and changes no value but the reverb's
    // write indices (the reverb at rest, or not running).
    bool atRest (float reverbAmount) const noexcept;

    // Exactly processBlock on n samples of +0 while atRest (reverbAmount), apart from the outputs,
    // which stay +0.
    void skipZeros (std::int64_t n, float reverbAmount) noexcept;
};
} // namespace velmora
