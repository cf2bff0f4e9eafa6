#pragma once

// One sample of each stage of a waveguide's filter chain on a vector of lanes, with the arithmetic
// of StringWaveguide::tick in the same order: the fast path's samples are the reference's bit for
// bit only while every kernel steps its chains through these.

namespace velmora::simd
{
template <class Isa>
struct StringFilterSteps
{
    using F = typename Isa::F;

    // Dispersion section (and the tuning allpass): y = a2 (x - y2) + a1 (x1 - y1) + x2.
    static F section (F a1, F a2, F x, F& x1, F& x2, F& y1, F& y2) noexcept
    {
        const F y = Isa::add (Isa::add (Isa::mul (a2, Isa::sub (x, y2)), Isa::mul (a1, Isa::sub (x1, y1))), x2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Loss filter b0 / (1 + a1 z^-1).
    static F loss (F b0, F a1, F x, F& y1) noexcept
    {
        const F y = Isa::sub (Isa::mul (b0, x), Isa::mul (a1, y1));
        y1 = y;
        return y;
    }
};
} // namespace velmora::simd
