#pragma once

#include "CourseRange.h"
#include "StringDesign.h"

#include <array>

namespace velmora
{
// Per-note string data for the 44 courses, indexed by note - 43.

// Inharmonicity coefficient B of the strings of each note. Below note 60 the values fall from
// 2.3993e-4 by about 2^(-1/14) per semitone; from note 60 on they restart at 3.505e-4 and fall by
// about 2^(-1/23) per semitone. These are the measured values, which differ from that fit in the
// fifth digit for a few notes.
inline constexpr std::array<double, kCourseSlotCount> kInharmonicity {
    0.00023993, 0.00022834, 0.00021731, 0.00020682, 0.00019683, 0.00018732, 0.00017827, // 43-49
    0.00016966, 0.00016146, 0.00015366, 0.00014624, 0.00013918, 0.00013245, 0.00012606, // 50-56
    0.00011997, 0.00011417, 0.00010866,                                                 // 57-59
    0.0003505,  0.0003401,  0.00033,    0.0003202,  0.0003107,  0.00030147, 0.00029252, // 60-66
    0.00028384, 0.00027541, 0.00026724, 0.0002593,  0.00025161, 0.00024414, 0.00023689, // 67-73
    0.00022986, 0.00022303, 0.00021641, 0.00020999, 0.00020375, 0.0001977,  0.00019183, // 74-80
    0.00018614, 0.00018061, 0.00017525, 0.00017005, 0.000165,   0.0001601,              // 81-86
};

// Number of dispersion allpass sections of each note.
inline constexpr std::array<int, kCourseSlotCount> kDispersionSectionCount {
    16, 16, 16, 16, 16, 16, 16, 16, 16,         // 43-51
    14, 13, 12, 11, 10, 9, 8, 7,                // 52-59
    10, 9, 9, 8, 7, 5, 6, 4, 5, 4, 5, 4, 4,     // 60-72
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,   // 73-86
};

// Pole frequency of each section in multiples of the string's frequency, and the bandwidth factor
// that sets its pole radius. Only the first kDispersionSectionCount entries of a row are used; the
// rest hold 0.
using DispersionRow = std::array<float, kMaxDispersionSections>;
extern const std::array<DispersionRow, kCourseSlotCount> kDispersionAngle;
extern const std::array<DispersionRow, kCourseSlotCount> kDispersionBandwidth;
} // namespace velmora
