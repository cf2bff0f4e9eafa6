#include "DispersionFit.h"

#include "DispersionTables.h"
#include "LoopPartials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace velmora::dispersion
{
namespace
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    constexpr double kCentsPerLog = 1200.0 / std::numbers::ln2;

    // The rows the instrument's design gives; every other row is fitted.
    struct GivenRow
    {
        int note;
        DispersionRowFit row;
    };

    const GivenRow kGivenRows[] = {
        { 43, { 16,
                { 1.0207, 3.0752, 5.1689, 7.3237, 9.5562, 11.882, 14.321, 16.896, 19.642, 22.6, 25.83, 29.423,
                  33.507, 38.306, 44.251, 52.431 },
                { 4.87, 4.8365, 4.7806, 4.7235, 4.6862, 4.6825, 4.7208, 4.8081, 4.9518, 5.1647, 5.4601, 5.8728,
                  6.4617, 7.3412, 8.7906, 11.75 } } },
        { 60, { 10,
                { 1.1255, 3.4139, 5.8014, 8.3284, 11.033, 13.968, 17.218, 20.915, 25.3, 30.961 },
                { 7.9895, 7.9548, 7.9447, 8.0275, 8.2541, 8.6701, 9.3402, 10.378, 12.0, 14.643 } } },
        { 86, { 2, { 8.4074, 2.5819 }, { 21.362, 21.784 } } },
    };

    double inharmonicityOf (int note) { return kInharmonicity[static_cast<std::size_t> (note - kLowestCourseNote)]; }

    // The low partials that set the pitch and the character of a note.
    constexpr int kLowPartials = 8;

    // The form of a row: bandwidths between kMinBandwidth and kMaxBandwidth; pole factors (pole
    // frequency over its odd multiple) from 1 up, never falling, below kMaxFactor.
    constexpr double kMinBandwidth = 4.7;
    constexpr double kMaxBandwidth = 22.0;
    constexpr double kMaxFactor = 2.95;

    // Largest change of a section from the same section of the neighbouring note's row, when both
    // have the same number of sections: a share of the pole frequency plus a little, and a bandwidth.
    constexpr double kNeighbourAngleShare = 0.035;
    constexpr double kNeighbourAngleSlack = 0.08;
    constexpr double kNeighbourBandwidth = 1.0;

    void project (DispersionRowFit& row, const DispersionRowFit* neighbour)
    {
        const bool boxed = neighbour != nullptr && neighbour->count == row.count;
        double previous = 1.0;
        for (int i = 0; i < row.count; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            if (boxed)
            {
                const double reach = kNeighbourAngleShare * neighbour->angle[k] + kNeighbourAngleSlack;
                row.angle[k] = std::clamp (row.angle[k], neighbour->angle[k] - reach, neighbour->angle[k] + reach);
                row.bandwidth[k] = std::clamp (row.bandwidth[k], neighbour->bandwidth[k] - kNeighbourBandwidth,
                                               neighbour->bandwidth[k] + kNeighbourBandwidth);
            }
            const double odd = 2.0 * i + 1.0;
            const double factor = std::clamp (row.angle[k] / odd, previous, kMaxFactor);
            row.angle[k] = factor * odd;
            previous = factor;
            row.bandwidth[k] = std::clamp (row.bandwidth[k], kMinBandwidth, kMaxBandwidth);
        }
    }

    // The loop as the fit sees it: the lines and the tuning allpass give the delay the design asks of
    // them at the fundamental, and the allpass's own small dispersion elsewhere is taken halfway
    // between that of the ends of the fractions it is first asked for, 0.5 and 1.5. Where the
    // fraction falls moves with the rate and the tuning, so the rows are fitted to the middle of what
    // it can do.
    struct FittedLoop
    {
        DispersionModes modes;
        double pole = 0.0;
        double delay = 0.0;
        double fundamental = 0.0; // radians per sample
        const TuningCoefficients tunings[2] { tuningForFraction (0.5), tuningForFraction (1.5) };

        FittedLoop (const StringDesign& design, double sampleRate)
            : modes (design.modes), pole (design.lossA1), fundamental (kTwoPi * design.stretchedFrequency / sampleRate)
        {
            const double w = fundamental;
            delay = sampleRate / design.stretchedFrequency + (dispersionPhase (modes, w) + lossPhase (pole, w)) / w;
        }

        // Phase of the allpass beyond the delay it gives at the fundamental, halfway between the two.
        double tuningExcess (double w) const
        {
            double sum = 0.0;
            for (const TuningCoefficients& tuning : tunings)
                sum += tuningPhase (tuning, w) - w / fundamental * tuningPhase (tuning, fundamental);
            return 0.5 * sum;
        }

        double tuningExcessDelay (double w) const
        {
            double sum = 0.0;
            for (const TuningCoefficients& tuning : tunings)
                sum += tuningGroupDelay (tuning, w) + tuningPhase (tuning, fundamental) / fundamental;
            return 0.5 * sum;
        }

        double phase (double w) const { return -w * delay + tuningExcess (w) + dispersionPhase (modes, w) + lossPhase (pole, w); }

        double groupDelay (double w) const
        {
            return delay + tuningExcessDelay (w) + cascadeGroupDelay (modes, w) + lossGroupDelay (pole, w);
        }

        // Deviation, in cents, of partial n from the law's frequency, by two Newton steps from it.
        double partialError (double lawW, int n) const
        {
            double w = lawW;
            for (int step = 0; step < 2; ++step)
                w += (phase (w) + kTwoPi * n) / groupDelay (w);
            return kCentsPerLog * std::log (w / lawW);
        }
    };

    // Derivatives of the cascade's phase at w by the logarithms of each section's angle factor (the
    // first `count` entries of out) and bandwidth factor (the next `count`).
    void cascadePhaseDerivatives (const DispersionRowFit& row, const DispersionModes& modes, double frequency,
                                  double sampleRate, double w, double* out)
    {
        const auto along = [] (double x, double r) { return (r * std::cos (x) - r * r) / (1.0 - 2.0 * r * std::cos (x) + r * r); };
        const auto outward = [] (double x, double r) { return std::sin (x) / (1.0 - 2.0 * r * std::cos (x) + r * r); };
        for (int i = 0; i < row.count; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            const double theta = modes.angle[k];
            const double r = modes.radius[k];
            const double byTheta = -2.0 * (along (w + theta, r) - along (w - theta, r));
            const double byRadius = -2.0 * (outward (w - theta, r) + outward (w + theta, r));
            const double thetaByLog = theta < 3.1f ? theta : 0.0; // a pole placed at 3.1 stays there
            const double radiusByLog = -row.bandwidth[k] * std::numbers::pi * frequency / sampleRate * r;
            out[i] = byTheta * thetaByLog;
            out[i + row.count] = byRadius * radiusByLog;
        }
    }

    // The least-squares problem of one note: the fitted loop's partial errors at every rate, partials
    // 1..8 weighted up, and a light pull towards the starting row for directions the partials hardly
    // see. Parameters are the logarithms of the row's factors.
    struct Problem
    {
        int note = 0;
        double frequency = 0.0;
        double inharmonicity = 0.0;
        int partials = 0;
        const FitSettings* settings = nullptr;
        DispersionRowFit anchor;
        const DispersionRowFit* neighbour = nullptr;
        double pull = 0.02;     // cents per unit of log factor
        double lowWeight = 3.0; // of partials 1..kLowPartials against the rest

        int parameterCount() const { return 2 * anchor.count; }
        int residualCount() const { return static_cast<int> (settings->rates.size()) * partials + parameterCount(); }
        double weight (int n) const { return n <= kLowPartials ? lowWeight : 1.0; }
        double lawW (int n, double rate) const { return kTwoPi * stiffStringPartial (frequency, inharmonicity, n) / rate; }

        DispersionRowFit rowOf (const std::vector<double>& x) const
        {
            DispersionRowFit row = anchor;
            for (int i = 0; i < anchor.count; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                row.angle[k] = std::exp (x[k]);
                row.bandwidth[k] = std::exp (x[k + static_cast<std::size_t> (anchor.count)]);
            }
            project (row, neighbour);
            return row;
        }

        std::vector<double> parametersOf (const DispersionRowFit& row) const
        {
            std::vector<double> x (static_cast<std::size_t> (parameterCount()));
            for (int i = 0; i < row.count; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                x[k] = std::log (row.angle[k]);
                x[k + static_cast<std::size_t> (row.count)] = std::log (row.bandwidth[k]);
            }
            return x;
        }

        void residuals (const std::vector<double>& x, std::vector<double>& r) const
        {
            const DispersionRowFit row = rowOf (x);
            r.clear();
            for (const double rate : settings->rates)
            {
                const FittedLoop loop (designLoop (row, note, frequency, rate, *settings), rate);
                for (int n = 1; n <= partials; ++n)
                    r.push_back (weight (n) * loop.partialError (lawW (n, rate), n));
            }
            for (int i = 0; i < row.count; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                r.push_back (pull * std::log (row.angle[k] / anchor.angle[k]));
                r.push_back (pull * std::log (row.bandwidth[k] / anchor.bandwidth[k]));
            }
        }

        // Each partial's error moves with the loop phase at the law's frequency, which the cascade
        // changes there directly and everywhere through the delay the design leaves to the lines.
        void jacobian (const std::vector<double>& x, std::vector<double>& jac) const
        {
            const DispersionRowFit row = rowOf (x);
            const auto n = static_cast<std::size_t> (parameterCount());
            jac.assign (static_cast<std::size_t> (residualCount()) * n, 0.0);
            double atFundamental[2 * kMaxDispersionSections];
            double atPartial[2 * kMaxDispersionSections];
            std::size_t i = 0;
            for (const double rate : settings->rates)
            {
                const FittedLoop loop (designLoop (row, note, frequency, rate, *settings), rate);
                const double w1 = loop.fundamental;
                cascadePhaseDerivatives (row, loop.modes, frequency, rate, w1, atFundamental);
                for (int k = 1; k <= partials; ++k, ++i)
                {
                    const double w = lawW (k, rate);
                    cascadePhaseDerivatives (row, loop.modes, frequency, rate, w, atPartial);
                    const double scale = weight (k) * kCentsPerLog / (w * loop.groupDelay (w));
                    for (std::size_t a = 0; a < n; ++a)
                        jac[i * n + a] = scale * (atPartial[a] - w / w1 * atFundamental[a]);
                }
            }
            for (std::size_t a = 0; a < n / 2; ++a)
            {
                jac[(i + 2 * a) * n + a] = pull;
                jac[(i + 2 * a + 1) * n + a + n / 2] = pull;
            }
        }
    };

    double sumOfSquares (const std::vector<double>& r)
    {
        double s = 0.0;
        for (const double v : r)
            s += v * v;
        return s;
    }

    // Solves the symmetric positive definite system a x = b in place by Cholesky; false when a is not.
    bool solve (std::vector<double> a, std::vector<double>& b, std::size_t n)
    {
        for (std::size_t j = 0; j < n; ++j)
        {
            double d = a[j * n + j];
            for (std::size_t k = 0; k < j; ++k)
                d -= a[j * n + k] * a[j * n + k];
            if (! (d > 0.0))
                return false;
            d = std::sqrt (d);
            a[j * n + j] = d;
            for (std::size_t i = j + 1; i < n; ++i)
            {
                double s = a[i * n + j];
                for (std::size_t k = 0; k < j; ++k)
                    s -= a[i * n + k] * a[j * n + k];
                a[i * n + j] = s / d;
            }
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            for (std::size_t k = 0; k < i; ++k)
                b[i] -= a[i * n + k] * b[k];
            b[i] /= a[i * n + i];
        }
        for (std::size_t i = n; i-- > 0;)
        {
            for (std::size_t k = i + 1; k < n; ++k)
                b[i] -= a[k * n + i] * b[k];
            b[i] /= a[i * n + i];
        }
        return true;
    }

    // Levenberg-Marquardt, each step projected onto the row's form.
    DispersionRowFit minimise (const Problem& p, const DispersionRowFit& start)
    {
        const auto n = static_cast<std::size_t> (p.parameterCount());
        const auto m = static_cast<std::size_t> (p.residualCount());
        std::vector<double> x = p.parametersOf (start);
        std::vector<double> r, trial, jac;
        p.residuals (x, r);
        double cost = sumOfSquares (r);
        double lambda = 1e-3;
        for (int iteration = 0; iteration < 100; ++iteration)
        {
            p.jacobian (x, jac);
            std::vector<double> jtj (n * n, 0.0);
            std::vector<double> jtr (n, 0.0);
            for (std::size_t i = 0; i < m; ++i)
                for (std::size_t a = 0; a < n; ++a)
                {
                    const double ja = jac[i * n + a];
                    jtr[a] += ja * r[i];
                    for (std::size_t b = 0; b <= a; ++b)
                        jtj[a * n + b] += ja * jac[i * n + b];
                }
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = a + 1; b < n; ++b)
                    jtj[a * n + b] = jtj[b * n + a];

            bool improved = false;
            for (; lambda < 1e12; lambda *= 4.0)
            {
                std::vector<double> damped = jtj;
                for (std::size_t a = 0; a < n; ++a)
                    damped[a * n + a] += lambda * (jtj[a * n + a] + 1e-9);
                std::vector<double> step = jtr;
                if (! solve (damped, step, n))
                    continue;
                std::vector<double> xt = x;
                for (std::size_t a = 0; a < n; ++a)
                    xt[a] -= step[a];
                xt = p.parametersOf (p.rowOf (xt));
                p.residuals (xt, trial);
                const double trialCost = sumOfSquares (trial);
                if (trialCost < cost)
                {
                    improved = cost - trialCost > 1e-6 * cost;
                    x = xt;
                    r = trial;
                    cost = trialCost;
                    lambda = std::max (lambda / 3.0, 1e-9);
                    break;
                }
            }
            if (! improved)
                break;
        }
        return p.rowOf (x);
    }
} // namespace

double equalTemperedFrequency (int note) noexcept { return 440.0 * std::exp2 ((note - 69) / 12.0); }

StringDesign designLoop (const DispersionRowFit& row, int note, double frequency, double sampleRate,
                         const FitSettings& settings) noexcept
{
    const DispersionModes modes = buildDispersionModes (row.angle.data(), row.bandwidth.data(), row.count, frequency, sampleRate);
    return designString (frequency, inharmonicityOf (note), settings.lossLow, settings.lossHigh, sampleRate, modes);
}

int partialsInBand (int note, const FitSettings& settings) noexcept
{
    const double f = equalTemperedFrequency (note);
    int n = 0;
    while (stiffStringPartial (f, inharmonicityOf (note), n + 1) < settings.maxFrequency * settings.bandMargin)
        ++n;
    return n;
}

bool followsLaw (const DispersionRowFit& row, int note, int count, const FitSettings& settings)
{
    const double f = equalTemperedFrequency (note);
    const double b = inharmonicityOf (note);
    for (const double rate : settings.rates)
    {
        const std::vector<double> partials = loopPartials (designLoop (row, note, f, rate, settings), rate, 1.5 * settings.maxFrequency);
        if (static_cast<int> (partials.size()) < std::max (count, kLowPartials))
            return false;
        if (rmsCentsFromLaw (partials.data(), count, f, b) > settings.bandRmsCents)
            return false;
        const StiffStringFit low = fitStiffString (partials.data(), kLowPartials);
        if (std::abs (low.inharmonicity / b - 1.0) > settings.lowTolerance)
            return false;
    }
    return true;
}

int partialsFollowingLaw (const DispersionRowFit& row, int note, const FitSettings& settings)
{
    for (int count = partialsInBand (note, settings); count > 0; --count)
        if (followsLaw (row, note, count, settings))
            return count;
    return 0;
}

RowFitResult fitRow (int note, const DispersionRowFit& start, const DispersionRowFit* neighbour, int guess,
                     const FitSettings& settings)
{
    Problem p;
    p.note = note;
    p.frequency = equalTemperedFrequency (note);
    p.inharmonicity = inharmonicityOf (note);
    p.settings = &settings;
    p.neighbour = neighbour;
    p.anchor = start;
    project (p.anchor, neighbour);

    // The widest band from the fundamental up that the sections can make follow the law: from the
    // guess, one partial more while that succeeds, or one fewer until it does. Each fit starts from
    // the last one that succeeded.
    const int band = partialsInBand (note, settings);
    RowFitResult result;
    result.row = p.anchor;
    bool found = false;
    const auto attempt = [&] (int count)
    {
        p.partials = count;
        const DispersionRowFit row = roundedRow (minimise (p, result.row));
        const bool follows = followsLaw (row, note, count, settings);
        if (follows || ! found)
        {
            // Until a fit succeeds, the latest one stands, so that a note no fit satisfies still gets
            // its best effort (reported with no partials following).
            result.row = row;
            result.partials = follows ? count : 0;
        }
        found = found || follows;
        return follows;
    };
    int count = std::clamp (guess, 1, band);
    if (attempt (count))
    {
        while (count < band && attempt (count + 1))
            ++count;
    }
    else
    {
        while (count > 1 && ! attempt (count - 1))
            --count;
    }
    return result;
}

const DispersionRowFit* givenRow (int note) noexcept
{
    for (const auto& given : kGivenRows)
        if (given.note == note)
            return &given.row;
    return nullptr;
}

DispersionRowFit sortedRow (const DispersionRowFit& row) noexcept
{
    int order[kMaxDispersionSections] {};
    for (int i = 0; i < row.count; ++i)
        order[i] = i;
    std::stable_sort (order, order + row.count, [&] (int x, int y)
                      { return row.angle[static_cast<std::size_t> (x)] < row.angle[static_cast<std::size_t> (y)]; });
    DispersionRowFit sorted;
    sorted.count = row.count;
    for (int i = 0; i < row.count; ++i)
    {
        sorted.angle[static_cast<std::size_t> (i)] = row.angle[static_cast<std::size_t> (order[i])];
        sorted.bandwidth[static_cast<std::size_t> (i)] = row.bandwidth[static_cast<std::size_t> (order[i])];
    }
    return sorted;
}

DispersionRowFit resampledRow (const DispersionRowFit& row, int count) noexcept
{
    const DispersionRowFit sorted = sortedRow (row);
    const auto sample = [&] (auto value, double u)
    {
        if (sorted.count < 2)
            return value (0);
        const double x = u * (sorted.count - 1);
        const int k = std::min (static_cast<int> (x), sorted.count - 2);
        return value (k) + (value (k + 1) - value (k)) * (x - k);
    };
    const auto factor = [&] (int i) { return sorted.angle[static_cast<std::size_t> (i)] / (2 * i + 1); };
    const auto bandwidth = [&] (int i) { return sorted.bandwidth[static_cast<std::size_t> (i)]; };

    DispersionRowFit out;
    out.count = std::clamp (count, 0, kMaxDispersionSections);
    for (int i = 0; i < out.count; ++i)
    {
        const double u = out.count > 1 ? static_cast<double> (i) / (out.count - 1) : 0.0;
        out.angle[static_cast<std::size_t> (i)] = (2 * i + 1) * sample (factor, u);
        out.bandwidth[static_cast<std::size_t> (i)] = sample (bandwidth, u);
    }
    return out;
}

DispersionRowFit roundedRow (const DispersionRowFit& row) noexcept
{
    const auto round5 = [] (double v)
    {
        char text[32];
        std::snprintf (text, sizeof text, "%.5g", v);
        return std::strtod (text, nullptr);
    };
    DispersionRowFit out = row;
    for (int i = 0; i < row.count; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        out.angle[k] = round5 (row.angle[k]);
        out.bandwidth[k] = round5 (row.bandwidth[k]);
        // Rounding keeps the pole factors from falling: a factor that rounds below the one before it
        // goes up by a unit of the fifth digit until it no longer does.
        while (i > 0 && out.angle[k] / (2 * i + 1) < out.angle[k - 1] / (2 * i - 1))
            out.angle[k] = round5 (out.angle[k] + std::pow (10.0, std::floor (std::log10 (out.angle[k])) - 4.0));
    }
    return out;
}
} // namespace velmora::dispersion
