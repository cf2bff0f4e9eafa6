/*
 * Holds the host-rate bass and treble shelves and an optional reverb, with the last designed
 * settings, so that update redesigns only what moved. prepare must run first: it creates the
 * reverb and sets the last values out of range, so the first update designs all three. The sample
 * and block paths apply the shelves and then the reverb. The rest checks let a block of +0 skip
 * the shelf loop, and skipZeros then only moves the reverb.
 */
#include "OutputStage.h"

#include "ZeroRuns.h"

#include <cmath>

namespace velmora
{
namespace
{
    bool changed (float value, float last) noexcept
    {
        // A NaN on either side compares false here, so it never triggers a redesign.
        return std::abs (value - last) > 1e-6f;
    }

    // A biquad whose memory is +0 and whose output for +0 is +0 (the signs of the products of its
    // coefficients with +0 decide that).
    bool restsAtZero (const StereoBiquad& f) noexcept
    {
        const float state[] { f.left.x1, f.left.x2, f.left.y1, f.left.y2, f.right.x1, f.right.x2, f.right.y1, f.right.y2 };
        BiquadState rest;
        // The test runs on a copy with a default BiquadState, so the real filter's memory is left
        // as it is.
        StereoBiquad copy = f;
        return allPositiveZero (state, 8) && isPositiveZero (copy.process (rest, 0.0f));
    }

    bool reverbRuns (const OutputStage& stage, float reverbAmount) noexcept
    {
        // A NaN amount fails the comparison, so the reverb does not run.
        return reverbAmount > 0.0f && stage.reverbUnit != nullptr;
    }
} // namespace

void OutputStage::prepare (double hostRate)
{
    sampleRate = hostRate;
    reverbUnit = std::make_unique<FdnReverb> (static_cast<float> (hostRate));
    reverbUnit->setRoom (1.0f, 2.0f, 0.5f);
    lastRoom = -1.0f;
    lastLowDb = -100.0f;
    lastHighDb = -100.0f;
}

void OutputStage::update (float eqLowDb, float eqHighDb, float room) noexcept
{
    if (changed (eqLowDb, lastLowDb))
    {
        lowShelf.designLowShelf (sampleRate, kLowShelfHz, eqLowDb);
        lastLowDb = eqLowDb;
    }
    if (changed (eqHighDb, lastHighDb))
    {
        highShelf.designHighShelf (sampleRate, kHighShelfHz, eqHighDb);
        lastHighDb = eqHighDb;
    }
    // Without a reverb, lastRoom stays as it was, so the room change remains pending.
    if (changed (room, lastRoom) && reverbUnit != nullptr)
    {
        // Room 0 ... 1: size factor 0.5 ... 1.8, decay 0.8 ... 3.5 s.
        reverbUnit->setRoom (room * 1.3f + 0.5f, room * 2.7f + 0.8f, 0.45f);
        lastRoom = room;
    }
}

void OutputStage::processSample (float& left, float& right, float reverbAmount) noexcept
{
    lowShelf.process (left, right);
    highShelf.process (left, right);
    if (reverbAmount > 0.0f && reverbUnit != nullptr)
        reverbUnit->process (left, right, reverbAmount);
}

void OutputStage::processBlock (float* left, float* right, int n, float reverbAmount, SimdLevel level) noexcept
{
    // The shelf loop is skipped only when both shelves rest and both channels are all +0, because
    // the shelves would then give +0 and keep their state.
    if (! (shelvesAtRest() && allPositiveZero (left, n) && allPositiveZero (right, n)))
    {
        for (int t = 0; t < n; ++t)
        {
            lowShelf.process (left[t], right[t]);
            highShelf.process (left[t], right[t]);
        }
    }
    if (reverbRuns (*this, reverbAmount))
        reverbUnit->processBlock (left, right, n, reverbAmount, level);
}

bool OutputStage::shelvesAtRest() const noexcept
{
    return restsAtZero (lowShelf) && restsAtZero (highShelf);
}

bool OutputStage::atRest (float reverbAmount) const noexcept
{
    // The amount must also be finite: an infinite amount times +0 gives NaN, not +0.
    return shelvesAtRest() && (! reverbRuns (*this, reverbAmount) || (std::isfinite (reverbAmount) && reverbUnit->holdsOnlyZeros()));
}

void OutputStage::skipZeros (std::int64_t n, float reverbAmount) noexcept
{
    // The shelves have no position to move, so only a running reverb needs to advance.
    if (reverbRuns (*this, reverbAmount))
        reverbUnit->skipZeros (n);
}

void OutputStage::reset() noexcept
{
    // Coefficients and last values survive, so the next update redesigns only what changes.
    lowShelf.clearState();
    highShelf.clearState();
    if (reverbUnit != nullptr)
        reverbUnit->clear();
}
} // namespace velmora
