// Plays arbitrary blocks through the CLAP surface: notes with any key, channel and velocity, host
// values with unknown ids, foreign cookies and values that are no number, transport, raw MIDI and
// SysEx garbage, events the instrument ignores, events out of order and beyond the block, empty
// blocks and blocks of 1 to the activated maximum (and one more, which must be refused), resets and
// flushes on the audio thread. Every block must come back finite and within full scale, and the
// audio thread may neither allocate (beyond what JUCE's MIDI buffer may need for long or many
// messages) nor lock anything but a parameter's listener locks.
#include "ClapFuzzSession.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <limits>

using namespace velmora::fuzz;

namespace
{
// The room the bridge reserves in its MIDI buffer at activation.
constexpr uint64_t reservedMidiBytes = 2048;
// JUCE's MIDI buffer keeps a position and a size before each message's bytes.
constexpr uint64_t midiEventOverhead = sizeof (int32_t) + sizeof (uint16_t);
// Frames of audio one input may ask for, so that an input stays quick (the engine is slow under
// the sanitizers and the comparison tracing): many small blocks, or one of the activated maximum.
constexpr uint32_t framesPerInput = 384;

double anyDouble (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int> (0, 9))
    {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return -in.ConsumeProbability<double>();
        case 4: return 1.0 + in.ConsumeProbability<double>() * 1e6;
        case 5: return std::numeric_limits<double>::denorm_min();
        case 6: return in.ConsumeFloatingPoint<double>();
        default: return in.ConsumeProbability<double>();
    }
}

int16_t anyShort (FuzzedDataProvider& in, int16_t low, int16_t high)
{
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int16_t> (low, high) : in.ConsumeIntegral<int16_t>();
}

uint32_t anyTime (FuzzedDataProvider& in, uint32_t frames)
{
    switch (in.ConsumeIntegralInRange<int> (0, 7))
    {
        case 0: return in.ConsumeIntegral<uint32_t>();
        case 1: return frames + in.ConsumeIntegralInRange<uint32_t> (0, 4 * fuzzMaxFrames);
        default: return in.ConsumeIntegralInRange<uint32_t> (0, frames > 0 ? frames - 1 : 0);
    }
}

template <typename Event>
void addEvent (EventList& list, Event event, uint32_t time, uint16_t type, uint16_t space = CLAP_CORE_EVENT_SPACE_ID)
{
    event.header = clap_event_header { sizeof (Event), time, space, type, 0 };
    list.add (event.header);
}

// What a block's events may cost JUCE's MIDI buffer: long messages it may copy to the heap, and
// bytes beyond the room reserved for it.
struct MidiLoad
{
    uint64_t longMessages = 0;
    uint64_t bytes = 0;

    void add (uint64_t size)
    {
        longMessages += size > 8 ? 1 : 0;
        bytes += midiEventOverhead + size;
    }
};

struct Player
{
    ActiveInstance& active;
    const std::vector<ParamListing>& params;
    MidiLoad waiting; // converted events that wait in the bridge's MIDI buffer for the next block
    int dummy = 0;

    void fillEvents (FuzzedDataProvider& in, EventList& list, uint32_t frames, MidiLoad& load)
    {
        const int count = in.ConsumeIntegralInRange<int> (0, 24);

        for (int i = 0; i < count && in.remaining_bytes() > 0; ++i)
        {
            const uint32_t time = anyTime (in, frames);

            switch (in.ConsumeIntegralInRange<int> (0, 8))
            {
                case 0:
                case 1:
                {
                    const auto key = anyShort (in, 30, 100);
                    const auto velocity = in.ConsumeBool() ? in.ConsumeProbability<double>() : anyDouble (in);
                    const auto channel = anyShort (in, 0, 15);

                    if (in.ConsumeBool())
                        list.noteOn (time, key, velocity, channel);
                    else
                        list.noteOff (time, key, velocity, channel);

                    load.add (3);
                    break;
                }

                case 2:
                case 3:
                {
                    const auto& p = params[in.ConsumeIntegralInRange<size_t> (0, params.size() - 1)];
                    clap_id id = p.info.id;
                    void* cookie = nullptr;

                    switch (in.ConsumeIntegralInRange<int> (0, 5))
                    {
                        case 0: id = in.ConsumeIntegral<uint32_t>(); break;
                        case 1: cookie = p.info.cookie; break;
                        case 2: cookie = params[in.ConsumeIntegralInRange<size_t> (0, params.size() - 1)].info.cookie; break;
                        case 3: cookie = &dummy; break;
                        case 4: cookie = reinterpret_cast<void*> (in.ConsumeIntegral<uintptr_t>()); break;
                        default: break;
                    }

                    list.paramValue (time, id, in.ConsumeBool() ? in.ConsumeProbability<double>() : anyDouble (in), cookie);
                    break;
                }

                case 4:
                {
                    const auto bytes = in.ConsumeBytes<uint8_t> (3);
                    list.midi (time, bytes.size() > 0 ? bytes[0] : 0x90, bytes.size() > 1 ? bytes[1] : 60,
                               bytes.size() > 2 ? bytes[2] : 100);
                    load.add (3);
                    break;
                }

                case 5:
                {
                    auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, in.ConsumeBool() ? 16 : 700));

                    if (! bytes.empty() && in.ConsumeBool())
                        bytes.front() = 0xF0;

                    load.add (bytes.size());
                    list.sysex (time, std::move (bytes));
                    break;
                }

                case 6:
                {
                    clap_event_transport transport {};
                    transport.flags = in.ConsumeIntegral<uint32_t>();
                    transport.song_pos_beats = in.ConsumeIntegral<int64_t>();
                    transport.song_pos_seconds = in.ConsumeIntegral<int64_t>();
                    transport.tempo = anyDouble (in);
                    transport.tsig_num = in.ConsumeIntegral<uint16_t>();
                    transport.tsig_denom = in.ConsumeIntegral<uint16_t>();
                    list.transport (time, transport);
                    break;
                }

                case 7:
                {
                    // Events the instrument ignores, and events of another space.
                    switch (in.ConsumeIntegralInRange<int> (0, 6))
                    {
                        case 0: addEvent (list, clap_event_note {}, time, CLAP_EVENT_NOTE_CHOKE); break;
                        case 1: addEvent (list, clap_event_note {}, time, CLAP_EVENT_NOTE_END); break;
                        case 2: addEvent (list, clap_event_note_expression {}, time, CLAP_EVENT_NOTE_EXPRESSION); break;
                        case 3: addEvent (list, clap_event_param_mod {}, time, CLAP_EVENT_PARAM_MOD); break;
                        case 4: addEvent (list, clap_event_param_gesture {}, time, CLAP_EVENT_PARAM_GESTURE_BEGIN); break;
                        case 5: addEvent (list, clap_event_midi2 {}, time, CLAP_EVENT_MIDI2); break;
                        default: addEvent (list, clap_event_note {}, time, CLAP_EVENT_NOTE_ON, in.ConsumeIntegralInRange<uint16_t> (1, 0xFFFF)); break;
                    }
                    break;
                }

                default:
                {
                    // A chord or a run, to wake many courses at once.
                    const int notes = in.ConsumeIntegralInRange<int> (1, 44);

                    for (int n = 0; n < notes; ++n)
                        list.noteOn (time, static_cast<int16_t> (43 + (n * 7) % 44), 0.9);

                    load.bytes += static_cast<uint64_t> (notes) * (midiEventOverhead + 3);
                    break;
                }
            }
        }
    }

    void block (FuzzedDataProvider& in, uint32_t frames)
    {
        EventList list;
        MidiLoad load;
        fillEvents (in, list, frames, load);

        clap_event_transport transport {};
        const clap_event_transport* transportPointer = nullptr;

        if (in.ConsumeBool())
        {
            transport.flags = in.ConsumeIntegral<uint32_t>();
            transport.tempo = anyDouble (in);
            transportPointer = &transport;
        }

        OutputEvents out;
        const auto status = active.instance.process (frames, &active.output, list, out, transportPointer);
        const auto& tally = active.instance.lastAudioThreadTally();

        if (frames > active.maxFrames)
        {
            check (status == CLAP_PROCESS_ERROR, "a block longer than the activated maximum was not refused");
            return; // refused before anything was touched: its report may use the heap
        }

        check (status == CLAP_PROCESS_CONTINUE, "process failed");

        const uint64_t midiBytes = waiting.bytes + load.bytes;
        const uint64_t allowed = midiBytes > reservedMidiBytes ? std::numeric_limits<uint64_t>::max()
                                                               : waiting.longMessages + load.longMessages;
        checkAudioThread (tally, active.listenerLocks, allowed, "clap_plugin.process");

        // What did not reach this block's processBlock waits for the next one (an empty block hands
        // nothing over); the bound stays on the safe side.
        waiting = frames == 0 ? MidiLoad { waiting.longMessages + load.longMessages, midiBytes } : load;

        for (uint32_t c = 0; c < 2; ++c)
        {
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float x = active.output.channel (c)[i];

                if (! std::isfinite (x))
                    fail ("a sample that is no finite number");

                if (std::abs (x) > 1.0f)
                    fail ("a sample beyond full scale");
            }
        }
    }

    void flushOnAudioThread (FuzzedDataProvider& in)
    {
        EventList list;
        MidiLoad load;
        fillEvents (in, list, 64, load);
        OutputEvents out;
        AudioThreadTally tally;

        active.host.onAudioThread ([&]
        {
            const WatchScope watch (tally);
            active.instance.flush (list, out);
        });

        const uint64_t midiBytes = waiting.bytes + load.bytes;
        checkAudioThread (tally, active.listenerLocks,
                          midiBytes > reservedMidiBytes ? std::numeric_limits<uint64_t>::max() : 0, "clap_plugin_params.flush");
        waiting = MidiLoad { waiting.longMessages + load.longMessages, midiBytes };
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    auto& active = activeInstance (in.ConsumeIntegralInRange<size_t> (0, fuzzRates.size() - 1));

    // The same starting point for every input: the first state, a silent engine, an empty MIDI buffer.
    active.restart();
    active.instance.reset();
    check (active.instance.lastAudioThreadTally().clean(), "clap_plugin.reset used the heap or a lock");

    Player player { active, active.params, {}, 0 };
    uint32_t framesLeft = framesPerInput;

    while (in.remaining_bytes() > 0 && framesLeft > 0)
    {
        switch (in.ConsumeIntegralInRange<int> (0, 15))
        {
            case 0:
                active.instance.reset();
                checkAudioThread (active.instance.lastAudioThreadTally(), active.listenerLocks, 0, "clap_plugin.reset");
                break;

            case 1:
                player.flushOnAudioThread (in);
                break;

            case 2:
                player.block (in, 0);
                break;

            case 3:
                player.block (in, active.maxFrames + in.ConsumeIntegralInRange<uint32_t> (1, 3));
                break;

            case 4:
                framesLeft = 0;
                player.block (in, active.maxFrames);
                break;

            default:
            {
                const auto frames = std::min (framesLeft, in.ConsumeIntegralInRange<uint32_t> (1, in.ConsumeBool() ? 64 : 512));
                framesLeft -= frames;
                player.block (in, frames);
                break;
            }
        }
    }

    // One frame hands over what still waits in the MIDI buffer, so that the next input starts empty.
    FuzzedDataProvider nothing (nullptr, 0);
    player.block (nothing, 1);
    active.instance.reset();

    Instance::pumpMessages();
    active.checkParams();
    return 0;
}
