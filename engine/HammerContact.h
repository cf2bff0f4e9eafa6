#pragma once

namespace velmora
{
struct FeltHammer;

inline constexpr int kContactIterations = 30;

// The felt force of one hammer step: solves F = stiffness * (delta - compliance * F)^exponent for
// F, where delta (> 0) is the compression the felt would have without any force and compliance
// how much one newton reduces it within the step. Newton's method inside the bracket
// [0, delta / compliance], starting from `guess` (the previous force) held inside the bracket; a
// step that is not a number strictly inside the bracket takes the bracket's midpoint instead, so
// a step that divides 0 by 0 (no compression left) can never make the force a NaN. At most 30
// iterations; the last step computed is the force.
double solveContactForce (double delta, double compliance, double stiffness, double exponent, double guess) noexcept;

// One sample of a felt hammer in contact with `strings` strings of a course of string impedance
// `impedance`: the strings' velocity at the contact point from this sample's reads of lines 1 and
// 3 of each string, weighted by the hammer's shares (summing to weightSum), then the felt force,
// the hammer's motion and the string displacement under it. Returns the force.
double advanceHammer (FeltHammer& hammer, double impedance, double weightSum, const float* hammerWeight,
                      const float* fromNut, const float* fromBridge, int strings) noexcept;
} // namespace velmora
