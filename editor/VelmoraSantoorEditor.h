#pragma once

#include "EditorContent.h"
#include "EditorDesign.h"
#include "Faces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmora
{
class VelmoraSantoorProcessor;

// The plug-in window: sizes itself from the processor's scale, draws the fixed 1000 x 760 design
// scaled to its width and remembers the scale in the processor.
class VelmoraSantoorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr float minScale = 0.75f;
    static constexpr float maxScale = 2.0f;
    static constexpr float fallbackScale = 0.8f;

    explicit VelmoraSantoorEditor (VelmoraSantoorProcessor&);
    ~VelmoraSantoorEditor() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    EditorContent& getContent() noexcept { return content; }

private:
    VelmoraSantoorProcessor& santoor;
    std::shared_ptr<gui::Faces> faces;   // keeps the typefaces loaded for as long as content lives
    EditorContent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraSantoorEditor)
};
} // namespace velmora
