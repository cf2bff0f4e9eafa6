#pragma once

#include "HammerContact.h"
#include "StringConstants.h"
#include "StringDesign.h"
#include "StringWaveguide.h"

#include <array>
#include <cstdint>

namespace velmora
{
// Value of appliedBendCents that forces the next render to re-apply the pitch bend.
inline constexpr float kNoBendApplied = 1e9f;

// The felt hammer of one course (positions in metres toward the string, velocities in m/s).
struct FeltHammer
{
    double mass = 0.001;              // kg
    double stiffness = 2e6;           // felt stiffness K
    double exponent = 1.5;            // felt force exponent
    double timeStep = 1.0 / 96000.0;  // seconds per internal sample
    double position = 0.0;
    double velocity = 0.0;
    double stringPosition = 0.0;      // string displacement at the contact point
    double force = 0.0;               // contact force of the last sample
    std::int32_t contactSamplesLeft = 0;
    std::int32_t contactSampleCount = 0;
};

// Key state of one MIDI note.
struct NoteState
{
    bool held = false;
    float velocity = 0.0f;            // 0..1, of the key's last note-on
    std::int32_t rollCountdown = 0;   // host samples until the key's next roll re-strike
};

// One course of three unison strings with its auxiliary resonance and second-polarisation strings
// and its hammer.
struct StringCourse
{
    std::array<StringWaveguide, kUnisonStrings> strings;
    std::array<StringDesign, kUnisonStrings> designs;
    // The strings' designs at kReferenceInternalRate: their whole-sample strike points there are the ones
    // the strings keep, in time, at every rate.
    std::array<StringDesign, kUnisonStrings> referenceDesigns;
    std::array<float, kUnisonStrings> hammerWeight { 1.0f, 1.0f, 1.0f };
    std::array<float, kUnisonStrings> bridgeSample {};
    std::array<std::array<float, kInjectionRingSize>, kUnisonStrings> injectionRing {};
    // How much later than string 0 the hammer reaches each string: strikeDelay whole samples and
    // strikeFraction of one more, so that the delay is the same length of time at every rate.
    std::array<std::int32_t, kUnisonStrings> strikeDelay {};
    std::array<float, kUnisonStrings> strikeFraction {};
    std::int32_t ringIndex = 0;

    StringWaveguide resonanceLine;
    StringWaveguide polarisationLine;
    StringDesign resonanceDesign;
    StringDesign polarisationDesign;
    StringDesign polarisationReferenceDesign; // the polarisation line's at kReferenceInternalRate

    FeltHammer hammer;

    double impedance = 0.0;
    double inharmonicity = 0.0;
    double frequency = 0.0;
    double strikeTarget = 0.085;
    double strikePosition = 0.085;

    float hammerWeightSum = 3.0f;
    float bridgeLoss = 0.0f;
    float gain = 1.0f;
    float pan = 1.0f;                 // left share; the right share is 1 - pan
    float reflection = 1.0f;
    float reflectionTarget = 1.0f;
    float dampedReflection = 0.9f;
    float bridgeMean = 0.0f;
    float bridgeForce = 0.0f;
    float couplingWeight = 1.0f;
    float peak = 0.0f;
    float previousPeak = 0.0f;
    float strikeGlideCents = 0.0f;
    float appliedBendCents = 0.0f;    // 1e9: no bend applied yet
    float bendCents = 0.0f;
    float bendTimeLeft = 0.0f;
    float quietWait = 0.0f;           // host samples until the course's quiet calls count: one loop after
                                      // it was last heard or activated in sympathy

    std::int32_t note = 0;
    std::int32_t heldNotes = 0;
    std::int32_t quietBlocks = 0;     // quiet calls in a row once quietWait has run out
    bool active = false;
    bool struck = false;
    bool retunePending = false;       // struck since the pitch controls last stepped

    // One sample of the hammer and the injection rings, given this sample's reads of lines 1 and 3
    // of the strings in use: the hammer's force while it is in contact (none after), the wave that
    // force sends into the strings, which every ring takes in, and in excitation[k] what string k
    // takes now toward its bridge, its strike delay later (between two slots of the ring when the
    // delay has a fraction) and weighted by its share of the hammer, in towardNut[k] what it takes
    // toward its nut (later still by the string's nut lag). Returns the wave.
    float strikeStep (int stringsInUse, const float* fromNut, const float* fromBridge, float* excitation,
                      float* towardNut) noexcept
    {
        const double force = hammer.contactSamplesLeft >= 1
                                 ? advanceHammer (hammer, impedance, hammerWeightSum, hammerWeight.data(), fromNut, fromBridge, stringsInUse)
                                 : 0.0;
        const float injection = injectionOf (force);
        ringIndex = (ringIndex + 1) & (kInjectionRingSize - 1);
        for (int k = 0; k < stringsInUse; ++k)
        {
            const auto sk = static_cast<std::size_t> (k);
            injectionRing[sk][static_cast<std::size_t> (ringIndex)] = injection;
            const float near = ringSlot (sk, strikeDelay[sk]);
            const float fraction = strikeFraction[sk];
            excitation[k] = (fraction == 0.0f ? near : near + fraction * (ringSlot (sk, strikeDelay[sk] + 1) - near)) * hammerWeight[sk];
            const NutwardRead nut = nutwardRead (sk);
            towardNut[k] = nutwardExcitation (strings[sk], excitation[k], ringSlot (sk, nut.reach), ringSlot (sk, nut.reach + 1),
                                              nut.fraction, hammerWeight[sk]);
        }
        return injection;
    }

    // What string k's ring took `back` samples before the slot written last.
    float ringSlot (std::size_t k, int back) const noexcept
    {
        return injectionRing[k][static_cast<std::size_t> ((ringIndex - back) & (kInjectionRingSize - 1))];
    }

    // How many samples back string k's ring is read for its wave toward the bridge (the slot
    // before that one too when the strike delay has a fraction).
    int strikeReach (std::size_t k) const noexcept
    {
        return strikeDelay[k] + (strikeFraction[k] != 0.0f ? 1 : 0);
    }

    // How many samples back string k's ring is read for its wave toward the nut (the slot before
    // that one too), within the ring, and how far toward that slot: the strike delay and the nut
    // lag together, their fractions carrying a sample when they add up to one.
    struct NutwardRead
    {
        int reach;
        float fraction;
    };

    NutwardRead nutwardRead (std::size_t k) const noexcept
    {
        const float late = strikeFraction[k] + strings[k].nutFraction;
        const bool carry = late >= 1.0f;
        return { withinRing (strikeDelay[k] + strings[k].nutLag + (carry ? 1 : 0)), carry ? late - 1.0f : late };
    }

    int nutReach (std::size_t k) const noexcept { return nutwardRead (k).reach; }

    // The same for the polarisation line, which takes the hammer's wave as string 0's ring holds it.
    int polarisationNutReach() const noexcept
    {
        return withinRing (polarisationLine.nutLag);
    }

    static int withinRing (int reach) noexcept
    {
        return reach < kInjectionRingSize - 2 ? reach : kInjectionRingSize - 2;
    }

    // What a struck course's polarisation line takes toward its nut in this sample, after
    // strikeStep: its share of the hammer's wave `injection`, later by the line's nut lag.
    float polarisationNutward (float injection) const noexcept
    {
        const int reach = polarisationNutReach();
        return nutwardExcitation (polarisationLine, kPolarisationDrive * injection, kPolarisationDrive * ringSlot (0, reach),
                                  kPolarisationDrive * ringSlot (0, reach + 1), polarisationLine.nutFraction, 1.0f);
    }

    // The wave string s takes toward its nut: `direct`, the wave toward its bridge, when its strike
    // point falls on whole samples; otherwise the ring's slot `near` its strike delay and nut lag
    // back, moved `fraction` toward the slot `far` before it, and weighted.
    static float nutwardExcitation (const StringWaveguide& s, float direct, float near, float far, float fraction, float weight) noexcept
    {
        if (s.nutLag == 0 && s.nutFraction == 0.0f)
            return direct;
        return (near + fraction * (far - near)) * weight;
    }

    // The wave a hammer force sends into the strings: split between both directions of travel and
    // between the strings by the hammer's weights.
    float injectionOf (double force) const noexcept
    {
        return static_cast<float> (force) / (static_cast<float> (impedance) * 2.0f * hammerWeightSum);
    }

    // Silences the course's five strings and forgets the hammer force still waiting in its rings.
    void clearStrings() noexcept
    {
        for (StringWaveguide& s : strings)
            s.clear();
        resonanceLine.clear();
        polarisationLine.clear();
        for (auto& ring : injectionRing)
            ring.fill (0.0f);
    }

    // Stops the course: silent strings, no hammer contact, not simulated, undamped, no sympathetic wait.
    void silence() noexcept
    {
        clearStrings();
        stopMotion();
    }

    // All of silence but the clearing of the strings.
    void stopMotion() noexcept
    {
        hammer.contactSamplesLeft = 0;
        hammer.force = 0.0;
        active = false;
        struck = false;
        reflection = 1.0f;
        reflectionTarget = 1.0f;
        quietWait = 0.0f;
        retunePending = false;
    }
};

// One sample of a struck course's resonance line: it takes back what reaches its bridge less the
// driven share of the course's bridge mean and the course's coupled share of the bridge sum.
inline void tickResonanceLine (StringWaveguide& line, float atBridge, float drive, float bridgeMean, float coupled,
                               float reflection) noexcept
{
    line.tick (0.0f, atBridge - drive * bridgeMean - coupled, reflection);
}

// One sample of a struck course's second polarisation: part of the hammer's wave drives it (toward
// the nut as StringCourse::polarisationNutward gives it), and it takes back what reaches its bridge.
inline void tickPolarisationLine (StringWaveguide& line, float atBridge, float injection, float towardNut, float reflection) noexcept
{
    line.tick (kPolarisationDrive * injection, towardNut, atBridge, reflection);
}
} // namespace velmora
