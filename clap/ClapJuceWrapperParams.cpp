// The parameter bridge: CLAP ids and infos, values and texts, host values delivered to the JUCE
// parameters, and JUCE-side changes queued for the host.
#include "ClapJuceWrapper.h"
#include "ClapText.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{
// Whether the text starts, after white space and a sign, with a decimal number.
bool startsWithNumber (const juce::String& text) noexcept
{
    // After skipping leading white space, at most one sign and then one dot are stepped over. So "
    // -3" and "+.5" count as numbers, while "-", "." and "abc" do not.
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '+' || *p == '-')
        ++p;

    if (*p == '.')
        ++p;

    return juce::CharacterFunctions::isDigit (*p);
}

// Whether the text named the value the parameter's parser made of it. A choice parser answers
// its first item for a name it does not know, so the item it chose must be the one typed.
bool textNamesValue (const juce::AudioProcessorParameter& parameter, const juce::String& text, float parsed)
{
    // For a choice, the parsed value is turned back into its item text and compared without case.
    // With items "Sine" and "Saw", typing "saw" matches. Typing "xyz" parses to "Sine", which does
    // not match, so it is refused.
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        return parameter.getText (parsed, 1024).equalsIgnoreCase (text);

    // Any text is accepted for a boolean parameter, whatever its parser made of it.
    if (parameter.isBoolean())
        return true;

    // Every other parameter needs text that opens with a number.
    return startsWithNumber (text);
}
} // namespace

// Read by the listener on every parameter change, written on the audio thread: no lock behind it.
static_assert (std::atomic<std::thread::id>::is_always_lock_free);

clap_id clapIdForParameterId (const juce::String& parameterId) noexcept
{
    // The JUCE id string's hash becomes the CLAP id, so the same id string gives the same CLAP id
    // every time.
    return static_cast<clap_id> (parameterId.hashCode());
}

//==================================================================================================
juce::AudioProcessorParameter* ClapJuceWrapper::parameterForId (clap_id id) const
{
    const auto found = paramVariantsById.find (id);
    // An id with no record gives nullptr.
    return found != paramVariantsById.end() ? found->second.processorParam : nullptr;
}

clap_id ClapJuceWrapper::clapIdForParamIndex (int parameterIndex) const
{
    // An out-of-range index gives CLAP_INVALID_ID, and queueParamEvent then drops the event.
    if (parameterIndex < 0 || parameterIndex >= static_cast<int> (parameterList.size()))
        return CLAP_INVALID_ID;

    const auto* parameter = parameterList[static_cast<size_t> (parameterIndex)];

    // A CLAP id stored for the parameter wins. Otherwise it is hashed from the parameter's JUCE
    // id, or, for a parameter without one, from its index as text: index 7 hashes "7".
    if (const auto found = clapIdsByParam.find (parameter); found != clapIdsByParam.end())
        return found->second;

    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
    return clapIdForParameterId (withId != nullptr ? withId->paramID : juce::String (parameterIndex));
}

uint32_t ClapJuceWrapper::paramsCount() const
{
    // The count is the size of validParamIds, while paramsInfo walks parameterList by index.
    return static_cast<uint32_t> (validParamIds.size());
}

bool ClapJuceWrapper::isValidParamId (clap_id id) const
{
    return validParamIds.count (id) != 0;
}

bool ClapJuceWrapper::paramsInfo (uint32_t index, clap_param_info* info) const
{
    // The index goes through parameterList to a CLAP id, and the id goes to its variant record. An
    // index that leads to no record answers false.
    const auto id = clapIdForParamIndex (static_cast<int> (index));
    const auto found = paramVariantsById.find (id);

    if (found == paramVariantsById.end())
        return false;

    auto* parameter = found->second.processorParam;
    std::memset (info, 0, sizeof (*info));

    info->id = id;
    // Boolean parameters are reported as stepped, and only automatable ones carry the automatable
    // flag.
    info->flags = (parameter->isAutomatable() ? static_cast<uint32_t> (CLAP_PARAM_IS_AUTOMATABLE) : 0u)
                | (parameter->isBoolean() ? static_cast<uint32_t> (CLAP_PARAM_IS_STEPPED) : 0u);
    // The cookie is the address of the map's own record. applyParamValueEvent takes it back only
    // when it is found in parameterCookies.
    info->cookie = const_cast<JUCEParameterVariant*> (&found->second);
    copyText (parameter->getName (CLAP_NAME_SIZE), info->name, CLAP_NAME_SIZE);

    juce::StringArray groupNames;

    // The module path is the names of the parameter's groups joined by "/", for example
    // "Filter/Envelope".
    for (const auto* group : processor->getParameterTree().getGroupsForParameter (parameter))
        groupNames.add (group->getName());

    copyText (groupNames.joinIntoString ("/"), info->module, CLAP_NAME_SIZE);

    // Values cross in JUCE's normalised 0 to 1 range, so the default is normalised too and the
    // host never sees plain units.
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = static_cast<double> (parameter->getDefaultValue());
    return true;
}

bool ClapJuceWrapper::paramsValue (clap_id id, double* value)
{
    *value = static_cast<double> (parameterForId (id)->getValue());
    return true;
}

bool ClapJuceWrapper::paramsValueToText (clap_id id, double value, char* text, uint32_t size)
{
    // The size is clamped to INT_MAX for JUCE's int argument, and copyText then fits the text into
    // size bytes.
    const auto display = parameterForId (id)->getText (static_cast<float> (value),
                                                        static_cast<int> (std::min<uint32_t> (size, INT_MAX)));
    copyText (display, text, size);
    return true;
}

bool ClapJuceWrapper::paramsTextToValue (clap_id id, const char* text, double* value)
{
    const auto* parameter = parameterForId (id);
    const auto typed = juce::String::fromUTF8 (text);

    // JUCE's parser answers a normalised value. That value is handed back only if the checks below
    // accept the text.
    const float normalised = parameter->getValueForText (typed);

    // Text the parser cannot read would silently give the parameter's first value.
    if (! std::isfinite (normalised) || ! textNamesValue (*parameter, typed, normalised))
        return false;

    *value = static_cast<double> (normalised);
    return true;
}

void ClapJuceWrapper::paramsFlush (const clap_input_events* in, const clap_output_events* out)
{
    // JUCE-side changes already queued go out before the host's events are applied.
    drainParamQueue (out);

    const uint32_t numEvents = in->size (in);

    for (uint32_t i = 0; i < numEvents; ++i)
        processInputEvent (in->get (in, i), 0);

    forgetHostTransport();
}

//==================================================================================================
void ClapJuceWrapper::applyParamValueEvent (const clap_event_param_value& event)
{
    // The cookie is trusted only when it is one of the records handed out; otherwise the id decides.
    const JUCEParameterVariant* variant = nullptr;

    // A cookie is dereferenced only when it is one of the handed-out records. Any other pointer
    // falls back to looking up the id.
    if (event.cookie != nullptr && parameterCookies.count (event.cookie) != 0)
    {
        variant = static_cast<const JUCEParameterVariant*> (event.cookie);
    }
    else
    {
        const auto found = paramVariantsById.find (event.param_id);

        if (found == paramVariantsById.end())
            return;

        variant = &found->second;
    }

    // The value is narrowed to float. NaN and infinity are dropped, and so is a double too large
    // for a float, which becomes infinity.
    const auto value = static_cast<float> (event.value);

    if (! std::isfinite (value))
        return;

    auto* parameter = variant->processorParam;

    // An unchanged value sets nothing and notifies no listener.
    if (parameter->getValue() == value)
        return;

    // The value is set first, and the listeners are told separately below.
    parameter->setValue (value);

    // Marks this thread while the listeners run, so audioProcessorParameterChanged on this thread
    // does not queue the host's own value back to it. Exchange and restore keep an outer mark in
    // place when applies nest.
    const auto previous = applyingHostParamValue.exchange (std::this_thread::get_id());
    parameter->sendValueChangedMessageToListeners (value);
    applyingHostParamValue = previous;
}

void ClapJuceWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // Only changes raised on a thread that is applying a host value are skipped. Changes from
    // every other thread are still queued.
    if (applyingHostParamValue.load() == std::this_thread::get_id())
        return;

    queueParamEvent (CLAP_EVENT_PARAM_VALUE, parameterIndex, newValue);
}

void ClapJuceWrapper::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // A gesture event carries the parameter's current value. Indices outside the list are ignored.
    if (parameterIndex >= 0 && parameterIndex < static_cast<int> (parameterList.size()))
        queueParamEvent (CLAP_EVENT_PARAM_GESTURE_BEGIN, parameterIndex, parameterList[static_cast<size_t> (parameterIndex)]->getValue());
}

void ClapJuceWrapper::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (parameterIndex >= 0 && parameterIndex < static_cast<int> (parameterList.size()))
        queueParamEvent (CLAP_EVENT_PARAM_GESTURE_END, parameterIndex, parameterList[static_cast<size_t> (parameterIndex)]->getValue());
}

void ClapJuceWrapper::queueParamEvent (uint16_t type, int parameterIndex, float value)
{
    // The JUCE index becomes the CLAP id at queue time, and the entry is queued with flags 0.
    const auto id = clapIdForParamIndex (parameterIndex);

    if (id == CLAP_INVALID_ID)
        return;

    // A full queue drops the entry; the host is still asked to flush what is waiting.
    paramsToHostQueue.push (ParamQueueEntry { type, 0, id, value });
    requestParamsFlush();
}

void ClapJuceWrapper::requestParamsFlush()
{
    // Flush is requested only when the host offers the params extension.
    if (hostAccess.canUseParams())
        hostAccess.hostParams->request_flush (hostAccess.host);
}

void ClapJuceWrapper::drainParamQueue (const clap_output_events* out)
{
    ParamQueueEntry entry;

    // Pops until the queue is empty. Each entry becomes a value event or a gesture event at time
    // 0.
    while (paramsToHostQueue.pop (entry))
    {
        if (entry.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, entry.flags };
            event.param_id = entry.paramId;
            event.cookie = nullptr;
            // A value of -1 for the note id, port, channel and key makes the event apply to the
            // whole parameter rather than to one note.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = static_cast<double> (entry.value);
            out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture event {};
            // Every other entry is a gesture begin or end, and both use the gesture event struct
            // with the entry's own type.
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, static_cast<uint16_t> (entry.type), entry.flags };
            event.param_id = entry.paramId;
            out->try_push (out, &event.header);
        }
    }
}

//==================================================================================================
void ClapJuceWrapper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
    {
        // While preparing, the change is only recorded in latencyChangedDuringPrepare, and no
        // restart is asked for here.
        if (preparingToPlay)
        {
            latencyChangedDuringPrepare = true;
        }
        else
        {
            // The restart request runs on the main thread. The task checks destroying first
            // because it may run after destruction has begun.
            runOnMainThread ([this]
            {
                if (destroying)
                    return;

                if (hostAccess.canUseLatency())
                {
                    // The flag is set before the request, so it is already in place when the host
                    // acts on the restart.
                    latencyRestartRequested = true;
                    hostAccess.host->request_restart (hostAccess.host);
                }
            });
        }
    }

    // A program change can move every value, so the host is asked to rescan the values.
    if (details.programChanged)
        requestParamsRescan (CLAP_PARAM_RESCAN_VALUES);

    if (details.nonParameterStateChanged)
    {
        // A change outside the parameters marks the host's state dirty, so the host knows the
        // state needs saving.
        runOnMainThread ([this]
        {
            if (destroying || ! hostAccess.canUseState())
                return;

            hostAccess.checkHostCallOnMainThread ("state.mark_dirty");
            hostAccess.hostState->mark_dirty (hostAccess.host);
        });
    }

    // A change to parameter info asks for a rescan of values, texts and infos.
    if (details.parameterInfoChanged)
        requestParamsRescan (CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_INFO);
}

void ClapJuceWrapper::requestParamsRescan (clap_param_rescan_flags flags)
{
    // The rescan runs on the main thread, at once when the host confirms the call is already there
    // and otherwise through the queue.
    runOnMainThread ([this, flags]
    {
        if (destroying || ! hostAccess.canUseParams())
            return;

        hostAccess.checkHostCallOnMainThread ("params.rescan");
        hostAccess.hostParams->rescan (hostAccess.host, flags);
    });
}

} // namespace velmora
