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
} // namespace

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

    const double f = frequency;
    const double R = sampleRate;

    StringDesign design;
    design.loopDelay = 4;
    design.eta = 0.0f;
    design.frac = 1.0f;
    design.period = 1.0f;

    // Loss filter fitted to the two decay rates.
    const FitCosines fit = fitCosines (R);
    const double c1 = fit.c1;
    const double c2 = fit.c2;
    const double rho = trebleRatio (f, lossLow, lossHigh);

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
    const double a = (lo + hi) / 2.0;
    setLossFilter (design, a, f, lossLow, c1, std::exp (-0.05 / f));

    design.modes = modes;

    // Loop delay left after the phase delays of the dispersion cascade and the loss filter.
    const double s = f * std::sqrt (1.0 + inharmonicity);
    design.stretchedFrequency = s;
    const double w = kTwoPi * s / R;
    const double P = R / s;
    design.period = static_cast<float> (P);

    const double phi = dispersionPhase (modes, w);
    const double psi = std::atan2 (-a * std::sin (w), 1.0 + a * std::cos (w));
    const double D = P + phi / w - psi / w;
    if (! std::isfinite (D))
        return silentDesign();

    const double whole = std::clamp (std::floor (D - 0.5), 4.0, kMaxLoopDelay);
    const int N = static_cast<int> (whole);
    design.loopDelay = N;

    // First-order allpass for the fraction, refined against its own phase delay at the loop frequency.
    const double d0 = std::clamp (D - N, 0.5, 1.5);
    double d = d0;
    for (int pass = 0; pass < 4; ++pass)
    {
        const double eta = (1.0 - d) / (1.0 + d);
        const double tau = (w - 2.0 * std::atan2 (eta * std::sin (w), 1.0 + eta * std::cos (w))) / w;
        d = std::clamp (d0 + d - tau, 0.3, 1.7);
    }
    design.eta = static_cast<float> ((1.0 - d) / (1.0 + d));
    design.frac = static_cast<float> (d);
    return design;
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
    // overlap instead of waiting for each other.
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
            m.stretchedFrequency = f * std::sqrt (1.0 + r.inharmonicity);
            m.omega = kTwoPi * m.stretchedFrequency / R;
            m.period = R / m.stretchedFrequency;
            m.phase = dispersionPhase (m.modes, m.omega);
            m.sinOmega = std::sin (m.omega);
            m.cosOmega = std::cos (m.omega);
            m.dcLimit = std::exp (-0.05 / f);
        }

        const double a = pole[i];
        const double w = m.omega;
        const double psi = std::atan2 (-a * m.sinOmega, 1.0 + a * m.cosOmega);
        delay[i] = m.period + m.phase / w - psi / w;
    }

    // The loop delay, and the fraction wanted of the tuning allpass.
    for (int i = 0; i < count; ++i)
    {
        if (! usable[i] || ! std::isfinite (delay[i]))
            continue;
        const double D = delay[i];
        const int N = static_cast<int> (std::clamp (std::floor (D - 0.5), 4.0, kMaxLoopDelay));
        delay[i] = N;
        wanted[i] = std::clamp (D - N, 0.5, 1.5);
        fraction[i] = wanted[i];
    }

    // The allpass refined against its own phase delay, one pass over all designs at a time.
    for (int pass = 0; pass < 4; ++pass)
    {
        for (int i = 0; i < count; ++i)
        {
            if (! usable[i] || ! std::isfinite (delay[i]))
                continue;
            const DesignMemo& m = memo[i];
            const double w = m.omega;
            const double d = fraction[i];
            const double eta = (1.0 - d) / (1.0 + d);
            const double tau = (w - 2.0 * std::atan2 (eta * m.sinOmega, 1.0 + eta * m.cosOmega)) / w;
            fraction[i] = std::clamp (wanted[i] + d - tau, 0.3, 1.7);
        }
    }

    for (int i = 0; i < count; ++i)
    {
        if (! usable[i] || ! std::isfinite (delay[i]))
        {
            *out[i] = silentDesign();
            continue;
        }
        const DesignMemo& m = memo[i];
        StringDesign& design = *out[i];
        design = StringDesign {};
        setLossFilter (design, pole[i], requests[i].frequency, requests[i].lossLow, fit.c1, m.dcLimit);
        design.modes = m.modes;
        design.stretchedFrequency = m.stretchedFrequency;
        design.period = static_cast<float> (m.period);
        design.loopDelay = static_cast<int> (delay[i]);
        const double d = fraction[i];
        design.eta = static_cast<float> ((1.0 - d) / (1.0 + d));
        design.frac = static_cast<float> (d);
    }
}
} // namespace velmora
