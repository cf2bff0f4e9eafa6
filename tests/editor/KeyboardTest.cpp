// The on-screen keyboard plays through the processor's keyboard note queue.
#include "EditorTestSupport.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <vector>

namespace velmora::test
{
namespace
{
struct Queued
{
    int note;
    float velocity;
    bool operator== (const Queued& o) const { return note == o.note && velocity == o.velocity; }
};

void PrintTo (const Queued& q, std::ostream* os) { *os << "(" << q.note << ", " << q.velocity << ")"; }

class KeyboardTest : public EditorFixture
{
protected:
    std::vector<Queued> queued() const
    {
        std::vector<Queued> notes;
        for (int i = 0; i < processor->getNumQueuedKeyboardNotes(); ++i)
        {
            const auto n = processor->getQueuedKeyboardNote (i);
            notes.push_back ({ static_cast<int> (n.note), n.velocity });
        }
        return notes;
    }

    juce::MidiKeyboardComponent& keyboard() { return page().getKeyboard(); }
    juce::MidiKeyboardState& keyboardState() { return page().getKeyboardState(); }
};

TEST_F (KeyboardTest, NotesAreQueuedWithTheirVelocityAndReleasedWithZero)
{
    openEditor();
    keyboardState().noteOn (1, 60, 0.8f);
    keyboardState().noteOff (1, 60, 0.5f);   // the release velocity is not passed on
    keyboardState().noteOn (3, 45, 0.25f);   // any channel
    keyboardState().noteOn (1, 50, 0.0f);    // a note-on of velocity 0 plays as a release
    EXPECT_EQ (queued(), (std::vector<Queued> { { 60, 0.8f }, { 60, 0.0f }, { 45, 0.25f }, { 50, 0.0f } }));
}

TEST_F (KeyboardTest, KeysHeldWhenTheEditorClosesAreReleased)
{
    openEditor();
    // The keyboard plays a mouse-held or a computer-held key as a note-on on channel 1.
    keyboardState().noteOn (1, 72, 1.0f);
    keyboardState().noteOn (1, 64, 0.7f);
    keyboardState().noteOn (1, 67, 0.6f);
    keyboardState().noteOff (1, 67, 0.0f);

    closeEditor();

    EXPECT_EQ (queued(), (std::vector<Queued> { { 72, 1.0f }, { 64, 0.7f }, { 67, 0.6f }, { 67, 0.0f },
                                                { 64, 0.0f }, { 72, 0.0f } }));
}

TEST_F (KeyboardTest, ClosingWithNothingHeldQueuesNothing)
{
    openEditor();
    keyboardState().noteOn (1, 50, 1.0f);
    keyboardState().noteOff (1, 50, 0.0f);
    closeEditor();
    EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 2);
}

TEST_F (KeyboardTest, HostNotesDoNotLightKeys)
{
    openEditor();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    juce::AudioBuffer<float> buffer (2, 64);
    processor->processBlock (buffer, midi);
    EXPECT_FALSE (keyboardState().isNoteOnForChannels (0xffff, 60));
}

// A plug-in leaves X errors to its host; like most hosts, this one notes them and goes on (a bare
// X server without a window manager lacks some of the window-manager atoms JUCE sets).
int hostXErrorHandler (Display*, XErrorEvent*)
{
    return 0;
}

// Mouse presses reach a component only when it lies in a window on the desktop, so these tests
// need a display; ctest runs them through xvfb-run as the entry editor_window_tests.
class KeyboardWindowTest : public KeyboardTest
{
protected:
    void SetUp() override
    {
        const auto* display = std::getenv ("DISPLAY");
        if (display == nullptr || *display == 0)
            GTEST_SKIP() << "needs a display (ctest runs these under xvfb-run as editor_window_tests)";
        XSetErrorHandler (hostXErrorHandler);

        auto& e = openEditor();
        e.addToDesktop (0);
        e.setVisible (true);
        dispatchMessagesFor (50);
        ASSERT_NE (e.getPeer(), nullptr);
        click (content().getSettingsButton());
        ASSERT_TRUE (page().isShowing());
    }

    // A point in the lower half of a key, where only that key lies.
    juce::Point<float> pointOnKey (int note)
    {
        const auto r = keyboard().getRectangleForKey (note);
        return { r.getCentreX(), r.getY() + r.getHeight() * 0.75f };
    }
};

TEST_F (KeyboardWindowTest, MousePressAndReleaseOnAKey)
{
    auto& kb = keyboard();
    const auto p = pointOnKey (62);
    const auto expected = kb.getNoteAndVelocityAtPosition (p);
    ASSERT_EQ (expected.note, 62);
    ASSERT_GT (expected.velocity, 0.0f);

    kb.mouseDown (mouseEventAt (kb, p));
    EXPECT_EQ (queued(), (std::vector<Queued> { { 62, expected.velocity } }));
    kb.mouseUp (mouseEventAt (kb, p));
    EXPECT_EQ (queued(), (std::vector<Queued> { { 62, expected.velocity }, { 62, 0.0f } }));
}

TEST_F (KeyboardWindowTest, KeyHeldByTheMouseWhenTheEditorClosesIsReleased)
{
    auto& kb = keyboard();
    const auto p = pointOnKey (43);
    const auto velocity = kb.getNoteAndVelocityAtPosition (p).velocity;
    kb.mouseDown (mouseEventAt (kb, p));
    ASSERT_EQ (queued(), (std::vector<Queued> { { 43, velocity } }));

    closeEditor();
    EXPECT_EQ (queued(), (std::vector<Queued> { { 43, velocity }, { 43, 0.0f } }));
}

TEST_F (KeyboardWindowTest, DraggingAcrossKeysReleasesTheOldKey)
{
    auto& kb = keyboard();
    const auto from = pointOnKey (60), to = pointOnKey (64);
    kb.mouseDown (mouseEventAt (kb, from));
    kb.mouseDrag (mouseEventAt (kb, to));
    const auto notes = queued();
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].note, 60);
    EXPECT_EQ (notes[1], (Queued { 60, 0.0f }));
    EXPECT_EQ (notes[2].note, 64);
    EXPECT_GT (notes[2].velocity, 0.0f);
}
} // namespace
} // namespace velmora::test
