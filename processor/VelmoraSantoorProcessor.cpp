#include "VelmoraSantoorProcessor.h"

#include "EngineDriver.h"
#include "SantoorEngine.h"
#include "VelmoraSantoorEditor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace velmora
{
namespace
{
    // How often the message thread looks for a preset change made on another thread.
    constexpr int untoldChangePollMs = 50;
}

VelmoraSantoorProcessor::VelmoraSantoorProcessor (juce::File dataFolder)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createLayout()),
      library (std::move (dataFolder))
{
    for (int i = 0; i < numParameters; ++i)
    {
        parameters[static_cast<std::size_t> (i)] = apvts.getParameter (parameterIds[static_cast<std::size_t> (i)]);
        rawValues[static_cast<std::size_t> (i)] = apvts.getRawParameterValue (parameterIds[static_cast<std::size_t> (i)]);
        jassert (parameters[static_cast<std::size_t> (i)] != nullptr && rawValues[static_cast<std::size_t> (i)] != nullptr);
    }

    library.loadFactoryPresets();
    library.scanUserPresets();

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            apvts.addParameterListener (withId->paramID, this);

    untoldChangePoll.startTimer (untoldChangePollMs);

    const auto concert = std::string ("factory/Concert");
    for (const auto* list : { &library.factoryPresets, &library.userPresets })
        for (const auto& preset : *list)
            if (presetKey (preset) == concert)
            {
                applyPreset (preset);
                return;
            }
}

VelmoraSantoorProcessor::~VelmoraSantoorProcessor()
{
    untoldChangePoll.stopTimer();
    cancelPendingUpdate();
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            apvts.removeParameterListener (withId->paramID, this);
}

const juce::String VelmoraSantoorProcessor::getName() const { return "Velmora Santoor"; }

void VelmoraSantoorProcessor::prepareToPlay (double sampleRate, int)
{
    // A rate no engine can be prepared for keeps the engine there is (or none).
    if (auto prepared = prepareEngine (sampleRate, snapshotEngineParams()))
        engine = std::move (prepared);
}

void VelmoraSantoorProcessor::releaseResources() {}

void VelmoraSantoorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (engine == nullptr)
    {
        buffer.clear();
        return;
    }

    if (buffer.getNumChannels() < 2)
    {
        buffer.clear();
        // Nothing to render into, but note-offs, the pedal and all-notes-off must still reach
        // the engine, or keys would stick. Keyboard notes keep waiting for a block that renders.
        for (const auto event : midi)
            handleMidiMessage (*engine, event.data, event.numBytes);
        return;
    }

    // The engine writes every sample of the first two channels; any further ones stay silent.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // A new snapshot only when a value has moved since the last one.
    if (parametersMoved.load (std::memory_order_relaxed) && parametersMoved.exchange (false, std::memory_order_acquire))
        engine->applyParams (snapshotEngineParams());

    // (With no note waiting the queue is left as it is: a read of nothing still stores its position.)
    if (keyboardFifo.getNumReady() > 0)
    {
        const auto ready = keyboardFifo.read (keyboardFifo.getNumReady());
        ready.forEach ([this] (int index) { playKeyboardNote (*engine, keyboardNotes[static_cast<std::size_t> (index)]); });
    }

    BlockRenderer renderer (*engine, buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    for (const auto event : midi)
        renderer.handleEvent (event.samplePosition, event.data, event.numBytes);
    renderer.finish();
}

double VelmoraSantoorProcessor::getTailLengthSeconds() const { return 10.0; }
bool VelmoraSantoorProcessor::acceptsMidi() const { return true; }
bool VelmoraSantoorProcessor::producesMidi() const { return false; }

void VelmoraSantoorProcessor::reset()
{
    if (engine != nullptr)
        engine->reset();
}

juce::AudioProcessorEditor* VelmoraSantoorProcessor::createEditor() { return new VelmoraSantoorEditor (*this); }
bool VelmoraSantoorProcessor::hasEditor() const { return true; }

int VelmoraSantoorProcessor::getNumPrograms() { return 1; }
int VelmoraSantoorProcessor::getCurrentProgram() { return 0; }
void VelmoraSantoorProcessor::setCurrentProgram (int) {}
const juce::String VelmoraSantoorProcessor::getProgramName (int) { return {}; }
void VelmoraSantoorProcessor::changeProgramName (int, const juce::String&) {}

bool VelmoraSantoorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() && layouts.getMainInputChannelSet().size() > 0)
        return false;
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VelmoraSantoorProcessor::parameterChanged (const juce::String&, float)
{
    // The value tree calls this after it has stored the new value, on whichever thread moved it.
    parametersMoved.store (true, std::memory_order_release);
    if (loadingPreset.load())
        return;
    if (presetDirty.exchange (true))
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
    else
        presetChangeUntold = true;
}

void VelmoraSantoorProcessor::UntoldChangePoll::timerCallback()
{
    if (owner.presetChangeUntold.exchange (false))
        owner.handleAsyncUpdate();
}

void VelmoraSantoorProcessor::handleAsyncUpdate()
{
    if (onPresetChanged)
        onPresetChanged();
}

EngineParams VelmoraSantoorProcessor::snapshotEngineParams() const
{
    EngineParams p;
    // Unrolled over the table: each field is written straight from its parameter's value.
    const auto take = [&]<std::size_t i> (std::integral_constant<std::size_t, i>)
    {
        const float value = rawValues[i]->load (std::memory_order_relaxed);
        if constexpr (parameterTable[i].isChoice())
        {
            constexpr auto field = parameterTable[i].indexField;
            p.*field = static_cast<std::int32_t> (juce::roundToInt (value));
        }
        else
        {
            constexpr auto field = parameterTable[i].floatField;
            p.*field = value;
        }
    };
    [&]<std::size_t... i> (std::index_sequence<i...>) { (take (std::integral_constant<std::size_t, i> {}), ...); }
        (std::make_index_sequence<parameterTable.size()>());
    return p;
}

void VelmoraSantoorProcessor::queueKeyboardNote (int note, float velocity)
{
    const auto scope = keyboardFifo.write (1);
    if (scope.blockSize1 > 0)
        keyboardNotes[static_cast<std::size_t> (scope.startIndex1)] = { note, velocity };
    else if (scope.blockSize2 > 0)
        keyboardNotes[static_cast<std::size_t> (scope.startIndex2)] = { note, velocity };
}

KeyboardNote VelmoraSantoorProcessor::getQueuedKeyboardNote (int position) const noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    keyboardFifo.prepareToRead (position + 1, start1, size1, start2, size2);
    if (position < 0 || position >= size1 + size2)
        return {};
    const auto slot = position < size1 ? start1 + position : start2 + (position - size1);
    return keyboardNotes[static_cast<std::size_t> (slot)];
}

void VelmoraSantoorProcessor::applyPreset (const Preset& preset)
{
    loadingPreset = true;
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        auto normalised = parameter->getDefaultValue();
        const auto it = preset.params.find (parameterIds[i]);
        // An infinity is clamped like any other number out of range; NaN is no number at all.
        if (it != preset.params.end() && ! std::isnan (it->second))
        {
            const auto& range = parameter->getNormalisableRange();
            normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, it->second));
        }
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
    loadingPreset = false;

    currentPresetKey = presetKey (preset);
    currentPresetIndex = -1;
    const auto within = [&preset] (const std::vector<Preset>& list)
    {
        const std::less<const Preset*> before;
        return ! list.empty() && ! before (&preset, list.data()) && before (&preset, list.data() + list.size());
    };
    const auto& factory = library.factoryPresets;
    const auto& user = library.userPresets;
    if (within (factory))
        currentPresetIndex = static_cast<int> (&preset - factory.data());
    else if (within (user))
        currentPresetIndex = static_cast<int> (factory.size()) + static_cast<int> (&preset - user.data());

    presetDirty = false;
    if (onPresetChanged)
        onPresetChanged();
}

void VelmoraSantoorProcessor::stepPreset (int delta)
{
    const auto& factory = library.factoryPresets;
    const auto& user = library.userPresets;
    const auto n = static_cast<std::int64_t> (factory.size() + user.size());
    if (n == 0)
        return;

    const auto entry = [&] (std::int64_t i) -> const Preset&
    {
        const auto index = static_cast<std::size_t> (i);
        return index < factory.size() ? factory[index] : user[index - factory.size()];
    };

    // The position of the preset applied last is known unless the key came from a host state;
    // then the last entry with that key counts.
    std::int64_t current = -1;
    if (currentPresetIndex >= 0 && currentPresetIndex < n && presetKey (entry (currentPresetIndex)) == currentPresetKey)
        current = currentPresetIndex;
    else
        for (std::int64_t i = 0; i < n; ++i)
            if (presetKey (entry (i)) == currentPresetKey)
                current = i;

    std::int64_t next = 0;
    if (current >= 0)
        next = ((current + delta) % n + n) % n;   // 64-bit: no overflow for any delta
    else
        next = delta <= 0 ? n - 1 : 0;

    applyPreset (entry (next));
}
} // namespace velmora
