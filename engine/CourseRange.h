#pragma once

namespace velmora
{
// The instrument's compass: one course slot for every chromatic note from G2 (MIDI 43) to D6 (MIDI 86).
inline constexpr int kLowestCourseNote = 43;
inline constexpr int kHighestCourseNote = 86;
inline constexpr int kCourseSlotCount = kHighestCourseNote - kLowestCourseNote + 1;

static_assert (kCourseSlotCount == 44);
} // namespace velmora
