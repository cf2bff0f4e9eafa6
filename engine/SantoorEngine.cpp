// The engine's life cycle: preparation for a host rate and the reset to silence.
#include "SantoorEngine.h"

#include "BodyResponse.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
    // Below this host rate the string model runs at twice the rate.
    constexpr double kOversamplingLimit = 80000.0;

    // Longest course line the sizing gives; far beyond any real rate, and safely inside int.
    constexpr double kMaxCourseLineLength = 1 << 28;

    // Host samples between two steps of the pitch controls: one render call of 32 samples at 44.1
    // and 48 kHz, and at other rates the power-of-two multiple of it that comes nearest in time, so
    // that a glide or a bend moves in the same steps, on the same moments, at every rate and
    // whatever the calls.
    std::int32_t pitchControlSpan (double rate) noexcept
    {
        const double octaves = std::log2 (rate / 48000.0);
        const long shift = std::isfinite (octaves) ? std::clamp (std::lround (octaves), -5L, 10L) : 0L;
        return shift >= 0 ? kMaxRenderSamples << shift : std::max (kMaxRenderSamples >> -shift, 1);
    }
} // namespace

int courseLineLength (int slot, double internalRate) noexcept
{
    double loop = internalRate / (415.0 * std::pow (2.0, (slot - 26) / 12.0) * 0.5 * 0.99);
    if (! (loop >= 0.0))
        loop = 0.0;
    loop = std::min (loop, kMaxCourseLineLength);
    return static_cast<int> (loop) + 16;
}

void SantoorEngine::prepare (double rate)
{
    wakeStages();
    sampleRate = rate;
    oversample = rate < kOversamplingLimit ? 2 : 1;
    internalRate = oversample * rate;
    controlSpan = pitchControlSpan (rate);

    {
        const BodyResponses body = buildBodyResponses (rate);
        bodyLeft.prepare (body.LL, body.LR);
        bodyRight.prepare (body.RL, body.RR);
    }

    output.prepare (rate);
    // The output stage has forgotten its settings: the next snapshot is applied in full.
    paramsApplied = false;
    allocateCourseLines (internalRate);
    buildStringSet (currentParams);

    // The stroke noise takes the host rate here, with every voice idle.
    reset();
}

void SantoorEngine::reset() noexcept
{
    wakeStages();
    coursesResting = false;
    linesMayHoldSound.fill (false);
    for (StringCourse& course : courses)
    {
        course.silence();
        course.bendTimeLeft = 0.0f;
        course.appliedBendCents = kNoBendApplied;
        course.bendCents = 0.0f;
        course.peak = 0.0f;
        course.previousPeak = 0.0f;
        course.bridgeForce = 0.0f;
    }

    decimatorLeft.reset();
    decimatorRight.reset();
    noteStates.fill (NoteState {});
    countHeldNotes();
    bodyLeft.reset();
    bodyRight.reset();
    output.reset();

    noiseRate = sampleRate;
    for (StrokeNoise& voice : strokeNoise)
        voice.samplesLeft = 0;

    std::fill (std::begin (dcState), std::end (dcState), 0.0f);
    sustain = 0.0f;
    modWheel = 0.0f;
    bendTarget = 0.0f;
    bendSmoothed = 0.0f;
    controlCountdown = 0;
}

void SantoorEngine::allocateCourseLines (double rate)
{
    for (int j = 0; j < kCourseSlotCount; ++j)
    {
        StringCourse& course = courses[static_cast<std::size_t> (j)];
        const int length = courseLineLength (j, rate);
        for (StringWaveguide& s : course.strings)
            s.allocate (length);
        course.polarisationLine.allocate (length);
        course.resonanceLine.allocate (static_cast<int> (length / 2.2) + 16);
        course.hammer.timeStep = 1.0 / rate;
    }
}
} // namespace velmora
