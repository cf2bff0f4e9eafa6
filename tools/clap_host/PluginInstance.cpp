/*
 * Drives a clap_plugin as a host would. Lifecycle calls go straight to the plug-in. Start, stop,
 * reset and process run on the host's audio thread inside a WatchScope, and each call's tally and
 * processor time are kept. The instance records whether it is active, processing or destroyed, so
 * its destructor winds down only what is still running. Free functions list parameters and ports
 * and move state through memory streams; each returns empty or false when the plug-in lacks that
 * extension.
 */
#include "PluginInstance.h"
#include "Streams.h"
#include "ThreadTime.h"

namespace velmora::testhost
{

// Each channel is its own vector. pointers holds their data pointers, which stay valid because the
// vectors are never resized here, and data32 points at that array.
AudioPort::AudioPort (uint32_t numChannels, uint32_t frames, float fill)
    : numFrames (frames), samples (numChannels, std::vector<float> (frames, fill))
{
    for (auto& channel : samples)
        pointers.push_back (channel.data());

    port.data32 = pointers.data();
    port.data64 = nullptr;
    port.channel_count = numChannels;
    port.latency = 0;
    port.constant_mask = 0;
}

//==================================================================================================
PluginInstance::PluginInstance (TestHost& host, const clap_plugin* plugin) : testHost (host), instance (plugin)
{
    // Attaching lets the host answer this instance's callback requests; destroy detaches it again.
    testHost.attach (instance);
}

PluginInstance::~PluginInstance()
{
    // After an explicit destroy, nothing is left to wind down.
    if (isDestroyed)
        return;

    // The order matters: stop processing, then deactivate, then destroy.
    if (isProcessing)
        stopProcessing();

    if (isActive)
        deactivate();

    destroy();
}

bool PluginInstance::init()
{
    return instance->init (instance);
}

bool PluginInstance::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    const bool ok = instance->activate (instance, sampleRate, minFrames, maxFrames);
    // A failed activate never clears an earlier success.
    isActive = isActive || ok;
    return ok;
}

void PluginInstance::deactivate()
{
    instance->deactivate (instance);
    isActive = false;
}

template <typename Call>
void PluginInstance::onWatchedAudioThread (Call&& call)
{
    // The tally is cleared first, so it reflects this call alone.
    lastTally = {};

    testHost.onAudioThread ([&]
    {
        const WatchScope watch (lastTally);
        // Only the plug-in call is timed, inside the watch, using the thread's processor time.
        const auto start = tools::threadSeconds();
        call();
        lastSeconds = tools::threadSeconds() - start;
    });

    // Each call's tally is also added to the host's running total.
    testHost.addToAudioThreadTally (lastTally);
}

bool PluginInstance::startProcessing()
{
    bool ok = false;
    onWatchedAudioThread ([&] { ok = instance->start_processing (instance); });
    isProcessing = isProcessing || ok;
    return ok;
}

void PluginInstance::stopProcessing()
{
    onWatchedAudioThread ([&] { instance->stop_processing (instance); });
    isProcessing = false;
}

void PluginInstance::reset()
{
    onWatchedAudioThread ([&] { instance->reset (instance); });
}

void PluginInstance::destroy()
{
    // The host is detached before the plug-in is destroyed.
    testHost.attach (nullptr);
    instance->destroy (instance);
    isDestroyed = true;
}

clap_process_status PluginInstance::process (const clap_process& call)
{
    // status starts as an error, in case no value is assigned.
    clap_process_status status = CLAP_PROCESS_ERROR;
    onWatchedAudioThread ([&] { status = instance->process (instance, &call); });
    return status;
}

clap_process processCall (uint32_t frames, AudioPort* output, const EventList& in, const OutputEvents& out,
                          const clap_event_transport* transport)
{
    clap_process call {};
    // In CLAP, -1 marks the steady time as unknown.
    call.steady_time = -1;
    call.frames_count = frames;
    call.transport = transport;
    // No input ports, and at most one output port.
    call.audio_inputs = nullptr;
    call.audio_inputs_count = 0;
    call.audio_outputs = output != nullptr ? output->buffer() : nullptr;
    call.audio_outputs_count = output != nullptr ? 1 : 0;
    call.in_events = in.clapEvents();
    call.out_events = out.clapEvents();
    return call;
}

clap_process_status PluginInstance::process (uint32_t frames, AudioPort* output, const EventList& in, OutputEvents& out,
                                             const clap_event_transport* transport)
{
    return process (processCall (frames, output, in, out, transport));
}

void PluginInstance::flush (const EventList& in, OutputEvents& out)
{
    // Without the params extension, the flush does nothing.
    const auto* ext = params();

    if (ext != nullptr)
        ext->flush (instance, in.clapEvents(), out.clapEvents());
}

//==================================================================================================
std::string valueToText (const PluginInstance& instance, clap_id id, double value, uint32_t capacity)
{
    const auto* params = instance.params();
    // The buffer is zero-filled, so the string ends at the plug-in's terminator or at the first
    // unused byte.
    std::vector<char> text (capacity, '\0');

    if (params == nullptr || ! params->value_to_text (instance.plugin(), id, value, text.data(), capacity))
        return {};

    return text.data();
}

std::vector<ParamListing> listParams (const PluginInstance& instance)
{
    std::vector<ParamListing> listing;
    const auto* params = instance.params();

    if (params == nullptr)
        return listing;

    const auto count = params->count (instance.plugin());

    for (uint32_t i = 0; i < count; ++i)
    {
        ParamListing entry;

        // A parameter the plug-in will not describe is skipped, so the listing may be shorter than
        // count.
        if (! params->get_info (instance.plugin(), i, &entry.info))
            continue;

        // get_value's result is not checked; on failure, value keeps its 0.0.
        params->get_value (instance.plugin(), entry.info.id, &entry.value);
        entry.valueText = valueToText (instance, entry.info.id, entry.value);
        entry.defaultText = valueToText (instance, entry.info.id, entry.info.default_value);
        listing.push_back (entry);
    }

    return listing;
}

bool saveState (const PluginInstance& instance, std::vector<uint8_t>& bytes, StreamBehaviour behaviour)
{
    const auto* state = instance.state();

    if (state == nullptr)
        return false;

    MemoryOStream stream (behaviour);

    if (! state->save (instance.plugin(), stream.clapStream()))
        return false;

    // bytes is replaced only when the save succeeds.
    bytes = stream.bytes();
    return true;
}

bool loadState (const PluginInstance& instance, const std::vector<uint8_t>& bytes, StreamBehaviour behaviour)
{
    const auto* state = instance.state();

    if (state == nullptr)
        return false;

    MemoryIStream stream (bytes, behaviour);
    return state->load (instance.plugin(), stream.clapStream());
}

namespace
{
// Every port of both directions, inputs first; a port the plug-in refuses to describe is left out.
template <typename Listing, typename Ports>
std::vector<Listing> listPorts (const PluginInstance& instance, const Ports* ports)
{
    std::vector<Listing> listing;

    if (ports == nullptr)
        return listing;

    // Input ports are listed first, then output ports.
    for (const bool isInput : { true, false })
    {
        const auto count = ports->count (instance.plugin(), isInput);

        for (uint32_t i = 0; i < count; ++i)
        {
            Listing entry;
            entry.isInput = isInput;

            if (ports->get (instance.plugin(), i, isInput, &entry.info))
                listing.push_back (entry);
        }
    }

    return listing;
}
} // namespace

std::vector<AudioPortListing> listAudioPorts (const PluginInstance& instance)
{
    auto listing = listPorts<AudioPortListing> (instance, instance.audioPorts());

    for (auto& entry : listing)
        entry.portType = entry.info.port_type != nullptr ? entry.info.port_type : "";

    return listing;
}

std::vector<NotePortListing> listNotePorts (const PluginInstance& instance)
{
    return listPorts<NotePortListing> (instance, instance.notePorts());
}

} // namespace velmora::testhost
