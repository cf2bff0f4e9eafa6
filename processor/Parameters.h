#pragma once

#include "EngineParams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora
{
// How a float parameter's value is written: a whole percentage ("60 %"), a fixed number of
// decimals with a suffix ("440.0 Hz"), a factor with two decimals ("1.00x") or whole semitones
// ("2 st"). Choice parameters show their item names.
enum class ValueText : std::uint8_t { percent, fixed, multiplier, semitones, item };

// Where the editor shows a parameter's control: one of the four main knobs, one of the tuning
// choices or one of the knobs of the settings page.
enum class EditorControl : std::uint8_t { mainKnob, tuningChoice, settingsKnob };

// One parameter: everything the layout, the engine snapshot and the editor take from it.
struct ParameterRow
{
    const char* id;
    const char* name;

    // Float parameters: the range in the parameter's own units, the default and the display text.
    float start = 0.0f;
    float end = 1.0f;
    float interval = 0.0f;
    float skew = 1.0f;
    float defaultValue = 0.0f;
    ValueText text = ValueText::item;
    int decimals = 0;           // ValueText::fixed
    const char* suffix = "";    // ValueText::fixed

    // Choice parameters: the item names, in index order; the default is item 0.
    std::span<const char* const> items {};

    // The snapshot field that receives the value: the plain value for a float parameter, the item
    // index for a choice.
    float EngineParams::* floatField = nullptr;
    std::int32_t EngineParams::* indexField = nullptr;

    // The control that shows it and its place among the controls of that kind.
    EditorControl control = EditorControl::settingsKnob;
    int slot = 0;

    constexpr bool isChoice() const noexcept { return indexField != nullptr; }
};

namespace parameterRows
{
    struct Place
    {
        EditorControl control;
        int slot;
    };

    struct Range
    {
        float start, end, interval, skew = 1.0f;
    };

    struct Text
    {
        ValueText kind;
        int decimals = 0;
        const char* suffix = "";
    };

    constexpr Text percent { ValueText::percent };
    constexpr Text multiplier { ValueText::multiplier };
    constexpr Text semitones { ValueText::semitones };
    constexpr Text fixed (int decimals, const char* suffix) { return { ValueText::fixed, decimals, suffix }; }

    constexpr ParameterRow floatRow (const char* id, const char* name, Range r, float defaultValue, Text t,
                                     float EngineParams::* field, Place place)
    {
        ParameterRow row { id, name };
        row.start = r.start;
        row.end = r.end;
        row.interval = r.interval;
        row.skew = r.skew;
        row.defaultValue = defaultValue;
        row.text = t.kind;
        row.decimals = t.decimals;
        row.suffix = t.suffix;
        row.floatField = field;
        row.control = place.control;
        row.slot = place.slot;
        return row;
    }

    constexpr ParameterRow choiceRow (const char* id, const char* name, std::span<const char* const> items,
                                      std::int32_t EngineParams::* field, Place place)
    {
        ParameterRow row { id, name };
        row.end = static_cast<float> (items.size() - 1);
        row.interval = 1.0f;
        row.items = items;
        row.indexField = field;
        row.control = place.control;
        row.slot = place.slot;
        return row;
    }

    constexpr Place main (int slot) { return { EditorControl::mainKnob, slot }; }
    constexpr Place tuning (int slot) { return { EditorControl::tuningChoice, slot }; }
    constexpr Place settings (int slot) { return { EditorControl::settingsKnob, slot }; }

    inline constexpr const char* saItems[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    inline constexpr const char* thaatItems[] { "Bilawal", "Kalyan", "Khamaj", "Bhairav", "Poorvi", "Marwa",
                                                "Kafi", "Asavari", "Bhairavi", "Todi", "Chromatic" };
    inline constexpr const char* intonationItems[] { "Just", "Equal" };
    inline constexpr const char* offNotesItems[] { "Snap", "Mute" };

    // Skews that put 1.0 (decay) and 0.8 s (bend time) exactly at the middle of the travel; bend
    // time's is set directly, as computing it in single precision can give the next float up.
    inline constexpr float decaySkew = 0.8180679f;
    inline constexpr float bendTimeSkew = 0.40354353f;

    using P = EngineParams;

    // The 23 parameters in parameter order: a parameter's position here is its index in the
    // processor and the order in which a preset sets them.
    inline constexpr std::array table {
        floatRow ("tone", "Tone", { -1.0f, 1.0f, 0.01f }, 0.0f, fixed (2, ""), &P::tone, main (0)),
        floatRow ("resonance", "Resonance", { 0.0f, 1.0f, 0.01f }, 0.6f, percent, &P::resonance, main (1)),
        floatRow ("decay", "Decay", { 0.25f, 2.0f, 0.01f, decaySkew }, 1.0f, multiplier, &P::decay, main (2)),
        floatRow ("reverb", "Reverb", { 0.0f, 1.0f, 0.01f }, 0.2f, percent, &P::reverb, main (3)),
        choiceRow ("sa", "Sa", saItems, &P::sa, tuning (0)),
        choiceRow ("thaat", "Thaat", thaatItems, &P::thaat, tuning (1)),
        choiceRow ("intonation", "Intonation", intonationItems, &P::intonation, tuning (2)),
        choiceRow ("off_notes", "Off-raga Notes", offNotesItems, &P::off_notes, tuning (3)),
        floatRow ("a4", "A4 Tuning", { 415.0f, 466.0f, 0.1f }, 440.0f, fixed (1, " Hz"), &P::a4, settings (9)),
        floatRow ("spread", "Unison Spread", { 0.0f, 2.0f, 0.01f }, 1.0f, percent, &P::spread, settings (1)),
        floatRow ("variation", "Variation", { 0.0f, 1.0f, 0.01f }, 0.7f, percent, &P::variation, settings (2)),
        floatRow ("strike", "Strike Point", { 0.04f, 0.2f, 0.001f }, 0.085f, fixed (3, ""), &P::strike, settings (3)),
        floatRow ("roll_speed", "Roll Speed", { 0.5f, 1.5f, 0.01f }, 1.0f, multiplier, &P::roll_speed, settings (4)),
        floatRow ("damping", "Hand Damping", { 0.0f, 1.0f, 0.01f }, 0.0f, percent, &P::damping, settings (5)),
        floatRow ("vel_curve", "Velocity Curve", { -1.0f, 1.0f, 0.01f }, 0.0f, fixed (2, ""), &P::vel_curve, settings (6)),
        floatRow ("volume", "Volume", { -24.0f, 12.0f, 0.1f }, 0.0f, fixed (1, " dB"), &P::volume, settings (10)),
        floatRow ("width", "Stereo Width", { 0.0f, 1.0f, 0.01f }, 0.8f, percent, &P::width, settings (11)),
        floatRow ("room", "Room Size", { 0.0f, 1.0f, 0.01f }, 0.4f, percent, &P::room, settings (12)),
        floatRow ("eq_low", "Bass EQ", { -12.0f, 12.0f, 0.1f }, 0.0f, fixed (1, " dB"), &P::eq_low, settings (13)),
        floatRow ("eq_high", "Treble EQ", { -12.0f, 12.0f, 0.1f }, 0.0f, fixed (1, " dB"), &P::eq_high, settings (14)),
        floatRow ("stroke", "Stroke", { 0.0f, 1.0f, 0.01f }, 0.4f, percent, &P::stroke, settings (0)),
        floatRow ("bend_range", "Bend Range", { 0.0f, 12.0f, 1.0f }, 2.0f, semitones, &P::bend_range, settings (7)),
        floatRow ("bend_time", "Bend Time", { 0.1f, 4.0f, 0.01f, bendTimeSkew }, 0.8f, fixed (2, " s"), &P::bend_time, settings (8)),
    };
} // namespace parameterRows

inline constexpr auto& parameterTable = parameterRows::table;
inline constexpr int numParameters = static_cast<int> (parameterTable.size());

// The ids in parameter order.
inline constexpr auto parameterIds = []
{
    std::array<const char*, parameterTable.size()> ids {};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterTable[i].id;
    return ids;
}();

// The index of the parameter with this id; an unknown id does not compile where a constant is needed.
consteval int parameterIndex (std::string_view id)
{
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        if (std::string_view (parameterTable[i].id) == id)
            return static_cast<int> (i);
    throw "no parameter has this id";
}

// The ids of the controls of one kind, in the editor's order.
template <EditorControl control>
constexpr auto editorControlIds()
{
    constexpr auto count = []
    {
        std::size_t n = 0;
        for (const auto& row : parameterTable)
            n += row.control == control ? 1 : 0;
        return n;
    }();

    std::array<const char*, count> ids {};
    for (const auto& row : parameterTable)
        if (row.control == control)
            ids[static_cast<std::size_t> (row.slot)] = row.id;
    return ids;
}

namespace parameterRows
{
    // Each snapshot field has one row, each control kind its slots 0 ... n - 1 once, and the
    // snapshot's own defaults are the parameters'.
    consteval bool wellFormed()
    {
        int floats = 0, choices = 0;
        for (std::size_t i = 0; i < table.size(); ++i)
        {
            const auto& row = table[i];
            if ((row.floatField == nullptr) == (row.indexField == nullptr))
                return false;
            floats += row.floatField != nullptr ? 1 : 0;
            choices += row.isChoice() ? 1 : 0;

            const EngineParams defaults;
            if (row.isChoice() ? defaults.*row.indexField != 0 : defaults.*row.floatField != row.defaultValue)
                return false;

            int sameSlot = 0;
            for (std::size_t j = 0; j < table.size(); ++j)
            {
                const auto& other = table[j];
                if (j != i && ((row.floatField != nullptr && row.floatField == other.floatField)
                               || (row.indexField != nullptr && row.indexField == other.indexField)))
                    return false;
                sameSlot += other.control == row.control && other.slot == row.slot ? 1 : 0;
            }
            int ofThisKind = 0;
            for (const auto& other : table)
                ofThisKind += other.control == row.control ? 1 : 0;
            if (sameSlot != 1 || row.slot < 0 || row.slot >= ofThisKind)
                return false;
        }
        return floats == 19 && choices == 4;
    }
    static_assert (wellFormed());
} // namespace parameterRows

// The parameter tree's state type and the version hint every parameter id carries.
inline constexpr const char* stateType = "VelmoraSantoor";
inline constexpr int parameterVersionHint = 1;
} // namespace velmora
