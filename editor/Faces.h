#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace velmora::gui
{
// The four embedded Inter typefaces, shared by every editor in the process.
struct Faces
{
    // The index of each weight in typefaces.
    enum Index : int { light = 0, regular = 1, semiBold = 2, bold = 3 };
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
// A font of the given height on face faceIndex (a gui::Faces::Index, not checked) of the shared typefaces.
juce::Font makeFont (float height, int faceIndex);
} // namespace velmora
