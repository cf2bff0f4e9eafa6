#pragma once

#include "CourseRange.h"

#include <array>
#include <cstdint>

namespace velmora
{
struct EngineParams;

inline constexpr int kThaatCount = 11;
inline constexpr int kChromaticThaat = 10;

// Scale degrees (semitones above Sa) that belong to each thaat: Bilawal, Kalyan, Khamaj, Bhairav,
// Poorvi, Marwa, Kafi, Asavari, Bhairavi, Todi, Chromatic.
extern const std::array<std::array<std::uint8_t, 12>, kThaatCount> kThaatMasks;

// Just ratio of each scale degree 0..11 above the tonic.
extern const std::array<double, 12> kJustRatios;

// One course of a scale.
struct StringTuning
{
    int note = 0;            // MIDI note, 43..86
    double frequency = 0.0;  // Hz
};

// The courses of the current scale and the map from every MIDI note to the course it plays.
struct StringSet
{
    std::array<StringTuning, kCourseSlotCount> tunings {}; // the first `count`, in rising note order
    int count = 0;
    std::array<int, 128> noteToCourse {};                 // course index, -1 for none
};

// A MIDI note moved by whole octaves into the instrument's compass 43..86.
int foldIntoCompass (int midiNote) noexcept;

// The scale, frequencies and note map of a parameter snapshot's tuning fields
// (a4, sa, thaat, intonation, off_notes).
StringSet makeStringSet (const EngineParams& params) noexcept;
} // namespace velmora
