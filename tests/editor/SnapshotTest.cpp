// The snapshot tool renders the editor at three scales, with the settings page hidden and shown;
// a few pixels of its PNG files show the header, the knob dividers and the page's overlay.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
const juce::Colour ink (0xff17110d);

void expectNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

// A colour drawn over another by JUCE's renderer, as the editor's snapshot draws it.
juce::Colour drawnOver (juce::Colour under, juce::Colour over)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (under);
    g.fillAll (over);
    return image.getPixelAt (0, 0);
}

class SnapshotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (juce::StringArray { VELMORA_SNAPSHOT_TOOL, VELMORA_SNAPSHOT_DIR }));
        const auto output = tool.readAllProcessOutput();
        ASSERT_TRUE (tool.waitForProcessToFinish (120000));
        ASSERT_EQ (tool.getExitCode(), 0u) << output;
    }

    static juce::Image load (const char* name)
    {
        return juce::ImageFileFormat::loadFrom (juce::File (VELMORA_SNAPSHOT_DIR).getChildFile (name));
    }

    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (SnapshotTest, WritesSixSnapshotsAtTheEditorSizes)
{
    const std::tuple<const char*, int, int> files[] = {
        { "editor-0.75-main.png", 750, 570 }, { "editor-0.75-settings.png", 750, 570 },
        { "editor-1-main.png", 1000, 760 },   { "editor-1-settings.png", 1000, 760 },
        { "editor-2-main.png", 2000, 1520 },  { "editor-2-settings.png", 2000, 1520 },
    };
    for (const auto& [name, w, h] : files)
    {
        SCOPED_TRACE (name);
        const auto image = load (name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), w);
        EXPECT_EQ (image.getHeight(), h);
    }
}

TEST_F (SnapshotTest, HeaderGradientRunsFromWarmToDarkInk)
{
    // Between the preset pill and the version text, at the top and bottom rows of the header.
    for (const auto& [name, scale] : { std::pair { "editor-0.75-main.png", 0.75f }, std::pair { "editor-1-main.png", 1.0f },
                                       std::pair { "editor-2-settings.png", 2.0f } })
    {
        SCOPED_TRACE (name);
        const auto image = load (name);
        const auto x = juce::roundToInt (700.0f * scale);
        const auto top = image.getPixelAt (x, 0), bottom = image.getPixelAt (x, juce::roundToInt (59.0f * scale));
        expectNear (top, juce::Colour (0xff221a14), 2);
        expectNear (bottom, juce::Colour (0xff15100c), 2);
        const auto middle = image.getPixelAt (x, juce::roundToInt (30.0f * scale));
        EXPECT_LT (middle.getRed(), top.getRed());
        EXPECT_GT (middle.getRed(), bottom.getRed());
    }
}

TEST_F (SnapshotTest, DividersBetweenKnobColumns)
{
    const auto divider = drawnOver (ink, juce::Colour (0x1fd8a660));
    const auto one = load ("editor-1-main.png");
    for (const auto x : { 250, 500, 750 })
    {
        expectNear (one.getPixelAt (x, 600), divider, 1);
        EXPECT_EQ (one.getPixelAt (x + 2, 600), ink) << x;
    }
    // Nothing left of the first column.
    EXPECT_EQ (one.getPixelAt (0, 600), ink);

    const auto two = load ("editor-2-settings.png");
    expectNear (two.getPixelAt (500, 1200), divider, 1);
    expectNear (two.getPixelAt (501, 1479), divider, 1);
    EXPECT_EQ (two.getPixelAt (500, 1482), ink);   // the divider ends at 740 units
}

TEST_F (SnapshotTest, SettingsPageOverlaysTheArtworkWithInk)
{
    const std::tuple<const char*, const char*, float> pairs[] = {
        { "editor-1-main.png", "editor-1-settings.png", 1.0f },
        { "editor-2-main.png", "editor-2-settings.png", 2.0f },
    };
    for (const auto& [mainName, settingsName, scale] : pairs)
    {
        SCOPED_TRACE (settingsName);
        const auto main = load (mainName), settings = load (settingsName);
        // Free spots of the page, over the artwork: below the knob rows and above the keyboard.
        for (const auto& p : { juce::Point<float> (500.0f, 460.0f), juce::Point<float> (200.0f, 480.0f),
                               juce::Point<float> (820.0f, 470.0f) })
        {
            const auto q = (p * scale).roundToInt();
            expectNear (settings.getPixelAt (q.x, q.y), drawnOver (main.getPixelAt (q.x, q.y), juce::Colour (0xf017110d)), 1);
        }
        // The gear turns gold while the page is shown.
        const auto gear = (juce::Point<float> (960.5f, 21.5f) * scale).toInt();
        EXPECT_EQ (settings.getPixelAt (gear.x, gear.y), juce::Colour (0xffd8a660));
        EXPECT_NE (main.getPixelAt (gear.x, gear.y), juce::Colour (0xffd8a660));
    }
}
} // namespace
