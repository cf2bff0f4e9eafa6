// Event lists as a host hands them to a plug-in, and a recorder for the events it sends back.
#pragma once

#include "ClapAbi.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace velmora::testhost
{

// Events in the order they are added (out-of-order lists are allowed on purpose).
class EventList
{
public:
    EventList();

    EventList (const EventList&) = delete;
    EventList& operator= (const EventList&) = delete;

    void noteOn (uint32_t time, int16_t key, double velocity, int16_t channel = 0, int16_t port = 0, int32_t noteId = -1);
    void noteOff (uint32_t time, int16_t key, double velocity, int16_t channel = 0, int16_t port = 0, int32_t noteId = -1);
    void paramValue (uint32_t time, clap_id id, double value, void* cookie = nullptr);
    void midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
    void sysex (uint32_t time, std::vector<uint8_t> bytes);
    void transport (uint32_t time, const clap_event_transport& transport);
    void add (const clap_event_header& event); // copies header.size bytes

    uint32_t size() const noexcept { return static_cast<uint32_t> (events.size()); }
    const clap_event_header& operator[] (uint32_t index) const noexcept { return *events[index]; }
    void clear();

    const clap_input_events* clapEvents() const noexcept { return &list; }

private:
    static uint32_t listSize (const clap_input_events* list);
    static const clap_event_header* listGet (const clap_input_events* list, uint32_t index);

    std::vector<std::unique_ptr<std::max_align_t[]>> storage;
    std::vector<const clap_event_header*> events;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> sysexBytes;
    clap_input_events list {};
};

// Keeps a copy of every event the plug-in pushes; refuses pushes beyond the capacity.
class OutputEvents
{
public:
    explicit OutputEvents (size_t capacity = std::numeric_limits<size_t>::max());

    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;

    const clap_output_events* clapEvents() const noexcept { return &list; }

    size_t size() const noexcept { return events.size(); }
    size_t refused() const noexcept { return numRefused; }
    const clap_event_header& operator[] (size_t index) const noexcept { return *events[index]; }

    template <typename Event>
    const Event& as (size_t index) const noexcept { return *reinterpret_cast<const Event*> (events[index]); }

    void clear();

private:
    static bool tryPush (const clap_output_events* list, const clap_event_header* event);

    size_t capacity;
    size_t numRefused = 0;
    std::vector<std::unique_ptr<std::max_align_t[]>> storage;
    std::vector<const clap_event_header*> events;
    clap_output_events list {};
};

} // namespace velmora::testhost
