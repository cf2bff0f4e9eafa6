/*
 * Tests how a tonic (sa), a scale (thaat), an intonation and an off-note policy become the set of
 * courses that makeStringSet builds. The helpers read a StringSet three ways: as the ordered list
 * of course notes, as the course a raw MIDI note is routed to through noteToCourse, and as the
 * frequency of the course holding a note. inScale recomputes scale membership straight from
 * kThaatMasks, so each course list can be checked against the mask table and not only against
 * hard-coded notes. The tests cover course counts, just and equal frequencies, folding into the
 * 43..86 compass, snapping and muting, and out-of-range inputs.
 */
#include "EngineFixture.h"
#include "EngineParams.h"
#include "Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using velmora::EngineParams;
using velmora::StringSet;
using velmora::makeStringSet;

namespace
{
// Defaults to intonation 0, which the frequency cases show to be just intonation, and to off_notes
// 0, which snaps out-of-scale notes to a course; a4 sets the reference pitch.
EngineParams tuning (int sa, int thaat, int intonation = 0, int offNotes = 0, float a4 = 440.0f)
{
    EngineParams p;
    p.sa = sa;
    p.thaat = thaat;
    p.intonation = intonation;
    p.off_notes = offNotes;
    p.a4 = a4;
    return p;
}

// Only the first set.count entries of tunings are real courses, so the copy stops there and keeps
// their order, which is ascending.
std::vector<int> courseNotes (const StringSet& set)
{
    std::vector<int> notes;
    for (int i = 0; i < set.count; ++i)
        notes.push_back (set.tunings[static_cast<std::size_t> (i)].note);
    return notes;
}

// The note of the course a MIDI note plays, -1 for none.
int playedNote (const StringSet& set, int midiNote)
{
    // noteToCourse is indexed by the raw MIDI note, so midiNote must be 0..127; the tests pass
    // notes before folding and expect the table to have folded them already.
    const int c = set.noteToCourse[static_cast<std::size_t> (midiNote)];
    return c < 0 ? -1 : set.tunings[static_cast<std::size_t> (c)].note;
}

// Linear search over the courses; -1 marks a note without a course, and since every expected
// frequency is positive, such a note fails the check.
double frequencyOf (const StringSet& set, int note)
{
    for (int i = 0; i < set.count; ++i)
        if (set.tunings[static_cast<std::size_t> (i)].note == note)
            return set.tunings[static_cast<std::size_t> (i)].frequency;
    return -1.0;
}

bool inScale (int note, int sa, int thaat)
{
    // The double modulo keeps the degree in 0..11 when the note is below sa: note 5 on sa 9 gives
    // -4 % 12 = -4, then 8 % 12 = 8.
    return velmora::kThaatMasks[static_cast<std::size_t> (thaat)][static_cast<std::size_t> (((note - sa) % 12 + 12) % 12)] != 0;
}
} // namespace

// Bilawal (thaat 0) on C over the 43..86 compass gives 26 courses, starting on G2 and ending on
// D6.
TEST (Tuning, BilawalOnCHasTwentySixCourses)
{
    const StringSet set = makeStringSet (tuning (0, 0));
    EXPECT_EQ (courseNotes (set), (std::vector<int> { 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64,
                                                      65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86 }));
}

TEST (Tuning, ChromaticHasACourseForEveryNote)
{
    // Thaat 10 marks all twelve degrees, so every note from 43 to 86 (44 notes) gets a course
    // whatever the tonic is.
    const StringSet set = makeStringSet (tuning (5, 10));
    ASSERT_EQ (set.count, 44);
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ (set.tunings[static_cast<std::size_t> (i)].note, 43 + i);
}

TEST (Tuning, EverySevenNoteThaatOnEveryTonicHasTwentyFiveToTwentySevenCourses)
{
    // Thaats 0..9 are the seven-note ones; 10 is the chromatic row, tested on its own.
    for (int thaat = 0; thaat < 10; ++thaat)
        for (int sa = 0; sa < 12; ++sa)
        {
            const StringSet set = makeStringSet (tuning (sa, thaat));
            EXPECT_GE (set.count, 25) << thaat << " on " << sa;
            EXPECT_LE (set.count, 27) << thaat << " on " << sa;
            // Counting the mask hits over 43..86 gives the exact course count, which is tighter
            // than the 25..27 bounds above.
            int expected = 0;
            for (int n = 43; n <= 86; ++n)
                expected += inScale (n, sa, thaat);
            EXPECT_EQ (set.count, expected);
            for (int i = 0; i < set.count; ++i)
            {
                const int note = set.tunings[static_cast<std::size_t> (i)].note;
                EXPECT_TRUE (inScale (note, sa, thaat)) << note;
                if (i > 0)
                {
                    EXPECT_GT (note, set.tunings[static_cast<std::size_t> (i - 1)].note);
                }
            }
        }
}

TEST (Tuning, ThaatMasksHoldSevenDegreesAndTheTonic)
{
    // The table has 11 rows, each holding 12 flags; index 0 is the tonic and is set in every row.
    for (int thaat = 0; thaat < 11; ++thaat)
    {
        int degrees = 0;
        for (const auto flag : velmora::kThaatMasks[static_cast<std::size_t> (thaat)])
            degrees += flag;
        EXPECT_EQ (degrees, thaat == 10 ? 12 : 7) << thaat;
        EXPECT_EQ (velmora::kThaatMasks[static_cast<std::size_t> (thaat)][0], 1);
    }
}

TEST (Tuning, JustAndEqualFrequencies)
{
    // With intonation 0 a course is a just ratio above the equal-tempered tonic in the octave at
    // or below it: A4 on C uses C4 = 440 * 2^(-9/12) = 261.6256 times 5/3 = 436.0426, and G2 (43)
    // uses C2, so its value is equal G2 * 1.5 / 2^(7/12).
    struct Case { int sa; int thaat; int intonation; float a4; int note; double expected; };
    const Case cases[] = {
        { 0, 0, 1, 440.0f, 69, 440.0 },                 // equal A4 is exactly A4
        { 0, 0, 0, 440.0f, 69, 436.0426088343310 },     // 5/3 above an equal-tempered C4
        { 0, 0, 0, 440.0f, 60, 261.6255653005986 },     // the tonic itself is equal-tempered
        { 0, 0, 0, 440.0f, 67, 392.4383479508979 },     // 3/2 above C4
        { 0, 0, 0, 440.0f, 43, 97.99885899543733 * 1.5 / std::pow (2.0, 7.0 / 12.0) },
        { 9, 0, 0, 440.0f, 69, 440.0 },                 // on A: A4 is the tonic
        { 9, 0, 0, 440.0f, 76, 660.0 },                 // and E5 a just fifth above it
        { 9, 0, 0, 440.0f, 81, 880.0 },
        { 0, 10, 1, 440.0f, 43, 97.99885899543733 },
        { 0, 10, 1, 440.0f, 86, 1174.659071669630 },
        { 0, 10, 1, 415.0f, 69, 415.0 },
        { 0, 10, 0, 466.0f, 61, 466.0 * std::pow (2.0, -9.0 / 12.0) * 16.0 / 15.0 },
        { 0, 10, 0, 466.0f, 70, 466.0 * std::pow (2.0, -9.0 / 12.0) * 9.0 / 5.0 },
        { 0, 10, 0, 466.0f, 54, 466.0 * std::pow (2.0, -21.0 / 12.0) * 45.0 / 32.0 },
        { 2, 8, 0, 440.0f, 77, 440.0 * std::pow (2.0, 5.0 / 12.0) * 6.0 / 5.0 },  // Bhairavi on D: 6/5 above D5
        { 2, 8, 0, 440.0f, 75, 440.0 * std::pow (2.0, 5.0 / 12.0) * 16.0 / 15.0 },
        { 2, 8, 7, 440.0f, 77, 440.0 * std::pow (2.0, 8.0 / 12.0) },             // any non-zero intonation is equal
    };
    for (const auto& c : cases)
    {
        const StringSet set = makeStringSet (tuning (c.sa, c.thaat, c.intonation, 0, c.a4));
        // The tolerance is relative, 1e-14 of the expected value, so it scales from the G2 course
        // to the D6 course.
        EXPECT_NEAR (frequencyOf (set, c.note), c.expected, c.expected * 1e-14)
            << "note " << c.note << " sa " << c.sa << " thaat " << c.thaat;
    }
    // These two cases must match exactly, not just to within the tolerance: equal A4 on 440 is
    // 440, and a just fifth on the tonic A4 is 660.
    EXPECT_EQ (frequencyOf (makeStringSet (tuning (0, 0, 1)), 69), 440.0);
    EXPECT_EQ (frequencyOf (makeStringSet (tuning (9, 0, 0)), 76), 660.0);
}

TEST (Tuning, NotesFoldIntoTheCompassByOctaves)
{
    struct Case { int midi; int folded; };
    // Notes are moved by whole octaves into 43..86: 0 + 48 = 48 because 0 + 36 is still below 43,
    // 30 + 24 = 54, 127 - 48 = 79, 120 - 36 = 84.
    const Case cases[] = { { 0, 48 }, { 127, 79 }, { 30, 54 }, { 31, 43 }, { 42, 54 }, { 43, 43 },
                           { 60, 60 }, { 86, 86 }, { 87, 75 }, { 98, 86 }, { 99, 75 }, { 120, 84 } };
    for (const auto& c : cases)
        EXPECT_EQ (velmora::foldIntoCompass (c.midi), c.folded) << c.midi;
}

TEST (Tuning, SnapPlaysTheNearestCourseAndMutePlaysNothing)
{
    struct Case { int sa; int thaat; int midi; int snapped; };
    // With off_notes 0, a note outside the scale plays the nearest course, a tie goes to the lower
    // one, and at the ends of the compass the only neighbour on the inner side is used.
    const Case cases[] = {
        { 0, 0, 61, 60 },   // C# in Bilawal on C: C and D are a semitone away; the lower wins
        { 0, 0, 66, 65 },   // F# between F and G
        { 0, 0, 0, 48 },    // folded to C3
        { 0, 0, 127, 79 },  // folded to G5
        { 0, 0, 1, 48 },    // folded to C#3, snapped down
        { 0, 4, 62, 61 },   // Poorvi on C: D sits between Db and E; Db is nearer
        { 0, 4, 63, 64 },   // Eb: E is nearer than Db
        { 1, 0, 43, 44 },   // on C#, G2 has no course and nothing below it: up to G#2
        { 1, 0, 31, 44 },   // and so has every G folded onto it
        { 1, 0, 86, 85 },   // D6 has nothing above it: down to C#6
    };
    for (const auto& c : cases)
    {
        const StringSet snap = makeStringSet (tuning (c.sa, c.thaat, 0, 0));
        EXPECT_EQ (playedNote (snap, c.midi), c.snapped) << c.midi << " sa " << c.sa << " thaat " << c.thaat;
        // off_notes 1 mutes: after folding, a scale note plays itself and any other note maps to
        // no course.
        const StringSet mute = makeStringSet (tuning (c.sa, c.thaat, 0, 1));
        const int folded = velmora::foldIntoCompass (c.midi);
        EXPECT_EQ (playedNote (mute, c.midi), inScale (folded, c.sa, c.thaat) ? folded : -1) << c.midi;
    }
}

TEST (Tuning, EveryNoteFindsACourseWithSnapAndOnlyScaleNotesWithMute)
{
    for (int thaat = 0; thaat < 11; ++thaat)
        for (int sa = 0; sa < 12; ++sa)
        {
            const StringSet snap = makeStringSet (tuning (sa, thaat, 0, 0));
            // off_notes 2 mutes as well, like 1, so here any non-zero value is tested as muting.
            const StringSet mute = makeStringSet (tuning (sa, thaat, 0, 2));
            for (int m = 0; m < 128; ++m)
            {
                const int folded = velmora::foldIntoCompass (m);
                const int snapped = playedNote (snap, m);
                ASSERT_NE (snapped, -1) << m;
                // After folding, snapping never moves a note more than two semitones, across every
                // thaat and tonic.
                ASSERT_LE (std::abs (snapped - folded), 2) << m;
                if (inScale (folded, sa, thaat))
                {
                    ASSERT_EQ (snapped, folded);
                    ASSERT_EQ (playedNote (mute, m), folded);
                }
                else
                {
                    // The raw table entry is read here because playedNote would index tunings with
                    // -1.
                    ASSERT_EQ (mute.noteToCourse[static_cast<std::size_t> (m)], -1);
                }
            }
        }
}

TEST (Tuning, OutOfRangeChoicesWrapOrFallBackToBilawal)
{
    // sa wraps modulo 12 in both directions (-13 and -1 both act as 11, 14 as 2), while any thaat
    // outside 0..10 acts as thaat 0.
    const auto same = velmora::test::sameStringSet;
    EXPECT_TRUE (same (makeStringSet (tuning (-1, 3)), makeStringSet (tuning (11, 3))));
    EXPECT_TRUE (same (makeStringSet (tuning (-13, 3)), makeStringSet (tuning (11, 3))));
    EXPECT_TRUE (same (makeStringSet (tuning (14, 3)), makeStringSet (tuning (2, 3))));
    EXPECT_TRUE (same (makeStringSet (tuning (12, 6)), makeStringSet (tuning (0, 6))));
    EXPECT_TRUE (same (makeStringSet (tuning (4, -1)), makeStringSet (tuning (4, 0))));
    EXPECT_TRUE (same (makeStringSet (tuning (4, 11)), makeStringSet (tuning (4, 0))));
    EXPECT_TRUE (same (makeStringSet (tuning (4, 1000)), makeStringSet (tuning (4, 0))));
    // Thaat 1 differs from thaat 0, so the equalities above show a fallback and not a comparison
    // that always succeeds.
    EXPECT_FALSE (same (makeStringSet (tuning (4, 1)), makeStringSet (tuning (4, 0))));
}
