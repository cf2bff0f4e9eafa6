// Drives one plug-in instance the way a host does: main-thread calls on the calling thread,
// processing calls on the host's audio thread.
#pragma once

#include "ClapAbi.h"
#include "Events.h"
#include "Streams.h"
#include "TestHost.h"

#include <string>
#include <vector>

namespace velmora::testhost
{

// The channels of one audio port, owned by the host.
class AudioPort
{
public:
    AudioPort (uint32_t numChannels, uint32_t numFrames, float fill = 0.0f);

    AudioPort (const AudioPort&) = delete;
    AudioPort& operator= (const AudioPort&) = delete;

    clap_audio_buffer* buffer() noexcept { return &port; }
    float* channel (uint32_t index) noexcept { return samples[index].data(); }
    const float* channel (uint32_t index) const noexcept { return samples[index].data(); }
    uint32_t frames() const noexcept { return numFrames; }

private:
    uint32_t numFrames;
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
    clap_audio_buffer port {};
};

// A process record for one block of the given frames into the output port (null: no port).
clap_process processCall (uint32_t frames, AudioPort* output, const EventList& in, const OutputEvents& out,
                          const clap_event_transport* transport = nullptr);

class PluginInstance
{
public:
    // Takes the instance over: the host will answer its callback requests, and the destructor
    // winds it down (stop, deactivate, destroy) unless that was done already.
    PluginInstance (TestHost& host, const clap_plugin* plugin);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    const clap_plugin* plugin() const noexcept { return instance; }
    TestHost& host() const noexcept { return testHost; }

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing(); // on the audio thread
    void stopProcessing();  // on the audio thread
    void reset();           // on the audio thread
    void destroy();

    // One block on the audio thread; the output port may be null (no audio port).
    clap_process_status process (uint32_t frames, AudioPort* output, const EventList& in, OutputEvents& out,
                                 const clap_event_transport* transport = nullptr);
    clap_process_status process (const clap_process& call); // on the audio thread, as given

    // What the last audio-thread call (process, reset, start or stop processing) did to the heap
    // and to locks on the audio thread; the host sums them up (TestHost::audioThreadTally).
    const AudioThreadTally& lastAudioThreadTally() const noexcept { return lastTally; }
    // The processor time the audio thread spent in that call, in seconds: unlike the time on the
    // clock, it does not count the moments another process had the processor.
    double lastAudioThreadSeconds() const noexcept { return lastSeconds; }

    // Parameter flush on the calling thread.
    void flush (const EventList& in, OutputEvents& out);

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (instance->get_extension (instance, id));
    }

    const clap_plugin_params* params() const { return extension<clap_plugin_params> (CLAP_EXT_PARAMS); }
    const clap_plugin_state* state() const { return extension<clap_plugin_state> (CLAP_EXT_STATE); }
    const clap_plugin_render* render() const { return extension<clap_plugin_render> (CLAP_EXT_RENDER); }
    const clap_plugin_track_info* trackInfo() const { return extension<clap_plugin_track_info> (CLAP_EXT_TRACK_INFO); }
    const clap_plugin_latency* latency() const { return extension<clap_plugin_latency> (CLAP_EXT_LATENCY); }
    const clap_plugin_tail* tail() const { return extension<clap_plugin_tail> (CLAP_EXT_TAIL); }
    const clap_plugin_audio_ports* audioPorts() const { return extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS); }
    const clap_plugin_note_ports* notePorts() const { return extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS); }
    const clap_plugin_note_name* noteName() const { return extension<clap_plugin_note_name> (CLAP_EXT_NOTE_NAME); }
    const clap_plugin_timer_support* timerSupport() const
    {
        return extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT);
    }
    const clap_plugin_gui* gui() const { return extension<clap_plugin_gui> (CLAP_EXT_GUI); }

private:
    // Runs the call on the audio thread with that thread watched.
    template <typename Call>
    void onWatchedAudioThread (Call&& call);

    TestHost& testHost;
    const clap_plugin* instance;
    bool isActive = false;
    bool isProcessing = false;
    bool isDestroyed = false;
    AudioThreadTally lastTally;
    double lastSeconds = 0.0;
};

// Parameters as the host sees them.
struct ParamListing
{
    clap_param_info info {};
    double value = 0.0;
    std::string valueText;
    std::string defaultText;
};

std::vector<ParamListing> listParams (const PluginInstance& instance);

// The CLAP id of a parameter id, by the rule written out rather than taken from the plug-in:
// h = h * 31 + character, modulo 2^32.
inline clap_id paramIdOf (const std::string& parameterId)
{
    uint32_t h = 0;

    for (const unsigned char c : parameterId)
        h = h * 31u + c;

    return h;
}
std::string valueToText (const PluginInstance& instance, clap_id id, double value, uint32_t capacity = 256);

// State through the plug-in's state extension, with streams that behave as asked; false when the
// plug-in has no state extension or it fails.
bool saveState (const PluginInstance& instance, std::vector<uint8_t>& bytes, StreamBehaviour behaviour = {});
bool loadState (const PluginInstance& instance, const std::vector<uint8_t>& bytes, StreamBehaviour behaviour = {});

// The plug-in's audio and note ports, as the host lists them.
struct AudioPortListing
{
    bool isInput = false;
    clap_audio_port_info info {};
    std::string portType; // "" for none
};

struct NotePortListing
{
    bool isInput = false;
    clap_note_port_info info {};
};

std::vector<AudioPortListing> listAudioPorts (const PluginInstance& instance);
std::vector<NotePortListing> listNotePorts (const PluginInstance& instance);

} // namespace velmora::testhost
