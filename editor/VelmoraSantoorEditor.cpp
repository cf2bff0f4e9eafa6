#include "VelmoraSantoorEditor.h"

#include "VelmoraSantoorProcessor.h"

#include <cmath>

namespace velmora
{

VelmoraSantoorEditor::VelmoraSantoorEditor (VelmoraSantoorProcessor& p)
    : juce::AudioProcessorEditor (p),
      santoor (p),
      faces (gui::sharedFaces()),
      content (p)
{
    setOpaque (true);   // paint covers every pixel, also off the design's ratio
    addAndMakeVisible (content);
    santoor.onPresetChanged = [this] { content.refreshPresetLabel(); };

    // Read before the limits are set: setting them resizes this still empty editor to the
    // minimum, and that resize stores the minimum scale.
    const float storedScale = santoor.uiScale.load();

    setResizable (true, true);
    setResizeLimits (juce::roundToInt (static_cast<float> (design::width) * minScale),
                     juce::roundToInt (static_cast<float> (design::height) * minScale),
                     juce::roundToInt (static_cast<float> (design::width) * maxScale),
                     juce::roundToInt (static_cast<float> (design::height) * maxScale));
    getConstrainer()->setFixedAspectRatio (static_cast<double> (design::width) / static_cast<double> (design::height));

    const float s = std::isfinite (storedScale) ? juce::jlimit (minScale, maxScale, storedScale) : fallbackScale;
    setSize (juce::roundToInt (static_cast<float> (design::width) * s),
             juce::roundToInt (static_cast<float> (design::height) * s));
}

VelmoraSantoorEditor::~VelmoraSantoorEditor()
{
    santoor.onPresetChanged = nullptr;
}

void VelmoraSantoorEditor::resized()
{
    const float s = static_cast<float> (getWidth()) / static_cast<float> (design::width);
    content.setTransform (juce::AffineTransform::scale (s));
    santoor.uiScale.store (juce::jlimit (minScale, maxScale, s));
}

void VelmoraSantoorEditor::paint (juce::Graphics& g)
{
    // A window off the design's ratio leaves a strip that the scaled content does not cover.
    g.fillAll (palette::ink);
}
} // namespace velmora
