#pragma once

namespace velmora
{
inline constexpr int kContactIterations = 30;

// The felt force of one hammer step: solves F = stiffness * (delta - compliance * F)^exponent for
// F, where delta (> 0) is the compression the felt would have without any force and compliance
// how much one newton reduces it within the step. Newton's method inside the bracket
// [0, delta / compliance], starting from `guess` (the previous force) held inside the bracket; a
// step that is not a number strictly inside the bracket takes the bracket's midpoint instead, so
// a step that divides 0 by 0 (no compression left) can never make the force a NaN. At most 30
// iterations; the last step computed is the force.
double solveContactForce (double delta, double compliance, double stiffness, double exponent, double guess) noexcept;
} // namespace velmora
