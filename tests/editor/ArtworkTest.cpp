// The embedded artwork: a 1600 x 800 baseline JFIF JPEG with three components, drawn by the
// artwork tool, which writes the same bytes on every run.
#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// marker is the byte that follows 0xff. payload holds the segment's bytes after its two-byte
// length field.
struct Segment
{
    int marker;
    std::vector<unsigned char> payload;
};

// The marker segments before the scan.
std::vector<Segment> jpegHeaderSegments (const unsigned char* data, size_t size)
{
    std::vector<Segment> segments;
    // Starts at 2 to step over the start-of-image marker FF D8.
    size_t i = 2;
    while (i + 4 <= size && data[i] == 0xff)
    {
        const int marker = data[i + 1];
        // The big-endian length counts its own two bytes, so the payload is length − 2 bytes
        // starting at i + 4. Example: FF E0 00 10 gives a length of 16 and a payload of 14 bytes.
        const size_t length = (static_cast<size_t> (data[i + 2]) << 8) | data[i + 3];
        // A length below 2, or a segment that runs past the data, stops the walk.
        if (length < 2 || i + 2 + length > size)
            break;
        segments.push_back ({ marker, std::vector<unsigned char> (data + i + 4, data + i + 2 + length) });
        // The start-of-scan segment is kept, but the coded data after it is not made of segments,
        // so the walk ends there.
        if (marker == 0xda)
            break;
        i += 2 + length;
    }
    return segments;
}

TEST (Artwork, IsABaselineJfifJpegOf1600By800WithThreeComponents)
{
    const auto* data = reinterpret_cast<const unsigned char*> (BinaryData::artwork_jpg);
    const auto size = static_cast<size_t> (BinaryData::artwork_jpgSize);
    ASSERT_GT (size, 4u);
    // The data must begin with start-of-image FF D8 and end with end-of-image FF D9.
    EXPECT_EQ (data[0], 0xff);
    EXPECT_EQ (data[1], 0xd8);
    EXPECT_EQ (data[size - 2], 0xff);
    EXPECT_EQ (data[size - 1], 0xd9);

    const auto segments = jpegHeaderSegments (data, size);
    ASSERT_FALSE (segments.empty());
    EXPECT_EQ (segments.front().marker, 0xe0);
    // The first segment must be APP0, and its payload must begin with the five bytes "JFIF\0".
    EXPECT_EQ (std::string (segments.front().payload.begin(), segments.front().payload.begin() + 5), std::string ("JFIF\0", 5));

    int framesSeen = 0;
    for (const auto& s : segments)
    {
        // Progressive, lossless or arithmetic-coded frames have other start-of-frame markers.
        EXPECT_FALSE (s.marker >= 0xc1 && s.marker <= 0xcf && s.marker != 0xc4 && s.marker != 0xc8 && s.marker != 0xcc)
            << std::hex << s.marker;
        // 0xc0 marks a baseline frame. Its payload gives the sample precision, then the height and
        // width as big-endian 16-bit values, then the number of components.
        if (s.marker == 0xc0)
        {
            ++framesSeen;
            ASSERT_GE (s.payload.size(), 6u);
            EXPECT_EQ (s.payload[0], 8);                            // bits per sample
            EXPECT_EQ ((s.payload[1] << 8) | s.payload[2], 800);    // height
            EXPECT_EQ ((s.payload[3] << 8) | s.payload[4], 1600);   // width
            EXPECT_EQ (s.payload[5], 3);                            // components
        }
    }
    EXPECT_EQ (framesSeen, 1);
    // The walk must reach the scan, which shows that no header segment was malformed.
    EXPECT_EQ (segments.back().marker, 0xda);
}

TEST (Artwork, TheToolDrawsTheSameBytesEveryTime)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile out (".jpg");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { VELMORA_ARTWORK_TOOL, out.getFile().getFullPathName() }));
    // Waits up to 120 seconds for the tool to finish.
    ASSERT_TRUE (tool.waitForProcessToFinish (120000));
    ASSERT_EQ (tool.getExitCode(), 0u);

    juce::MemoryBlock written;
    ASSERT_TRUE (out.getFile().loadFileAsData (written));
    // The tool's output must match the embedded artwork byte for byte.
    EXPECT_EQ (written, juce::MemoryBlock (BinaryData::artwork_jpg, static_cast<size_t> (BinaryData::artwork_jpgSize)));
}

TEST (Artwork, DecodesToThePaletteAtItsEdges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto image = juce::ImageFileFormat::loadFrom (BinaryData::artwork_jpg, static_cast<size_t> (BinaryData::artwork_jpgSize));
    ASSERT_TRUE (image.isValid());
    // The corners lie outside the instrument, on the ink backdrop.
    for (const auto& p : { juce::Point<int> (4, 4), juce::Point<int> (1595, 4), juce::Point<int> (4, 795) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        // Each corner must be dark, with red at least as strong as blue.
        EXPECT_LT (c.getBrightness(), 0.2f) << p.toString();
        EXPECT_GE (c.getRed(), c.getBlue()) << p.toString();   // warm, not grey or blue
    }
}
} // namespace
