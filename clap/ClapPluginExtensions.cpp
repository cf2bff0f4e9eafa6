// Extension discovery and the checked entry points of the plug-in's extensions.
#include "ClapPlugin.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace clap::helpers
{

//==================================================================================================
// Discovery. Ids are compared in a fixed order; a known id whose extension is not offered goes on
// to the next comparison and so ends with null.

namespace
{
// A row of the discovery table. A row is chosen when the host's id equals id or, if compatId is
// not null, compatId. The host gets record only when the subclass's offers member returns true.
struct ExtensionRow
{
    const char* id;
    const char* compatId;
    // Called on the instance through .* so each subclass override decides per instance.
    bool (Plugin::*offers)() const;
    const void* record;
};
} // namespace

// The subclass's findExtension is asked first, so it can answer any id, including ids the table
// below would answer or leave null. Only when it returns null does the table run. Example: a host
// asks for CLAP_EXT_STATE_CONTEXT while offersStateContext is true but offersState is false; the
// row is skipped and the call ends with null.
const void* Plugin::clapGetExtension (const clap_plugin* record, const char* id) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("extension");

    // The null test must come before findExtension and the strcmp calls below, which would
    // otherwise read through the null pointer.
    if (id == nullptr)
    {
        self.hostMisbehaving ("clap_plugin.get_extension called with a null id");
        return nullptr;
    }

    // Whatever non-null pointer the subclass returns goes to the host unchanged; no offers check
    // applies to it.
    if (const auto* found = self.findExtension (id))
        return found;

    // Rows whose record is null are extensions this plug-in side does not implement.
    static constexpr ExtensionRow rows[] = {
        { CLAP_EXT_STATE, nullptr, &Plugin::offersState, &stateExtension },
        { CLAP_EXT_STATE_CONTEXT, nullptr, &Plugin::offersStateContext, nullptr },
        { CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT, &Plugin::offersPresetLoad, nullptr },
        { CLAP_EXT_RENDER, nullptr, &Plugin::offersRender, &renderExtension },
        { CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT, &Plugin::offersTrackInfo, &trackInfoExtension },
        { CLAP_EXT_LATENCY, nullptr, &Plugin::offersLatency, &latencyExtension },
        { CLAP_EXT_AUDIO_PORTS, nullptr, &Plugin::offersAudioPorts, &audioPortsExtension },
        { CLAP_EXT_AUDIO_PORTS_ACTIVATION, CLAP_EXT_AUDIO_PORTS_ACTIVATION_COMPAT, &Plugin::offersAudioPortsActivation, nullptr },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, nullptr, &Plugin::offersAudioPortsConfig, nullptr },
        { CLAP_EXT_SURROUND, nullptr, &Plugin::offersSurround, nullptr },
        { CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, nullptr, &Plugin::offersConfigurableAudioPorts, nullptr },
        { CLAP_EXT_PARAMS, nullptr, &Plugin::offersParams, &paramsExtension },
        { CLAP_EXT_PARAM_INDICATION, CLAP_EXT_PARAM_INDICATION_COMPAT, &Plugin::offersParamIndication, nullptr },
        { CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_REMOTE_CONTROLS_COMPAT, &Plugin::offersRemoteControls, nullptr },
        { CLAP_EXT_NOTE_PORTS, nullptr, &Plugin::offersNotePorts, &notePortsExtension },
        { CLAP_EXT_NOTE_NAME, nullptr, &Plugin::offersNoteName, &noteNameExtension },
        { CLAP_EXT_THREAD_POOL, nullptr, &Plugin::offersThreadPool, nullptr },
        { CLAP_EXT_TIMER_SUPPORT, nullptr, &Plugin::offersTimerSupport, &timerSupportExtension },
        { CLAP_EXT_POSIX_FD_SUPPORT, nullptr, &Plugin::offersPosixFdSupport, nullptr },
        { CLAP_EXT_GUI, nullptr, &Plugin::offersGui, &guiExtension },
        { CLAP_EXT_VOICE_INFO, nullptr, &Plugin::offersVoiceInfo, nullptr },
        { CLAP_EXT_TAIL, nullptr, &Plugin::offersTail, &tailExtension },
        { CLAP_EXT_CONTEXT_MENU, CLAP_EXT_CONTEXT_MENU_COMPAT, &Plugin::offersContextMenu, nullptr },
    };

    // Each row is tested in order. After a row matches, later rows cannot match, because their ids
    // differ, so a refused match runs on to the final null.
    for (const auto& row : rows)
    {
        // compatId is null on rows with one id; the test guards strcmp, which must not receive a
        // null pointer.
        const bool matches = std::strcmp (id, row.id) == 0 || (row.compatId != nullptr && std::strcmp (id, row.compatId) == 0);

        if (! matches || ! (self.*row.offers)())
            continue;

        // The state-context extension is offered only together with the state extension.
        if (row.offers == &Plugin::offersStateContext && ! self.offersState())
            continue;

        // An offered row with a null record also falls through, so offering an extension this side
        // does not implement still yields null.
        if (row.record != nullptr)
            return row.record;
    }

    // No draft extension is offered.
    return nullptr;
}

// The text must carry its own trailing separator. Example: text "...out of bounds: ", index 5 and
// count 3 give "...out of bounds: 5 >= 3".
void Plugin::indexOutOfBounds (const char* text, uint32_t index, uint32_t count) const
{
    std::ostringstream message;
    message << text << index << " >= " << count;
    hostMisbehaving (message.str());
}

//==================================================================================================
// Parameters

const clap_plugin_params Plugin::paramsExtension = {
    clapParamsCount, clapParamsGetInfo, clapParamsGetValue, clapParamsValueToText, clapParamsTextToValue, clapParamsFlush,
};

// The count comes straight from the subclass; every bound check in this file depends on it.
uint32_t Plugin::clapParamsCount (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_params.count");
    return self.paramsCount();
}

bool Plugin::clapParamsGetInfo (const clap_plugin* record, uint32_t index, clap_param_info* info) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_params.info");

    // Calling the entry point rather than paramsCount runs the main-thread check a second time.
    // The index test is unsigned. Example: with count 4, index 4 is reported as "4 >= 4" and false
    // is returned. With count 0, every index is refused.
    const auto count = clapParamsCount (record);

    if (index >= count)
    {
        self.indexOutOfBounds ("called clap_plugin_params.info with an index out of bounds: ", index, count);
        return false;
    }

    // Checked after the index, so a call with both a bad index and a null info reports only the
    // index.
    if (info == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_params.info called with a null info pointer");
        return false;
    }

    return self.paramsInfo (index, info);
}

bool Plugin::clapParamsGetValue (const clap_plugin* record, clap_id id, double* value) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_params.value");

    // isValidParamId scans every parameter's info, so each of these calls costs one paramsInfo
    // call per parameter in the worst case.
    if (! self.isValidParamId (id))
    {
        std::ostringstream message;
        message << "clap_plugin_params.value called with invalid param_id: " << id;
        self.hostMisbehaving (message.str());
        return false;
    }

    if (value == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_params.value called with a null value pointer");
        return false;
    }

    return self.paramsValue (id, value);
}

bool Plugin::clapParamsValueToText (const clap_plugin* record, clap_id id, double value, char* text, uint32_t size) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_params.value_to_text");

    if (! self.isValidParamId (id))
    {
        std::ostringstream message;
        message << "clap_plugin_params.value_to_text called with invalid param_id: " << id;
        self.hostMisbehaving (message.str());
        return false;
    }

    if (text == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_params.value_to_text called with a null display pointer");
        return false;
    }

    // A buffer of size 1 holds only the terminating zero, so size 0 and size 1 are refused and
    // size 2 is the smallest accepted.
    if (size <= 1)
    {
        self.hostMisbehaving ("clap_plugin_params.value_to_text called with a empty buffer (less than one character)");
        return false;
    }

    // A value that is no number has no text: refuse it rather than hand it to the parameter.
    if (! std::isfinite (value))
    {
        self.hostMisbehaving ("clap_plugin_params.value_to_text called with a value that is not a finite number");
        return false;
    }

    return self.paramsValueToText (id, value, text, size);
}

bool Plugin::clapParamsTextToValue (const clap_plugin* record, clap_id id, const char* text, double* value) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_params.text_to_value");

    if (! self.isValidParamId (id))
    {
        std::ostringstream message;
        message << "clap_plugin_params.text_to_value called with invalid param_id: " << id;
        self.hostMisbehaving (message.str());
        return false;
    }

    if (text == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_params.text_to_value called with a null display pointer");
        return false;
    }

    if (value == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_params.text_to_value called with a null value pointer");
        return false;
    }

    return self.paramsTextToValue (id, text, value);
}

void Plugin::clapParamsFlush (const clap_plugin* record, const clap_input_events* in, const clap_output_events* out) noexcept
{
    auto& self = pluginFromClap (record);

    // The required thread depends on activation: an active plug-in must be flushed on the audio
    // thread, an inactive one on the main thread.
    if (self.active)
        self.checkAudioThread ("clap_plugin_params.flush");
    else
        self.checkMainThread ("clap_plugin_params.flush");

    // The || chain stops at the first null, so in and out are tested before their members are
    // read. The three function pointers tested are the ones paramsFlush is handed.
    if (in == nullptr || in->size == nullptr || in->get == nullptr || out == nullptr || out->try_push == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_params.flush called with a null or incomplete event list");
        return;
    }

    self.paramsFlush (in, out);
}

// A linear scan in index order. An index whose paramsInfo fails is skipped rather than ending the
// search. With duplicate ids the lowest index wins, and -1 means no parameter has the id.
int32_t Plugin::findParamIndex (clap_id id) const
{
    const auto count = paramsCount();
    clap_param_info info {};

    for (uint32_t i = 0; i < count; ++i)
        if (paramsInfo (i, &info) && info.id == id)
            return static_cast<int32_t> (i);

    return -1;
}

bool Plugin::isValidParamId (clap_id id) const
{
    return findParamIndex (id) >= 0;
}

// Returns false both for an unknown id and when paramsInfo fails at the found index. In either
// case info may have been left untouched.
bool Plugin::findParamInfo (clap_id id, clap_param_info* info) const
{
    const auto index = findParamIndex (id);
    return index >= 0 && paramsInfo (static_cast<uint32_t> (index), info);
}

} // namespace clap::helpers
