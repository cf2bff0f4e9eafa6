/*
 * Builds CLAP event lists in host memory. Each event is copied byte for byte into its own block of
 * max_align_t owned by `storage`, and `events` holds pointers to those copies in order. The
 * clap_input_events and clap_output_events structs therefore hand out stable pointers through
 * static callbacks that find the object through ctx. Sysex payloads are kept separately so that
 * the copied event's buffer pointer stays valid until clear. OutputEvents records pushes under a
 * WatchPause, so the host's own allocations there are not counted against the plug-in.
 */
#include "Events.h"
#include "AudioThreadWatch.h"

#include <cstring>

namespace velmora::testhost
{

namespace
{
const clap_event_header* copyEvent (std::vector<std::unique_ptr<std::max_align_t[]>>& storage, const clap_event_header& event)
{
    // Rounds up to whole blocks: with a 16-byte max_align_t, an event size of 40 gives 3 blocks. A
    // size of 0 still gets one block.
    const size_t blocks = (event.size + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t);
    auto copy = std::make_unique<std::max_align_t[]> (blocks == 0 ? 1 : blocks);
    std::memcpy (copy.get(), &event, event.size);
    storage.push_back (std::move (copy));
    return reinterpret_cast<const clap_event_header*> (storage.back().get());
}

template <typename Event>
clap_event_header header (uint32_t time, uint16_t type)
{
    return clap_event_header { sizeof (Event), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}

clap_event_note note (uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel, int16_t port, int32_t noteId)
{
    clap_event_note event {};
    event.header = header<clap_event_note> (time, type);
    event.note_id = noteId;
    event.port_index = port;
    event.channel = channel;
    event.key = key;
    event.velocity = velocity;
    return event;
}
} // namespace

//==================================================================================================
EventList::EventList()
{
    // ctx is this object, so it must stay at its address while a plug-in holds clapEvents();
    // copying is deleted for that reason.
    list.ctx = this;
    list.size = listSize;
    list.get = listGet;
}

void EventList::add (const clap_event_header& event)
{
    events.push_back (copyEvent (storage, event));
}

void EventList::noteOn (uint32_t time, int16_t key, double velocity, int16_t channel, int16_t port, int32_t noteId)
{
    // add copies header.size bytes, which is sizeof(clap_event_note), so the fields after the
    // header come along.
    const auto event = note (CLAP_EVENT_NOTE_ON, time, key, velocity, channel, port, noteId);
    add (event.header);
}

void EventList::noteOff (uint32_t time, int16_t key, double velocity, int16_t channel, int16_t port, int32_t noteId)
{
    const auto event = note (CLAP_EVENT_NOTE_OFF, time, key, velocity, channel, port, noteId);
    add (event.header);
}

void EventList::paramValue (uint32_t time, clap_id id, double value, void* cookie)
{
    clap_event_param_value event {};
    event.header = header<clap_event_param_value> (time, CLAP_EVENT_PARAM_VALUE);
    event.param_id = id;
    event.cookie = cookie;
    // CLAP reads -1 as a wildcard, so the value is not tied to one note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    add (event.header);
}

void EventList::midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    clap_event_midi event {};
    event.header = header<clap_event_midi> (time, CLAP_EVENT_MIDI);
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    add (event.header);
}

void EventList::sysex (uint32_t time, std::vector<uint8_t> bytes)
{
    // The payload is kept until clear so that event.buffer stays valid while the plug-in reads the
    // list.
    sysexBytes.push_back (std::make_unique<std::vector<uint8_t>> (std::move (bytes)));
    const auto& kept = *sysexBytes.back();

    clap_event_midi_sysex event {};
    event.header = header<clap_event_midi_sysex> (time, CLAP_EVENT_MIDI_SYSEX);
    event.buffer = kept.data();
    event.size = static_cast<uint32_t> (kept.size());
    add (event.header);
}

void EventList::transport (uint32_t time, const clap_event_transport& transport)
{
    auto event = transport;
    // The incoming header is replaced, so only the time and type given here count.
    event.header = header<clap_event_transport> (time, CLAP_EVENT_TRANSPORT);
    add (event.header);
}

void EventList::clear()
{
    // The pointers go together with the storage they point into.
    events.clear();
    storage.clear();
    sysexBytes.clear();
}

uint32_t EventList::listSize (const clap_input_events* list)
{
    return static_cast<const EventList*> (list->ctx)->size();
}

const clap_event_header* EventList::listGet (const clap_input_events* list, uint32_t index)
{
    const auto& self = *static_cast<const EventList*> (list->ctx);
    // An index past the end gives null instead of reading past the vector.
    return index < self.size() ? self.events[index] : nullptr;
}

//==================================================================================================
OutputEvents::OutputEvents (size_t capacityToUse) : capacity (capacityToUse)
{
    list.ctx = this;
    list.try_push = tryPush;
}

void OutputEvents::clear()
{
    events.clear();
    storage.clear();
    numRefused = 0;
}

bool OutputEvents::tryPush (const clap_output_events* list, const clap_event_header* event)
{
    // The copy and the vector growth are host work on the audio thread and must not count as the
    // plug-in's allocations.
    const WatchPause hostWork;
    auto& self = *static_cast<OutputEvents*> (list->ctx);

    // A refused push is counted and returns false, so a test can check how the plug-in handles a
    // full queue.
    if (self.events.size() >= self.capacity)
    {
        ++self.numRefused;
        return false;
    }

    self.events.push_back (copyEvent (self.storage, *event));
    return true;
}

} // namespace velmora::testhost
