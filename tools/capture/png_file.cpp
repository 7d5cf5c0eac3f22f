/*
 * Converts an RGBA frame into a packed RGB buffer and writes it with libpng's simplified write API
 * to a stdio file. The partial file is removed on any failure.
 */
#include "tools/capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/offscreen.h"

bool writeFramePng(const std::string& path, const OffscreenImage& image, std::string* error) {
    const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // Checking the size against width*height*4 keeps the copy below from reading past the pixels;
    // a 2x2 image needs exactly 16 bytes.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != pixels * 4) {
        if (error) *error = "no picture to write";
        return false;
    }
    std::vector<std::uint8_t> rgb(pixels * 3);
    // Copies the first three bytes of every four, leaving alpha out.
    for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&rgb[i * 3], &image.rgba[i * 4], 3);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (error) *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng derive it from the width and the RGB format, here width*3.
    const bool written = png_image_write_to_stdio(&png, file, 0, rgb.data(), 0, nullptr) != 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (error)
            *error = std::string("cannot write ") + path + ": " + (written ? std::strerror(errno) : png.message);
        png_image_free(&png);
        std::remove(path.c_str());
        return false;
    }
    return true;
}
