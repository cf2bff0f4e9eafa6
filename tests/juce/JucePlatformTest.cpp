// The JUCE build works on a machine without a display and with the system's image codecs.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST (JucePlatform, GuiInitialiserWorksWithoutADisplay)
{
    // The initialiser creates the message manager on the calling thread.
    juce::ScopedJuceInitialiser_GUI gui;
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

TEST (JucePlatform, SystemJpegAndPngCodecsRoundTripAnImage)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image image (juce::Image::RGB, 16, 8, true);
    image.clear (image.getBounds(), juce::Colour (0xff336699));

    // Each format is adopted by a unique_ptr at the top of the loop body, so it is deleted once
    // its round trip ends, even when an ASSERT returns early.
    for (auto* format : std::initializer_list<juce::ImageFileFormat*> { new juce::PNGImageFormat(), new juce::JPEGImageFormat() })
    {
        std::unique_ptr<juce::ImageFileFormat> owned (format);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (owned->writeImageToStream (image, out)) << owned->getFormatName();
        // The false flag makes the input stream read the written bytes where they are, without its
        // own copy.
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        const auto decoded = owned->decodeImage (in);
        ASSERT_TRUE (decoded.isValid()) << owned->getFormatName();
        EXPECT_EQ (decoded.getWidth(), 16);
        EXPECT_EQ (decoded.getHeight(), 8);
        const auto c = decoded.getPixelAt (4, 4);
        // JPEG is lossy, so the 0x99 blue channel is allowed to be off by up to 4.
        EXPECT_NEAR (c.getBlue(), 0x99, 4) << owned->getFormatName();
    }
}
