// Draws the editor's artwork, a santoor seen from above, and writes it as a 1600 x 800 baseline JPEG.
// Usage: velmora_artwork <out.jpg>
// The picture depends on nothing but this file: no fonts, no clock, a fixed-seed generator and the
// integer DCT, so every run writes the same bytes.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace
{
constexpr int imageWidth = 1600;
constexpr int imageHeight = 800;
constexpr int jpegQuality = 88;

const juce::Colour ink (0xff17110d);
const juce::Colour panel (0xff221913);
const juce::Colour gold (0xffd8a660);
const juce::Colour cream (0xffe9dcc8);
const juce::Colour taupe (0xff9c8a74);

// A xorshift generator. Each next() shifts the 32-bit state three times and keeps its top 24 bits,
// scaled by 2^-24 into [0, 1), because a float holds 24 bits exactly; the largest result is
// 16777215/16777216.
struct Rng
{
    std::uint32_t state;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state >> 8) * (1.0f / 16777216.0f);
    }
    // Maps next() linearly onto [lo, hi): between (1.5, 7) with next() at 0.5 gives 4.25.
    float between (float lo, float hi) { return lo + (hi - lo) * next(); }
};

// The body: a trapezoid with its long side towards the player.
struct Body
{
    // The top edge is 840 px wide and the bottom edge 1300 px, both centred on x = 800.
    float top = 130.0f, bottom = 690.0f;
    float topLeft = 380.0f, topRight = 1220.0f;
    float bottomLeft = 150.0f, bottomRight = 1450.0f;

    // jmap interpolates each slanted edge linearly from top to bottom: at y = 410, halfway down,
    // leftAt gives 265 + inset and rightAt gives 1335 - inset.
    float leftAt (float y, float inset) const { return juce::jmap (y, top, bottom, topLeft, bottomLeft) + inset; }
    float rightAt (float y, float inset) const { return juce::jmap (y, top, bottom, topRight, bottomRight) - inset; }

    // The x inset is 1.15 times the y inset; a negative inset grows the outline outwards, which
    // drawShadow relies on.
    juce::Path outline (float inset) const
    {
        // An inset trapezoid: the slanted sides move inwards by about `inset` along x.
        const auto t = top + inset, b = bottom - inset;
        juce::Path p;
        p.startNewSubPath (leftAt (t, inset * 1.15f), t);
        p.lineTo (rightAt (t, inset * 1.15f), t);
        p.lineTo (rightAt (b, inset * 1.15f), b);
        p.lineTo (leftAt (b, inset * 1.15f), b);
        p.closeSubPath();
        return p;
    }
};

// The gradient is radial (last argument true), centred at (800, 400) and fading to transparent at
// 780 px, the distance to its second point.
void drawBackdrop (juce::Graphics& g)
{
    g.fillAll (ink);
    juce::ColourGradient glow (gold.withAlpha (0.16f), 800.0f, 400.0f, ink.withAlpha (0.0f), 800.0f, -380.0f, true);
    g.setGradientFill (glow);
    g.fillRect (0, 0, imageWidth, imageHeight);

    // Faint cloth weave under the instrument.
    g.setColour (panel.withAlpha (0.55f));
    for (int y = 0; y < imageHeight; y += 6)
        g.fillRect (0.0f, static_cast<float> (y), static_cast<float> (imageWidth), 1.0f);
}

void drawShadow (juce::Graphics& g, const Body& body)
{
    // Twelve copies of the outline, grown by 0 to 33 px and shifted 10 right and 18 down, each at
    // 6% black. Where all twelve overlap, the alpha compounds to about 1 - 0.94^12, roughly 0.52,
    // so the shadow fades towards its edges.
    for (int i = 0; i < 12; ++i)
    {
        auto p = body.outline (-static_cast<float> (i) * 3.0f);
        p.applyTransform (juce::AffineTransform::translation (10.0f, 18.0f));
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.fillPath (p);
    }
}

void drawWood (juce::Graphics& g, const Body& body, Rng& rng)
{
    // The frame is filled before the soundboard, which sits 34 px inside it, so a band of frame
    // wood stays visible around the board.
    const auto frame = body.outline (0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4e3827), 0.0f, body.top,
                                             juce::Colour (0xff2a1c13), 0.0f, body.bottom, false));
    g.fillPath (frame);

    const auto board = body.outline (34.0f);
    juce::ColourGradient boardFill (juce::Colour (0xff8d6641), 800.0f, 300.0f,
                                    juce::Colour (0xff5a3f28), 800.0f, 760.0f, true);
    g.setGradientFill (boardFill);
    g.fillPath (board);

    // Grain: long, gently waving lines across the soundboard.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (board);
    // Each grain line takes seven draws from rng in a fixed order, so changing the count or the
    // order of draws alters every later line and the bytes written.
    for (int i = 0; i < 150; ++i)
    {
        const auto y0 = rng.between (body.top, body.bottom);
        const auto amp = rng.between (1.5f, 7.0f);
        const auto phase = rng.between (0.0f, 6.2831855f);
        // Wave is in radians per pixel: across the 1400 px span it turns 2.8 to 8.4 radians, from
        // under half a cycle to about one and a third.
        const auto wave = rng.between (0.002f, 0.006f);
        juce::Path grain;
        grain.startNewSubPath (100.0f, y0);
        for (float x = 100.0f; x <= 1500.0f; x += 20.0f)
            grain.lineTo (x, y0 + amp * std::sin (phase + wave * x));
        const auto dark = rng.next() < 0.7f;
        g.setColour ((dark ? juce::Colour (0xff2e1f14) : gold).withAlpha (rng.between (0.05f, 0.16f)));
        g.strokePath (grain, juce::PathStrokeType (rng.between (0.8f, 2.6f)));
    }

    // Inlaid borders around the soundboard.
    g.setColour (gold.withAlpha (0.85f));
    g.strokePath (body.outline (30.0f), juce::PathStrokeType (3.0f));
    g.setColour (cream.withAlpha (0.35f));
    g.strokePath (body.outline (38.0f), juce::PathStrokeType (1.0f));
    g.setColour (gold.withAlpha (0.35f));
    g.strokePath (frame, juce::PathStrokeType (2.0f));
}

void drawRosette (juce::Graphics& g, juce::Point<float> c, float radius)
{
    g.setColour (ink.withAlpha (0.85f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (c));
    g.setColour (gold.withAlpha (0.9f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (c), 2.0f);
    for (int k = 0; k < 12; ++k)
    {
        // Twelve petals, 30 degrees apart; 6.2831855 is 2 pi as a float.
        const auto a = static_cast<float> (k) * 6.2831855f / 12.0f;
        juce::Path petal;
        // Each petal is built around the origin, pointing up from 0.30 r to 0.92 r, and is rotated
        // before it is translated, so it turns about the rosette's centre; with r = 38 it spans
        // about 11 to 35 px from c.
        petal.addEllipse (-radius * 0.16f, -radius * 0.92f, radius * 0.32f, radius * 0.62f);
        petal.applyTransform (juce::AffineTransform::rotation (a).translated (c));
        g.setColour (gold.withAlpha (0.55f));
        g.strokePath (petal, juce::PathStrokeType (1.4f));
    }
    g.setColour (cream.withAlpha (0.5f));
    g.drawEllipse (juce::Rectangle<float> (0.5f * radius, 0.5f * radius).withCentre (c), 1.2f);
}

// Courses of four strings run from the hitch pins on the left to the tuning pins on the right;
// each course rests on a bridge in the left or the right row, alternately.
void drawStringsAndBridges (juce::Graphics& g, const Body& body)
{
    // Course centres are spread evenly from 60 px below the top to 60 px above the bottom: with
    // these numbers, from y = 190 to 630, about 18.3 px apart.
    constexpr int courses = 25;
    constexpr int stringsPerCourse = 4;
    constexpr float stringGap = 2.6f;
    const float firstY = body.top + 60.0f, lastY = body.bottom - 60.0f;

    for (int c = 0; c < courses; ++c)
    {
        const auto yc = juce::jmap (static_cast<float> (c), 0.0f, static_cast<float> (courses - 1), firstY, lastY);
        const auto x0 = body.leftAt (yc, 22.0f), x1 = body.rightAt (yc, 22.0f);
        const auto onLeft = (c % 2) == 0;
        // Even courses get a bridge 36% of the way across, odd courses 66%.
        const auto bridgeX = onLeft ? juce::jmap (0.36f, x0, x1) : juce::jmap (0.66f, x0, x1);

        // Bridge: an ivory block with its shadow.
        const juce::Rectangle<float> bridge (bridgeX - 7.0f, yc - 9.0f, 14.0f, 18.0f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (bridge.translated (3.0f, 4.0f), 2.0f);
        g.setColour (cream.interpolatedWith (taupe, 0.25f));
        g.fillRoundedRectangle (bridge, 2.0f);
        g.setColour (gold.withAlpha (0.8f));
        g.drawRoundedRectangle (bridge, 2.0f, 1.0f);

        for (int s = 0; s < stringsPerCourse; ++s)
        {
            // The four strings sit at -3.9, -1.3, 1.3 and 3.9 px around the course centre, inside
            // the 18 px height of the bridge.
            const auto y = yc + (static_cast<float> (s) - 1.5f) * stringGap;
            g.setColour (juce::Colours::black.withAlpha (0.25f));
            g.drawLine (x0, y + 2.5f, x1, y + 2.5f, 1.0f);
            g.setColour ((s % 2 == 0 ? cream : gold.interpolatedWith (cream, 0.5f)).withAlpha (0.85f));
            g.drawLine (x0, y, x1, y, 0.9f);

            // Hitch pin on the left, tuning pin on the right.
            g.setColour (gold);
            g.fillEllipse (x0 - 2.0f, y - 1.0f, 3.0f, 3.0f);
            g.setColour (cream.interpolatedWith (taupe, 0.4f));
            g.fillEllipse (x1 - 1.0f, y - 1.5f, 3.5f, 3.5f);
        }
    }
}

juce::Image drawArtwork()
{
    juce::Image image (juce::Image::RGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const Body body;
    // The only generator for the picture; only drawWood draws from it, so this seed alone fixes
    // the grain.
    Rng rng { 0x5a7700e1u };

    drawBackdrop (g);
    drawShadow (g, body);
    drawWood (g, body, rng);
    drawRosette (g, { 560.0f, 410.0f }, 38.0f);
    drawRosette (g, { 1040.0f, 410.0f }, 38.0f);
    drawStringsAndBridges (g, body);
    return image;
}

bool writeBaselineJpeg (const juce::Image& image, const char* path)
{
    auto* file = std::fopen (path, "wb");
    if (file == nullptr)
        return false;

    // With jpeg_std_error, the library's default handler ends the process on a compression error,
    // so this function returns false only when the file cannot be opened or closed.
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error (&jerr);
    jpeg_create_compress (&cinfo);
    jpeg_stdio_dest (&cinfo, file);

    cinfo.image_width = static_cast<JDIMENSION> (image.getWidth());
    cinfo.image_height = static_cast<JDIMENSION> (image.getHeight());
    // in_color_space and input_components must be set before jpeg_set_defaults, which chooses its
    // defaults from them.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults (&cinfo);
    // The slow integer DCT uses integer arithmetic only, so its coefficients do not depend on the
    // machine's floating point. optimize_coding adds a pass that builds Huffman tables for this
    // image, and force_baseline keeps the quantisation values within baseline limits.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality (&cinfo, jpegQuality, TRUE);
    jpeg_start_compress (&cinfo, TRUE);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<JSAMPLE> row (static_cast<size_t> (image.getWidth()) * 3);
    // jpeg_write_scanlines advances next_scanline by one for each row written, which ends the loop
    // after the last row; each pixel is copied out as packed R, G, B bytes.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const auto y = static_cast<int> (cinfo.next_scanline);
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            row[static_cast<size_t> (x) * 3] = c.getRed();
            row[static_cast<size_t> (x) * 3 + 1] = c.getGreen();
            row[static_cast<size_t> (x) * 3 + 2] = c.getBlue();
        }
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&cinfo, rows, 1);
    }

    jpeg_finish_compress (&cinfo);
    jpeg_destroy_compress (&cinfo);
    return std::fclose (file) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 when the file cannot be written, 0 on success.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velmora_artwork <out.jpg>\n");
        return 2;
    }
    if (! writeBaselineJpeg (drawArtwork(), argv[1]))
    {
        std::fprintf (stderr, "velmora_artwork: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
