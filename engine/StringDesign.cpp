#include "StringDesign.h"

#include "DispersionTables.h"
#include "simd/DesignKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
    constexpr double kPi = std::numbers::pi;
    constexpr double kTwoPi = 2.0 * std::numbers::pi;

    // Longest loop delay a design may ask for; far beyond any delay line, and safely inside int.
    constexpr double kMaxLoopDelay = 1 << 30;

    bool isUsable (double frequency, double inharmonicity, double lossLow, double lossHigh, double sampleRate)
    {
        return std::isfinite (frequency) && frequency > 0.0 && std::isfinite (inharmonicity)
            && std::isfinite (lossLow) && std::isfinite (lossHigh) && std::isfinite (sampleRate)
            && sampleRate > 0.0;
    }

    // The tuning allpass's phase delay at w from sin w and cos w. The allpass is z^-2 A (1/z) / A (z)
    // with A (z) = 1 + a1 z^-1 + a2 z^-2, so its phase is -2 w - 2 arg A (e^jw).
    double tuningPhaseDelay (const TuningCoefficients& c, double w, double sinW, double cosW) noexcept
    {
        const double im = c.a1 * sinW + c.a2 * (2.0 * sinW * cosW);
        const double re = 1.0 + c.a1 * cosW + c.a2 * (2.0 * cosW * cosW - 1.0);
        return 2.0 - 2.0 * std::atan2 (im, re) / w;
    }

    // A loop that returns nothing: what a string gets when its inputs describe no playable string.
    StringDesign silentDesign()
    {
        StringDesign design;
        design.lossB0 = 0.0f;
        design.lossA1 = 0.0f;
        return design;
    }

    // Cosines of the lower and upper fit frequency of the loss filter.
    struct FitCosines
    {
        double c1, c2;
    };

    FitCosines fitCosines (double R) noexcept
    {
        const double f1 = std::min (0.2 * R, 1000.0);
        const double f2 = std::min (0.45 * R, 4000.0);
        return { std::cos (kTwoPi * f1 / R), std::cos (kTwoPi * f2 / R) };
    }

    // Wanted treble-to-bass gain ratio per period.
    double trebleRatio (double f, double lossLow, double lossHigh) noexcept
    {
        return std::exp (-std::max (lossHigh - lossLow, 0.0) / f);
    }

    // The loss filter's pole: the one whose treble-to-bass gain ratio at the fit frequencies is rho,
    // found by bisection (simd/DesignKernels.h runs the same steps on vector lanes).
    double bisectLossPole (double rho, double c1, double c2) noexcept
    {
        double lo = -0.999;
        double hi = 0.0;
        for (int step = 0; step < 50; ++step)
        {
            const double m = (lo + hi) / 2.0;
            const double q = std::sqrt (m * m + 2.0 * m * c1 + 1.0) / std::sqrt (m * m + 2.0 * m * c2 + 1.0);
            if (q <= rho)
                lo = m;
            else
                hi = m;
        }
        return (lo + hi) / 2.0;
    }

    // Largest DC gain of the loss filter of a string at f.
    double dcLimitOf (double f) noexcept
    {
        return std::exp (-0.05 / f);
    }

    // The loss filter's gain for pole a: the wanted gain per period at the lower fit frequency, as
    // far as the DC limit allows.
    void setLossFilter (StringDesign& design, double a, double f, double lossLow, double c1, double dcLimit) noexcept
    {
        const double g1 = std::exp (-lossLow / f);
        double g0 = g1 * std::sqrt (a * a + 2.0 * a * c1 + 1.0) / (1.0 + a);
        g0 = std::min (g0, dcLimit);
        design.lossB0 = static_cast<float> (g0 * (1.0 + a));
        design.lossA1 = static_cast<float> (a);
    }

    LoopFrequency loopFrequency (double f, double inharmonicity, double R, const DispersionModes& modes) noexcept
    {
        LoopFrequency loop;
        loop.stretched = f * std::sqrt (1.0 + inharmonicity);
        loop.omega = kTwoPi * loop.stretched / R;
        loop.period = R / loop.stretched;
        loop.phase = dispersionPhase (modes, loop.omega);
        loop.sinOmega = std::sin (loop.omega);
        loop.cosOmega = std::cos (loop.omega);
        return loop;
    }

    // The loop delay left after the phase delays of the dispersion cascade and of the loss filter
    // with pole a: what the delay lines and the tuning allpass make up.
    double loopDelay (const LoopFrequency& loop, double a) noexcept
    {
        const double psi = std::atan2 (-a * loop.sinOmega, 1.0 + a * loop.cosOmega);
        return loop.period + loop.phase / loop.omega - psi / loop.omega;
    }

    // The whole samples of a finite loop delay D, and the fraction the tuning allpass is first asked
    // for. The lines hold all whole samples but one, which the allpass adds to the fraction.
    int wholeDelay (double D) noexcept
    {
        return static_cast<int> (std::clamp (std::floor (D - 0.5), static_cast<double> (kShortestLoop), kMaxLoopDelay));
    }

    double wantedFraction (double D, int whole) noexcept
    {
        return std::clamp (D - whole, 0.5, 1.5);
    }

    // The allpass's fraction d refined once against its own phase delay at the loop frequency;
    // a design makes four such passes.
    constexpr int kFractionPasses = 4;

    double refineFraction (const LoopFrequency& loop, double wanted, double d) noexcept
    {
        const double tau = tuningPhaseDelay (tuningForFraction (d), loop.omega, loop.sinOmega, loop.cosOmega) - kTuningWholeSamples;
        return std::clamp (wanted + d - tau, 0.3, 1.7);
    }

    // The design made of its parts: loss pole a, dispersion modes, loop frequency, the loop's whole
    // samples and the allpass's fraction d.
    StringDesign finishedDesign (double a, double f, double lossLow, double c1, double dcLimit, const DispersionModes& modes,
                                 const LoopFrequency& loop, int whole, double d) noexcept
    {
        StringDesign design;
        setLossFilter (design, a, f, lossLow, c1, dcLimit);
        design.modes = modes;
        design.stretchedFrequency = loop.stretched;
        design.period = static_cast<float> (loop.period);
        design.loopDelay = whole;
        const TuningCoefficients tuning = tuningForFraction (d);
        design.tuningA1 = static_cast<float> (tuning.a1);
        design.tuningA2 = static_cast<float> (tuning.a2);
        design.frac = static_cast<float> (d);
        return design;
    }
} // namespace

TuningCoefficients tuningCoefficients (double d) noexcept
{
    return { -2.0 * (d - 2.0) / (d + 1.0), (d - 1.0) * (d - 2.0) / ((d + 1.0) * (d + 2.0)) };
}

TuningCoefficients tuningForFraction (double fraction) noexcept
{
    return tuningCoefficients (kTuningWholeSamples + fraction);
}

double tuningPhaseDelay (const TuningCoefficients& c, double w) noexcept
{
    return tuningPhaseDelay (c, w, std::sin (w), std::cos (w));
}

double dispersionPhase (const DispersionModes& modes, double w) noexcept
{
    double phi = 0.0;
    for (int i = 0; i < modes.count; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        const double r = modes.radius[k];
        const double theta = modes.angle[k];
        phi += -2.0 * w - 2.0 * (std::atan2 (r * std::sin (w - theta), 1.0 - r * std::cos (w - theta))
                                 + std::atan2 (r * std::sin (w + theta), 1.0 - r * std::cos (w + theta)));
    }
    return phi;
}

DispersionModes buildDispersionModes (int note, double frequency, double sampleRate) noexcept
{
    const int j = note - kLowestCourseNote;
    if (j < 0 || j >= kCourseSlotCount)
        return {};

    const auto row = static_cast<std::size_t> (j);
    const int count = kDispersionSectionCount[row];
    double angleFactors[kMaxDispersionSections];
    double bandwidthFactors[kMaxDispersionSections];
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        angleFactors[k] = kDispersionAngle[row][k];
        bandwidthFactors[k] = kDispersionBandwidth[row][k];
    }
    return buildDispersionModes (angleFactors, bandwidthFactors, count, frequency, sampleRate);
}

DispersionModes buildDispersionModes (const double* angleFactors, const double* bandwidthFactors, int count,
                                      double frequency, double sampleRate) noexcept
{
    DispersionModes modes;
    modes.count = std::clamp (count, 0, kMaxDispersionSections);
    for (int i = 0; i < modes.count; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        double angle = angleFactors[k] * kTwoPi * frequency / sampleRate;
        if (angle > 3.1)
            angle = 3.1;
        modes.angle[k] = static_cast<float> (angle);
        modes.radius[k] = static_cast<float> (std::exp (-bandwidthFactors[k] * kPi * frequency / sampleRate));
    }
    return modes;
}

StringDesign designString (double frequency, double inharmonicity, double lossLow, double lossHigh,
                           double sampleRate, const DispersionModes& modes) noexcept
{
    if (! isUsable (frequency, inharmonicity, lossLow, lossHigh, sampleRate))
        return silentDesign();

    // Loss filter fitted to the two decay rates.
    const FitCosines fit = fitCosines (sampleRate);
    const double a = bisectLossPole (trebleRatio (frequency, lossLow, lossHigh), fit.c1, fit.c2);

    const LoopFrequency loop = loopFrequency (frequency, inharmonicity, sampleRate, modes);
    const double D = loopDelay (loop, a);
    if (! std::isfinite (D))
        return silentDesign();

    // The tuning allpass for what the lines leave.
    const int whole = wholeDelay (D);
    const double wanted = wantedFraction (D, whole);
    double d = wanted;
    for (int pass = 0; pass < kFractionPasses; ++pass)
        d = refineFraction (loop, wanted, d);
    return finishedDesign (a, frequency, lossLow, fit.c1, dcLimitOf (frequency), modes, loop, whole, d);
}

void designStrings (const DesignRequest* requests, int count, double sampleRate, DesignMemo* memo, StringDesign* const* out,
                    SimdLevel level) noexcept
{
    count = std::clamp (count, 0, kMaxDesignBatch);
    const double R = sampleRate;
    const FitCosines fit = fitCosines (R);

    // The bisections of all designs side by side; unusable requests (and the padding lanes) bisect a
    // harmless ratio and are ignored.
    constexpr int kPadding = 16;
    alignas (64) double rho[kMaxDesignBatch + kPadding];
    alignas (64) double pole[kMaxDesignBatch + kPadding];
    bool usable[kMaxDesignBatch];
    for (int i = 0; i < count; ++i)
    {
        const DesignRequest& r = requests[i];
        usable[i] = isUsable (r.frequency, r.inharmonicity, r.lossLow, r.lossHigh, R);
        rho[i] = usable[i] ? trebleRatio (r.frequency, r.lossLow, r.lossHigh) : 0.5;
    }
    const int lanes = (count + kPadding - 1) / kPadding * kPadding;
    for (int i = count; i < lanes; ++i)
        rho[i] = 0.5;
    simd::bisectKernel (level) (rho, fit.c1, fit.c2, pole, lanes);

    // The rest in stages across the batch, so that the designs' chains of transcendental functions
    // overlap instead of waiting for each other; each stage is designString's own.
    double delay[kMaxDesignBatch];
    double wanted[kMaxDesignBatch];
    double fraction[kMaxDesignBatch];
    for (int i = 0; i < count; ++i)
    {
        if (! usable[i])
            continue;
        const DesignRequest& r = requests[i];
        const double f = r.frequency;
        DesignMemo& m = memo[i];
        if (! (m.valid && m.note == r.note && m.frequency == f && m.inharmonicity == r.inharmonicity && m.sampleRate == R))
        {
            m.valid = true;
            m.note = r.note;
            m.frequency = f;
            m.inharmonicity = r.inharmonicity;
            m.sampleRate = R;
            m.modes = buildDispersionModes (r.note, f, R);
            m.loop = loopFrequency (f, r.inharmonicity, R, m.modes);
            m.dcLimit = dcLimitOf (f);
        }
        delay[i] = loopDelay (m.loop, pole[i]);
    }

    for (int i = 0; i < count; ++i)
    {
        if (! usable[i] || ! std::isfinite (delay[i]))
            continue;
        const int whole = wholeDelay (delay[i]);
        wanted[i] = wantedFraction (delay[i], whole);
        fraction[i] = wanted[i];
        delay[i] = whole;
    }

    for (int pass = 0; pass < kFractionPasses; ++pass)
        for (int i = 0; i < count; ++i)
            if (usable[i] && std::isfinite (delay[i]))
                fraction[i] = refineFraction (memo[i].loop, wanted[i], fraction[i]);

    for (int i = 0; i < count; ++i)
    {
        const DesignRequest& r = requests[i];
        *out[i] = usable[i] && std::isfinite (delay[i])
                    ? finishedDesign (pole[i], r.frequency, r.lossLow, fit.c1, memo[i].dcLimit, memo[i].modes, memo[i].loop,
                                      static_cast<int> (delay[i]), fraction[i])
                    : silentDesign();
    }
}
} // namespace velmora
