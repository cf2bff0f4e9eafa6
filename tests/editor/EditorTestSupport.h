#pragma once

#include "VelmoraSantoorEditor.h"
#include "VelmoraSantoorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace velmora::test
{
// Runs every message that is waiting on the message thread.
inline void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Runs the message loop for a while, so that timers fire.
inline void dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Clicks a button and lets its down-flash pass. The flash ends only after the button has been
// painted down once, which a window would do; here a snapshot of the button stands in for it.
inline void click (juce::Button& button)
{
    button.triggerClick();
    dispatchPendingMessages();
    for (int i = 0; i < 100 && button.getState() != juce::Button::buttonNormal; ++i)
    {
        button.createComponentSnapshot (button.getLocalBounds());
        dispatchMessagesFor (10);
    }
}

// A mouse event on a component at a point in its own coordinates.
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

// A processor on a data folder that does not exist (factory presets only), and its editor as the
// host opens and closes it.
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
        : processor (std::make_unique<VelmoraSantoorProcessor> (
              juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-editor-tests-no-data")))
    {
    }

    ~EditorFixture() override
    {
        closeEditor();
        processor.reset();
    }

    VelmoraSantoorEditor& openEditor()
    {
        editor.reset (processor->createEditorAndMakeActive());
        auto* santoorEditor = dynamic_cast<VelmoraSantoorEditor*> (editor.get());
        if (santoorEditor == nullptr)
            throw std::runtime_error ("createEditor made no VelmoraSantoorEditor");
        santoorEditor->setVisible (true);   // as the host shows it
        return *santoorEditor;
    }

    void closeEditor()
    {
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    EditorContent& content() { return dynamic_cast<VelmoraSantoorEditor&> (*editor).getContent(); }
    SettingsPage& page() { return content().getSettingsPage(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->apvts.getParameter (id); }
    float plainValue (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VelmoraSantoorProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace velmora::test
