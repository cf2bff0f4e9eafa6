// The plug-in instance: adapts one JUCE audio processor to CLAP. The base checks every host call;
// this class turns them into JUCE processor calls, converts events, bridges the parameters both
// ways and serves as the processor's play head.
#pragma once

#include "CheckedStateLoad.h"
#include "ClapPlugin.h"
#include "ParamEventQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora
{

// What the host receives as a parameter's cookie; lives as long as the instance, at a fixed address.
struct JUCEParameterVariant
{
    juce::AudioProcessorParameter* processorParam = nullptr;
};

// The CLAP id of a parameter: the 32-bit JUCE string hash of its id.
clap_id clapIdForParameterId (const juce::String& parameterId) noexcept;

// A note the processor names, as the last note-name count collected it.
struct NoteNameEntry
{
    juce::String name;
    uint16_t key = 0;     // MIDI key, 0 to 127
    uint16_t channel = 0; // MIDI channel counted from 0
};

class ClapJuceWrapper final : public clap::helpers::Plugin,
                              public juce::AudioProcessorListener,
                              public juce::AudioPlayHead
{
public:
    ClapJuceWrapper (const clap_host* host, std::unique_ptr<juce::AudioProcessor> processorToWrap);
    ~ClapJuceWrapper() override;

    // A state load gives up on a stream that delivers more than this; a real state is a few kilobytes.
    static constexpr uint64_t maxStateBytes = uint64_t { 64 } << 20;
    // The bytes asked of the host's stream per read.
    static constexpr uint64_t stateReadChunk = 4096;
    // A state save gives up on a stream that accepts nothing this many times in a row.
    static constexpr int maxZeroByteWrites = 1000;
    // The note input port's id.
    static constexpr clap_id noteInputPortId = 32;
    // The editor's scale factors the host may ask for; anything outside is taken as the nearest.
    static constexpr double minGuiScale = 0.25;
    static constexpr double maxGuiScale = 4.0;
    // How often the host's timer runs JUCE's pending work, and how long one run may take at most.
    static constexpr uint32_t pumpTimerPeriodMs = 10;
    static constexpr double pumpTimerBudgetMs = 20.0;

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }

    // juce::AudioPlayHead: the host's transport of the block being processed, if any.
    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override { return false; }

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

private:
    // Lifecycle and processing
    bool init() override;
    bool activate (double rate, uint32_t minFrames, uint32_t maxFrames) override;
    void deactivate() override;
    bool startProcessing() override;
    void stopProcessing() override;
    void reset() override;
    clap_process_status process (const clap_process* process) override;
    void processInputEvent (const clap_event_header* event, uint32_t sampleOffset);
    void addMidi (const void* data, int size, uint32_t time, uint32_t sampleOffset);
    void forgetHostTransport() noexcept;

    // Parameters
    bool offersParams() const override { return true; }
    uint32_t paramsCount() const override;
    bool paramsInfo (uint32_t index, clap_param_info* info) const override;
    bool paramsValue (clap_id id, double* value) override;
    bool paramsValueToText (clap_id id, double value, char* text, uint32_t size) override;
    bool paramsTextToValue (clap_id id, const char* text, double* value) override;
    void paramsFlush (const clap_input_events* in, const clap_output_events* out) override;
    bool isValidParamId (clap_id id) const override;

    // State, render mode, track info, latency and tail
    bool offersState() const override { return true; }
    bool stateSave (const clap_ostream* stream) override;
    bool stateLoad (const clap_istream* stream) override;
    bool readStateStream (const clap_istream* stream, size_t& size);
    bool applyStateToProcessor (const void* data, int size);
    bool paramValuesDifferFrom (const std::vector<float>& values) const;
    bool offersRender() const override { return true; }
    bool renderSetMode (clap_plugin_render_mode mode) override;
    bool offersTrackInfo() const override { return true; }
    void trackInfoChanged() override;
    bool offersLatency() const override { return true; }
    uint32_t latencyGet() const override;
    bool offersTail() const override { return true; }
    uint32_t tailGet() const override;
    bool offersTimerSupport() const override { return true; }
    void onTimer (clap_id timerId) override;

    // Audio ports, note ports and note names
    bool offersAudioPorts() const override { return true; }
    uint32_t audioPortsCount (bool isInput) const override;
    bool audioPortsInfo (uint32_t index, bool isInput, clap_audio_port_info* info) const override;
    bool offersNotePorts() const override { return true; }
    uint32_t notePortsCount (bool isInput) const override;
    bool notePortsInfo (uint32_t index, bool isInput, clap_note_port_info* info) const override;
    bool offersNoteName() const override { return true; }
    uint32_t noteNameCount() override;
    bool noteNameGet (uint32_t index, clap_note_name* noteName) override;

    // Editor
    class EditorWrapperComponent;
    bool offersGui() const override;
    bool guiIsApiSupported (const char* api, bool isFloating) override;
    bool guiCreate (const char* api, bool isFloating) override;
    void guiDestroy() override;
    bool guiSetScale (double scale) override;
    bool guiGetSize (uint32_t* width, uint32_t* height) override;
    bool guiCanResize() const override;
    bool guiAdjustSize (uint32_t* width, uint32_t* height) override;
    bool guiSetSize (uint32_t width, uint32_t height) override;
    bool guiSetParent (const clap_window* window) override;
    bool guiShow() override;
    juce::AudioProcessorEditor* editor() const noexcept;
    bool registerPumpTimer() noexcept;
    void startPumpTimerForEditor();
    void stopPumpTimer();

    juce::AudioProcessorParameter* parameterForId (clap_id id) const;
    void applyParamValueEvent (const clap_event_param_value& event);
    void drainParamQueue (const clap_output_events* out);
    clap_id clapIdForParamIndex (int parameterIndex) const;
    void queueParamEvent (uint16_t type, int parameterIndex, float value);
    void requestParamsFlush();
    void requestParamsRescan (clap_param_rescan_flags flags);
    void reportLatencyChange();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    // The processor's checked state load, when it has one: then a blob it refuses fails the load.
    CheckedStateLoad* checkedStateLoad = nullptr;

    std::atomic<bool> latencyRestartRequested { false };
    bool preparingToPlay = false;
    bool latencyChangedDuringPrepare = false;

    // The thread delivering a host parameter value, if any: on it the wrapper's own listener queues
    // nothing, while a change made on another thread at the same moment still reaches the host.
    // Not thread_local: in a library the host loads, a thread's first use of thread-local data
    // allocates that thread's block of it, and the host's audio thread must not allocate.
    std::atomic<std::thread::id> applyingHostParamValue {};

    uint32_t activatedMaxFrames = 0;
    juce::MidiBuffer midiBuffer;

    std::unique_ptr<EditorWrapperComponent> editorWrapper;
    bool editorParented = false;
    float guiScale = 1.0f;
    // The host timer that drives JUCE's message queue from init to destroy, where the platform
    // needs one: JUCE's own timers post to the queue whether an editor is open or not.
    clap_id pumpTimerId = CLAP_INVALID_ID;

    ParamEventQueue paramsToHostQueue;
    std::unordered_map<clap_id, JUCEParameterVariant> paramVariantsById;
    std::unordered_map<const juce::AudioProcessorParameter*, clap_id> clapIdsByParam;
    std::unordered_set<clap_id> validParamIds;
    std::unordered_set<const void*> parameterCookies;
    std::vector<juce::AudioProcessorParameter*> parameterList;

    const clap_event_transport* hostTransport = nullptr;
    bool hasHostTransport = false;

    // Held through every state save and load, so that two of them never interleave.
    juce::CriticalSection stateLock;
    juce::MemoryBlock stateBuffer;
    // The parameters' values as a state load found them, in parameter order.
    std::vector<float> valuesBeforeLoad;

    std::vector<NoteNameEntry> noteNames;
};

} // namespace velmora
