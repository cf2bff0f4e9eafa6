// The plug-in's view of its host: the host record and the host extensions found at init, with the
// plug-in side's diagnostics.
#pragma once

#include "ClapAbi.h"

namespace clap::helpers
{

class HostAccess
{
public:
    explicit HostAccess (const clap_host* hostRecord) noexcept : host (hostRecord) {}

    // Asks the host for every extension, in a fixed order; a main id that answers null is followed
    // by its compatibility id. A host without get_extension is asked nothing.
    void queryExtensions() noexcept;

    // Reports through the host's log, or without one on std::cerr (host misbehaving) or std::clog
    // (plug-in misbehaving).
    void log (clap_log_severity severity, const char* message) const noexcept;

    // Reports when the plug-in is about to call a main-thread host function from another thread.
    void checkHostCallOnMainThread (const char* hostFunctionName) const noexcept;

    // Whether a complete record was offered (no message).
    bool hasLog() const noexcept;
    bool hasThreadCheck() const noexcept;
    bool hasTimerSupport() const noexcept;
    bool isMainThread() const noexcept  { return hostThreadCheck->is_main_thread (host); }
    bool isAudioThread() const noexcept { return hostThreadCheck->is_audio_thread (host); }

    // Whether the extension may be used: false for a missing record; false with a
    // "... is partially implemented" report for an incomplete one.
    bool canUseParams() const noexcept;
    bool canUseState() const noexcept;
    bool canUseLatency() const noexcept;
    bool canUseGui() const noexcept;
    bool canUseTrackInfo() const noexcept;
    bool canUseTimerSupport() const noexcept;

    const clap_host* host;
    const clap_host_log* hostLog = nullptr;
    const clap_host_thread_check* hostThreadCheck = nullptr;
    const clap_host_thread_pool* hostThreadPool = nullptr;
    const clap_host_audio_ports* hostAudioPorts = nullptr;
    const clap_host_audio_ports_config* hostAudioPortsConfig = nullptr;
    const clap_host_note_ports* hostNotePorts = nullptr;
    const clap_host_resource_directory* hostResourceDirectory = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_timer_support* hostTimerSupport = nullptr;
    const clap_host_posix_fd_support* hostPosixFdSupport = nullptr;
    const clap_host_params* hostParams = nullptr;
    const clap_host_track_info* hostTrackInfo = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_note_name* hostNoteName = nullptr;
    const clap_host_remote_controls* hostRemoteControls = nullptr;
    const clap_host_voice_info* hostVoiceInfo = nullptr;
    const clap_host_context_menu* hostContextMenu = nullptr;
    const clap_host_preset_load* hostPresetLoad = nullptr;
    const clap_host_undo* hostUndo = nullptr;
    const clap_host_scratch_memory* hostScratchMemory = nullptr;
    const clap_host_mini_curve_display* hostMiniCurveDisplay = nullptr;
    const clap_host_webview* hostWebview = nullptr;

private:
    bool usable (bool hasRecord, bool complete, const char* partialMessage) const noexcept;
};

} // namespace clap::helpers
