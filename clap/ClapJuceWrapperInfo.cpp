// What the host learns about the processor and tells it: audio and note ports, note names, latency,
// tail, render mode and track information. Everything is answered through the JUCE processor
// interface alone.
#include "ClapJuceWrapper.h"
#include "ClapText.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace velmora
{

namespace
{
// Input port ids start at 0x8000 and output ids count up from 1, so the two ranges stay apart
// until an output bus index reaches 0x7FFF.
constexpr clap_id audioInputPortIdBase = 0x8000;
constexpr clap_id audioOutputPortIdBase = 1; // output port ids start at 1, never 0

// Maps a bus index to its port id. For example, input bus 2 gives 0x8002 and output bus 2 gives 3.
// audioPortsInfo also uses it to name the in-place partner, which is the bus with the same index
// on the other side.
clap_id audioPortId (bool isInput, uint32_t index) noexcept
{
    return (isInput ? audioInputPortIdBase : audioOutputPortIdBase) + index;
}

// Only mono and stereo have a CLAP port type. Any other layout answers nullptr, which leaves the
// port type unset.
const char* portType (const juce::AudioChannelSet& layout) noexcept
{
    if (layout == juce::AudioChannelSet::mono())
        return CLAP_PORT_MONO;

    if (layout == juce::AudioChannelSet::stereo())
        return CLAP_PORT_STEREO;

    return nullptr;
}
} // namespace

//==================================================================================================
uint32_t ClapJuceWrapper::latencyGet() const
{
    const int samples = processor->getLatencySamples();
    // A negative latency from the processor is reported as 0, because CLAP takes an unsigned
    // count.
    return samples > 0 ? static_cast<uint32_t> (samples) : 0u;
}

uint32_t ClapJuceWrapper::tailGet() const
{
    // The tail is counted in samples at the activation rate, so while inactive there is no rate
    // and the answer is 0.
    if (! active)
        return 0;

    // For example, 48000 Hz times a 0.5 s tail gives 24000 samples.
    const double samples = sampleRate * processor->getTailLengthSeconds();

    // The negated test also sends NaN to 0, since NaN fails every comparison.
    if (! (samples > 0.0))
        return 0;

    // An absurd rate, or an endless tail, saturates; CLAP reads INT32_MAX and above as endless.
    if (! (samples < static_cast<double> (INT32_MAX)))
        return static_cast<uint32_t> (INT32_MAX);

    // The count is rounded to the nearest sample: 44100 Hz times 0.0001 s is 4.41, which gives 4.
    return static_cast<uint32_t> (juce::roundToIntAccurate (samples));
}

bool ClapJuceWrapper::renderSetMode (clap_plugin_render_mode mode)
{
    // Only the offline mode makes the processor non-realtime. Every other mode means realtime, and
    // the request is always accepted.
    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

void ClapJuceWrapper::trackInfoChanged()
{
    clap_track_info info {};
    hostAccess.checkHostCallOnMainThread ("track_info.get");

    // When the host cannot supply track info, the processor's track properties are left as they
    // were.
    if (! hostAccess.hostTrackInfo->get (hostAccess.host, &info))
        return;

    // Fields whose flag the host leaves unset keep their defaults here.
    juce::AudioProcessor::TrackProperties properties;

    // The name field need not be terminated: it is read no further than its size.
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
        properties.name = textOfField (info.name, sizeof (info.name));

    // Packs the four colour bytes into one ARGB word. For example, alpha 255, red 16, green 32 and
    // blue 48 give 0xFF102030.
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colourARGB = static_cast<juce::uint32> (info.color.alpha) << 24
                              | static_cast<juce::uint32> (info.color.red) << 16
                              | static_cast<juce::uint32> (info.color.green) << 8
                              | static_cast<juce::uint32> (info.color.blue);

    processor->updateTrackProperties (properties);
}

//==================================================================================================
uint32_t ClapJuceWrapper::audioPortsCount (bool isInput) const
{
    // A negative bus count from the processor is clamped to 0.
    return static_cast<uint32_t> (std::max (0, processor->getBusCount (isInput)));
}

bool ClapJuceWrapper::audioPortsInfo (uint32_t index, bool isInput, clap_audio_port_info* info) const
{
    // An index past the processor's buses gives no bus, and the port is refused.
    const auto* bus = processor->getBus (isInput, static_cast<int> (index));

    if (bus == nullptr)
        return false;

    // The channel count and port type come from the bus's default layout, not from its current
    // one.
    const auto layout = bus->getDefaultLayout();
    // Bus i pairs in place with bus i of the other direction when that bus exists. With 2 inputs
    // and 1 output, input 0 pairs with output id 1, and input 1 gets CLAP_INVALID_ID.
    const bool hasPartner = index < audioPortsCount (! isInput);

    // Zeroing first clears every field that is not set below.
    std::memset (info, 0, sizeof (*info));
    info->id = audioPortId (isInput, index);
    copyText (bus->getName(), info->name, sizeof (info->name));
    // Only the first bus on each side is marked as main.
    info->flags = index == 0 ? static_cast<uint32_t> (CLAP_AUDIO_PORT_IS_MAIN) : 0u;
    info->channel_count = static_cast<uint32_t> (layout.size());
    info->port_type = portType (layout);
    info->in_place_pair = hasPartner ? audioPortId (! isInput, index) : CLAP_INVALID_ID;
    return true;
}

//==================================================================================================
uint32_t ClapJuceWrapper::notePortsCount (bool isInput) const
{
    // There is at most one note port on each side: the input when the processor accepts MIDI, the
    // output when it produces MIDI.
    return (isInput ? processor->acceptsMidi() : processor->producesMidi()) ? 1u : 0u;
}

bool ClapJuceWrapper::notePortsInfo (uint32_t /*index*/, bool isInput, clap_note_port_info* info) const
{
    // Only the input is described: the processor's MIDI output never reaches the host.
    if (! isInput)
        return false;

    std::memset (info, 0, sizeof (*info));
    // The index is not checked because the input side has at most one port.
    info->id = noteInputPortId;
    info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    copyText ("JUCE Note Input", info->name, sizeof (info->name));
    return true;
}

//==================================================================================================
uint32_t ClapJuceWrapper::noteNameCount()
{
    // The cache is rebuilt on every count, and noteNameGet reads only from it. Count must
    // therefore come before get, and each new count replaces the indices handed out before.
    noteNames.clear();

    // Queries all 128 keys times 16 channels, 2048 calls in all. JUCE channels are 1-based and
    // stored here 0-based, so JUCE channel 1 becomes CLAP channel 0.
    for (int key = 0; key < 128; ++key)
        for (int channel = 1; channel <= 16; ++channel)
            if (const auto name = processor->getNameForMidiNoteNumber (key, channel))
                noteNames.push_back ({ *name, static_cast<uint16_t> (key), static_cast<uint16_t> (channel - 1) });

    return static_cast<uint32_t> (noteNames.size());
}

bool ClapJuceWrapper::noteNameGet (uint32_t index, clap_note_name* noteName)
{
    // Indices past the list from the last count are refused.
    if (index >= noteNames.size())
        return false;

    const auto& entry = noteNames[index];
    copyText (entry.name, noteName->name, sizeof (noteName->name));
    noteName->port = -1; // every port
    // Keys up to 127 and channels up to 15 fit in int16_t.
    noteName->key = static_cast<int16_t> (entry.key);
    noteName->channel = static_cast<int16_t> (entry.channel);
    return true;
}

} // namespace velmora
