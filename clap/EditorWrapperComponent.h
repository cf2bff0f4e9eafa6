// The component the wrapper puts into the host's window: it holds the processor's editor, carries
// the host's scale to it, passes the host's resizes on to the editor and the editor's own resizes
// (its corner grip) on to the host.
#pragma once

#include "ClapJuceWrapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
 #include <juce_gui_basics/native/juce_WindowsHooks_windows.h>
#endif

#include <memory>

namespace velmora
{

class ClapJuceWrapper::EditorWrapperComponent final : public juce::Component
{
public:
    EditorWrapperComponent (clap::helpers::HostAccess& hostAccess, ClapJuceWrapper& owner);
    ~EditorWrapperComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    // Takes the editor (null: none), scales it and takes its size.
    void setEditor (std::unique_ptr<juce::AudioProcessorEditor> newEditor, float scale);

    // Gives the editor a new scale, keeping the area it covers in editor units, and asks the
    // host for the size that makes.
    void applyScale (float scale);

    // Asks the host for the editor's size and takes it, whatever the host answers.
    void resizeToFitEditor();

private:
    // The editor's area in this component's units, and this component's area in editor units.
    juce::Rectangle<int> editorAreaHere() const;
    juce::Rectangle<int> areaInEditor() const;

    clap::helpers::HostAccess& host;
    ClapJuceWrapper& wrapper;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Rectangle<int> lastEditorBounds;
    bool settingEditorBounds = false;
    bool askingHostForSize = false;
#if JUCE_WINDOWS
    juce::detail::WindowsHooks hooks;
#endif

    JUCE_DECLARE_NON_COPYABLE (EditorWrapperComponent)
};

} // namespace velmora
