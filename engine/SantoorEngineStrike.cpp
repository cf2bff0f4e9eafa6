#include "SantoorEngine.h"
#include "Xorshift.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
    // Largest strike delay of strings 1 and 2: one turn of the injection ring less two samples, so
    // that the slot after the delay's is in the ring too.
    constexpr double kMaxStrikeDelay = kInjectionRingSize - 2;

    // Peaks below this mark a course as silent: a stroke may then move its strike point.
    constexpr float kSilentPeak = 1e-7f;
} // namespace

void SantoorEngine::strike (int courseIndex, float velocity) noexcept
{
    coursesResting = false;
    wakeStages();
    StringCourse& course = courses[static_cast<std::size_t> (courseIndex)];
    FeltHammer& hammer = course.hammer;
    const EngineParams& p = currentParams;
    const double variation = p.variation;

    // Hammer speed from velocity through the velocity curve: 0.25 m/s at 0 to 3.5 m/s at 1.
    const double v = velocity > 0.0f ? std::min (static_cast<double> (velocity), 1.0) : 0.0;
    const double curved = std::pow (v, std::pow (2.0, -1.2 * static_cast<double> (p.vel_curve)));
    const double u1 = nextSignedRandom (strikeRng);
    const double slack = 1.0 - curved;
    const double speed = 0.25 * std::pow (14.0, 1.0 - slack * slack) * (1.0 + 0.08 * variation * u1);

    // Two hammers in turn, the heavier, harder one first.
    const bool first = (strikeCounter % 2u) == 0u;
    ++strikeCounter;
    const double mass = first ? 0.0011 : 0.00092;
    const double stiffnessScale = first ? 1.15 : 0.9;

    const double u2 = nextSignedRandom (strikeRng);
    const double stiffness = (1.0 + 0.2 * variation * u2) * std::pow (10.0, 0.6 * static_cast<double> (p.tone)) * 2000000.0 * stiffnessScale;

    // The hammer's contact is shared unevenly among the unison strings...
    course.hammerWeightSum = 0.0f;
    for (float& weight : course.hammerWeight)
    {
        weight = 1.0f - 0.4f * p.variation * nextRandom (strikeRng);
        course.hammerWeightSum += weight;
    }

    // ...and reaches strings 1 and 2 up to 0.6 ms late, the same time at every rate.
    const double spreadSamples = internalRate * 0.0006 * variation;
    for (std::size_t k = 1; k < kUnisonStrings; ++k)
    {
        const double late = std::min (spreadSamples * static_cast<double> (nextRandom (strikeRng)), kMaxStrikeDelay);
        course.strikeDelay[k] = static_cast<std::int32_t> (late);
        course.strikeFraction[k] = static_cast<float> (late - std::floor (late));
    }

    // A silent course may be struck at another point; a ringing one keeps its lines as they are.
    if (course.peak < kSilentPeak && course.previousPeak < kSilentPeak)
    {
        const double u8 = nextSignedRandom (strikeRng);
        course.strikePosition = (1.0 + 0.15 * variation * u8) * course.strikeTarget;
        for (std::size_t k = 0; k < kUnisonStrings; ++k)
        {
            course.strings[k].strikePosition = course.strikePosition;
            course.strings[k].split (course.designs[k].loopDelay, course.referenceDesigns[k].loopDelay, internalRate / kReferenceInternalRate);
        }
        course.appliedBendCents = kNoBendApplied;
    }

    // The hammer starts one sample before it meets the strings.
    hammer.mass = mass;
    hammer.stiffness = stiffness;
    hammer.exponent = 1.5;
    hammer.position = -speed * hammer.timeStep;
    hammer.velocity = speed;
    hammer.stringPosition = 0.0;
    hammer.force = 0.0;
    hammer.contactSampleCount = 0;
    hammer.contactSamplesLeft = static_cast<std::int32_t> (0.004 / hammer.timeStep);

    // The course follows the pitch bend for the bend time after the stroke.
    course.bendCents = bendSmoothed * std::clamp (p.bend_range, 0.0f, 12.0f) * 100.0f;
    course.bendTimeLeft = std::clamp (p.bend_time, 0.0f, 4.0f);

    // A hard stroke bends the pitch up briefly; quick strokes add up to at most 6 cents.
    const float s = static_cast<float> (speed) / 3.5f;
    course.strikeGlideCents = std::min (course.strikeGlideCents + 6.0f * s * s, 6.0f);

    const float draw = nextRandom (strikeRng);
    StrokeNoise& voice = strokeNoise[static_cast<std::size_t> (chooseStrokeVoice (strokeNoise))];
    const float level = static_cast<float> (speed * speed * static_cast<double> (p.stroke) * 0.7 * static_cast<double> (strokeLevel));
    voice.start (draw, level, course.pan, noiseRate);

    course.active = true;
    course.struck = true;
    course.retunePending = true;
    course.quietBlocks = 0;
    course.reflectionTarget = 1.0f;
}
} // namespace velmora
