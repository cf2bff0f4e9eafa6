// Checked entry points of the audio-ports, note-ports and note-name extensions. Each get runs the
// whole count entry point first and refuses an index at or past the count.
#include "ClapPlugin.h"

namespace clap::helpers
{

// Each table lists the static entry points in the order its CLAP struct declares them: count, then
// info or get.
const clap_plugin_audio_ports Plugin::audioPortsExtension = { clapAudioPortsCount, clapAudioPortsGet };
const clap_plugin_note_ports Plugin::notePortsExtension = { clapNotePortsCount, clapNotePortsGet };
const clap_plugin_note_name Plugin::noteNameExtension = { clapNoteNameCount, clapNoteNameGet };

//==================================================================================================
// Audio ports

uint32_t Plugin::clapAudioPortsCount (const clap_plugin* record, bool isInput) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_audio_ports.count");
    return self.audioPortsCount (isInput);
}

bool Plugin::clapAudioPortsGet (const clap_plugin* record, uint32_t index, bool isInput, clap_audio_port_info* info) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_audio_ports.info");

    // Going through the count entry point rather than audioPortsCount repeats the main-thread
    // check; the count is asked for the same direction as the request.
    const auto count = clapAudioPortsCount (record, isInput);

    // The index is checked before the pointer, so a bad index is reported even when info is also
    // null; with no ports (count 0) every index is refused, and for count 2, index 2 is the first
    // one refused.
    if (index >= count)
    {
        self.indexOutOfBounds ("Host called clap_plugin_audio_ports.info() with an index out of bounds: ", index, count);
        return false;
    }

    if (info == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_audio_ports.info called with a null info pointer");
        return false;
    }

    // audioPortsInfo is reached only with an index below count and a non-null info, and its answer
    // goes back to the host as it is.
    return self.audioPortsInfo (index, isInput, info);
}

//==================================================================================================
// Note ports

uint32_t Plugin::clapNotePortsCount (const clap_plugin* record, bool isInput) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_note_ports.count");
    return self.notePortsCount (isInput);
}

bool Plugin::clapNotePortsGet (const clap_plugin* record, uint32_t index, bool isInput, clap_note_port_info* info) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_note_ports.info");

    // Same order as for audio ports: count, then index, then pointer.
    const auto count = clapNotePortsCount (record, isInput);

    if (index >= count)
    {
        self.indexOutOfBounds ("Host called clap_plugin_note_ports.info() with an index out of bounds: ", index, count);
        return false;
    }

    if (info == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_note_ports.info called with a null info pointer");
        return false;
    }

    // notePortsInfo sees only an index below count and a non-null info.
    return self.notePortsInfo (index, isInput, info);
}

//==================================================================================================
// Note names

uint32_t Plugin::clapNoteNameCount (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_note_name.count");
    return self.noteNameCount();
}

bool Plugin::clapNoteNameGet (const clap_plugin* record, uint32_t index, clap_note_name* noteName) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_note_name.get");

    // The count also collects the names afresh.
    const auto count = clapNoteNameCount (record);

    // index is unsigned, so the only refused values are those at or above the count just
    // collected.
    if (index >= count)
    {
        self.indexOutOfBounds ("host called clap_plugin_note_name.get with an index out of bounds: ", index, count);
        return false;
    }

    if (noteName == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_note_name.get called with a null note_name pointer");
        return false;
    }

    // noteNameGet is called only after the count, so the index refers to the names as they stand
    // after that call.
    return self.noteNameGet (index, noteName);
}

} // namespace clap::helpers
