// The fixed design the editor draws and scales to its window: its size in design units and the
// colours of its palette.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::design
{
inline constexpr int width = 1000;
inline constexpr int height = 760;

// The header strip along the top, and the artwork (and the settings overlay) below it.
inline constexpr int headerHeight = 60;
inline constexpr int artworkHeight = 500;
} // namespace velmora::design

namespace velmora::palette
{
// Opaque colours; a translucent use takes one with an alpha byte, as in gold.withAlpha (juce::uint8 { 0x4c }).
inline const juce::Colour ink { 0xff17110du };       // the ground everything is drawn on
inline const juce::Colour gold { 0xffd8a660u };      // title, value arcs, accents
inline const juce::Colour cream { 0xffe9dcc8u };     // text and the knob pointer
inline const juce::Colour taupe { 0xff9c8a74u };     // captions, labels, ticks
inline const juce::Colour panel { 0xff221913u };     // combo boxes and menus
inline const juce::Colour shadow { 0xff15100cu };    // the foot of the header, the rim of a knob cap
} // namespace velmora::palette
