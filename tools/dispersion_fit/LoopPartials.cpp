#include "LoopPartials.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::dispersion
{
namespace
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;

    double cents (double ratio) { return 1200.0 * std::log2 (ratio); }
} // namespace

double cascadeGroupDelay (const DispersionModes& modes, double w) noexcept
{
    // Each pole of a section, and its mirror image, delays by (1 - r^2) / |1 - r e^(j (theta - w))|^2.
    const auto poleDelay = [] (double r, double x) { return (1.0 - r * r) / (1.0 - 2.0 * r * std::cos (x) + r * r); };
    double delay = 0.0;
    for (int i = 0; i < modes.count; ++i)
    {
        const double r = modes.radius[static_cast<std::size_t> (i)];
        const double theta = modes.angle[static_cast<std::size_t> (i)];
        delay += poleDelay (r, w - theta) + poleDelay (r, w + theta);
    }
    return delay;
}

double lossPhase (double pole, double w) noexcept
{
    return -std::atan2 (-pole * std::sin (w), 1.0 + pole * std::cos (w));
}

double lossGroupDelay (double pole, double w) noexcept
{
    return -(pole * pole + pole * std::cos (w)) / (1.0 + 2.0 * pole * std::cos (w) + pole * pole);
}

double tuningPhase (const TuningCoefficients& c, double w) noexcept
{
    return -w * tuningPhaseDelay (c, w);
}

double tuningGroupDelay (const TuningCoefficients& c, double w) noexcept
{
    // The phase is -2 w + 2 arg (re + j im) with re = 1 + a1 cos w + a2 cos 2w and
    // im = a1 sin w + a2 sin 2w; the group delay is minus its derivative.
    const double re = 1.0 + c.a1 * std::cos (w) + c.a2 * std::cos (2.0 * w);
    const double im = c.a1 * std::sin (w) + c.a2 * std::sin (2.0 * w);
    const double reSlope = -c.a1 * std::sin (w) - 2.0 * c.a2 * std::sin (2.0 * w);
    const double imSlope = c.a1 * std::cos (w) + 2.0 * c.a2 * std::cos (2.0 * w);
    return 2.0 - 2.0 * (re * imSlope - im * reSlope) / (re * re + im * im);
}

namespace
{
    TuningCoefficients tuningOf (const StringDesign& design) noexcept
    {
        return { design.tuningA1, design.tuningA2 };
    }

    // The lines' samples: all of the loop's whole samples but those the tuning allpass holds.
    double lineDelay (const StringDesign& design) noexcept
    {
        return design.loopDelay - kTuningWholeSamples;
    }
} // namespace

double loopPhase (const StringDesign& design, double w) noexcept
{
    return -w * lineDelay (design) + tuningPhase (tuningOf (design), w) + dispersionPhase (design.modes, w)
         + lossPhase (design.lossA1, w);
}

double loopGroupDelay (const StringDesign& design, double w) noexcept
{
    return lineDelay (design) + tuningGroupDelay (tuningOf (design), w) + cascadeGroupDelay (design.modes, w)
         + lossGroupDelay (design.lossA1, w);
}

std::vector<double> loopPartials (const StringDesign& design, double sampleRate, double maxFrequency)
{
    std::vector<double> partials;
    const double top = std::min (kTwoPi * maxFrequency / sampleRate, std::numbers::pi);
    double previous = 0.0;
    double spacing = kTwoPi * design.stretchedFrequency / sampleRate;
    for (int k = 1;; ++k)
    {
        // The phase falls monotonically, so partial k lies between partial k - 1 and the top. Newton
        // steps from one spacing above the last partial, kept inside a bracket that shrinks with each.
        const double target = -kTwoPi * k;
        if (! (loopPhase (design, top) < target))
            break;
        double lo = previous;
        double hi = top;
        double w = std::min (previous + spacing, 0.5 * (previous + top));
        for (int step = 0; step < 100; ++step)
        {
            const double error = loopPhase (design, w) - target;
            (error > 0.0 ? lo : hi) = w;
            double next = w + error / loopGroupDelay (design, w);
            if (! (next > lo && next < hi))
                next = 0.5 * (lo + hi);
            const bool settled = std::abs (next - w) <= 1e-13 * w;
            w = next;
            if (settled)
                break;
        }
        partials.push_back (w * sampleRate / kTwoPi);
        spacing = w - previous;
        previous = w;
    }
    return partials;
}

double stiffStringPartial (double f0, double inharmonicity, int n) noexcept
{
    return n * f0 * std::sqrt (1.0 + inharmonicity * n * n);
}

double rmsCentsFromLaw (const double* partials, int count, double f0, double inharmonicity)
{
    double sum = 0.0;
    for (int n = 1; n <= count; ++n)
    {
        const double e = cents (partials[n - 1] / stiffStringPartial (f0, inharmonicity, n));
        sum += e * e;
    }
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

StiffStringFit fitStiffString (const double* partials, int count)
{
    // For a given B the best f0 is the geometric mean of partial / (n sqrt (1 + B n^2)); what is
    // left is minimised over B by golden section, after a scan for the right valley.
    const auto bestF0 = [&] (double b)
    {
        double meanLog = 0.0;
        for (int n = 1; n <= count; ++n)
            meanLog += std::log2 (partials[n - 1] / stiffStringPartial (1.0, b, n));
        return std::exp2 (meanLog / count);
    };
    const auto rms = [&] (double b) { return rmsCentsFromLaw (partials, count, bestF0 (b), b); };

    StiffStringFit fit;
    if (count < 2)
    {
        fit.f0 = count == 1 ? partials[0] : 0.0;
        return fit;
    }
    constexpr double kLow = -2e-3;
    constexpr double kHigh = 1e-2;
    constexpr int kScan = 600;
    double best = 0.0;
    double bestRms = INFINITY;
    for (int i = 0; i <= kScan; ++i)
    {
        const double b = kLow + (kHigh - kLow) * i / kScan;
        const double r = rms (b);
        if (r < bestRms)
        {
            bestRms = r;
            best = b;
        }
    }
    const double step = (kHigh - kLow) / kScan;
    double lo = best - step;
    double hi = best + step;
    const double g = (std::sqrt (5.0) - 1.0) / 2.0;
    double x1 = hi - g * (hi - lo);
    double x2 = lo + g * (hi - lo);
    double r1 = rms (x1);
    double r2 = rms (x2);
    for (int i = 0; i < 100; ++i)
    {
        if (r1 < r2)
        {
            hi = x2;
            x2 = x1;
            r2 = r1;
            x1 = hi - g * (hi - lo);
            r1 = rms (x1);
        }
        else
        {
            lo = x1;
            x1 = x2;
            r1 = r2;
            x2 = lo + g * (hi - lo);
            r2 = rms (x2);
        }
    }
    fit.inharmonicity = 0.5 * (lo + hi);
    fit.f0 = bestF0 (fit.inharmonicity);
    fit.rmsCents = rms (fit.inharmonicity);
    return fit;
}
} // namespace velmora::dispersion
