/*
 * Hosts the processor's editor as its only child and keeps the two sizes in step in both
 * directions. Two flags stop the loops this would make: settingEditorBounds makes
 * childBoundsChanged ignore bounds the wrapper itself gives the editor, and askingHostForSize
 * makes resized ignore the setBounds that follows a size taken from the editor. lastEditorBounds
 * holds the editor's area in this component's units, so a child notification with an unchanged
 * area does nothing.
 */
#include "EditorWrapperComponent.h"

namespace velmora
{

ClapJuceWrapper::EditorWrapperComponent::EditorWrapperComponent (clap::helpers::HostAccess& hostAccess, ClapJuceWrapper& owner)
    : host (hostAccess), wrapper (owner)
{
    setOpaque (true);
    setBroughtToFrontOnMouseClick (true);
}

ClapJuceWrapper::EditorWrapperComponent::~EditorWrapperComponent()
{
    if (editor != nullptr)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // The processor hears of the editor's deletion here, before the member's destructor frees
        // it.
        wrapper.processor->editorBeingDeleted (editor.get());
    }
}

void ClapJuceWrapper::EditorWrapperComponent::paint (juce::Graphics& g)
{
    // The editor covers everything; red shows only where it does not.
    g.fillAll (juce::Colour (0xffff0000));
}

juce::Rectangle<int> ClapJuceWrapper::EditorWrapperComponent::editorAreaHere() const
{
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

juce::Rectangle<int> ClapJuceWrapper::EditorWrapperComponent::areaInEditor() const
{
    return editor->getLocalArea (this, getLocalBounds());
}

void ClapJuceWrapper::EditorWrapperComponent::setEditor (std::unique_ptr<juce::AudioProcessorEditor> newEditor, float scale)
{
    // The old editor is reported before the move below destroys it.
    if (editor != nullptr)
        wrapper.processor->editorBeingDeleted (editor.get());

    editor = std::move (newEditor);

    if (editor == nullptr)
        return;

    {
        const juce::ScopedValueSetter<bool> setting (settingEditorBounds, true);
        editor->setScaleFactor (scale);
        addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
    }

    lastEditorBounds = editorAreaHere();

    // Takes the editor's scaled size without pushing a size back to the editor.
    const juce::ScopedValueSetter<bool> asking (askingHostForSize, true);
    setBounds (lastEditorBounds);
}

void ClapJuceWrapper::EditorWrapperComponent::applyScale (float scale)
{
    if (editor == nullptr)
        return;

    // The remembered area in editor units, taken before the scale changes: 400 pixels wide at
    // scale 1 stays 400 editor units, which at scale 2 makes 800 pixels here.
    const auto area = editor->getLocalArea (this, lastEditorBounds);

    {
        const juce::ScopedValueSetter<bool> setting (settingEditorBounds, true);
        editor->setScaleFactor (scale);
        editor->setBounds (0, 0, area.getWidth(), area.getHeight());
    }

    lastEditorBounds = editorAreaHere();
    resizeToFitEditor();
    repaint();
}

void ClapJuceWrapper::EditorWrapperComponent::resizeToFitEditor()
{
    if (editor == nullptr)
        return;

    const auto size = editorAreaHere();
    const juce::ScopedValueSetter<bool> asking (askingHostForSize, true);

    if (host.canUseGui())
    {
        host.checkHostCallOnMainThread ("gui.request_resize");
        host.hostGui->request_resize (host.host, static_cast<uint32_t> (size.getWidth()), static_cast<uint32_t> (size.getHeight()));
    }

    // The editor keeps the size it chose even when the host refuses it.
    setBounds (0, 0, size.getWidth(), size.getHeight());
}

void ClapJuceWrapper::EditorWrapperComponent::resized()
{
    // A resize that came from the editor's own size is already matched, so only host resizes reach
    // the editor.
    if (editor == nullptr || askingHostForSize)
        return;

    {
        const juce::ScopedValueSetter<bool> setting (settingEditorBounds, true);
        const auto area = areaInEditor();
        editor->setBounds (0, 0, area.getWidth(), area.getHeight());
    }

    lastEditorBounds = getLocalBounds();
}

void ClapJuceWrapper::EditorWrapperComponent::childBoundsChanged (juce::Component*)
{
    if (settingEditorBounds)
        return;

    const auto area = editor != nullptr ? editorAreaHere() : juce::Rectangle<int>();

    // The same area again means nothing to pass on, which also stops repeated notifications of one
    // size.
    if (area == lastEditorBounds)
        return;

    resizeToFitEditor();
    repaint();
    lastEditorBounds = area;
}

} // namespace velmora
