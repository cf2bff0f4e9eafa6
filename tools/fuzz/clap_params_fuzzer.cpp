// The parameters as a host reaches them on its main thread: infos, values, display texts for any
// normalised value and buffer size, typed texts of any bytes, and host values through a flush, with
// ids, indices and pointers a host should not send. The answers must keep to 0..1, the texts to their
// buffers, and a parameter's own display text must read back as a value (and, unless it is a
// percentage, which reads back in the parameter's own units, as the same text).
#include "ClapFuzzSession.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace velmora::fuzz;

namespace
{
constexpr uint8_t guardByte = 0xA5;
// Sixteen bytes of this pattern follow the size a host offers, so a write past it shows up as a
// changed byte.
constexpr size_t guardBytes = 16;

// Picks among eight choices: NaN, an infinity, any double, a value in -1..0, one in 1..2, or
// (choices 5 to 7) a proper value in 0..1.
double anyValue (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int> (0, 7))
    {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return in.ConsumeBool() ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        case 2: return in.ConsumeFloatingPoint<double>();
        case 3: return -in.ConsumeProbability<double>();
        case 4: return 1.0 + in.ConsumeProbability<double>();
        default: return in.ConsumeProbability<double>();
    }
}

// A value a host may ask the text of: any finite number (the bridge refuses the others).
double anyFiniteValue (FuzzedDataProvider& in)
{
    const auto value = anyValue (in);
    // A non-finite draw is replaced by one in 0..1, so the result is always finite.
    return std::isfinite (value) ? value : in.ConsumeProbability<double>();
}

struct Surface
{
    Instance& santoor;
    // These members are initialised from santoor, which is declared first, so the order of these
    // declarations matters.
    const clap_plugin* plugin = santoor.instance.plugin();
    const clap_plugin_params& params = *santoor.instance.params();

    const ParamListing& anyParam (FuzzedDataProvider& in) const
    {
        // Relies on the listing being non-empty (the constructor checks 23); with none, size() - 1
        // would wrap around.
        return santoor.params[in.ConsumeIntegralInRange<size_t> (0, santoor.params.size() - 1)];
    }

    clap_id anyId (FuzzedDataProvider& in) const
    {
        // One draw in four is any 32-bit id, which may or may not match a listed one.
        return in.ConsumeIntegralInRange<int> (0, 3) == 0 ? in.ConsumeIntegral<uint32_t>() : anyParam (in).info.id;
    }

    // The text for a value into a buffer of the given size, which must not be written past.
    bool valueToText (clap_id id, double value, uint32_t size, std::string& text) const
    {
        std::vector<uint8_t> buffer (size + guardBytes, guardByte);
        const bool ok = params.value_to_text (plugin, id, value, reinterpret_cast<char*> (buffer.data()), size);

        // The guard is checked whether or not the call succeeded, since a refused call may still
        // have written.
        for (size_t i = size; i < buffer.size(); ++i)
            check (buffer[i] == guardByte, "value_to_text wrote past the host's buffer");

        if (! ok)
            return false;

        // The terminator is sought only within the offered size, never among the guard bytes.
        const auto* end = std::memchr (buffer.data(), 0, size);
        check (end != nullptr, "value_to_text left its text without an end in the buffer");
        text.assign (reinterpret_cast<const char*> (buffer.data()), static_cast<const uint8_t*> (end) - buffer.data());
        return true;
    }

    void displayText (FuzzedDataProvider& in) const
    {
        const auto id = anyId (in);
        // Half the draws keep to sizes 0..12, where short texts must be cut to fit.
        const auto size = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t> (0, 12) : in.ConsumeIntegralInRange<uint32_t> (0, 300);
        std::string text;
        const auto value = anyValue (in);
        const bool ok = valueToText (id, value, size, text);
        // Sizes 0 and 1 leave no room for a character and its terminator, so success there is a
        // failure.
        check (! ok || size >= 2, "value_to_text accepted a buffer without room for a character");
        check (! ok || std::isfinite (value), "value_to_text gave a text for a value that is no number");
        check (! ok || santoor.params.end() != std::find_if (santoor.params.begin(), santoor.params.end(),
                                                             [&] (const ParamListing& p) { return p.info.id == id; }),
               "value_to_text answered for an id that is no parameter");
    }

    void typedText (FuzzedDataProvider& in) const
    {
        const auto id = anyId (in);
        const auto text = in.ConsumeRandomLengthString (64);
        double value = -1.0;

        // A refusal is allowed; only a value the plug-in reports must lie in 0..1.
        if (params.text_to_value (plugin, id, text.c_str(), &value))
            check (std::isfinite (value) && value >= 0.0 && value <= 1.0, "text_to_value gave a value outside 0..1");
    }

    void readBack (FuzzedDataProvider& in) const
    {
        const auto& p = anyParam (in);
        std::string shown;
        check (valueToText (p.info.id, anyFiniteValue (in), 256, shown), "value_to_text refused a parameter");

        double value = -1.0;
        check (params.text_to_value (plugin, p.info.id, shown.c_str(), &value), "a parameter's own text does not read back");
        check (std::isfinite (value) && value >= 0.0 && value <= 1.0, "a parameter's own text read back outside 0..1");

        // A text ending in " %" reads back in the parameter's own units, so only its value range
        // is checked, not the text itself.
        if (shown.size() >= 2 && shown.compare (shown.size() - 2, 2, " %") == 0)
            return;

        std::string again;
        check (valueToText (p.info.id, value, 256, again), "value_to_text refused a parameter");
        // For example "0.50 s" must read back to a value whose text is again exactly "0.50 s".
        if (again != shown)
            fail ("a parameter's text reads back as another: '" + shown + "' then '" + again + "'");
    }

    void infoAndValue (FuzzedDataProvider& in) const
    {
        const auto count = params.count (plugin);
        check (count == santoor.params.size(), "the parameter count changed");

        clap_param_info info {};
        // Half the draws stay within 0..count, so the index one past the last is tried often.
        const auto index = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t> (0, count) : in.ConsumeIntegral<uint32_t>();

        if (params.get_info (plugin, index, &info))
        {
            check (index < count, "get_info answered for an index past the count");
            check (info.min_value == 0.0 && info.max_value == 1.0, "a parameter's range is not 0..1");
            check (info.default_value >= 0.0 && info.default_value <= 1.0, "a parameter's default left 0..1");
            // The name must end with a NUL inside the fixed array, or a host would read past it.
            check (std::memchr (info.name, 0, sizeof (info.name)) != nullptr, "a parameter's name has no end");
        }

        double value = -1.0;

        if (params.get_value (plugin, anyId (in), &value))
            check (std::isfinite (value) && value >= 0.0 && value <= 1.0, "get_value gave a value outside 0..1");
    }

    void hostValues (FuzzedDataProvider& in) const
    {
        EventList list;
        int dummy = 0;
        const int count = in.ConsumeIntegralInRange<int> (0, 8);

        for (int i = 0; i < count; ++i)
        {
            const auto& p = anyParam (in);
            void* cookie = nullptr;

            // The cookie is the parameter's own, a local int, any pointer value, or null; a wrong
            // cookie must not be dereferenced.
            switch (in.ConsumeIntegralInRange<int> (0, 3))
            {
                case 0: cookie = p.info.cookie; break;
                case 1: cookie = &dummy; break;
                case 2: cookie = reinterpret_cast<void*> (in.ConsumeIntegral<uintptr_t>()); break;
                default: break;
            }

            // The time is any number and the value may be NaN, infinite or outside 0..1.
            list.paramValue (in.ConsumeIntegral<uint32_t>(), in.ConsumeBool() ? p.info.id : anyId (in), anyValue (in), cookie);
        }

        OutputEvents out;
        santoor.instance.flush (list, out);
        // Whatever the flush took in, every value must still read back inside 0..1.
        santoor.checkParams();
    }

    void otherLists (FuzzedDataProvider& in) const
    {
        const auto index = in.ConsumeIntegral<uint32_t>() % 200;
        clap_note_name name {};

        // The note-name extension may be absent, and a name is checked only when get succeeds.
        if (const auto* names = santoor.instance.noteName(); names != nullptr && names->get (plugin, index, &name))
            check (std::memchr (name.name, 0, sizeof (name.name)) != nullptr, "a note name has no end");

        clap_audio_port_info audio {};
        // Port indices 0..3 and either direction are asked for; the answers are ignored, so only
        // the call itself is exercised.
        santoor.instance.audioPorts()->get (plugin, index % 4, in.ConsumeBool(), &audio);
        clap_note_port_info note {};
        santoor.instance.notePorts()->get (plugin, index % 4, in.ConsumeBool(), &note);
        santoor.instance.timerSupport()->on_timer (plugin, in.ConsumeIntegral<uint32_t>());
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    auto& santoor = idleInstance();
    // One instance serves every input; restart loads the starting state so each input begins from
    // the same values.
    santoor.restart();
    const Surface surface { santoor };

    // At most 64 steps per input; choice 6 falls to readBack, giving it two chances in seven.
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step)
    {
        switch (in.ConsumeIntegralInRange<int> (0, 6))
        {
            case 0: surface.displayText (in); break;
            case 1: surface.typedText (in); break;
            case 2: surface.readBack (in); break;
            case 3: surface.infoAndValue (in); break;
            case 4: surface.hostValues (in); break;
            case 5: surface.otherLists (in); break;
            default: surface.readBack (in); break;
        }
    }

    // Messages the steps posted are run before the last check, so values they change are checked
    // too.
    Instance::pumpMessages();
    santoor.checkParams();
    return 0;
}
