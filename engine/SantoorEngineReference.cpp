// The reference path: render sample by sample through every stage, tickStrings, and the reference
// variants of the block-rate controls and of the string designs. The fast path must give exactly
// what these give.
#include "SantoorEngine.h"
#include "StringDesign.h"
#include "WaveguideBend.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
// Advances every active course by one internal sample in two passes: the first reads all bridge
// samples and builds the shared coupled sum before any string moves, so each course hears the same
// sum whatever its place in the loop; the second ticks hammers and lines. Results are added to
// left and right, so the caller starts them at zero.
void SantoorEngine::tickStrings (float& left, float& right, float resonanceDrive) noexcept
{
    const int count = stringSet.count;

    // Pass 1: what every course puts on the bridge, and the coupled sum it shares.
    float bridgeSum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        if (! c.active)
            continue;

        // A struck course runs all its unison strings; a course woken only by sympathy runs just
        // the first.
        const int m = c.struck ? kUnisonStrings : 1;
        float sum = 0.0f;
        for (int k = 0; k < m; ++k)
        {
            StringWaveguide& string = c.strings[static_cast<std::size_t> (k)];
            string.refillSkipped(); // left by the fast path
            const float b = string.lines[2].read();
            c.bridgeSample[static_cast<std::size_t> (k)] = b;
            sum += b;
        }
        c.bridgeMean = sum / static_cast<float> (m);
        // Impedance times the sum of the m bridge samples, written as mean times m.
        c.bridgeForce = static_cast<float> (c.impedance) * (c.bridgeMean * static_cast<float> (m));
        // How far the reflection sits above its damped value, as a fraction of the way to 1:
        // reflection 1 gives weight 1, and halfway between dampedReflection and 1 gives 0.5.
        // Damped courses feed and hear less of the bridge.
        c.couplingWeight = std::clamp ((c.reflection - c.dampedReflection) / (1.0f - c.dampedReflection), 0.0f, 1.0f);
        bridgeSum += c.couplingWeight * c.bridgeForce;
    }
    // Scaled once here by the coupling that updateCourseControls derived from resonance and the
    // summed impedance.
    bridgeSum *= bridgeCoupling;

    // Pass 2: hammers, strings and the auxiliary lines.
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        if (! c.active)
            continue;

        const int m = c.struck ? kUnisonStrings : 1;
        // The reflection glides toward its target each sample, so damping and its release ramp
        // instead of jumping.
        c.reflection += (c.reflectionTarget - c.reflection) * kReflectionGlide;

        float fromNut[kUnisonStrings];
        float fromBridge[kUnisonStrings];
        for (int k = 0; k < m; ++k)
        {
            StringWaveguide& s = c.strings[static_cast<std::size_t> (k)];
            fromNut[k] = s.lines[1].read();
            fromBridge[k] = s.lines[3].read();
        }
        float excitation[kUnisonStrings];
        float towardNut[kUnisonStrings];
        // The returned injection also drives the polarisation line below.
        const float injection = c.strikeStep (m, fromNut, fromBridge, excitation, towardNut);
        const float coupled = c.couplingWeight * bridgeSum;

        for (int k = 0; k < m; ++k)
        {
            const auto sk = static_cast<std::size_t> (k);
            // A course's own force is part of bridgeSum too, so its weighted share comes back to
            // it through coupled.
            const float bridgeInput = c.bridgeSample[sk] - c.bridgeLoss * c.bridgeMean - coupled;
            c.strings[sk].tick (excitation[k], towardNut[k], bridgeInput, c.reflection);
        }

        // A course that was never struck is heard only through its bridge force.
        float out = c.bridgeForce;
        if (c.struck)
        {
            const float Z = static_cast<float> (c.impedance);
            c.resonanceLine.refillSkipped();
            c.polarisationLine.refillSkipped();
            const float o = c.resonanceLine.lines[2].read();
            tickResonanceLine (c.resonanceLine, o, resonanceDrive, c.bridgeMean, coupled, c.reflection);
            const float p = c.polarisationLine.lines[2].read();
            tickPolarisationLine (c.polarisationLine, p, injection, c.polarisationNutward (injection), c.reflection);
            out = c.bridgeForce + Z * o + kPolarisationOutput * Z * p;
        }

        out *= c.gain;
        // Peak is kept for releaseQuietCourses, which resets it after each call.
        c.peak = std::max (c.peak, std::abs (out));
        left += c.pan * out;
        right += (1.0f - c.pan) * out;
    }
}

// Sample by sample through every stage.
void SantoorEngine::renderReference (float* left, float* right, int numSamples) noexcept
{
    // Every course control runs on every call here.
    coursesResting = false;
    // Applies any silence the fast path skipped, so the stages' positions match before
    // sample-by-sample work resumes.
    wakeStages();
    updateCourseControls();

    const float resonanceDrive = currentParams.resonance * 0.4f;
    for (int i = 0; i < numSamples; ++i)
    {
        float l = 0.0f;
        float r = 0.0f;
        // At oversample 2 the strings run two internal samples per host sample, and the decimators
        // fold them into one.
        if (oversample == 2)
        {
            float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
            tickStrings (l1, r1, resonanceDrive);
            tickStrings (l2, r2, resonanceDrive);
            l = decimatorLeft.process (l1, l2);
            r = decimatorRight.process (r1, r2);
        }
        else
        {
            tickStrings (l, r, resonanceDrive);
        }

        // Stroke noise joins at host rate, after decimation, as in the fast path.
        addStrokeNoise (strokeNoise, noiseRng, l, r);

        float leftOfLeft = 0.0f, rightOfLeft = 0.0f, leftOfRight = 0.0f, rightOfRight = 0.0f;
        // Each body splits its channel into a left and a right part; the parts are then summed
        // crosswise.
        bodyLeft.process (l, leftOfLeft, rightOfLeft);
        bodyRight.process (r, leftOfRight, rightOfRight);
        l = leftOfLeft + leftOfRight;
        r = rightOfLeft + rightOfRight;

        processOutputSample (l, r);
        left[i] = l;
        right[i] = r;
        // The pitch controls step inside the call only while samples remain; otherwise
        // updateCourseControls steps them at the start of the next call.
        advanceControlClock (1, i + 1 < numSamples);
    }

    releaseQuietCourses (numSamples);
}

// dampReleasedCourses, each target worked out on every call.
void SantoorEngine::dampReleasedCoursesReference (float T) noexcept
{
    const int count = stringSet.count;
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        // Per-period reflection for a 60 dB fall: over frequency times T periods it multiplies to
        // exp(-6.91), about 0.001. At 100 Hz and T = 1 that is exp(-0.0691), about 0.933.
        if (c.heldNotes == 0 && c.hammer.contactSamplesLeft <= 0)
            c.reflectionTarget = static_cast<float> (std::exp (-6.91 / (c.frequency * static_cast<double> (T))));
        else
            c.reflectionTarget = 1.0f;
    }
}

// bendCourseLines, each line's ratio worked out on its own.
void SantoorEngine::bendCourseLinesReference (StringCourse& c, float cents) noexcept
{
    for (std::size_t k = 0; k < kUnisonStrings; ++k)
        bendWaveguide (c.strings[k], c.designs[k], c.referenceDesigns[k], periodRatio (cents), internalRate / kReferenceInternalRate);
    bendWaveguide (c.polarisationLine, c.polarisationDesign, c.polarisationReferenceDesign, periodRatio (cents),
                   internalRate / kReferenceInternalRate);
    // The resonance line follows the bend alone, without the strike glide.
    bendWaveguide (c.resonanceLine, c.resonanceDesign, periodRatio (c.bendCents));
}

// The string set's designs one by one, each with its dispersion modes.
void SantoorEngine::designStringsReference (const DesignRequest* requests, StringDesign* const* designs, int designCount,
                                            double rate) const noexcept
{
    for (int k = 0; k < designCount; ++k)
    {
        const DesignRequest& r = requests[k];
        *designs[k] = designString (r.frequency, r.inharmonicity, r.lossLow, r.lossHigh, rate,
                                    buildDispersionModes (r.note, r.frequency, rate));
    }
}
} // namespace velmora
