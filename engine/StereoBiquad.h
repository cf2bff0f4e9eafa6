#pragma once

namespace velmora
{
// Memory of one channel of a direct-form-I biquad.
struct BiquadState
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

// One biquad on two channels with shared coefficients (already divided by a0). A new one passes
// the signal through.
struct StereoBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    BiquadState left, right;

    float process (BiquadState& s, float x) noexcept
    {
        const float y = b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    void process (float& l, float& r) noexcept
    {
        l = process (left, l);
        r = process (right, r);
    }

    void clearState() noexcept
    {
        left = {};
        right = {};
    }

    // Shelves with a slope of 1, designed in double; the filter state is kept.
    void designLowShelf (double sampleRate, double frequency, double gainDb) noexcept;
    void designHighShelf (double sampleRate, double frequency, double gainDb) noexcept;

private:
    void setCoefficients (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
    {
        b0 = static_cast<float> (nb0 / na0);
        b1 = static_cast<float> (nb1 / na0);
        b2 = static_cast<float> (nb2 / na0);
        a1 = static_cast<float> (na1 / na0);
        a2 = static_cast<float> (na2 / na0);
    }
};
} // namespace velmora
