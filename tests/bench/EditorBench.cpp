// Drawing the editor: a full repaint of the window at the usual scales, with and without the
// settings page, and the font look-up that every text of a repaint makes.
#include "Faces.h"
#include "VelmoraSantoorEditor.h"
#include "VelmoraSantoorProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Repaints the whole window into an image; range(0) is the scale in percent, range(1) whether
// the settings page is shown.
void BM_EditorFullRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    velmora::VelmoraSantoorProcessor processor (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                    .getChildFile ("velmora-bench-no-data"));
    processor.uiScale.store (static_cast<float> (state.range (0)) / 100.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorAndMakeActive());
    editor->setVisible (true);
    auto& content = dynamic_cast<velmora::VelmoraSantoorEditor&> (*editor).getContent();
    content.getSettingsPage().setVisible (state.range (1) != 0);
    content.getSettingsButton().setToggleState (state.range (1) != 0, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (500, 300));
    }
    state.counters["pixels"] = static_cast<double> (image.getWidth() * image.getHeight());

    processor.editorBeingDeleted (editor.get());
}
BENCHMARK (BM_EditorFullRepaint)->Args ({ 80, 0 })->Args ({ 80, 1 })->Args ({ 100, 0 })->Args ({ 200, 0 })->Args ({ 200, 1 })
    ->Unit (benchmark::kMillisecond);

// One makeFont call while an editor holds the typefaces: the lock, a shared pointer copy and a font.
void BM_MakeFont (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto faces = velmora::gui::sharedFaces();
    for (auto _ : state)
        benchmark::DoNotOptimize (velmora::makeFont (14.0f, 1));
}
BENCHMARK (BM_MakeFont);
} // namespace
