/*
 * Pins down EngineParams as a flat record whose layout and default values other code can depend
 * on. The first test checks at compile time that the type is standard-layout and trivially
 * copyable, then checks its size and that its fields follow one fixed order, each four bytes after
 * the last. The second test compares every default against a table. Both tests stream the field's
 * name with each check, so a failure names the field that moved or changed.
 */
#include "EngineParams.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

using velmora::EngineParams;

TEST (EngineParams, IsAPlainRecordOfNineteenFloatsThenFourInts)
{
    // A static_assert breaks the build rather than failing at run time, so a change to the type's
    // kind stops compilation.
    static_assert (std::is_standard_layout_v<EngineParams>);
    static_assert (std::is_trivially_copyable_v<EngineParams>);
    // 92 bytes is 23 fields of four bytes with no padding: nineteen floats followed by four ints.
    EXPECT_EQ (sizeof (EngineParams), 92u);

    struct Field { std::size_t offset; const char* name; };
    const Field order[] = {
        { offsetof (EngineParams, a4), "a4" },           { offsetof (EngineParams, tone), "tone" },
        { offsetof (EngineParams, resonance), "resonance" }, { offsetof (EngineParams, decay), "decay" },
        { offsetof (EngineParams, reverb), "reverb" },   { offsetof (EngineParams, room), "room" },
        { offsetof (EngineParams, spread), "spread" },   { offsetof (EngineParams, variation), "variation" },
        { offsetof (EngineParams, strike), "strike" },   { offsetof (EngineParams, roll_speed), "roll_speed" },
        { offsetof (EngineParams, damping), "damping" }, { offsetof (EngineParams, stroke), "stroke" },
        { offsetof (EngineParams, vel_curve), "vel_curve" }, { offsetof (EngineParams, volume), "volume" },
        { offsetof (EngineParams, width), "width" },     { offsetof (EngineParams, eq_low), "eq_low" },
        { offsetof (EngineParams, eq_high), "eq_high" }, { offsetof (EngineParams, bend_range), "bend_range" },
        { offsetof (EngineParams, bend_time), "bend_time" }, { offsetof (EngineParams, sa), "sa" },
        { offsetof (EngineParams, thaat), "thaat" },     { offsetof (EngineParams, intonation), "intonation" },
        { offsetof (EngineParams, off_notes), "off_notes" },
    };
    // Entry i must sit at offset i * 4. For example, sa is the 20th entry, so it must be at offset
    // 76, directly after bend_time at 72.
    for (std::size_t i = 0; i < std::size (order); ++i)
        EXPECT_EQ (order[i].offset, i * 4) << order[i].name;
}

TEST (EngineParams, DefaultsAreTheParameterDefaults)
{
    const EngineParams p;
    struct Case { float actual; float expected; const char* name; };
    const Case cases[] = {
        { p.a4, 440.0f, "a4" },         { p.tone, 0.0f, "tone" },         { p.resonance, 0.6f, "resonance" },
        { p.decay, 1.0f, "decay" },     { p.reverb, 0.2f, "reverb" },     { p.room, 0.4f, "room" },
        { p.spread, 1.0f, "spread" },   { p.variation, 0.7f, "variation" }, { p.strike, 0.085f, "strike" },
        { p.roll_speed, 1.0f, "roll_speed" }, { p.damping, 0.0f, "damping" }, { p.stroke, 0.4f, "stroke" },
        { p.vel_curve, 0.0f, "vel_curve" }, { p.volume, 0.0f, "volume" }, { p.width, 0.8f, "width" },
        { p.eq_low, 0.0f, "eq_low" },   { p.eq_high, 0.0f, "eq_high" },   { p.bend_range, 2.0f, "bend_range" },
        { p.bend_time, 0.8f, "bend_time" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.name;
    // The four int fields, sa, thaat, intonation and off_notes, all default to 0.
    EXPECT_EQ (p.sa, 0);
    EXPECT_EQ (p.thaat, 0);
    EXPECT_EQ (p.intonation, 0);
    EXPECT_EQ (p.off_notes, 0);
}
