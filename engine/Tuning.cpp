/*
 * Builds a scale's courses and note map from the tuning parameters: each thaat mask picks the
 * semitones above Sa that become courses, kJustRatios or equal temperament from A4 gives each
 * course its frequency, and every MIDI note is folded by octaves into the compass and mapped to a
 * course, or snapped to the nearest one.
 */
#include "Tuning.h"

#include "EngineParams.h"

#include <cmath>

namespace velmora
{
constinit const std::array<std::array<std::uint8_t, 12>, kThaatCount> kThaatMasks { {
    { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 }, // Bilawal
    { 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1 }, // Kalyan
    { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0 }, // Khamaj
    { 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1 }, // Bhairav
    { 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1 }, // Poorvi
    { 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1 }, // Marwa
    { 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0 }, // Kafi
    { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0 }, // Asavari
    { 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0 }, // Bhairavi
    { 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1 }, // Todi
    { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, // Chromatic
} };

constinit const std::array<double, 12> kJustRatios {
    1.0, 16.0 / 15.0, 9.0 / 8.0, 6.0 / 5.0, 5.0 / 4.0, 4.0 / 3.0,
    45.0 / 32.0, 3.0 / 2.0, 8.0 / 5.0, 5.0 / 3.0, 9.0 / 5.0, 15.0 / 8.0,
};

namespace
{
    // Folds a negative remainder into 0..11, e.g. -5 % 12 = -5 gives 7, so notes below the tonic
    // still get a scale degree.
    int positiveModulo12 (int value) noexcept
    {
        const int r = value % 12;
        return r < 0 ? r + 12 : r;
    }
} // namespace

int foldIntoCompass (int midiNote) noexcept
{
    int note = midiNote;
    // Moves by the fewest whole octaves that reach the compass: 30 with a lowest note of 43 moves
    // by 12 * ((43 - 30 + 11) / 12) = 24, to 54.
    if (note < kLowestCourseNote)
        note += 12 * ((kLowestCourseNote - note + 11) / 12);
    if (note > kHighestCourseNote)
        note -= 12 * ((note - kHighestCourseNote + 11) / 12);
    return note;
}

StringSet makeStringSet (const EngineParams& params) noexcept
{
    StringSet set;

    const int tonic = positiveModulo12 (params.sa);
    // A thaat outside 0..kThaatCount - 1 falls back to mask 0, Bilawal.
    const int thaat = params.thaat < 0 || params.thaat >= kThaatCount ? 0 : params.thaat;
    const auto& mask = kThaatMasks[static_cast<std::size_t> (thaat)];
    const double a4 = params.a4;

    // Each compass note's course index, or -1 when its degree is outside the thaat; courses are
    // numbered in rising note order.
    std::array<int, kCourseSlotCount> slotOf {};
    for (int j = 0; j < kCourseSlotCount; ++j)
    {
        const int n = kLowestCourseNote + j;
        const int g = positiveModulo12 (n - tonic);
        if (mask[static_cast<std::size_t> (g)] == 0)
        {
            slotOf[static_cast<std::size_t> (j)] = -1;
            continue;
        }

        // Just: the tonic at or below the note is equal-tempered from A4, the note a just interval above it.
        const double f = params.intonation == 0
                           ? a4 * std::pow (2.0, (n - g - 69) / 12.0) * kJustRatios[static_cast<std::size_t> (g)]
                           : a4 * std::pow (2.0, (n - 69) / 12.0);
        slotOf[static_cast<std::size_t> (j)] = set.count;
        set.tunings[static_cast<std::size_t> (set.count)] = { n, f };
        ++set.count;
    }

    // With off_notes 0 a note outside the scale snaps to a course; otherwise its entry stays -1.
    const bool snap = params.off_notes == 0;
    for (int m = 0; m < 128; ++m)
    {
        const int folded = foldIntoCompass (m);
        int course = slotOf[static_cast<std::size_t> (folded - kLowestCourseNote)];

        // Snap: the nearest course, the lower one at equal distance.
        for (int d = 1; snap && course < 0 && d <= 11; ++d)
        {
            if (folded - d >= kLowestCourseNote)
                course = slotOf[static_cast<std::size_t> (folded - d - kLowestCourseNote)];
            if (course < 0 && folded + d <= kHighestCourseNote)
                course = slotOf[static_cast<std::size_t> (folded + d - kLowestCourseNote)];
        }
        set.noteToCourse[static_cast<std::size_t> (m)] = course;
    }
    return set;
}
} // namespace velmora
