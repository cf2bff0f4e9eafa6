// A picture of a window as the host sees it: opaque pixels in 0xffRRGGBB, row by row, with PNG
// files to keep it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testhost
{

struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // width * height, top row first

    uint32_t at (uint32_t x, uint32_t y) const { return pixels[static_cast<size_t> (y) * width + x]; }
};

// Writes an 8-bit RGB PNG; false when the file cannot be written.
bool writePng (const Image& image, const std::string& path);

// Reads a PNG of any colour type as opaque RGB; nothing when the file is no PNG.
std::optional<Image> readPng (const std::string& path);

} // namespace velmora::testhost
