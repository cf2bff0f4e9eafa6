#include "StringWaveguide.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora
{
namespace
{
    // Smallest power of two that is at least `needed` (and at least 1).
    int powerOfTwoAtLeast (std::int64_t needed)
    {
        std::int64_t size = 1;
        while (size < needed)
            size <<= 1;
        return static_cast<int> (size);
    }

    void resize (DelayLine& line, int size)
    {
        line.buffer.assign (static_cast<std::size_t> (size), 0.0f);
        line.mask = size - 1;
        line.writeIndex &= line.mask;
    }

    // Longest half-loop a split may hand to the nut side; beyond every line, safely inside long.
    constexpr double kMaxHalfLoop = 1 << 30;
} // namespace

void StringWaveguide::allocate (int length)
{
    changed();
    const std::int64_t n = length;
    const int nutSide = powerOfTwoAtLeast ((3 * n) / 20 + 6);
    const int bridgeSide = powerOfTwoAtLeast (n / 2 + 6);
    resize (lines[0], nutSide);
    resize (lines[1], nutSide);
    resize (lines[2], bridgeSide);
    // Line 3 keeps twice the bridge side's samples, so that while line 2 is skipped it still holds
    // every sample line 2 can be asked for (see bridgeSkipped); its delay stays within the bridge side.
    resize (lines[3], 2 * bridgeSide);
}

namespace
{
    // Samples each way between the strike point and the nut of a loop of loopDelay samples.
    long nutSide (int loopDelay, double strikePosition) noexcept
    {
        // A strike point that is not a number leaves the nut side at its shortest.
        double half = static_cast<double> (loopDelay) * strikePosition * 0.5;
        if (! (half >= 0.0))
            half = 0.0;
        const long a = std::lround (std::min (half, kMaxHalfLoop));
        return a < 2 ? 1 : a;
    }
} // namespace

bool StringWaveguide::repeatsLastSplit (const SplitInputs& inputs) noexcept
{
    if (! (lastSplit == inputs))
        return false;
    loopMoved();
    return true;
}

void StringWaveguide::split (int loopDelay) noexcept
{
    const SplitInputs inputs { loopDelay, 0, 0.0, strikePosition, false, true };
    if (repeatsLastSplit (inputs))
        return;
    nutLag = 0;
    nutFraction = 0.0f;
    divide (loopDelay, nutSide (loopDelay, strikePosition));
    lastSplit = inputs;
}

void StringWaveguide::split (int loopDelay, int referenceLoopDelay, double rateScale) noexcept
{
    const SplitInputs inputs { loopDelay, referenceLoopDelay, rateScale, strikePosition, true, true };
    if (repeatsLastSplit (inputs))
        return;
    // The nut side's length in time at the reference rate, in samples of this rate: the whole
    // samples go to the lines, twice the rest (there and back) to the wave setting off toward the nut.
    const double wanted = static_cast<double> (nutSide (referenceLoopDelay, strikePosition)) * rateScale;
    long a = 1;
    double late = 0.0;
    if (wanted >= 1.0 && wanted < kMaxHalfLoop)
    {
        a = static_cast<long> (std::floor (wanted));
        late = 2.0 * (wanted - static_cast<double> (a));
    }
    nutLag = static_cast<std::int32_t> (std::floor (late));
    nutFraction = static_cast<float> (late - static_cast<double> (nutLag));
    divide (loopDelay, a);
    lastSplit = inputs;
}

void StringWaveguide::divide (int loopDelay, long a) noexcept
{
    loopMoved();
    lastSplit.known = false;
    refillSkipped();
    nutSteady = 0;
    const long n = loopDelay;
    // The tuning allpass holds whole samples of the loop too; the bridge side gives them up.
    long rest = n - 2 * a - kTuningWholeSamples;
    if (rest < 3)
        rest = 2;

    lines[0].delay = static_cast<int> (std::min<long> (a, lines[0].mask));
    lines[1].delay = static_cast<int> (std::min<long> (a, lines[1].mask));

    const long b = rest / 2;
    lines[2].delay = static_cast<int> (std::min<long> (b, lines[2].mask));

    const long c = rest - b;
    lines[3].delay = c > lines[2].mask ? lines[2].mask : static_cast<int> (std::max<long> (c, 1));
}

void StringWaveguide::applyDesign (const StringDesign& design) noexcept
{
    refillSkipped();
    changed();
    tuning.a1 = design.tuningA1;
    tuning.a2 = design.tuningA2;
    sectionCount = design.modes.count;
    for (int i = 0; i < sectionCount; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        const float r = design.modes.radius[k];
        const float theta = design.modes.angle[k];
        sections[k].a1 = static_cast<float> (-2.0 * r * std::cos (static_cast<double> (theta)));
        sections[k].a2 = r * r;
    }
    lossB0 = design.lossB0;
    lossA1 = design.lossA1;
}

void StringWaveguide::clear() noexcept
{
    changed();
    for (DelayLine& line : lines)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    tuning.x1 = tuning.x2 = tuning.y1 = tuning.y2 = 0.0f;
    for (DispersionSection& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
    lossY1 = 0.0f;
}

void StringWaveguide::refillLines() noexcept
{
    simd::LoopLines l;
    for (std::size_t k = 0; k < 4; ++k)
    {
        l.buffer[k] = lines[k].buffer.data();
        l.mask[k] = lines[k].mask;
        l.writeIndex[k] = lines[k].writeIndex;
        l.delay[k] = lines[k].delay;
    }
    refillBridgeSide (l, bridgeSkipped);
    bridgeSkipped = 0;
    refillNutSide (l, nutSkipped);
    nutSkipped = 0;
}

void simd::refillNutSide (const LoopLines& l, std::int32_t skipped) noexcept
{
    // The sample line k was given `back` samples before the one it is given next.
    const auto at = [&l] (int k, std::int64_t back) -> float&
    { return l.buffer[k][static_cast<std::size_t> ((l.writeIndex[k] - back) & l.mask[k])]; };
    const std::int64_t d0 = l.delay[0];
    const std::int64_t d3 = l.delay[3];

    // Line 1 first: its writes read line 0 as it stood before the skipped writes, which line 0 is
    // given next. A write of line 1 whose read of line 0 falls into the skipped stretch takes what
    // line 0 would have been given then.
    const std::int64_t ones = std::min<std::int64_t> (skipped, std::int64_t { l.mask[1] } + 1);
    for (std::int64_t back = 1; back <= ones; ++back)
    {
        const float nut = back + d0 <= skipped ? 0.0f + at (3, back + d0 + d3) : at (0, back + d0);
        at (1, back) = -nut;
    }
    const std::int64_t zeros = std::min<std::int64_t> (skipped, std::int64_t { l.mask[0] } + 1);
    for (std::int64_t back = 1; back <= zeros; ++back)
        at (0, back) = 0.0f + at (3, back + d3);
}

void simd::refillBridgeSide (const LoopLines& l, std::int32_t skipped) noexcept
{
    if (skipped == 0)
        return;
    const auto at = [&l] (int k, std::int64_t back) -> float&
    { return l.buffer[k][static_cast<std::size_t> ((l.writeIndex[k] - back) & l.mask[k])]; };
    // Line 2 was given the wave leaving line 1, which is line 0's, negated, which is line 3's
    // with +0 added; then +0 toward the bridge.
    const std::int64_t back3 = std::int64_t { l.delay[0] } + l.delay[1] + l.delay[3];
    const std::int64_t count = std::min<std::int64_t> (skipped, std::int64_t { l.mask[2] } + 1);
    for (std::int64_t back = 1; back <= count; ++back)
        at (2, back) = skippedLine2 (at (3, back + back3));
}
} // namespace velmora
