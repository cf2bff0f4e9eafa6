/*
 * Looks up the host's extension records and decides whether each one is complete enough to call.
 * queryExtensions fills the pointer fields, which start null, so every has and canUse check
 * returns false until it runs. The has checks test only the function pointers the plug-in calls.
 * The canUse checks also report an incomplete record through log. log prefers the host's log and
 * otherwise writes to the standard streams, so reports still appear when the host has no log.
 */
#include "ClapHostAccess.h"

#include <iostream>
#include <string>

namespace clap::helpers
{

namespace
{
// The member is overwritten on every call, so a repeated query keeps whatever the host answers
// now. For example, a track-info request that returns null is tried once more with the
// compatibility id.
template <typename Record>
void ask (const clap_host* host, const Record*& member, const char* id, const char* compatId = nullptr) noexcept
{
    member = static_cast<const Record*> (host->get_extension (host, id));

    if (member == nullptr && compatId != nullptr)
        member = static_cast<const Record*> (host->get_extension (host, compatId));
}
} // namespace

void HostAccess::queryExtensions() noexcept
{
    // Every field stays null, so every has and canUse check then returns false.
    if (host->get_extension == nullptr)
        return;

    ask (host, hostLog, CLAP_EXT_LOG);
    ask (host, hostThreadCheck, CLAP_EXT_THREAD_CHECK);
    ask (host, hostThreadPool, CLAP_EXT_THREAD_POOL);
    ask (host, hostAudioPorts, CLAP_EXT_AUDIO_PORTS);
    ask (host, hostAudioPortsConfig, CLAP_EXT_AUDIO_PORTS_CONFIG);
    ask (host, hostNotePorts, CLAP_EXT_NOTE_PORTS);
    ask (host, hostTimerSupport, CLAP_EXT_TIMER_SUPPORT);
    ask (host, hostPosixFdSupport, CLAP_EXT_POSIX_FD_SUPPORT);
    ask (host, hostResourceDirectory, CLAP_EXT_RESOURCE_DIRECTORY);
    ask (host, hostLatency, CLAP_EXT_LATENCY);
    ask (host, hostGui, CLAP_EXT_GUI);
    ask (host, hostParams, CLAP_EXT_PARAMS);
    ask (host, hostTrackInfo, CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT);
    ask (host, hostState, CLAP_EXT_STATE);
    ask (host, hostNoteName, CLAP_EXT_NOTE_NAME);
    ask (host, hostRemoteControls, CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_REMOTE_CONTROLS_COMPAT);
    ask (host, hostVoiceInfo, CLAP_EXT_VOICE_INFO);
    ask (host, hostContextMenu, CLAP_EXT_CONTEXT_MENU, CLAP_EXT_CONTEXT_MENU_COMPAT);
    ask (host, hostPresetLoad, CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT);
    ask (host, hostUndo, CLAP_EXT_UNDO);
    ask (host, hostScratchMemory, CLAP_EXT_SCRATCH_MEMORY);
    ask (host, hostMiniCurveDisplay, CLAP_EXT_MINI_CURVE_DISPLAY);
    ask (host, hostWebview, CLAP_EXT_WEBVIEW);
}

void HostAccess::log (clap_log_severity severity, const char* message) const noexcept
{
    if (hasLog())
    {
        hostLog->log (host, severity, message);
        return;
    }

    // Without a host log, only the two misbehaving severities are printed; debug, info, warning,
    // error and fatal messages are dropped.
    switch (severity)
    {
        case CLAP_LOG_HOST_MISBEHAVING:   std::cerr << message << std::endl; break;
        case CLAP_LOG_PLUGIN_MISBEHAVING: std::clog << message << std::endl; break;
        default: break;
    }
}

void HostAccess::checkHostCallOnMainThread (const char* hostFunctionName) const noexcept
{
    // The order matters: isMainThread calls through hostThreadCheck without its own check, so it
    // is reached only after hasThreadCheck succeeds. Without thread checking nothing is reported.
    if (! hasThreadCheck() || isMainThread())
        return;

    // For example, "latency.changed" yields "Plugin called the method clap_host_latency.changed()
    // on wrong thread! ...".
    const auto message = std::string ("Plugin called the method clap_host_") + hostFunctionName
                       + "() on wrong thread! It must be called on main thread!";
    log (CLAP_LOG_PLUGIN_MISBEHAVING, message.c_str());
}

bool HostAccess::hasLog() const noexcept
{
    return hostLog != nullptr && hostLog->log != nullptr;
}

bool HostAccess::hasTimerSupport() const noexcept
{
    // Both pointers are required because the pump timer is registered with one and unregistered
    // with the other.
    return hostTimerSupport != nullptr && hostTimerSupport->register_timer != nullptr
        && hostTimerSupport->unregister_timer != nullptr;
}

bool HostAccess::hasThreadCheck() const noexcept
{
    // Both pointers are required because isMainThread and isAudioThread call them unchecked.
    return hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr
        && hostThreadCheck->is_audio_thread != nullptr;
}

bool HostAccess::usable (bool hasRecord, bool complete, const char* partialMessage) const noexcept
{
    // A missing record is an ordinary absence and is not reported. Only a partial record logs, and
    // it logs again on every call.
    if (! hasRecord)
        return false;

    if (! complete)
    {
        log (CLAP_LOG_HOST_MISBEHAVING, partialMessage);
        return false;
    }

    return true;
}

bool HostAccess::canUseParams() const noexcept
{
    // Both arguments are evaluated before usable runs, so the completeness test repeats the null
    // check instead of relying on the first argument.
    return usable (hostParams != nullptr,
                   hostParams != nullptr && hostParams->rescan != nullptr && hostParams->clear != nullptr
                       && hostParams->request_flush != nullptr,
                   "clap_host_params is partially implemented");
}

bool HostAccess::canUseState() const noexcept
{
    return usable (hostState != nullptr, hostState != nullptr && hostState->mark_dirty != nullptr,
                   "clap_host_state is partially implemented");
}

bool HostAccess::canUseLatency() const noexcept
{
    return usable (hostLatency != nullptr, hostLatency != nullptr && hostLatency->changed != nullptr,
                   "clap_host_latency is partially implemented");
}

bool HostAccess::canUseGui() const noexcept
{
    return usable (hostGui != nullptr,
                   hostGui != nullptr && hostGui->resize_hints_changed != nullptr && hostGui->request_resize != nullptr
                       && hostGui->request_show != nullptr && hostGui->request_hide != nullptr
                       && hostGui->closed != nullptr,
                   "clap_host_gui is partially implemented");
}

bool HostAccess::canUseTrackInfo() const noexcept
{
    return usable (hostTrackInfo != nullptr, hostTrackInfo != nullptr && hostTrackInfo->get != nullptr,
                   "clap_host_track_info is partially implemented");
}

bool HostAccess::canUseTimerSupport() const noexcept
{
    // hasTimerSupport doubles as the completeness test, so both timer functions must be present.
    return usable (hostTimerSupport != nullptr, hasTimerSupport(), "clap_host_timer_support is partially implemented");
}

} // namespace clap::helpers
