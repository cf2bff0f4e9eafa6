#pragma once

// The sizes and rates the string stage is built on, shared by the scalar update, the string bank
// and the vector kernels (simd/StringLanes.h). Constants only: the kernels, compiled for
// instruction sets the host may lack, include this too.

namespace velmora
{
// The internal rate whose whole-sample strike points every other rate reproduces in time (that of
// 48 kHz hosts, which run twice oversampled).
inline constexpr double kReferenceInternalRate = 96000.0;

// Unison strings of a course.
inline constexpr int kUnisonStrings = 3;

// Slots of each string's ring of hammer injections (a power of two): the longest strike delay
// between a course's strings is two less, its slot and the one before it in the ring.
inline constexpr int kInjectionRingSize = 128;

// Most second-order allpass sections in one string's dispersion cascade.
inline constexpr int kMaxDispersionSections = 16;

// Whole samples of a loop that its tuning allpass holds along with the loop's fraction (the lines
// hold the others), and the fewest whole samples a loop has: one for each of the four lines and
// the allpass's.
inline constexpr int kTuningWholeSamples = 1;
inline constexpr int kShortestLoop = 4 + kTuningWholeSamples;

// How far the strings' reflection moves toward its target per internal sample (hand damping and
// its release).
inline constexpr float kReflectionGlide = 0.002f;

// The share of the hammer's wave that drives a struck course's second polarisation, and that
// polarisation's weight in the course's output (the resonance line's is 1).
inline constexpr float kPolarisationDrive = 0.5f;
inline constexpr float kPolarisationOutput = 0.4f;
} // namespace velmora
