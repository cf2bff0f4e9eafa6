/*
 * Loads the four embedded Inter weights into one Faces and hands that set out. sharedFaces keeps
 * only a weak reference, so callers share one set while any holder keeps it alive, and the set is
 * loaded anew once all have let go.
 */
#include "Faces.h"

#include "BinaryData.h"

namespace velmora::gui
{
namespace
{
juce::Typeface::Ptr loadTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
} // namespace

Faces::Faces()
    : typefaces { loadTypeface (BinaryData::InterLight_ttf, BinaryData::InterLight_ttfSize),
                  loadTypeface (BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize),
                  loadTypeface (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize),
                  loadTypeface (BinaryData::InterBold_ttf, BinaryData::InterBold_ttfSize) }
{
}

Faces::~Faces()
{
    // Release from Bold down to Light, the reverse of loading.
    for (auto i = typefaces.size(); i-- > 0;)
        typefaces[i] = nullptr;
}

std::shared_ptr<Faces> sharedFaces()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Faces> cache;

    // The lock makes checking the cache and storing a new set one step, so two threads cannot both
    // load.
    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto live = cache.lock())
        return live;

    std::shared_ptr<Faces> fresh (new Faces());
    cache = fresh;
    return fresh;
}
} // namespace velmora::gui

namespace velmora
{
juce::Font makeFont (float height, int faceIndex)
{
    const auto faces = gui::sharedFaces();
    const auto& typeface = faces->typefaces[static_cast<size_t> (faceIndex)];
    return juce::Font (juce::FontOptions (typeface).withHeight (height));
}
} // namespace velmora
