// The editor through the bridge in process, where the tests see the processor behind it: an
// editor already open elsewhere is never made a second time, and closing the editor while the
// mouse holds a key of the on-screen keyboard leaves no key held.
#include "SantoorInProcess.h"

#include "EmbeddedEditor.h"
#include "HostWindow.h"

#include <atomic>
#include <thread>

namespace velmora::test
{
namespace
{

using testhost::EmbeddedEditor;
using testhost::HostWindow;

TEST_F (SantoorInProcess, AnEditorOpenElsewhereIsNotMadeASecondTime)
{
    const auto& gui = *instance.gui();
    std::unique_ptr<juce::AudioProcessorEditor> elsewhere (processor->createEditorAndMakeActive());
    ASSERT_NE (elsewhere, nullptr);

    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui.create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ (processor->getActiveEditor(), elsewhere.get());
    EXPECT_FALSE (gui.get_size (plugin, &width, &height)) << "no GUI was created";
    EXPECT_EQ (host.timers().size(), 1u) << "the instance's own timer, and no other";

    processor->editorBeingDeleted (elsewhere.get());
    elsewhere.reset();
    host.clearRecord();

    ASSERT_TRUE (gui.create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_NE (processor->getActiveEditor(), nullptr);
    ASSERT_TRUE (gui.get_size (plugin, &width, &height));
    EXPECT_EQ (width, 800u);
    EXPECT_EQ (height, 608u);

    gui.destroy (plugin);
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    EXPECT_TRUE (host.logMessages().empty());
}

TEST_F (SantoorInProcess, TheHostTimerDeliversJuceMessagesWithNoEditorOpen)
{
    // What JUCE's timer thread and a change on the audio thread do: post from another thread.
    std::atomic<int> delivered { 0 };
    std::thread poster ([&delivered]
                        {
                            for (int i = 0; i < 3; ++i)
                                juce::MessageManager::callAsync ([&delivered] { ++delivered; });
                        });
    poster.join();
    ASSERT_EQ (processor->getActiveEditor(), nullptr);

    ASSERT_EQ (host.fireTimers(), 1);
    EXPECT_EQ (delivered.load(), 3);
    EXPECT_TRUE (host.logMessages().empty());
}

struct SantoorInProcessWithRefusingHost : SantoorInProcess
{
    SantoorInProcessWithRefusingHost() : SantoorInProcess (options()) {}

    static testhost::HostOptions options()
    {
        testhost::HostOptions o;
        o.acceptResize = false;
        return o;
    }

    std::pair<uint32_t, uint32_t> size() const
    {
        uint32_t width = 0, height = 0;
        EXPECT_TRUE (instance.gui()->get_size (plugin, &width, &height));
        return { width, height };
    }
};

TEST_F (SantoorInProcessWithRefusingHost, AnEditorResizingItselfAsksTheHostOnceAndKeepsItsSizeWhenRefused)
{
    ASSERT_TRUE (instance.gui()->create (plugin, CLAP_WINDOW_API_X11, false));
    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);

    // What the corner grip does at the end of a drag.
    editor->setSize (1000, 760);
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ (host.resizeRequests(), (Sizes { { 1000, 760 } }));
    EXPECT_EQ (size(), (std::pair<uint32_t, uint32_t> { 1000, 760 }));

    // A size from the host goes to the editor, and nothing goes back.
    ASSERT_TRUE (instance.gui()->set_size (plugin, 921, 700));
    EXPECT_EQ (editor->getWidth(), 921);
    EXPECT_EQ (editor->getHeight(), 700);
    EXPECT_FLOAT_EQ (processor->uiScale.load(), 0.921f);
    EXPECT_EQ (host.resizeRequests().size(), 1u);

    // At the host's scale the editor keeps its own units and the host gets scaled pixels.
    ASSERT_TRUE (instance.gui()->set_scale (plugin, 2.0));
    EXPECT_EQ (editor->getWidth(), 921);
    EXPECT_EQ (size(), (std::pair<uint32_t, uint32_t> { 1842, 1400 }));
    EXPECT_EQ (host.resizeRequests().back(), (std::pair<uint32_t, uint32_t> { 1842, 1400 }));

    instance.gui()->destroy (plugin);
    EXPECT_TRUE (host.logMessages().empty());
}

struct GuiWindowInProcess : SantoorInProcess
{
    void SetUp() override
    {
        if (! HostWindow::displayAvailable())
            GTEST_SKIP() << "needs an X display with XTest (ctest runs these under xvfb-run as clap_gui_window_tests)";
    }
};

TEST_F (GuiWindowInProcess, ClosingTheEditorWhileTheMouseHoldsAKeyReleasesIt)
{
    EmbeddedEditor editor (instance);
    editor.window().moveMouse (4000, 4000);
    ASSERT_TRUE (editor.waitUntilShown());

    // The gear, then a press on the keyboard's first white key (G2, note 43) that is not let go.
    editor.click (766, 24);
    editor.window().pressButton (38, 432);
    editor.runUntil ([this] { return processor->getNumQueuedKeyboardNotes() > 0; });

    ASSERT_EQ (processor->getNumQueuedKeyboardNotes(), 1);
    const auto pressed = processor->getQueuedKeyboardNote (0);
    EXPECT_EQ (pressed.note, 43);
    EXPECT_GT (pressed.velocity, 0.0f);

    editor.close();
    ASSERT_EQ (processor->getNumQueuedKeyboardNotes(), 2);
    const auto released = processor->getQueuedKeyboardNote (1);
    EXPECT_EQ (released.note, 43);
    EXPECT_EQ (released.velocity, 0.0f);

    // The button comes up over a window that no longer has an editor: nothing more happens.
    editor.window().releaseButton (38, 432);
    editor.run (50);
    EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 2);
}

} // namespace
} // namespace velmora::test
