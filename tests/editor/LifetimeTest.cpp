// Editors come and go while the processor lives on: nothing of a closed editor may run, and the
// shared typefaces and artwork follow the open editors.
#include "EditorTestSupport.h"

namespace velmora::test
{
namespace
{
using LifetimeTest = EditorFixture;

TEST_F (LifetimeTest, ClosedEditorLeavesNothingBehindInTheProcessor)
{
    openEditor();
    EXPECT_TRUE (static_cast<bool> (processor->onPresetChanged));

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    closeEditor();
    EXPECT_FALSE (static_cast<bool> (processor->onPresetChanged));

    // A parameter change, a preset step and a state load now reach no editor code; under the
    // address sanitizer a call into the deleted editor would stop the test here.
    parameter ("tone").setValueNotifyingHost (0.9f);
    processor->handleUpdateNowIfNeeded();
    processor->stepPreset (1);
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    dispatchMessagesFor (150);
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
}

TEST_F (LifetimeTest, AnEditorCanBeOpenedAgainAfterClosing)
{
    openEditor();
    closeEditor();
    processor->uiScale.store (1.25f);
    auto& e = openEditor();
    EXPECT_EQ (e.getWidth(), 1250);
    EXPECT_EQ (e.getContent().getPresetLabel().getText(), "Concert");
    processor->stepPreset (1);
    EXPECT_EQ (e.getContent().getPresetLabel().getText(), "Bright Mallets");
}

TEST_F (LifetimeTest, StateLoadChangesTheScaleButNotTheOpenWindow)
{
    auto& e = openEditor();
    processor->uiScale.store (1.5f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    e.setSize (1000, 760);
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_FLOAT_EQ (processor->uiScale.load(), 1.5f);
    closeEditor();
    EXPECT_EQ (openEditor().getWidth(), 1500);
}

TEST_F (LifetimeTest, EditorsOfTwoInstancesShareTypefacesAndArtwork)
{
    VelmoraSantoorProcessor second (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile ("velmora-editor-tests-no-data"));
    std::weak_ptr<gui::Faces> faces;
    {
        openEditor();
        std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditorAndMakeActive());
        auto& otherContent = dynamic_cast<VelmoraSantoorEditor&> (*other).getContent();

        const auto shared = gui::sharedFaces();
        faces = shared;
        EXPECT_EQ (shared.use_count(), 3);   // each editor's share and this one
        EXPECT_EQ (otherContent.getBackground(), content().getBackground());

        closeEditor();
        EXPECT_EQ (shared.use_count(), 2);
        second.editorBeingDeleted (other.get());
    }
    EXPECT_TRUE (faces.expired());
}

TEST_F (LifetimeTest, ProcessorMakesOneEditorAtATime)
{
    openEditor();
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getActiveEditor(), editor.get());
    EXPECT_EQ (processor->createEditorAndMakeActive(), nullptr);
}
} // namespace
} // namespace velmora::test
