// Lifecycle, processing, event conversion and the play head of the wrapper.
#include "ClapJuceWrapper.h"
#include "EditorWrapperComponent.h"
#include "MidiBytes.h"
#include "PluginDescriptor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>

namespace velmora
{

namespace
{
// This sizes the per-direction pointer arrays on process's stack. Channels past this count are
// left out, not written past the arrays.
constexpr int maxChannelsPerDirection = 128;

uint8_t midiChannel (int16_t channel) noexcept
{
    // The channel is clamped to fit the low nibble of a status byte: -1 gives 0 and 20 gives 15.
    return static_cast<uint8_t> (std::clamp<int16_t> (channel, 0, 15));
}

uint8_t midiKey (int16_t key) noexcept
{
    // Only the low 7 bits are kept: 60 stays 60, 130 becomes 2, and -1 becomes 127.
    return static_cast<uint8_t> (static_cast<uint16_t> (key) & 0x7f);
}

// Collects the 32-bit channel pointers of the ports, at most maxChannelsPerDirection of them.
// False when a channel the processor would use has no buffer.
template <typename Sample>
bool collectChannels (const clap_audio_buffer* ports, uint32_t numPorts, Sample** channels, int& numChannels) noexcept
{
    // The count is reset first, so it covers only the channels collected by this call.
    numChannels = 0;

    // A null port array is accepted only when the port count is zero.
    if (numPorts > 0 && ports == nullptr)
        return false;

    for (uint32_t port = 0; port < numPorts; ++port)
    {
        const auto& buffer = ports[port];

        // Once the cap is reached, later channels are neither collected nor checked for a null
        // buffer.
        for (uint32_t channel = 0; channel < buffer.channel_count && numChannels < maxChannelsPerDirection; ++channel)
        {
            // Only 32-bit buffers are read, so a port that offers only data64 makes this return
            // false.
            if (buffer.data32 == nullptr || buffer.data32[channel] == nullptr)
                return false;

            channels[numChannels++] = buffer.data32[channel];
        }
    }

    return true;
}
} // namespace

//==================================================================================================
ClapJuceWrapper::ClapJuceWrapper (const clap_host* host, std::unique_ptr<juce::AudioProcessor> processorToWrap)
    : Plugin (&pluginDescriptor, host),
      processor (std::move (processorToWrap)),
      checkedStateLoad (dynamic_cast<CheckedStateLoad*> (processor.get()))
{
    // Rate and block size stay zero until activate supplies the real values.
    processor->setRateAndBufferSizeDetails (0.0, 0);
    processor->setPlayHead (this);
    processor->addListener (this);

    const auto& parameters = processor->getParameters();
    parameterList.assign (parameters.begin(), parameters.end());

    for (int index = 0; index < static_cast<int> (parameterList.size()); ++index)
    {
        auto* parameter = parameterList[static_cast<size_t> (index)];
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without an id is hashed from its index as a string, e.g. "3". Two ids that
        // hash alike share one CLAP id: the later parameter replaces the earlier in
        // paramVariantsById, while clapIdsByParam keeps both.
        const auto id = clapIdForParameterId (withId != nullptr ? withId->paramID : juce::String (index));

        validParamIds.insert (id);
        paramVariantsById[id] = JUCEParameterVariant { parameter };
        clapIdsByParam[parameter] = id;
    }

    // The cookies are addresses of the map's values. An unordered_map keeps a value's address
    // through later insertions and rehashes.
    for (const auto& entry : paramVariantsById)
        parameterCookies.insert (&entry.second);

    // There is one slot per parameter, in parameterList order.
    valuesBeforeLoad.resize (parameterList.size());
}

ClapJuceWrapper::~ClapJuceWrapper()
{
    // The tables and queues go before the processor: it must not call back into them.
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
    stopPumpTimer();
}

//==================================================================================================
bool ClapJuceWrapper::init()
{
    // Every bus is set back to its default layout, then the whole layout is applied at once.
    auto layout = processor->getBusesLayout();

    for (int i = 0; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) = processor->getBus (true, i)->getDefaultLayout();

    for (int i = 0; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = processor->getBus (false, i)->getDefaultLayout();

    processor->setBusesLayout (layout);

    // JUCE's timers (the parameter tree's among them) post to its message queue from the first
    // moment, editor or not; undelivered, the queue would grow for as long as the instance lives.
    registerPumpTimer();
    return true;
}

bool ClapJuceWrapper::activate (double rate, uint32_t /*minFrames*/, uint32_t maxFrames)
{
    preparingToPlay = true;
    // The rate details are set before prepareToPlay so the processor already sees them during
    // prepare. A latency change flagged while preparingToPlay was true is reported only after
    // prepare returns.
    processor->setRateAndBufferSizeDetails (rate, static_cast<int> (maxFrames));
    processor->prepareToPlay (rate, static_cast<int> (maxFrames));
    preparingToPlay = false;

    if (latencyRestartRequested || latencyChangedDuringPrepare)
        reportLatencyChange();

    // 2048 bytes of event storage are reserved before the first block, and any events left over
    // are discarded.
    midiBuffer.ensureSize (2048);
    midiBuffer.clear();
    // process rejects any block larger than this value.
    activatedMaxFrames = maxFrames;
    return true;
}

void ClapJuceWrapper::deactivate()
{
    processor->releaseResources();
}

bool ClapJuceWrapper::startProcessing()
{
    return true;
}

void ClapJuceWrapper::stopProcessing()
{
}

void ClapJuceWrapper::reset()
{
    processor->reset();
}

void ClapJuceWrapper::reportLatencyChange()
{
    if (hostAccess.canUseLatency())
    {
        hostAccess.checkHostCallOnMainThread ("latency.changed");
        hostAccess.hostLatency->changed (hostAccess.host);
    }

    // Both flags are cleared even when the host cannot be told, so each change is reported at most
    // once.
    latencyRestartRequested = false;
    latencyChangedDuringPrepare = false;
}

//==================================================================================================
clap_process_status ClapJuceWrapper::process (const clap_process* p)
{
    const uint32_t numFrames = p->frames_count;
    float* channels[maxChannelsPerDirection];
    const float* inputs[maxChannelsPerDirection];
    int numOutputs = 0;
    int numInputs = 0;

    // A block the processor cannot be given safely fails before anything is touched.
    if (numFrames > 0)
    {
        if (numFrames > activatedMaxFrames)
        {
            std::ostringstream message;
            message << "Host called clap_plugin.process() with more frames than the maximum frame count of the activation: "
                    << numFrames << " > " << activatedMaxFrames;
            hostMisbehaving (message.str());
            return CLAP_PROCESS_ERROR;
        }

        if (! collectChannels (p->audio_outputs, p->audio_outputs_count, channels, numOutputs)
            || ! collectChannels (p->audio_inputs, p->audio_inputs_count, inputs, numInputs))
        {
            hostMisbehaving ("Host called clap_plugin.process() with a null audio buffer");
            return CLAP_PROCESS_ERROR;
        }
    }

    // The transport record is valid only for this call; forgetHostTransport drops it at the end.
    hostTransport = p->transport;
    hasHostTransport = p->transport != nullptr;

    // Parameter changes the processor queued reach the host before this block's events are
    // handled.
    drainParamQueue (p->out_events);

    const auto* events = p->in_events;
    const uint32_t numEvents = events->size (events);
    uint32_t next = 0;

    if (numFrames > 0)
    {
        for (; next < numEvents; ++next)
        {
            const auto* event = events->get (events, next);

            // Events at or past the block's end stop the loop and are handled after the block with
            // sampleOffset equal to numFrames. With 256 frames, an event at time 300 lands at
            // position 44 of the next block.
            if (event->time >= numFrames)
                break;

            processInputEvent (event, 0);
        }

        // Each input is copied into the output with the same index, so the processor works in
        // place. Inputs beyond the outputs become extra channels of the buffer; outputs beyond the
        // inputs keep the host's data.
        for (int k = 0; k < numInputs; ++k)
        {
            if (k < numOutputs)
            {
                // Equal pointers mean the host already shares the buffer, so no copy is needed.
                if (channels[k] != inputs[k])
                    std::memcpy (channels[k], inputs[k], sizeof (float) * numFrames);
            }
            else
            {
                channels[k] = const_cast<float*> (inputs[k]);
            }
        }

        // The buffer refers to the collected pointers rather than copying the samples, so the
        // processor writes straight into the host's outputs.
        juce::AudioBuffer<float> buffer (channels, std::max (numOutputs, numInputs), static_cast<int> (numFrames));
        processor->processBlock (buffer, midiBuffer);
        // Clearing the buffer keeps this block's events from being played again in the next block.
        midiBuffer.clear();
    }

    // For a zero-frame call, every event goes through here. Parameter values apply at once, while
    // notes and MIDI wait in midiBuffer for the next block.
    for (; next < numEvents; ++next)
        processInputEvent (events->get (events, next), numFrames);

    forgetHostTransport();
    return CLAP_PROCESS_CONTINUE;
}

void ClapJuceWrapper::forgetHostTransport() noexcept
{
    // The transport record belongs to the host's call, which is over.
    hostTransport = nullptr;
    hasHostTransport = false;
}

void ClapJuceWrapper::addMidi (const void* data, int size, uint32_t time, uint32_t sampleOffset)
{
    // An event listed out of order, before the block's end, waits at the start of the next block.
    const uint32_t position = time >= sampleOffset ? time - sampleOffset : 0;
    // MidiBuffer positions are int, so the position is capped at INT_MAX.
    midiBuffer.addEvent (data, size, static_cast<int> (std::min<uint32_t> (position, INT_MAX)));
}

void ClapJuceWrapper::processInputEvent (const clap_event_header* event, uint32_t sampleOffset)
{
    // Events from any other event space are ignored.
    if (event->space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    switch (event->type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        {
            const auto& note = *reinterpret_cast<const clap_event_note*> (event);
            const uint8_t status = event->type == CLAP_EVENT_NOTE_ON ? midi::noteOn : midi::noteOff;
            const uint8_t message[3] = { static_cast<uint8_t> (status | midiChannel (note.channel)),
                                         midiKey (note.key), midi::velocityByte (static_cast<float> (note.velocity)) };
            addMidi (message, 3, event->time, sampleOffset);
            break;
        }

        case CLAP_EVENT_PARAM_VALUE:
            applyParamValueEvent (*reinterpret_cast<const clap_event_param_value*> (event));
            break;

        case CLAP_EVENT_TRANSPORT:
            // A transport event replaces the block's transport for later getPosition calls; it is
            // cleared when process ends.
            hostTransport = reinterpret_cast<const clap_event_transport*> (event);
            hasHostTransport = true;
            break;

        case CLAP_EVENT_MIDI:
            // CLAP MIDI events carry a fixed three-byte array, so three bytes are always passed.
            addMidi (reinterpret_cast<const clap_event_midi*> (event)->data, 3, event->time, sampleOffset);
            break;

        case CLAP_EVENT_MIDI_SYSEX:
        {
            const auto& sysex = *reinterpret_cast<const clap_event_midi_sysex*> (event);

            // Empty or null sysex is dropped, and sizes above INT_MAX are capped.
            if (sysex.size > 0 && sysex.buffer != nullptr)
                addMidi (sysex.buffer, static_cast<int> (std::min<uint32_t> (sysex.size, INT_MAX)), event->time, sampleOffset);

            break;
        }

        default:
            // Note choke, note end, expressions, modulation, gestures and MIDI 2 are not used.
            break;
    }
}

//==================================================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> ClapJuceWrapper::getPosition() const
{
    // Outside process, or when the host sent no transport, the processor gets no position.
    if (! hasHostTransport || hostTransport == nullptr)
        return {};

    const auto& transport = *hostTransport;
    // CLAP beat and second times are fixed point, so dividing by the factor gives plain values.
    // For example, song_pos_beats of 2 × factor gives a ppq position of 2.0.
    const auto factor = static_cast<double> (CLAP_BEATTIME_FACTOR);
    PositionInfo info;

    if ((transport.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (transport.tempo);

    if ((transport.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature { transport.tsig_num, transport.tsig_denom });

    if ((transport.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        info.setPpqPosition (static_cast<double> (transport.song_pos_beats) / factor);
        info.setPpqPositionOfLastBarStart (static_cast<double> (transport.bar_start) / factor);
        info.setBarCount (transport.bar_number);
        info.setLoopPoints (LoopPoints { static_cast<double> (transport.loop_start_beats) / factor,
                                         static_cast<double> (transport.loop_end_beats) / factor });
    }

    if ((transport.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const double seconds = static_cast<double> (transport.song_pos_seconds) / static_cast<double> (CLAP_SECTIME_FACTOR);
        info.setTimeInSeconds (seconds);
        // For example, 1.5 seconds at a 48000 Hz sample rate gives 72000 samples.
        info.setTimeInSamples (static_cast<int64_t> (std::llround (sampleRate * seconds)));
    }

    // The playing, recording and looping flags are always set, even when no timeline flag is
    // present.
    info.setIsPlaying ((transport.flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((transport.flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((transport.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    return info;
}

} // namespace velmora
