#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace velmora::gui
{
// The four embedded Inter typefaces, shared by every editor in the process.
// Index 0 Light, 1 Regular, 2 SemiBold, 3 Bold.
struct Faces
{
    static constexpr int numFaces = 4;
    std::array<juce::Typeface::Ptr, numFaces> typefaces;

    Faces();
    ~Faces();
    Faces (const Faces&) = delete;
    Faces& operator= (const Faces&) = delete;
};

// The live set of typefaces, loading it when nobody holds one. Never empty. Safe on any thread.
std::shared_ptr<Faces> sharedFaces();
} // namespace velmora::gui

namespace velmora
{
// A font of the given height on face faceIndex (0..3, not checked) of the shared typefaces.
juce::Font makeFont (float height, int faceIndex);
} // namespace velmora
