/*
 * Converts between Image's 0xffRRGGBB pixels and 8-bit RGB PNG files through libpng's simplified
 * png_image API. writePng drops the alpha byte and packs three bytes per pixel. readPng has libpng
 * convert whatever it finds to RGB, then puts an opaque alpha back.
 */
#include "Image.h"

#include <png.h>

namespace velmora::testhost
{

bool writePng (const Image& image, const std::string& path)
{
    // An empty image, or one whose pixel count disagrees with width times height (4x3 with 11
    // pixels), is refused before any file is touched.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != static_cast<size_t> (image.width) * image.height)
        return false;

    std::vector<png_byte> rgb (image.pixels.size() * 3);

    for (size_t i = 0; i < image.pixels.size(); ++i)
    {
        const auto pixel = image.pixels[i];
        // The top (alpha) byte is dropped: 0xff336699 becomes the bytes 0x33, 0x66, 0x99.
        rgb[i * 3] = static_cast<png_byte> (pixel >> 16);
        rgb[i * 3 + 1] = static_cast<png_byte> (pixel >> 8);
        rgb[i * 3 + 2] = static_cast<png_byte> (pixel);
    }

    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng use the packed width times three.
    const bool written = png_image_write_to_file (&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free (&png);
    return written;
}

std::optional<Image> readPng (const std::string& path)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_file (&png, path.c_str()) == 0)
        return std::nullopt;

    // Setting the format after begin_read makes finish_read convert any colour type and depth to
    // 8-bit RGB.
    png.format = PNG_FORMAT_RGB;
    // The size comes from the format just set: width * height * 3 bytes.
    std::vector<png_byte> rgb (PNG_IMAGE_SIZE (png));

    if (png_image_finish_read (&png, nullptr, rgb.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return std::nullopt;
    }

    Image image;
    image.width = png.width;
    image.height = png.height;
    image.pixels.resize (static_cast<size_t> (image.width) * image.height);

    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xff000000u | (uint32_t { rgb[i * 3] } << 16) | (uint32_t { rgb[i * 3 + 1] } << 8) | rgb[i * 3 + 2];

    png_image_free (&png);
    return image;
}

} // namespace velmora::testhost
