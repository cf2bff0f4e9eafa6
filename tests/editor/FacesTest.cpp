// The shared Inter typefaces and the fonts made from them.
#include "Faces.h"
#include "SantoorLook.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Each test needs JUCE's GUI side set up, because typefaces are loaded and glyphs measured; the
// initialiser lives for the whole test.
class FacesTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (FacesTest, LoadsTheFourInterWeightsInOrder)
{
    const auto faces = velmora::gui::sharedFaces();
    ASSERT_NE (faces, nullptr);
    // The set is indexed 0 Light, 1 Regular, 2 Semi Bold, 3 Bold, and makeFont's second argument
    // uses the same indices.
    const char* styles[] = { "Light", "Regular", "Semi Bold", "Bold" };
    for (int i = 0; i < velmora::gui::Faces::numFaces; ++i)
    {
        SCOPED_TRACE (i);
        const auto& typeface = faces->typefaces[static_cast<size_t> (i)];
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Inter");
        EXPECT_EQ (typeface->getStyle(), styles[i]);
    }
}

TEST_F (FacesTest, OneSetWhileSharedThenFreed)
{
    std::weak_ptr<velmora::gui::Faces> watch;
    // Holding this typeface keeps the first Regular alive after its set goes, so the later load
    // cannot reuse its address and the pointer comparison below means something.
    juce::Typeface::Ptr firstRegular;
    {
        const auto a = velmora::gui::sharedFaces();
        const auto b = velmora::gui::sharedFaces();
        EXPECT_EQ (a, b);
        // A count of two means only a and b hold the set, so sharedFaces keeps no strong reference
        // of its own.
        EXPECT_EQ (a.use_count(), 2);
        watch = a;
        firstRegular = a->typefaces[1];
    }
    EXPECT_TRUE (watch.expired());

    // Loaded anew for the next user.
    const auto again = velmora::gui::sharedFaces();
    EXPECT_NE (again->typefaces[1].get(), firstRegular.get());
}

TEST_F (FacesTest, MakeFontWithoutAShareLoadsAndFreesButTheFontLives)
{
    // Index 2 with no share held, so a set is loaded for this call alone.
    const auto font = velmora::makeFont (16.0f, 2);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_EQ (font.getTypefaceName(), "Inter");
    EXPECT_EQ (font.getTypefaceStyle(), "Semi Bold");

    // No share is left behind by the call.
    const std::weak_ptr<velmora::gui::Faces> fresh = velmora::gui::sharedFaces();
    EXPECT_TRUE (fresh.expired());

    // The font keeps its own typeface and still measures text.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "SANTOOR", 0.0f, 0.0f);
    // A width above 40 for seven capitals at height 16 shows the font still measures glyphs after
    // the set that loaded it was freed.
    EXPECT_GT (glyphs.getBoundingBox (0, -1, true).getWidth(), 40.0f);
}

TEST_F (FacesTest, MakeFontUsesTheHeldTypefaces)
{
    const auto faces = velmora::gui::sharedFaces();
    for (int i = 0; i < velmora::gui::Faces::numFaces; ++i)
        EXPECT_EQ (velmora::makeFont (10.5f, i).getTypefacePtr(), faces->typefaces[static_cast<size_t> (i)]);
}

TEST_F (FacesTest, ConcurrentCallersShareOneSet)
{
    // One share is held first, so every thread must get this same set rather than each loading its
    // own.
    const auto held = velmora::gui::sharedFaces();
    std::vector<std::shared_ptr<velmora::gui::Faces>> seen (8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = velmora::gui::sharedFaces(); });
    for (auto& t : threads)
        t.join();
    for (const auto& s : seen)
        EXPECT_EQ (s, held);
}

TEST_F (FacesTest, ComboBoxesAndMenusUseInterRegular14)
{
    velmora::SantoorLook look;
    juce::ComboBox combo;
    for (const auto& font : { look.getComboBoxFont (combo), look.getPopupMenuFont() })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_EQ (font.getTypefaceName(), "Inter");
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
    }
}
} // namespace
