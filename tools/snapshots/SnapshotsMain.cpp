// Renders the editor without a window and writes PNG snapshots of it.
// Usage: velmora_snapshots <output folder>
// Writes editor-<scale>-main.png and editor-<scale>-settings.png for the scales 0.75, 1 and 2, each
// at the editor's own size for that scale (for example 750 x 570 at 0.75).
#include "VelmoraSantoorEditor.h"
#include "VelmoraSantoorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Written beside the target and moved over it, so that a reader never sees half a file.
bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        juce::PNGImageFormat png;
        if (! (out.openedOk() && png.writeImageToStream (image, out)))
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool snapshot (const juce::File& folder, float scale, const char* scaleName)
{
    // A data folder that does not exist: factory presets only.
    velmora::VelmoraSantoorProcessor processor (folder.getChildFile ("no-data-folder"));
    processor.uiScale.store (scale);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorAndMakeActive());
    auto* santoorEditor = dynamic_cast<velmora::VelmoraSantoorEditor*> (editor.get());
    if (santoorEditor == nullptr)
        return false;

    auto shoot = [&] (const char* page)
    {
        dispatchPendingMessages();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile (juce::String ("editor-") + scaleName + "-" + page + ".png");
        const auto ok = writePng (image, file);
        std::printf ("%s %s (%d x %d)\n", ok ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8(),
                     image.getWidth(), image.getHeight());
        return ok;
    };

    auto ok = shoot ("main");

    // Click the gear and let the button's down-flash pass: it ends once the button has been
    // painted down, as a window would paint it.
    auto& gear = santoorEditor->getContent().getSettingsButton();
    gear.triggerClick();
    dispatchPendingMessages();
    for (int i = 0; i < 100 && gear.getState() != juce::Button::buttonNormal; ++i)
    {
        gear.createComponentSnapshot (gear.getLocalBounds());
        juce::Thread::sleep (10);
        dispatchPendingMessages();
    }
    ok = gear.getToggleState() && gear.getState() == juce::Button::buttonNormal && shoot ("settings") && ok;

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velmora_snapshots <output folder>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "velmora_snapshots: cannot create %s\n", argv[1]);
        return 1;
    }

    auto ok = snapshot (folder, 0.75f, "0.75");
    ok = snapshot (folder, 1.0f, "1") && ok;
    ok = snapshot (folder, 2.0f, "2") && ok;
    return ok ? 0 : 1;
}
