// Checked entry points of the state, render, track-info, latency, tail and timer-support extensions.
#include "ClapPlugin.h"

#include <sstream>

namespace clap::helpers
{

// Entry-point tables for these extensions, each function in the slot its CLAP struct declares.
const clap_plugin_state Plugin::stateExtension = { clapStateSave, clapStateLoad };
const clap_plugin_render Plugin::renderExtension = { clapRenderHasHardRealtimeRequirement, clapRenderSet };
const clap_plugin_track_info Plugin::trackInfoExtension = { clapTrackInfoChanged };
const clap_plugin_latency Plugin::latencyExtension = { clapLatencyGet };
const clap_plugin_tail Plugin::tailExtension = { clapTailGet };
const clap_plugin_timer_support Plugin::timerSupportExtension = { clapTimerSupportOnTimer };

//==================================================================================================
// State

bool Plugin::clapStateSave (const clap_plugin* record, const clap_ostream* stream) noexcept
{
    // pluginFromClap turns the record back into its Plugin; every entry point here starts this way
    // and then checks the thread, except the tail query.
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_state.save");

    // Only the callback this direction needs is checked, write for save and read for load; either
    // failure returns false without calling stateSave.
    if (stream == nullptr || stream->write == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_state.save called with a null or incomplete stream");
        return false;
    }

    return self.stateSave (stream);
}

bool Plugin::clapStateLoad (const clap_plugin* record, const clap_istream* stream) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_state.load");

    // A null stream, or one without read, is refused before stateLoad runs.
    if (stream == nullptr || stream->read == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_state.load called with a null or incomplete stream");
        return false;
    }

    return self.stateLoad (stream);
}

//==================================================================================================
// Render mode

bool Plugin::clapRenderHasHardRealtimeRequirement (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_render.has_hard_realtime_requirement");
    return self.renderHasHardRealtimeRequirement();
}

bool Plugin::clapRenderSet (const clap_plugin* record, clap_plugin_render_mode mode) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_render.set_mode");

    switch (mode)
    {
        case CLAP_RENDER_REALTIME:
            // Real-time mode is always passed on; whether it takes effect is renderSetMode's
            // answer.
            return self.renderSetMode (CLAP_RENDER_REALTIME);

        case CLAP_RENDER_OFFLINE:
            // A plug-in that must run in real time cannot render offline; the host finds out from the answer.
            if (self.renderHasHardRealtimeRequirement())
                return false;

            // Offline is passed on only when the plug-in has no hard real-time requirement;
            // otherwise renderSetMode is not called at all.
            return self.renderSetMode (CLAP_RENDER_OFFLINE);

        default:
        {
            // Any other value is written into the message as its raw number, then refused.
            std::ostringstream message;
            message << "host called clap_plugin_render.set_mode with an unknown mode : " << mode;
            self.hostMisbehaving (message.str());
            return false;
        }
    }
}

//==================================================================================================
// Track info

void Plugin::clapTrackInfoChanged (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_track_info.changed");

    // An incomplete host record is reported by canUseTrackInfo before the line below.
    if (self.hostAccess.canUseTrackInfo())
    {
        // trackInfoChanged runs only when the host's track-info interface can be used; the return
        // keeps the complaint below from following.
        self.trackInfoChanged();
        return;
    }

    // Reached only when canUseTrackInfo says no; the plug-in is then not told of the change.
    self.hostMisbehaving ("host called clap_plugin_track_info.changed() but does not provide a complete "
                          "clap_host_track_info interface");
}

//==================================================================================================
// Latency and tail

uint32_t Plugin::clapLatencyGet (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_latency.get");

    // Asked from inside the activation (while the processor prepares), the latency is known.
    if (! self.active && ! self.activating)
        self.hostMisbehaving ("It is wrong to query the latency before the plugin is activated, because if the plugin "
                              "doesn't know the sample rate, it can't know the number of samples of latency.");

    // The complaint does not stop the call: latencyGet still answers, whatever the activation
    // state.
    return self.latencyGet();
}

uint32_t Plugin::clapTailGet (const clap_plugin* record) noexcept
{
    // The tail may be asked on any thread: no thread check.
    auto& self = pluginFromClap (record);

    // Only active counts here; unlike the latency, a query during activation is also reported.
    if (! self.active)
        self.hostMisbehaving ("It is wrong to query the tail before the plugin is activated, because if the plugin "
                              "doesn't know the sample rate, it can't know the tail length in samples.");

    // As with the latency, tailGet answers even after the complaint.
    return self.tailGet();
}

//==================================================================================================
// Timer support

void Plugin::clapTimerSupportOnTimer (const clap_plugin* record, clap_id timerId) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_timer_support.on_timer");

    // CLAP_INVALID_ID is filtered here, so onTimer only ever sees other ids.
    if (timerId == CLAP_INVALID_ID)
    {
        self.hostMisbehaving ("Host called clap_plugin_timer_support.on_timer with an invalid timer_id");
        return;
    }

    // Any other id is passed on unchecked; telling which timer it is falls to onTimer.
    self.onTimer (timerId);
}

} // namespace clap::helpers
