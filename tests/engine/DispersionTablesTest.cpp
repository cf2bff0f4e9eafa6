/*
 * Checks the dispersion and inharmonicity tables for notes 43 to 86, one row per note. The tests
 * pin each note's section count and keep three measured rows exactly. They require zeros past each
 * row's count and hold fitted rows to the measured rows' shape and to small steps between
 * neighbours. They also keep the inharmonicity values on two exponential fits.
 */
#include "DispersionTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using velmora::kDispersionAngle;
using velmora::kDispersionBandwidth;
using velmora::kDispersionSectionCount;
using velmora::kInharmonicity;

namespace
{
// Maps a note to its table row: note 43 is row 0, note 60 row 17 and note 86 row 43.
std::size_t row (int note) { return static_cast<std::size_t> (note - 43); }

// Keeps only the first kDispersionSectionCount entries of a row; the columns after them are
// padding, checked by UnusedColumnsHoldZero.
std::vector<float> used (const velmora::DispersionRow& r, int note)
{
    return { r.begin(), r.begin() + kDispersionSectionCount[row (note)] };
}
} // namespace

TEST (DispersionTables, SectionCountsPerNote)
{
    const int expected[44] = { 16, 16, 16, 16, 16, 16, 16, 16, 16,
                               14, 13, 12, 11, 10, 9, 8, 7,
                               10, 9, 9, 8, 7, 5, 6, 4, 5, 4, 5, 4, 4,
                               2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 };
    // Entry j belongs to note 43 + j, so the list covers all 44 notes.
    for (int j = 0; j < 44; ++j)
        EXPECT_EQ (kDispersionSectionCount[static_cast<std::size_t> (j)], expected[j]) << "note " << 43 + j;
}

TEST (DispersionTables, MeasuredRowsAreKeptExactly)
{
    struct Case { int note; std::vector<float> angle; std::vector<float> bandwidth; };
    const Case cases[] = {
        { 43,
          { 1.0207f, 3.0752f, 5.1689f, 7.3237f, 9.5562f, 11.882f, 14.321f, 16.896f, 19.642f, 22.6f, 25.83f,
            29.423f, 33.507f, 38.306f, 44.251f, 52.431f },
          { 4.87f, 4.8365f, 4.7806f, 4.7235f, 4.6862f, 4.6825f, 4.7208f, 4.8081f, 4.9518f, 5.1647f, 5.4601f,
            5.8728f, 6.4617f, 7.3412f, 8.7906f, 11.75f } },
        { 60,
          { 1.1255f, 3.4139f, 5.8014f, 8.3284f, 11.033f, 13.968f, 17.218f, 20.915f, 25.3f, 30.961f },
          { 7.9895f, 7.9548f, 7.9447f, 8.0275f, 8.2541f, 8.6701f, 9.3402f, 10.378f, 12.0f, 14.643f } },
        { 86, { 8.4074f, 2.5819f }, { 21.362f, 21.784f } },
    };
    for (const auto& c : cases)
    {
        // Vectors compare element by element and by length, so each measured row must match the
        // literals exactly and hold exactly that many sections.
        EXPECT_EQ (used (kDispersionAngle[row (c.note)], c.note), c.angle) << c.note;
        EXPECT_EQ (used (kDispersionBandwidth[row (c.note)], c.note), c.bandwidth) << c.note;
    }
}

TEST (DispersionTables, UnusedColumnsHoldZero)
{
    // Each row starts at its own section count, so a 16-section row has nothing to check.
    for (int note = 43; note <= 86; ++note)
        for (int i = kDispersionSectionCount[row (note)]; i < 16; ++i)
        {
            EXPECT_EQ (kDispersionAngle[row (note)][static_cast<std::size_t> (i)], 0.0f) << note << " " << i;
            EXPECT_EQ (kDispersionBandwidth[row (note)][static_cast<std::size_t> (i)], 0.0f) << note << " " << i;
        }
}

// Every fitted row has the measured rows' form: poles near the odd multiples of the string
// frequency, rising a little faster than them in the upper sections, and bandwidths of the measured
// magnitudes.
TEST (DispersionTables, FittedRowsKeepTheFormOfTheMeasuredOnes)
{
    // Notes 43, 60 and 86 are the measured rows and are left out. Row 86 would also fail the
    // rising-factor check, since it lists 8.4074 before 2.5819, and 2.5819 / 3 ≈ 0.86.
    for (int note = 44; note <= 85; ++note)
    {
        if (note == 60)
            continue;
        const auto angle = used (kDispersionAngle[row (note)], note);
        const auto bandwidth = used (kDispersionBandwidth[row (note)], note);
        double previousFactor = 1.0;
        for (std::size_t i = 0; i < angle.size(); ++i)
        {
            // Divides the pole angle by the odd multiple 2i + 1. In the measured note 43 row,
            // section 0 gives 1.0207 and section 1 gives 3.0752 / 3 ≈ 1.025, so the factor rises
            // from the 1.0 start.
            const double factor = angle[i] / (2.0 * static_cast<double> (i) + 1.0);
            EXPECT_GE (factor, previousFactor) << "note " << note << " section " << i;
            EXPECT_LT (factor, 3.0) << "note " << note << " section " << i;
            previousFactor = factor;
            EXPECT_GE (bandwidth[i], 4.6f) << "note " << note << " section " << i;
            EXPECT_LE (bandwidth[i], 22.0f) << "note " << note << " section " << i;
        }
    }
}

TEST (DispersionTables, RowsMoveSmoothlyFromNoteToNote)
{
    // Rows with the same section count change little from one note to the next, taking each row's
    // sections in rising pole order (row 86 lists its upper pole first). The two-section rows narrow
    // their bandwidths by up to 1.0 a semitone on the way down from row 86 (about 21.5) to the
    // notes below, whose B needs about 13.
    const auto sortedSections = [] (int note)
    {
        std::vector<std::pair<float, float>> sections;
        for (int i = 0; i < kDispersionSectionCount[row (note)]; ++i)
            sections.emplace_back (kDispersionAngle[row (note)][static_cast<std::size_t> (i)],
                                   kDispersionBandwidth[row (note)][static_cast<std::size_t> (i)]);
        // Pairs sort by angle first, which puts row 86's two sections in rising pole order like
        // the other rows.
        std::sort (sections.begin(), sections.end());
        return sections;
    };
    for (int note = 44; note <= 86; ++note)
    {
        const auto before = sortedSections (note - 1);
        const auto here = sortedSections (note);
        // A change of section count, as from note 51 (16 sections) to note 52 (14), leaves nothing
        // to pair, so that step is skipped.
        if (before.size() != here.size())
            continue;
        for (std::size_t i = 0; i < here.size(); ++i)
        {
            // The angle may move by less than 4% of the lower note's angle plus 0.1: a pole at
            // 10.0 may move by less than 0.5.
            EXPECT_LT (std::abs (here[i].first - before[i].first), 0.04 * before[i].first + 0.1)
                << "note " << note << " section " << i;
            EXPECT_LT (std::abs (here[i].second - before[i].second), 1.1) << "note " << note << " section " << i;
        }
    }
}

TEST (Inharmonicity, MeasuredValuesFollowTheRegisterFits)
{
    // Spot values of the measured table.
    EXPECT_EQ (kInharmonicity[row (43)], 0.00023993);
    EXPECT_EQ (kInharmonicity[row (46)], 0.00020682); // the fit gives 0.00020681
    EXPECT_EQ (kInharmonicity[row (59)], 0.00010866);
    EXPECT_EQ (kInharmonicity[row (60)], 0.0003505);
    EXPECT_EQ (kInharmonicity[row (69)], 0.00026724);
    EXPECT_EQ (kInharmonicity[row (72)], 0.00024414); // the fit gives 0.00024413
    EXPECT_EQ (kInharmonicity[row (86)], 0.0001601);

    for (int note = 43; note <= 86; ++note)
    {
        // Below note 60 the fit starts at note 43's value and halves every 14 semitones, so note
        // 57 expects about 1.1997e-4. From note 60 it starts at 3.505e-4 and halves every 23
        // semitones.
        const double fit = note < 60 ? 2.3993e-4 * std::pow (2.0, -(note - 43) / 14.0)
                                     : 3.505e-4 * std::pow (2.0, -(note - 60) / 23.0);
        // The ratio must be within 5e-5 of 1, a relative error of at most 0.005%.
        EXPECT_NEAR (kInharmonicity[row (note)] / fit, 1.0, 5e-5) << note;
    }
}
