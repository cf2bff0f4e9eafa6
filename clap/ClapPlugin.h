// The base of a plug-in instance: owns the clap_plugin record the host receives and puts a checked
// entry point in front of every function of it. Each entry point resolves the instance, reports the
// host's misuse (wrong state, wrong thread, bad arguments), then calls a virtual operation or
// refuses the call.
#pragma once

#include "ClapAbi.h"
#include "ClapHostAccess.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace clap::helpers
{

class Plugin
{
public:
    Plugin (const clap_plugin_descriptor* descriptor, const clap_host* host) noexcept;
    virtual ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    const clap_plugin* clapPlugin() const noexcept { return &plugin; }

    // The instance behind a record; a null record or null plugin_data ends the process.
    static Plugin& pluginFromClap (const clap_plugin* record) noexcept;

protected:
    //==============================================================================================
    // Virtual operations, called after the entry points' checks.
    virtual bool init() { return true; }
    virtual bool activate (double /*sampleRate*/, uint32_t /*minFrames*/, uint32_t /*maxFrames*/) { return true; }
    virtual void deactivate() {}
    virtual bool startProcessing() { return true; }
    virtual void stopProcessing() {}
    virtual clap_process_status process (const clap_process* /*process*/) { return CLAP_PROCESS_SLEEP; }
    virtual void reset() {}
    virtual void onMainThread() {}
    virtual const void* findExtension (const char* /*id*/) { return nullptr; }

    // Offers of the extensions the plug-in side knows; a record is handed out only when offered.
    virtual bool offersState() const { return false; }
    virtual bool offersStateContext() const { return false; }
    virtual bool offersPresetLoad() const { return false; }
    virtual bool offersRender() const { return false; }
    virtual bool offersTrackInfo() const { return false; }
    virtual bool offersLatency() const { return false; }
    virtual bool offersAudioPorts() const { return false; }
    virtual bool offersAudioPortsActivation() const { return false; }
    virtual bool offersAudioPortsConfig() const { return false; }
    virtual bool offersSurround() const { return false; }
    virtual bool offersConfigurableAudioPorts() const { return false; }
    virtual bool offersParamIndication() const { return false; }
    virtual bool offersRemoteControls() const { return false; }
    virtual bool offersNotePorts() const { return false; }
    virtual bool offersNoteName() const { return false; }
    virtual bool offersThreadPool() const { return false; }
    virtual bool offersTimerSupport() const { return false; }
    virtual bool offersPosixFdSupport() const { return false; }
    virtual bool offersGui() const { return false; }
    virtual bool offersVoiceInfo() const { return false; }
    virtual bool offersTail() const { return false; }
    virtual bool offersContextMenu() const { return false; }

    // Parameters.
    virtual bool offersParams() const { return false; }
    virtual uint32_t paramsCount() const { return 0; }
    virtual bool paramsInfo (uint32_t /*index*/, clap_param_info* /*info*/) const { return false; }
    virtual bool paramsValue (clap_id /*id*/, double* /*value*/) { return false; }
    virtual bool paramsValueToText (clap_id /*id*/, double /*value*/, char* /*text*/, uint32_t /*size*/) { return false; }
    virtual bool paramsTextToValue (clap_id /*id*/, const char* /*text*/, double* /*value*/) { return false; }
    virtual void paramsFlush (const clap_input_events* /*in*/, const clap_output_events* /*out*/) {}
    virtual int32_t findParamIndex (clap_id id) const;
    virtual bool isValidParamId (clap_id id) const;
    virtual bool findParamInfo (clap_id id, clap_param_info* info) const;

    // State, render mode, track info, latency and tail.
    virtual bool stateSave (const clap_ostream* /*stream*/) { return false; }
    virtual bool stateLoad (const clap_istream* /*stream*/) { return false; }
    virtual bool renderHasHardRealtimeRequirement() const { return false; }
    virtual bool renderSetMode (clap_plugin_render_mode /*mode*/) { return false; }
    virtual void trackInfoChanged() {}
    virtual uint32_t latencyGet() const { return 0; }
    virtual uint32_t tailGet() const { return 0; }

    // Audio ports, note ports and note names.
    virtual uint32_t audioPortsCount (bool /*isInput*/) const { return 0; }
    virtual bool audioPortsInfo (uint32_t /*index*/, bool /*isInput*/, clap_audio_port_info* /*info*/) const { return false; }
    virtual uint32_t notePortsCount (bool /*isInput*/) const { return 0; }
    virtual bool notePortsInfo (uint32_t /*index*/, bool /*isInput*/, clap_note_port_info* /*info*/) const { return false; }
    virtual uint32_t noteNameCount() { return 0; }
    virtual bool noteNameGet (uint32_t /*index*/, clap_note_name* /*noteName*/) { return false; }

    // Timers: the plug-in registers none.
    virtual void onTimer (clap_id /*timerId*/) {}

    // GUI: the editor embedded in a window of the host.
    virtual bool guiIsApiSupported (const char* /*api*/, bool /*isFloating*/) { return false; }
    virtual bool guiGetPreferredApi (const char** /*api*/, bool* /*isFloating*/) { return false; }
    virtual bool guiCreate (const char* /*api*/, bool /*isFloating*/) { return false; }
    virtual void guiDestroy() {}
    virtual bool guiSetScale (double /*scale*/) { return false; }
    virtual bool guiGetSize (uint32_t* /*width*/, uint32_t* /*height*/) { return false; }
    virtual bool guiCanResize() const { return false; }
    virtual bool guiGetResizeHints (clap_gui_resize_hints* /*hints*/) { return false; }
    virtual bool guiAdjustSize (uint32_t* width, uint32_t* height) { return guiGetSize (width, height); }
    virtual bool guiSetSize (uint32_t /*width*/, uint32_t /*height*/) { return false; }
    virtual bool guiSetParent (const clap_window* /*window*/) { return false; }
    virtual bool guiSetTransient (const clap_window* /*window*/) { return false; }
    virtual void guiSuggestTitle (const char* /*title*/) {}
    virtual bool guiShow() { return false; }
    virtual bool guiHide() { return false; }

    // A copy of every host-misbehaving report, for subclasses that keep their own log.
    virtual void echoLog (clap_log_severity /*severity*/, const char* /*message*/) const {}

    //==============================================================================================
    // Diagnostics and threads.
    void hostMisbehaving (const char* message) const;
    void hostMisbehaving (const std::string& message) const { hostMisbehaving (message.c_str()); }
    void checkMainThread (const char* entryPointName) const;
    void checkAudioThread (const char* entryPointName) const;

    // Runs the work on the host's main thread: now when the host says this is it, else queued
    // with a callback request to the host.
    void runOnMainThread (std::function<void()> work);
    void runCallbacksOnMainThread();

    HostAccess hostAccess;
    clap_plugin plugin;

    bool initialized = false;
    bool active = false;
    bool activating = false;
    bool processing = false;
    bool destroying = false;
    double sampleRate = 0.0;
    bool guiCreated = false;
    bool guiFloating = false;

    std::mutex mainThreadQueueLock;
    std::deque<std::function<void()>> mainThreadQueue;

private:
    static Plugin& resolve (const clap_plugin* record) noexcept;
    void beforeInitLine (const char* name) const;

    // Reports an index at or past the end of a list: the text, then "index >= count".
    void indexOutOfBounds (const char* text, uint32_t index, uint32_t count) const;

    static bool clapInit (const clap_plugin* record) noexcept;
    static void clapDestroy (const clap_plugin* record) noexcept;
    static bool clapActivate (const clap_plugin* record, double rate, uint32_t minFrames, uint32_t maxFrames) noexcept;
    static void clapDeactivate (const clap_plugin* record) noexcept;
    static bool clapStartProcessing (const clap_plugin* record) noexcept;
    static void clapStopProcessing (const clap_plugin* record) noexcept;
    static void clapReset (const clap_plugin* record) noexcept;
    static clap_process_status clapProcess (const clap_plugin* record, const clap_process* process) noexcept;
    static const void* clapGetExtension (const clap_plugin* record, const char* id) noexcept;
    static void clapOnMainThread (const clap_plugin* record) noexcept;

    static uint32_t clapParamsCount (const clap_plugin* record) noexcept;
    static bool clapParamsGetInfo (const clap_plugin* record, uint32_t index, clap_param_info* info) noexcept;
    static bool clapParamsGetValue (const clap_plugin* record, clap_id id, double* value) noexcept;
    static bool clapParamsValueToText (const clap_plugin* record, clap_id id, double value, char* text, uint32_t size) noexcept;
    static bool clapParamsTextToValue (const clap_plugin* record, clap_id id, const char* text, double* value) noexcept;
    static void clapParamsFlush (const clap_plugin* record, const clap_input_events* in, const clap_output_events* out) noexcept;

    static bool clapStateSave (const clap_plugin* record, const clap_ostream* stream) noexcept;
    static bool clapStateLoad (const clap_plugin* record, const clap_istream* stream) noexcept;
    static bool clapRenderHasHardRealtimeRequirement (const clap_plugin* record) noexcept;
    static bool clapRenderSet (const clap_plugin* record, clap_plugin_render_mode mode) noexcept;
    static void clapTrackInfoChanged (const clap_plugin* record) noexcept;
    static uint32_t clapLatencyGet (const clap_plugin* record) noexcept;
    static uint32_t clapTailGet (const clap_plugin* record) noexcept;
    static uint32_t clapAudioPortsCount (const clap_plugin* record, bool isInput) noexcept;
    static bool clapAudioPortsGet (const clap_plugin* record, uint32_t index, bool isInput, clap_audio_port_info* info) noexcept;
    static uint32_t clapNotePortsCount (const clap_plugin* record, bool isInput) noexcept;
    static bool clapNotePortsGet (const clap_plugin* record, uint32_t index, bool isInput, clap_note_port_info* info) noexcept;
    static uint32_t clapNoteNameCount (const clap_plugin* record) noexcept;
    static bool clapNoteNameGet (const clap_plugin* record, uint32_t index, clap_note_name* noteName) noexcept;
    static void clapTimerSupportOnTimer (const clap_plugin* record, clap_id timerId) noexcept;

    // Reports a GUI call that needs a prior create; true when the GUI exists.
    bool guiCreatedFor (const char* name) const;
    // The thread check, the created check and the size pointers of get_size and adjust_size.
    bool guiSizeCallAllowed (const char* name, const uint32_t* width, const uint32_t* height) const;

    static bool clapGuiIsApiSupported (const clap_plugin* record, const char* api, bool isFloating) noexcept;
    static bool clapGuiGetPreferredApi (const clap_plugin* record, const char** api, bool* isFloating) noexcept;
    static bool clapGuiCreate (const clap_plugin* record, const char* api, bool isFloating) noexcept;
    static void clapGuiDestroy (const clap_plugin* record) noexcept;
    static bool clapGuiSetScale (const clap_plugin* record, double scale) noexcept;
    static bool clapGuiGetSize (const clap_plugin* record, uint32_t* width, uint32_t* height) noexcept;
    static bool clapGuiCanResize (const clap_plugin* record) noexcept;
    static bool clapGuiGetResizeHints (const clap_plugin* record, clap_gui_resize_hints* hints) noexcept;
    static bool clapGuiAdjustSize (const clap_plugin* record, uint32_t* width, uint32_t* height) noexcept;
    static bool clapGuiSetSize (const clap_plugin* record, uint32_t width, uint32_t height) noexcept;
    static bool clapGuiSetParent (const clap_plugin* record, const clap_window* window) noexcept;
    static bool clapGuiSetTransient (const clap_plugin* record, const clap_window* window) noexcept;
    static void clapGuiSuggestTitle (const clap_plugin* record, const char* title) noexcept;
    static bool clapGuiShow (const clap_plugin* record) noexcept;
    static bool clapGuiHide (const clap_plugin* record) noexcept;

    static const clap_plugin_params paramsExtension;
    static const clap_plugin_state stateExtension;
    static const clap_plugin_render renderExtension;
    static const clap_plugin_track_info trackInfoExtension;
    static const clap_plugin_latency latencyExtension;
    static const clap_plugin_audio_ports audioPortsExtension;
    static const clap_plugin_note_ports notePortsExtension;
    static const clap_plugin_note_name noteNameExtension;
    static const clap_plugin_timer_support timerSupportExtension;
    static const clap_plugin_tail tailExtension;
    static const clap_plugin_gui guiExtension;
};

} // namespace clap::helpers
