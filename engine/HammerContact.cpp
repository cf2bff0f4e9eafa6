#include "HammerContact.h"

#include <cmath>

namespace velmora
{
double solveContactForce (double delta, double compliance, double stiffness, double exponent, double guess) noexcept
{
    double lo = 0.0;
    double hi = delta / compliance;
    double force = guess > 0.0 ? guess : 0.0; // a NaN guess starts from 0
    if (force > hi)
        force = hi;

    double next = force;
    for (int i = 0; i < kContactIterations; ++i)
    {
        const double x = delta - compliance * force;
        const double pressure = stiffness * std::pow (x, exponent);
        const double residual = force - pressure;
        if (residual < 0.0)
            lo = force;
        else
            hi = force;

        next = force - residual / (1.0 + compliance * exponent * pressure / x);
        if (! (next > lo && next < hi))
            next = (lo + hi) / 2.0;

        if (std::abs (residual) < (pressure + 1.0) * 1e-9)
            break;
        force = next;
    }
    return next;
}
} // namespace velmora
