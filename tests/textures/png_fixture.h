/*
 * Builds PNG byte streams in memory for the texture tests. PngSpec describes the image: size,
 * colour type, bit depth, interlace, optional sRGB, palette and transparency, and the raw samples.
 * writePng passes the spec to libpng, which writes through a callback that appends to a vector.
 * appendChunk and handmadePng skip libpng and assemble the signature and chunks themselves with
 * zlib, so IHDR can declare sizes or depths that libpng would refuse. Call pattern() only after
 * colorType, bitDepth, the size and any palette are set, because it sizes and fills samples from
 * those fields.
 */
#pragma once
// PNG files written with libpng for the tests, from samples given as plain numbers.

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The defaults describe a 4 x 3, 8-bit RGB image with no extra chunks. samples stays empty until
// pattern() or the caller fills it, and writePng reads exactly width * height * channels() entries
// from it, so it must hold at least that many.
struct PngSpec {
    std::uint32_t width = 4, height = 3;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    bool srgbChunk = false;
    // Samples row by row, channels interleaved (palette: indices), each in 0 .. 2^bitDepth - 1.
    std::vector<std::uint32_t> samples;
    // Written as a PLTE chunk only when non-empty; pattern() uses palette.size() - 1 as its
    // largest index, so palette images need this set and non-empty first.
    std::vector<png_color> palette;
    std::vector<std::uint8_t> paletteAlpha;  // tRNS for palette images
    bool transparentColor = false;           // tRNS colour for grey / RGB images
    // Written only when transparentColor is set; libpng reads its gray field for grey images and
    // its red, green and blue fields for RGB.
    png_color_16 trns{};

    // Gives the number of samples per pixel for the colour type; any type not listed, such as RGB
    // with alpha, counts as 4.
    int channels() const {
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_PALETTE: return 1;
            case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
            case PNG_COLOR_TYPE_RGB: return 3;
            default: return 4;
        }
    }
    // A deterministic pattern covering the sample range.
    PngSpec& pattern() {
        // The largest sample value for the depth, e.g. 15 for depth 4 or 65535 for depth 16.
        const std::uint32_t maxv = (1u << bitDepth) - 1;
        // For a 3-colour palette, limit is 2; an empty palette makes limit + 1 zero, so set the
        // palette before calling.
        const std::uint32_t limit = colorType == PNG_COLOR_TYPE_PALETTE ? static_cast<std::uint32_t>(palette.size()) - 1 : maxv;
        samples.resize(static_cast<std::size_t>(width) * height * channels());
        // Reducing each product modulo limit + 1 keeps every sample in 0 .. limit, and the same
        // spec always yields the same samples; e.g. with limit 2, i = 1 gives 2654435761 % 3 = 1.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint32_t>((i * 2654435761u) % (limit + 1));
        return *this;
    }
};

// Returns the encoded file, or an empty vector if libpng reports an error by long-jumping back to
// the setjmp below.
inline std::vector<std::uint8_t> writePng(const PngSpec& spec) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The jump target must be set before any libpng call that can fail; on error, control comes
    // back here with a non-zero value, the structs are freed and the result is empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The lambda captures nothing, so it converts to the plain function pointer libpng expects; it
    // finds the output vector through png_get_io_ptr. No flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    // The depth and colour type are passed as given; a combination the PNG format forbids makes
    // libpng raise an error, and writePng then returns an empty vector.
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS must be set before png_write_info, which writes them out together with IHDR.
    if (!spec.palette.empty())
        png_set_PLTE(png, info, const_cast<png_colorp>(spec.palette.data()), static_cast<int>(spec.palette.size()));
    // Each byte is the alpha of the palette entry with the same index.
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(spec.paletteAlpha.data()),
                     static_cast<int>(spec.paletteAlpha.size()), nullptr);
    if (spec.transparentColor) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(&spec.trns));
    if (spec.srgbChunk) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);

    // Pack the samples into PNG rows (big-endian 16-bit, sub-byte packed from the top bit).
    const int ch = spec.channels();
    // Bits per row are rounded up to whole bytes: width 5, one channel, depth 2 is 10 bits, so 2
    // bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(spec.width) * ch * spec.bitDepth + 7) / 8;
    // Rows start zeroed because samples narrower than a byte are ORed into place.
    std::vector<std::vector<std::uint8_t>> rows(spec.height, std::vector<std::uint8_t>(rowBytes, 0));
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(spec.width) * ch; ++i) {
            // Samples are not masked to the depth, so they must already be in 0 .. 2^bitDepth - 1.
            std::uint32_t v = spec.samples[y * spec.width * ch + i];
            if (spec.bitDepth == 16) {
                rows[y][2 * i] = static_cast<std::uint8_t>(v >> 8);
                rows[y][2 * i + 1] = static_cast<std::uint8_t>(v);
            } else if (spec.bitDepth == 8) {
                rows[y][i] = static_cast<std::uint8_t>(v);
            } else {
                // Sample i starts at bit i * depth from the start of the row and is shifted so its
                // top bit lands there; e.g. depth 2, i = 5 gives bit 10, byte 1 and a shift of 8 -
                // 2 - 2 = 4.
                std::size_t bit = i * spec.bitDepth;
                rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - spec.bitDepth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    // png_write_image takes the whole image at once and runs the Adam7 passes itself when
    // interlacing was set in IHDR.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A PNG made by hand: signature, IHDR with any declared size, then the given chunks.
inline void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    // The chunk length and CRC are written big-endian, most significant byte first.
    auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    // The length counts only the data, not the type or the CRC.
    be32(static_cast<std::uint32_t>(data.size()));
    // The CRC covers the four type bytes and the data, which is why start is taken after the
    // length is written.
    std::size_t start = out.size();
    // type must point to at least four characters; exactly four are copied.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// IHDR takes width, height, depth and colour type as given, including zero sizes; the compression,
// filter and interlace bytes are all 0.
inline std::vector<std::uint8_t> handmadePng(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                                             const std::vector<std::uint8_t>& rawIdat) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    for (std::uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colorType), 0, 0, 0});
    appendChunk(out, "IHDR", ihdr);
    // rawIdat is only deflated here, so any filter byte that starts a scanline must already be in
    // it.
    uLongf packedSize = compressBound(static_cast<uLong>(rawIdat.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, rawIdat.data(), static_cast<uLong>(rawIdat.size()));
    // Shrinks the buffer to the size compress reported.
    packed.resize(packedSize);
    appendChunk(out, "IDAT", packed);
    // IEND has no data, so the chunk is a zero length, the type and the CRC.
    appendChunk(out, "IEND", {});
    return out;
}
