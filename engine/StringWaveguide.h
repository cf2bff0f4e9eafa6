#pragma once

#include "StringDesign.h"
#include "simd/StringLanes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{
// A power-of-two ring of samples with one read tap `delay` samples behind the write position.
struct DelayLine
{
    std::vector<float> buffer; // size a power of two
    int mask = 0;              // buffer size - 1
    int writeIndex = 0;        // 0..mask, the slot written next
    int delay = 1;             // 1..mask once the line has been split

    float read() const noexcept { return buffer[static_cast<std::size_t> ((writeIndex - delay) & mask)]; }

    void write (float sample) noexcept
    {
        buffer[static_cast<std::size_t> (writeIndex)] = sample;
        writeIndex = (writeIndex + 1) & mask;
    }
};

// One second-order allpass section of the dispersion cascade (or the tuning allpass):
// H(z) = (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct DispersionSection
{
    float a1 = 0.0f;
    float a2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
};

// One sample through a section: y = a2 (x - y2) + a1 (x1 - y1) + x2.
inline float step (DispersionSection& s, float x) noexcept
{
    const float y = s.a2 * (x - s.y2) + s.a1 * (s.x1 - s.y1) + s.x2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// One vibrating string: a bidirectional waveguide split at the strike point, with the string's
// losses, its stiffness dispersion and the fractional part of its loop delay lumped into a filter
// chain at the bridge end. The chain's tuning allpass also holds one whole sample of the loop, which
// the bridge side (lines 2 and 3) gives up.
//   line 0: strike point -> nut      line 1: nut -> strike point
//   line 2: strike point -> bridge   line 3: bridge -> strike point
// The string's signal at the bridge is line 2's read value; the caller takes it before tick().
struct StringWaveguide
{
    // The fields the string bank reads or writes on every call come first, side by side; the
    // dispersion cascade, which it moves as a whole, last.
    std::array<DelayLine, 4> lines;

    DispersionSection tuning; // the tuning allpass, a section of the same form

    float lossB0 = 1.0f; // one-pole loss filter b0 / (1 + a1 z^-1)
    float lossA1 = 0.0f;
    float lossY1 = 0.0f;

    int sectionCount = 0;

    // The nut side (lines 0 and 1) of a string that takes nothing toward its nut only carries the
    // bridge side's samples to line 2, negated. The string bank then skips its writes and gives
    // line 2 what line 3 held the whole way back (see refillNutSide): nutSkipped counts the samples
    // since lines 0 and 1 were last written, nutSteady the samples for which they were written
    // with +0 toward the nut and the delays as they are. When the hammer gives +0 toward the bridge
    // as well, line 2 then holds nothing line 3 does not: the bank skips it too and reads the
    // bridge from line 3 the loop's other three delays further back (bridgeSkipped counts the
    // samples since line 2 was last written; see refillBridgeSide). The counts stop at
    // simd::kSkipCountLimit. Whatever reads or moves the lines writes the skipped samples out first
    // (refillSkipped).
    std::int32_t nutSkipped = 0;
    std::int32_t nutSteady = 0;
    std::int32_t bridgeSkipped = 0;

    // How much later than the wave toward the bridge the hammer's wave sets off toward the nut, so
    // that the strike point lies where it lies at the reference rate: nutLag whole samples and
    // nutFraction of one more (0 and 0 when the split falls on whole samples).
    std::int32_t nutLag = 0;
    float nutFraction = 0.0f;

    // The string bank keeps a copy of the waveguide's filters and line positions between its calls
    // and marks the waveguide with the stamp of its last call. Every change made here outside the
    // bank clears the mark, so that the bank takes the waveguide afresh; code that writes the
    // fields directly calls changed(). A new split of the loop only flags the mark (kLoopMoved):
    // the bank then takes afresh just the lines' delays and the tuning coefficients, which a re-tune
    // sets along with the split.
    std::uint64_t bankStamp = 0;
    static constexpr std::uint64_t kLoopMoved = std::uint64_t { 1 } << 63;

    double strikePosition = 0.1; // fraction of the string length from the nut

    // What the last split was given, while nothing but splits changed the waveguide since
    // (changed() and divide() forget it): the same split again leaves the lines as they are.
    struct SplitInputs
    {
        int loopDelay = 0;
        int referenceLoopDelay = 0;
        double rateScale = 0.0;
        double strikePosition = 0.0;
        bool scaled = false; // split with a reference loop
        bool known = false;

        bool operator== (const SplitInputs&) const noexcept = default;
    };
    SplitInputs lastSplit;

    std::array<DispersionSection, kMaxDispersionSections> sections {};

    // Whoever writes the lines directly writes them whole: changed() also forgets skipped lines
    // and the steady count (the waveguide's own changes write the skipped samples out first).
    void changed() noexcept
    {
        bankStamp = 0;
        lastSplit.known = false;
        nutSkipped = 0;
        nutSteady = 0;
        bridgeSkipped = 0;
    }
    // Writes the skipped samples of the nut side and of line 2, as the waveguide step would have
    // written them.
    void refillSkipped() noexcept
    {
        if ((nutSkipped | bridgeSkipped) != 0)
            refillLines();
    }
    void refillLines() noexcept;
    void loopMoved() noexcept { bankStamp |= kLoopMoved; }
    // True, with the loop flagged, when a split is given just what the last one was: the lines stay.
    bool repeatsLastSplit (const SplitInputs& inputs) noexcept;

    // Sizes the four lines for loops of up to `length` samples, zero-filled. Write positions are
    // kept, wrapped into the new size; delays are kept.
    void allocate (int length);

    // Divides a loop delay of `loopDelay` whole samples between the four lines at strikePosition
    // (less the tuning allpass's sample), the nut side in whole samples.
    void split (int loopDelay) noexcept;

    // The same loop, its nut side as long in time as the whole-sample split of the same string at
    // kReferenceInternalRate gives: referenceLoopDelay is the string's loop delay there and rateScale the
    // current rate over kReferenceInternalRate. What the lines cannot hold in whole samples goes to
    // nutLag and nutFraction. At the reference rate (and at twice it) this is split (loopDelay).
    void split (int loopDelay, int referenceLoopDelay, double rateScale) noexcept;

    // Lines 0 and 1 get `a` samples each, lines 2 and 3 the rest of the loop but the tuning
    // allpass's sample (line 3 never fewer than line 2). Sizes, positions, samples, filters and
    // the nut lag stay (see loopMoved).
    void divide (int loopDelay, long a) noexcept;

    // Loads the tuning allpass, the dispersion sections and the loss filter of a design;
    // delays and filter states stay.
    void applyDesign (const StringDesign& design) noexcept;

    // Silences the string: zero samples and filter memories; sizes, delays and coefficients stay.
    void clear() noexcept;

    // One sample of the string; returns the wave reflected at the bridge.
    float tick (float excitation, float bridgeInput, float reflection) noexcept
    {
        return tick (excitation, excitation, bridgeInput, reflection);
    }

    // The same with the hammer's wave toward the bridge and toward the nut given apart.
    float tick (float towardBridge, float towardNut, float bridgeInput, float reflection) noexcept
    {
        refillSkipped();
        changed();
        const float fromNut = lines[1].read();
        const float fromBridge = lines[3].read();
        lines[1].write (-lines[0].read());
        lines[2].write (fromNut + towardBridge);
        lines[0].write (towardNut + fromBridge);

        float y = step (tuning, bridgeInput);
        for (int i = 0; i < sectionCount; ++i)
            y = step (sections[static_cast<std::size_t> (i)], y);

        y = lossB0 * y - lossA1 * lossY1;
        lossY1 = y;

        const float out = -reflection * y;
        lines[3].write (out);
        return out;
    }
};
} // namespace velmora
