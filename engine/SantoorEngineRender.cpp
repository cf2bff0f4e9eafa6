// The render loop: the block-rate controls, the fast path's stages, the silence skip and the
// release of quiet courses. The reference path's variants are in SantoorEngineReference.cpp.
#include "OutputChain.h"
#include "SantoorEngine.h"
#include "WaveguideBend.h"
#include "ZeroRuns.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
    constexpr float kQuietPeak = 1e-6f;
    constexpr int kQuietCallsBeforeRelease = 9;

    // Below this change of bend and glide a course keeps the tuning it has.
    constexpr float kGlideRest = 0.01f;
    constexpr float kBendRest = 0.001f;

    // Bridge coupling, scaled down as more impedance hangs on the bridge.
    float bridgeCouplingFor (float resonance, double impedanceSum) noexcept
    {
        const float k = resonance * 0.006f;
        return static_cast<float> (2.0 * k / (k * impedanceSum + 1.0));
    }
} // namespace

void SantoorEngine::render (float* left, float* right, int numSamples) noexcept
{
    if (path == EnginePath::Reference)
        renderReference (left, right, numSamples);
    else
        renderFast (left, right, numSamples);
}

void SantoorEngine::setPath (EnginePath newPath) noexcept
{
    wakeStages();
    // The fast path may leave the second part of a body block step for its next call.
    bodyLeft.completePendingStep (simdLevel);
    bodyRight.completePendingStep (simdLevel);
    path = newPath;
}

void SantoorEngine::setSimdLevel (SimdLevel level) noexcept
{
    wakeStages();
    simdLevel = usableSimdLevel (level);
}

// Stage by stage over the whole call. Nothing downstream of the strings feeds back into them, and
// the strings draw no random numbers (only the stroke noise draws, from its own generator), so
// running each stage over all samples before the next gives exactly the samples of the reference.
void SantoorEngine::renderFast (float* left, float* right, int numSamples) noexcept
{
    // The courses' rest holds only under the pedal and damping it was found with.
    coursesResting = coursesResting && sustain == restSustain && currentParams.damping == restDamping;
    updateCourseControls();

    const float resonanceDrive = currentParams.resonance * 0.4f;
    for (int done = 0; done < numSamples;)
    {
        const int n = samplesBeforeControlStep (done, numSamples);
        if (! coursesActive && (stagesResting || stagesAtRest()))
        {
            std::fill_n (left + done, n, 0.0f);
            std::fill_n (right + done, n, 0.0f);
            stagesResting = true;
            skippedSamples += static_cast<std::uint64_t> (n);
        }
        else
        {
            wakeStages();
            renderStages (left + done, right + done, n, resonanceDrive);
        }
        done += n;
        advanceControlClock (n, done < numSamples);
    }

    releaseQuietCourses (numSamples);
}

int SantoorEngine::samplesBeforeControlStep (int done, int numSamples) const noexcept
{
    return std::min ({ numSamples - done, controlCountdown, kMaxRenderSamples });
}

void SantoorEngine::advanceControlClock (int count, bool more) noexcept
{
    controlCountdown -= count;
    if (controlCountdown <= 0 && more)
        stepPitchControls();
}

bool SantoorEngine::anyCourseActive() const noexcept
{
    for (int i = 0; i < stringSet.count; ++i)
        if (courses[static_cast<std::size_t> (i)].active)
            return true;
    return false;
}

bool SantoorEngine::isSilent() const noexcept
{
    return ! anyCourseActive() && stagesAtRest();
}

bool SantoorEngine::stagesAtRest() const noexcept
{
    for (const StrokeNoise& voice : strokeNoise)
        if (voice.samplesLeft > 0)
            return false;
    if (oversample == 2 && ! (decimatorLeft.holdsOnlyZeros() && decimatorRight.holdsOnlyZeros()))
        return false;
    return bodyLeft.holdsOnlyZeros() && bodyRight.holdsOnlyZeros() && widthAndDcAtRest (currentParams.width, outputGain, dcState)
        && output.atRest (currentParams.reverb);
}

// Every stage given +0 while it holds only +0: the outputs are +0 and only the positions move.
void SantoorEngine::skipSilence (std::int64_t numSamples) noexcept
{
    if (oversample == 2)
    {
        decimatorLeft.skipZeros (numSamples);
        decimatorRight.skipZeros (numSamples);
    }
    bodyLeft.skipZeros (numSamples);
    bodyRight.skipZeros (numSamples);
    output.skipZeros (numSamples, currentParams.reverb);
}

void SantoorEngine::settleRest() noexcept
{
    if (skippedSamples == 0)
        return;
    skipSilence (static_cast<std::int64_t> (skippedSamples));
    skippedSamples = 0;
}

void SantoorEngine::wakeStages() noexcept
{
    settleRest();
    stagesResting = false;
}

// The sample stages of the fast path over n (at most 32) host samples.
void SantoorEngine::renderStages (float* left, float* right, int n, float resonanceDrive) noexcept
{
    float* l = hostLeft.data();
    float* r = hostRight.data();
    // With no course simulated the strings give +0 (their sums start from +0 and nothing is added).
    const bool strings = coursesActive;
    const int internalSamples = oversample == 2 ? 2 * n : n;
    float* stringsLeft = oversample == 2 ? stringLeft.data() : l;
    float* stringsRight = oversample == 2 ? stringRight.data() : r;
    if (strings)
    {
        renderStrings (stringsLeft, stringsRight, internalSamples, resonanceDrive);
    }
    else
    {
        std::fill_n (stringsLeft, internalSamples, 0.0f);
        std::fill_n (stringsRight, internalSamples, 0.0f);
    }
    if (oversample == 2)
    {
        decimatorLeft.processBlock (stringLeft.data(), l, n, simdLevel);
        decimatorRight.processBlock (stringRight.data(), r, n, simdLevel);
    }

    addStrokeNoiseBlock (strokeNoise, noiseRng, l, r, n);

    float* leftOfLeft = bodyOut[0].data();
    float* rightOfLeft = bodyOut[1].data();
    float* leftOfRight = bodyOut[2].data();
    float* rightOfRight = bodyOut[3].data();
    bodyLeft.processBlock (l, leftOfLeft, rightOfLeft, n, simdLevel);
    bodyRight.processBlock (r, leftOfRight, rightOfRight, n, simdLevel);
    for (int i = 0; i < n; ++i)
    {
        l[i] = leftOfLeft[i] + leftOfRight[i];
        r[i] = rightOfLeft[i] + rightOfRight[i];
    }

    processOutputBlock (l, r, n, currentParams.width, currentParams.reverb, outputGain, dcState, output, simdLevel);
    std::copy_n (l, n, left);
    std::copy_n (r, n, right);
}

void SantoorEngine::renderStrings (float* left, float* right, int numInternalSamples, float resonanceDrive) noexcept
{
    const SimdLevel level = StringBank::fittingLevel (courses.data(), stringSet.count, simdLevel);
    stringBank.render (courses.data(), stringSet.count, bridgeCoupling, resonanceDrive, left, right, numInternalSamples, level);
}

void SantoorEngine::processOutputSample (float& left, float& right) noexcept
{
    processOutputChain (left, right, currentParams.width, currentParams.reverb, outputGain, dcState, output);
}

void SantoorEngine::updateCourseControls() noexcept
{
    const int count = stringSet.count;
    const EngineParams& p = currentParams;

    // Courses at rest have their damping targets already, and none is active: nothing to wake,
    // mark or sum, and the pitch controls step without them.
    if (coursesResting)
    {
        coursesActive = false;
        bridgeCoupling = bridgeCouplingFor (p.resonance, 0.0);
        if (controlCountdown <= 0)
            stepPitchControls();
        return;
    }

    // Hand damping: a released key's course falls by 60 dB in T, unless the pedal is down or the
    // hammer is still on it.
    if (sustain < 0.5f && p.damping > 0.0f)
    {
        const float T = (1.0f - p.damping) * 3.0f + 0.08f;
        if (path == EnginePath::Reference)
            dampReleasedCoursesReference (T);
        else
            dampReleasedCourses (T);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            courses[static_cast<std::size_t> (i)].reflectionTarget = 1.0f;
    }

    // Sympathetic activation: while a struck course rings, every other course listens at the bridge.
    bool anyActive = false;
    bool anyStruck = false;
    for (int i = 0; i < count; ++i)
    {
        const StringCourse& c = courses[static_cast<std::size_t> (i)];
        anyActive = anyActive || c.active;
        anyStruck = anyStruck || (c.active && c.struck);
    }
    if (anyStruck && p.resonance > 0.0f)
    {
        for (int i = 0; i < count; ++i)
        {
            StringCourse& c = courses[static_cast<std::size_t> (i)];
            if (c.active)
                continue;
            c.active = true;
            c.struck = false;
            c.quietBlocks = 0;
            // Its lines are empty: nothing can come back from them before the bridge signal has
            // gone once round the loop.
            c.quietWait = loopHostSamples (c);
        }
    }

    // (Without an active course there is nothing to mark and no impedance to sum.)
    coursesActive = anyActive;

    // Every course simulated from here on may write into its lines.
    for (int i = 0; anyActive && i < count; ++i)
        if (courses[static_cast<std::size_t> (i)].active)
            linesMayHoldSound[static_cast<std::size_t> (i)] = true;

    double impedanceSum = 0.0;
    for (int i = 0; anyActive && i < count; ++i)
    {
        const StringCourse& c = courses[static_cast<std::size_t> (i)];
        if (c.active)
            impedanceSum += c.impedance * (c.struck ? 3.0 : 1.0);
    }
    bridgeCoupling = bridgeCouplingFor (p.resonance, impedanceSum);

    // The pitch controls step at the start of the call when their time has come; a course struck
    // since their last step takes its glide and bend now, as they stand at the next step.
    if (controlCountdown <= 0)
    {
        stepPitchControls();
    }
    else
    {
        retuneCourses (controlCountdown, true);
    }
}

// One step of the pitch controls, for the controlSpan host samples up to the next: bend smoothing
// (5 ms), the bend time of each course, the decay of the strike glide (80 ms) and the re-tuning of
// every active course whose bend or glide has moved.
void SantoorEngine::stepPitchControls() noexcept
{
    controlCountdown = controlSpan;
    const int count = stringSet.count;
    const double n = controlSpan;
    const double fs = sampleRate;

    // A smoothed bend already equal to its target would end up set to it: the step adds a zero and
    // the snap below sets it.
    if (bendTarget == bendSmoothed)
    {
        bendSmoothed = bendTarget;
    }
    else
    {
        bendSmoothed += static_cast<float> (1.0 - std::exp (-n / (0.005 * fs))) * (bendTarget - bendSmoothed);
        if (std::abs (bendTarget - bendSmoothed) < 1e-4f)
            bendSmoothed = bendTarget;
    }
    if (coursesResting)
        return;
    const float range = std::clamp (currentParams.bend_range, 0.0f, 12.0f);
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        c.retunePending = false;
        if (c.bendTimeLeft > 0.0f)
        {
            c.bendCents = bendSmoothed * range * 100.0f;
            c.bendTimeLeft -= static_cast<float> (n / fs);
        }
    }
    retuneCourses (n, false);
}

// Re-tunes, in course order, the active courses whose glide or bend has moved (or, with
// pendingOnly, those struck since the last step), their glides decayed over `samples` host samples.
void SantoorEngine::retuneCourses (double samples, bool pendingOnly) noexcept
{
    float glideDecay = -1.0f; // worked out for the first course re-tuned
    for (int i = 0; i < stringSet.count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        if (! c.active)
            continue;
        if (pendingOnly ? ! c.retunePending
                        : c.strikeGlideCents <= kGlideRest && std::abs (c.appliedBendCents - c.bendCents) <= kBendRest)
            continue;
        if (glideDecay < 0.0f)
            glideDecay = static_cast<float> (std::exp (-samples / (0.08 * sampleRate)));
        retuneCourse (c, glideDecay);
        if (pendingOnly)
            c.retunePending = false;
    }
}

// Hand damping of the courses whose key is up and whose hammer has left: they fall by 60 dB in T
// seconds; the others stay undamped.
void SantoorEngine::dampReleasedCourses (float T) noexcept
{
    const int count = stringSet.count;
    // The targets depend only on T and the courses' frequencies: worked out again only when one of
    // them changes, not on every call.
    if (! (dampedTargetsTime == T))
    {
        dampedTargetsTime = T;
        for (int i = 0; i < count; ++i)
            dampedTargets[static_cast<std::size_t> (i)]
                = static_cast<float> (std::exp (-6.91 / (courses[static_cast<std::size_t> (i)].frequency * static_cast<double> (T))));
    }
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        c.reflectionTarget = c.heldNotes == 0 && c.hammer.contactSamplesLeft <= 0 ? dampedTargets[static_cast<std::size_t> (i)] : 1.0f;
    }
}

float SantoorEngine::loopHostSamples (const StringCourse& c) const noexcept
{
    float period = c.polarisationDesign.period;
    for (const StringDesign& d : c.designs)
        period = std::max (period, d.period);
    // A downward bend lengthens the loops by up to an octave.
    if (c.bendCents < 0.0f)
        period *= 2.0f;
    return period / static_cast<float> (oversample);
}

void SantoorEngine::retuneCourse (StringCourse& c, float glideDecay) noexcept
{
    c.strikeGlideCents = c.struck ? c.strikeGlideCents * glideDecay : 0.0f;
    const float cents = c.bendCents + (c.strikeGlideCents > kGlideRest ? c.strikeGlideCents : 0.0f);
    if (path == EnginePath::Reference)
        bendCourseLinesReference (c, cents);
    else
        bendCourseLines (c, cents);
    c.appliedBendCents = c.bendCents;
}

// Every line of a course re-tuned for `cents`, the resonance line for the bend alone.
void SantoorEngine::bendCourseLines (StringCourse& c, float cents) noexcept
{
    // One power for the strings and the polarisation line, which share their offset.
    const double ratio = periodRatio (cents);
    for (std::size_t k = 0; k < kUnisonStrings; ++k)
        bendWaveguide (c.strings[k], c.designs[k], c.referenceDesigns[k], ratio, internalRate / kReferenceInternalRate);
    bendWaveguide (c.polarisationLine, c.polarisationDesign, c.polarisationReferenceDesign, ratio, internalRate / kReferenceInternalRate);
    bendWaveguide (c.resonanceLine, c.resonanceDesign, c.bendCents == cents ? ratio : periodRatio (c.bendCents));
}

void SantoorEngine::releaseQuietCourses (int numSamples) noexcept
{
    if (coursesResting)
        return;

    const int count = stringSet.count;
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        if (! c.active)
            continue;

        // A string is silent at its bridge between the waves that reach it (before the first one
        // arrives, and between the pulses of a string struck near its end): a course that was heard
        // counts as quiet only once a whole loop has gone past the bridge without a sound.
        if (c.hammer.contactSamplesLeft > 0 || c.peak >= kQuietPeak)
        {
            c.quietBlocks = 0;
            c.quietWait = loopHostSamples (c);
            continue;
        }
        if (c.quietWait > 0.0f)
        {
            c.quietWait -= static_cast<float> (numSamples);
            continue;
        }

        if (++c.quietBlocks >= kQuietCallsBeforeRelease)
        {
            c.active = false;
            c.struck = false;
            c.bridgeForce = 0.0f;
            c.bendCents = 0.0f;
            c.bendTimeLeft = 0.0f;
            c.quietWait = 0.0f;
            c.clearStrings();
            linesMayHoldSound[static_cast<std::size_t> (i)] = false;
        }
    }

    // At rest when another call like this one would change no course: none active, waiting for a
    // re-tuning or bending, and both peaks +0.
    bool resting = true;
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        c.previousPeak = c.peak;
        c.peak = 0.0f;
        resting = resting && ! c.active && ! c.retunePending && ! (c.bendTimeLeft > 0.0f) && isPositiveZero (c.previousPeak);
    }
    coursesResting = resting;
    restSustain = sustain;
    restDamping = currentParams.damping;
}
} // namespace velmora
