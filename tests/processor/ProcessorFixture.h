#pragma once

#include "VelmoraSantoorProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test
{
// A JUCE message thread and a temporary data folder, removed again after the test.
class ProcessorFixture : public ::testing::Test
{
protected:
    ProcessorFixture()
        : dataFolder (juce::File::createTempFile ("velmora-data"))
    {
    }

    ~ProcessorFixture() override { dataFolder.deleteRecursively(); }

    juce::File presetsFolder() const
    {
        auto folder = dataFolder.getChildFile ("Presets");
        folder.createDirectory();
        return folder;
    }

    void writePreset (const juce::String& fileName, const juce::String& json) const
    {
        ASSERT_TRUE (presetsFolder().getChildFile (fileName).replaceWithText (json));
    }

    std::unique_ptr<VelmoraSantoorProcessor> makeProcessor() const
    {
        return std::make_unique<VelmoraSantoorProcessor> (dataFolder);
    }

    static juce::RangedAudioParameter& parameter (VelmoraSantoorProcessor& p, const char* id)
    {
        auto* result = p.apvts.getParameter (id);
        EXPECT_NE (result, nullptr) << id;
        return *result;
    }

    static float plain (VelmoraSantoorProcessor& p, const char* id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    // Delivers a pending asynchronous update now, as the message loop would.
    static void deliverUpdate (VelmoraSantoorProcessor& p) { p.handleUpdateNowIfNeeded(); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File dataFolder;
};

// One processor built at the start, counting the calls of onPresetChanged.
class WithProcessor : public ProcessorFixture
{
protected:
    WithProcessor() { processor->onPresetChanged = [this] { ++presetChangedCalls; }; }

    void setPlain (const char* id, float value)
    {
        auto& p = parameter (*processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    std::unique_ptr<VelmoraSantoorProcessor> processor = makeProcessor();
    int presetChangedCalls = 0;
};
} // namespace velmora::test
