/*
 * Steps a felt hammer against a course of strings one sample at a time. advanceHammer averages the
 * string velocity under the hammer from the arriving waves and predicts the felt compression
 * without force. It then has solveContactForce find the force by bracketed Newton iteration, and
 * that force moves the hammer and the string. Each solve starts from the previous sample's force.
 */
#include "HammerContact.h"

#include "StringCourse.h"

#include <cmath>

namespace velmora
{
double solveContactForce (double delta, double compliance, double stiffness, double exponent, double guess) noexcept
{
    double lo = 0.0;
    // At F = hi the compression is zero, so the pressure is zero and the residual positive; the
    // root lies in [0, hi].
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
        // A negative residual means the force is still too small, so the lower end of the bracket
        // rises.
        if (residual < 0.0)
            lo = force;
        else
            hi = force;

        // Newton step: the derivative of F - stiffness * x^exponent is 1 + compliance * exponent *
        // pressure / x.
        next = force - residual / (1.0 + compliance * exponent * pressure / x);
        if (! (next > lo && next < hi))
            next = (lo + hi) / 2.0;

        // The +1 keeps the tolerance above zero when the pressure is near zero. Breaking here
        // returns the step just computed.
        if (std::abs (residual) < (pressure + 1.0) * 1e-9)
            break;
        force = next;
    }
    return next;
}

double advanceHammer (FeltHammer& h, double impedance, double weightSum, const float* hammerWeight,
                      const float* fromNut, const float* fromBridge, int strings) noexcept
{
    const double dt = h.timeStep;
    const double Z = impedance;
    const double W = weightSum;

    // The strings' velocity at the contact point, from the waves arriving there now.
    double vs = 0.0;
    for (int k = 0; k < strings; ++k)
        vs += static_cast<double> (hammerWeight[k]) * (static_cast<double> (fromNut[k]) + static_cast<double> (fromBridge[k]));
    // The sum of both arriving waves is the string velocity, weighted by the hammer's shares and
    // divided by their total.
    vs /= W;

    --h.contactSamplesLeft;

    const double delta = (h.position + h.velocity * dt) - (h.stringPosition + vs * dt);
    // These two terms match the updates below: a force F moves the string by dt * F / (2ZW) and
    // slows the hammer's travel by dt * dt * F / mass.
    const double compliance = dt / (2.0 * Z * W) + dt * dt / h.mass;

    double force = 0.0;
    if (delta > 0.0)
    {
        force = solveContactForce (delta, compliance, h.stiffness, h.exponent, h.force);
        ++h.contactSampleCount;
    }
    else if (h.contactSampleCount > 0 && h.velocity < 0.0)
    {
        h.contactSamplesLeft = 0; // it has touched and is moving away: the contact is over
    }

    h.force = force;
    // Velocity is updated first and position from the new velocity, which is where the dt * dt /
    // mass term comes from.
    h.velocity -= dt * force / h.mass;
    h.position += dt * h.velocity;
    h.stringPosition += dt * (vs + force / (2.0 * Z * W));
    return force;
}
} // namespace velmora
