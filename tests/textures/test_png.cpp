// PNG decoding: the reported layout and pixels for every kind of PNG, the sRGB chunk, bad and
// hostile files, conversion and scaling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/image/png_decoder.h"
#include "tests/textures/png_fixture.h"

using lv::DecodedImage;
using W = WicPixelFormat;

namespace {
// Widens a sample of the given bit depth to 16 bits by v * 65535 / (2^bits - 1), rounding down.
// For example, 2-bit 1 gives 21845, and 16-bit values come back unchanged. The product stays below
// 2^32 even for v = 65535.
std::uint16_t expand(std::uint32_t v, int bits) { return static_cast<std::uint16_t>(v * 65535u / ((1u << bits) - 1)); }

// What each pixel of a fixture description (PngSpec) should decode to, in 16-bit RGBA.
std::vector<std::uint16_t> referenceRgba(const PngSpec& s) {
    std::vector<std::uint16_t> out;
    const int ch = s.channels();
    for (std::size_t p = 0; p < static_cast<std::size_t>(s.width) * s.height; ++p) {
        const std::uint32_t* v = &s.samples[p * ch];
        // Alpha starts opaque and is lowered only by an alpha sample, palette alpha or a tRNS
        // colour match.
        std::uint16_t r, g, b, a = 0xFFFF;
        switch (s.colorType) {
            case PNG_COLOR_TYPE_PALETTE: {
                const png_color& c = s.palette[v[0]];
                // Palette bytes are multiplied by 257, so 0xAB becomes 0xABAB, the same result
                // expand gives for 8 bits.
                r = static_cast<std::uint16_t>(c.red * 257);
                g = static_cast<std::uint16_t>(c.green * 257);
                b = static_cast<std::uint16_t>(c.blue * 257);
                // Palette indices past the end of paletteAlpha stay opaque.
                if (v[0] < s.paletteAlpha.size()) a = static_cast<std::uint16_t>(s.paletteAlpha[v[0]] * 257);
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                r = g = b = expand(v[0], s.bitDepth);
                if (s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) a = expand(v[1], s.bitDepth);
                // A grey sample equal to the tRNS grey makes the pixel fully transparent.
                if (s.transparentColor && v[0] == s.trns.gray) a = 0;
                break;
            default:
                r = expand(v[0], s.bitDepth);
                g = expand(v[1], s.bitDepth);
                b = expand(v[2], s.bitDepth);
                if (ch == 4) a = expand(v[3], s.bitDepth);
                // For RGB, all three samples must match the tRNS colour for the pixel to become
                // transparent.
                if (s.transparentColor && v[0] == s.trns.red && v[1] == s.trns.green && v[2] == s.trns.blue) a = 0;
        }
        // Four 16-bit values per pixel, in R, G, B, A order.
        out.insert(out.end(), {r, g, b, a});
    }
    return out;
}

// Builds n palette entries. Because 37 is odd, i * 37 % 256 gives each entry a different red for n
// up to 256, so a wrong index shows up as a wrong colour.
std::vector<png_color> grayRamp(int n) {
    std::vector<png_color> p;
    for (int i = 0; i < n; ++i)
        p.push_back({static_cast<png_byte>(i * 37 % 256), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11 % 256)});
    return p;
}
}  // namespace

// Each kind of PNG, plain and interlaced, must decode to the expected WIC layout and tight row
// size. Its pixels, widened to 64bppRGBA, must match referenceRgba.
TEST(PngDecode, ReportsTheImagingLayoutForEveryKindOfPng) {
    struct Case {
        const char* what;
        int colorType, depth;
        W expected;
        // Palette sizes stay within what each depth can index: 2 for 1 bit, 3 of a possible 4 for
        // 2 bits, 16 for 4 bits, and 200 or 40 for 8 bits.
        int paletteSize = 0;
        // With a palette, trns adds palette alpha and the indexed layout is kept. On grey or RGB
        // it adds a transparent colour, and the reported layout becomes 32bppBGRA at 8 bits and
        // below or 64bppRGBA at 16.
        bool trns = false;
    } cases[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, W::BlackWhite},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, W::Format2bppGray},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, W::Format4bppGray},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, W::Format8bppGray},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, W::Format16bppGray},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, W::Format1bppIndexed, 2},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, W::Format2bppIndexed, 3},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, W::Format4bppIndexed, 16},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, W::Format8bppIndexed, 200},
        {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, W::Format8bppIndexed, 40, true},
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, W::Format24bppBGR},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, W::Format48bppRGB},
        {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, W::Format32bppBGRA},
        {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, W::Format64bppRGBA},
        {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8, W::Format32bppBGRA},
        {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, W::Format64bppRGBA},
        {"grey 2 with tRNS", PNG_COLOR_TYPE_GRAY, 2, W::Format32bppBGRA, 0, true},
        {"grey 16 with tRNS", PNG_COLOR_TYPE_GRAY, 16, W::Format64bppRGBA, 0, true},
        {"RGB 8 with tRNS", PNG_COLOR_TYPE_RGB, 8, W::Format32bppBGRA, 0, true},
        {"RGB 16 with tRNS", PNG_COLOR_TYPE_RGB, 16, W::Format64bppRGBA, 0, true},
    };
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (interlaced ? ", interlaced" : ""));
            PngSpec spec;
            spec.width = 13;  // odd sizes exercise sub-byte row ends and every Adam7 pass
            spec.height = 11;
            spec.colorType = c.colorType;
            spec.bitDepth = c.depth;
            spec.interlaced = interlaced;
            if (c.paletteSize) spec.palette = grayRamp(c.paletteSize);
            // Only the first four palette entries get alpha; the rest stay opaque.
            if (c.paletteSize && c.trns) spec.paletteAlpha = {0, 128, 255, 7};
            spec.pattern();
            if (c.trns && !c.paletteSize) {
                spec.transparentColor = true;
                const int ch = spec.channels();
                // Make the first pixel's colour the transparent one (and it appears elsewhere too).
                spec.trns.gray = static_cast<png_uint_16>(spec.samples[0]);
                if (ch >= 3) {
                    spec.trns.red = static_cast<png_uint_16>(spec.samples[0]);
                    spec.trns.green = static_cast<png_uint_16>(spec.samples[1]);
                    spec.trns.blue = static_cast<png_uint_16>(spec.samples[2]);
                    // The same colour is also written at row 5, column 7, so a transparent match
                    // is checked away from the first pixel too.
                    for (int k = 0; k < 3; ++k) spec.samples[(5 * spec.width + 7) * ch + k] = spec.samples[k];
                }
            }
            auto file = writePng(spec);
            ASSERT_FALSE(file.empty());

            DecodedImage img;
            // img.error carries the decoder's message and is printed if decoding fails.
            ASSERT_EQ(lv::decodePng(file.data(), file.size(), &img), S_OK) << img.error;
            EXPECT_EQ(img.format, c.expected) << wicFormatName(img.format);
            EXPECT_EQ(img.width, spec.width);
            EXPECT_EQ(img.height, spec.height);
            // stride is the unpadded row size of the reported layout, as wicRowBytes computes it.
            EXPECT_EQ(img.stride, lv::wicRowBytes(c.expected, spec.width));
            EXPECT_FALSE(img.hasSrgbChunk);

            // 64bppRGBA takes 8 bytes per pixel, so the row pitch is width * 8.
            std::vector<std::uint8_t> wide(static_cast<std::size_t>(spec.width) * spec.height * 8);
            ASSERT_EQ(lv::convertPixels(img.view(), W::Format64bppRGBA, wide.data(), spec.width * 8u, wide.size()), S_OK);
            auto expected = referenceRgba(spec);
            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                if (static_cast<std::uint16_t>(wide[2 * i] | (wide[2 * i + 1] << 8)) != expected[i]) ++mismatches;
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

TEST(PngDecode, RawLayoutsAreTheWindowsOnes) {
    // 24bppBGR: blue first.
    PngSpec rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.samples = {10, 20, 30, 40, 50, 60};
    auto file = writePng(rgb);
    DecodedImage img;
    ASSERT_EQ(lv::decodePng(file.data(), file.size(), &img), S_OK);
    // Samples 10, 20, 30 come out as 30, 20, 10: the PNG's red, green and blue stored blue first.
    EXPECT_EQ(std::vector<std::uint8_t>(img.pixels.get(), img.pixels.get() + 6),
              (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));

    // 16bppGray and 48bppRGB: little-endian samples.
    PngSpec g16;
    g16.width = 1;
    g16.height = 1;
    g16.colorType = PNG_COLOR_TYPE_GRAY;
    g16.bitDepth = 16;
    g16.samples = {0x1234};
    file = writePng(g16);
    ASSERT_EQ(lv::decodePng(file.data(), file.size(), &img), S_OK);
    // 0x1234 is stored low byte first.
    EXPECT_EQ(img.pixels[0], 0x34);
    EXPECT_EQ(img.pixels[1], 0x12);

    // BlackWhite: 1 bit a pixel from the top bit, white = 1.
    PngSpec bw;
    bw.width = 10;
    bw.height = 1;
    bw.colorType = PNG_COLOR_TYPE_GRAY;
    bw.bitDepth = 1;
    bw.samples = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0};
    file = writePng(bw);
    ASSERT_EQ(lv::decodePng(file.data(), file.size(), &img), S_OK);
    // 10 pixels need 2 bytes a row. Bits 1,0,1,1,0,0,0,1 from the top give 0xB1. The last two
    // pixels, 1 and 0, fill the top two bits of the second byte, giving 0x80 under the 0xC0 mask.
    EXPECT_EQ(img.stride, 2u);
    EXPECT_EQ(img.pixels[0], 0xB1);
    EXPECT_EQ(img.pixels[1] & 0xC0, 0x80);

    // Indexed: indices kept, palette as 0xAARRGGBB with tRNS alpha.
    PngSpec pal;
    pal.width = 3;
    pal.height = 1;
    pal.colorType = PNG_COLOR_TYPE_PALETTE;
    pal.palette = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}};
    pal.paletteAlpha = {0x80};
    pal.samples = {2, 0, 1};
    file = writePng(pal);
    ASSERT_EQ(lv::decodePng(file.data(), file.size(), &img), S_OK);
    // Pixel 0 keeps its index, 2, rather than a colour.
    EXPECT_EQ(img.pixels[0], 2);
    EXPECT_EQ(img.paletteSize, 3u);
    // Entry 0 takes alpha 0x80 from tRNS. Entry 2 has no tRNS value, so it is opaque: 0xFF010203.
    EXPECT_EQ(img.palette[0], 0x80FF0000u);
    EXPECT_EQ(img.palette[2], 0xFF010203u);
}

TEST(PngDecode, ReportsTheSrgbChunk) {
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_RGBA;
    spec.pattern();
    DecodedImage img;
    auto plain = writePng(spec);
    ASSERT_EQ(lv::decodePng(plain.data(), plain.size(), &img), S_OK);
    EXPECT_FALSE(img.hasSrgbChunk);
    spec.srgbChunk = true;
    auto tagged = writePng(spec);
    ASSERT_EQ(lv::decodePng(tagged.data(), tagged.size(), &img), S_OK);
    EXPECT_TRUE(img.hasSrgbChunk);
}

TEST(PngDecode, BadFilesFailCleanly) {
    PngSpec spec;
    spec.width = 40;
    spec.height = 30;
    spec.colorType = PNG_COLOR_TYPE_RGBA;
    spec.pattern();
    auto good = writePng(spec);
    DecodedImage img;

    // No data at all fails the same way as data without a PNG signature. In both cases an error
    // message is set.
    EXPECT_EQ(lv::decodePng(nullptr, 0, &img), WINCODEC_ERR_COMPONENTNOTFOUND);
    std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
    EXPECT_EQ(lv::decodePng(text.data(), text.size(), &img), WINCODEC_ERR_COMPONENTNOTFOUND);
    EXPECT_FALSE(img.error.empty());

    // Every truncation fails (never reads past the data, never reports success).
    for (std::size_t n = 0; n < good.size() - 12; n += (n < 64 ? 1 : 37)) {
        // Lengths step by 1 up to 64 bytes, then by 37, stopping 12 bytes short of the end, the
        // size of an empty IEND chunk. The same img is reused, so each failure must reset its
        // pixels and format.
        HRESULT hr = lv::decodePng(good.data(), n, &img);
        EXPECT_TRUE(FAILED(hr)) << "truncated to " << n;
        EXPECT_EQ(img.pixels, nullptr);
        EXPECT_EQ(img.format, W::Undefined);
    }
    // 40 bytes hold the 8-byte signature and 25-byte IHDR but cut into the next chunk's header.
    EXPECT_EQ(lv::decodePng(good.data(), 40, &img), WINCODEC_ERR_BADHEADER);
    // Dropping the last 30 bytes cuts into the image data rather than into a header.
    EXPECT_EQ(lv::decodePng(good.data(), good.size() - 30, &img), WINCODEC_ERR_BADSTREAMDATA);

    // A damaged header CRC is a bad header.
    auto badCrc = good;
    // 8 signature bytes + 4 length + 4 type + 13 IHDR data bytes = 29, so byte 29 is the first
    // byte of the IHDR CRC.
    badCrc[29] ^= 0xFF;
    EXPECT_EQ(lv::decodePng(badCrc.data(), badCrc.size(), &img), WINCODEC_ERR_BADHEADER);

    // A chunk the decoder does not use is skipped unread, whatever length it declares: a huge one
    // at the end of a short file fails as a short file, at once.
    auto hugeText = handmadePng(4, 4, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint8_t>(20, 0));
    // 8 + 25 = 33 bytes: the signature and IHDR only.
    hugeText.resize(33);  // signature and IHDR
    // The length reads big-endian as 0x0C000000, that is 201326592 bytes, yet only three data
    // bytes follow.
    const std::uint8_t tail[11] = {0x0C, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'a', 'b', 'c'};  // 200 MB of text
    hugeText.insert(hugeText.end(), tail, tail + sizeof tail);
    EXPECT_EQ(lv::decodePng(hugeText.data(), hugeText.size(), &img), WINCODEC_ERR_BADHEADER);

    // A zero width is refused.
    auto zero = handmadePng(0, 4, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint8_t>(4, 0));
    // A zero-width header with four data bytes must fail.
    EXPECT_TRUE(FAILED(lv::decodePng(zero.data(), zero.size(), &img)));
}

TEST(PngDecode, HostileSizesAreRefusedFromTheHeader) {
    // 20000 x 20000 RGBA declared (1.6 GB decoded) with a few bytes of data: refused before any
    // pixel memory is taken, and fast.
    for (auto [w, h] : {std::pair{20000u, 20000u}, std::pair{0x7FFFFFFFu, 1u}, std::pair{1u, 0x7FFFFFFFu}}) {
        // 64 bytes of data cannot hold the declared pixels; 20000 * 20000 * 4 bytes is 1.6 GB.
        auto file = handmadePng(w, h, 8, PNG_COLOR_TYPE_RGBA, std::vector<std::uint8_t>(64, 0));
        DecodedImage img;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lv::decodePng(file.data(), file.size(), &img), WINCODEC_ERR_IMAGESIZEOUTOFRANGE) << w << "x" << h;
        // The two-second bound holds only if the refusal comes from the header alone.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // Within the bound but more than the file could inflate to: refused as corrupt data before
    // any pixel memory is taken.
    auto file = handmadePng(2000, 2000, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint8_t>(100, 0));
    DecodedImage img;
    // 2000 * 2000 grey is 4 MB, inside the size bound, declared over just 100 bytes of data.
    EXPECT_EQ(lv::decodePng(file.data(), file.size(), &img), WINCODEC_ERR_BADSTREAMDATA);
    // A real file as compressible as they come still decodes (4000 x 2000 zeros: 8 MB from a few KB).
    PngSpec flat;
    flat.width = 4000;
    flat.height = 2000;
    flat.colorType = PNG_COLOR_TYPE_GRAY;
    // 8,000,000 zero bytes. The file must come to under 40000 bytes, a ratio above 200 to 1, and
    // still decode.
    flat.samples.assign(std::size_t{4000} * 2000, 0);
    auto flatFile = writePng(flat);
    ASSERT_LT(flatFile.size(), 40000u);
    EXPECT_EQ(lv::decodePng(flatFile.data(), flatFile.size(), &img), S_OK) << img.error;
}

TEST(PngDecode, FilesOnDisk) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("lv_png_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    PngSpec spec;
    spec.pattern();
    auto bytes = writePng(spec);
    FILE* f = std::fopen((dir / "a.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    DecodedImage img;
    EXPECT_EQ(lv::decodePngFile((dir.string() + "\\a.png").c_str(), &img), S_OK);
    EXPECT_EQ(img.format, W::Format24bppBGR);
    EXPECT_EQ(lv::decodePngFile((dir / "missing.png").c_str(), &img), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Opening a folder as a file yields Win32 error 5, access denied.
    EXPECT_EQ(lv::decodePngFile(dir.c_str(), &img), HRESULT_FROM_WIN32(5));  // a folder: access denied
    fs::remove_all(dir);
}

TEST(PixelConvert, ConversionsBetweenLayouts) {
    // 2 pixels of 24bppBGR into each writable layout.
    const std::uint8_t bgr[6] = {0x10, 0x80, 0xF0, 0x00, 0x00, 0xFF};
    // The view holds data, stride 6, width 2, height 1 and layout. The first pixel has blue 0x10,
    // green 0x80, red 0xF0; the second is pure red.
    lv::PixelView src{bgr, 6, 2, 1, W::Format24bppBGR};
    // For 64bppRGBA each byte is repeated (v * 257) and stored little-endian. For 8bppGray, R, G
    // and B are weighed 299, 587 and 114 per thousand with +500 for rounding. Pure red gives (299
    // * 255 + 500) / 1000 = 76.
    struct Row {
        W to;
        std::vector<std::uint8_t> expected;
    } rows[] = {
        {W::Format32bppRGBA, {0xF0, 0x80, 0x10, 0xFF, 0xFF, 0x00, 0x00, 0xFF}},
        {W::Format32bppBGRA, {0x10, 0x80, 0xF0, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
        {W::Format64bppRGBA, {0xF0, 0xF0, 0x80, 0x80, 0x10, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}},
        {W::Format8bppGray, {static_cast<std::uint8_t>((299 * 0xF0 + 587 * 0x80 + 114 * 0x10 + 500) / 1000), 76}},
        {W::Format24bppBGR, {0x10, 0x80, 0xF0, 0x00, 0x00, 0xFF}},
    };
    for (const Row& r : rows) {
        std::vector<std::uint8_t> out(r.expected.size());
        // The output is a single row, so its stride and its size are both the output length.
        ASSERT_EQ(lv::convertPixels(src, r.to, out.data(), out.size(), out.size()), S_OK) << wicFormatName(r.to);
        EXPECT_EQ(out, r.expected) << wicFormatName(r.to);
    }
    // 16bppGray narrows with rounding; 2bppGray spreads over the range.
    const std::uint8_t g16[4] = {0x7F, 0x80, 0xFF, 0xFF};
    std::uint8_t g8[2];
    ASSERT_EQ(lv::convertPixels({g16, 4, 2, 1, W::Format16bppGray}, W::Format8bppGray, g8, 2, 2), S_OK);
    // 0x807F (32895) * 255 / 65535 = 127.996, rounded to 0x80.
    EXPECT_EQ(g8[0], 0x80);
    EXPECT_EQ(g8[1], 0xFF);
    const std::uint8_t g2[1] = {0x1B};  // 0,1,2,3
    std::uint8_t spread[4];
    ASSERT_EQ(lv::convertPixels({g2, 1, 4, 1, W::Format2bppGray}, W::Format8bppGray, spread, 4, 4), S_OK);
    // The 2-bit values 0..3 are multiplied by 85.
    EXPECT_EQ(std::vector<std::uint8_t>(spread, spread + 4), (std::vector<std::uint8_t>{0, 85, 170, 255}));

    // Refusals: unknown pairs, short buffers, short strides.
    std::uint8_t out[16];
    // No converter exists from 24bppBGR to 64bppRGBAHalf.
    EXPECT_EQ(lv::convertPixels(src, W::Format64bppRGBAHalf, out, 16, 16), WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    EXPECT_FALSE(lv::canConvertPixels(W::Format32bppCMYK, W::Format32bppRGBA));
    EXPECT_FALSE(lv::canConvertPixels(W::Format24bppBGR, W::Format8bppIndexed));
    // A 4-byte stride is shorter than 2 pixels * 4 bytes.
    EXPECT_EQ(lv::convertPixels(src, W::Format32bppRGBA, out, 4, 16), E_INVALIDARG);
    // 7 bytes cannot hold the 8-byte row.
    EXPECT_EQ(lv::convertPixels(src, W::Format32bppRGBA, out, 8, 7), WINCODEC_ERR_INSUFFICIENTBUFFER);
    lv::PixelView twoRows{bgr, 3, 1, 2, W::Format24bppBGR};
    // Two rows at stride 8 need 8 + 4 = 12 bytes, because the last row needs only its own pixel
    // bytes, not a full stride. So 11 fails and 12 succeeds.
    EXPECT_EQ(lv::convertPixels(twoRows, W::Format32bppRGBA, out, 8, 11), WINCODEC_ERR_INSUFFICIENTBUFFER);
    EXPECT_EQ(lv::convertPixels(twoRows, W::Format32bppRGBA, out, 8, 12), S_OK);
}

TEST(PixelConvert, FantScalingAveragesCoveredArea) {
    // 4 x 2 grey -> 2 x 1: each output is the mean of a 2 x 2 block.
    const std::uint8_t grey[8] = {0, 100, 200, 255, 50, 150, 0, 1};
    lv::ScaledImage out;
    ASSERT_EQ(lv::scalePixels({grey, 4, 4, 2, W::Format8bppGray}, 2, 1, &out), S_OK);
    EXPECT_EQ(out.format, W::Format8bppGray);
    // (0 + 100 + 50 + 150) / 4 = 75.
    EXPECT_EQ(out.pixels[0], 75);
    EXPECT_EQ(out.pixels[1], 114);  // (200 + 255 + 0 + 1) / 4 = 114

    // 3 -> 2 across: fractional coverage (2/3 and 1/3 of the middle pixel).
    const std::uint8_t row[3] = {0, 90, 255};
    // Each output pixel covers 1.5 source pixels: (0 * 1 + 90 * 0.5) / 1.5 = 30 and (90 * 0.5 +
    // 255 * 1) / 1.5 = 200.
    ASSERT_EQ(lv::scalePixels({row, 3, 3, 1, W::Format8bppGray}, 2, 1, &out), S_OK);
    EXPECT_EQ(out.pixels[0], 30);
    EXPECT_EQ(out.pixels[1], 200);

    // Indexed frames are scaled in 32bppBGRA; sub-byte grey in 8bppGray.
    EXPECT_EQ(lv::scalerOutputFormat(W::Format4bppIndexed), W::Format32bppBGRA);
    EXPECT_EQ(lv::scalerOutputFormat(W::BlackWhite), W::Format8bppGray);
    EXPECT_EQ(lv::scalerOutputFormat(W::Format64bppRGBA), W::Format64bppRGBA);
    const std::uint8_t idx[1] = {0x40};  // indices 0 and 1
    // In 0xAARRGGBB, entry 0 is opaque black and entry 1 is white at alpha 0x80.
    const std::uint32_t palette[2] = {0xFF000000u, 0x80FFFFFFu};
    // The fields after the layout are the palette and its entry count.
    lv::PixelView indexed{idx, 1, 2, 1, W::Format1bppIndexed, palette, 2};
    indexed.width = 2;
    const std::uint8_t twoIdx[1] = {0x40};
    indexed.data = twoIdx;
    ASSERT_EQ(lv::scalePixels(indexed, 1, 1, &out), S_OK);
    EXPECT_EQ(out.format, W::Format32bppBGRA);
    EXPECT_EQ(out.pixels[0], 128);  // blue: (0 + 255) / 2, rounded
    EXPECT_EQ(out.pixels[3], 192);  // alpha: (255 + 128) / 2, rounded

    // A zero target width is refused.
    EXPECT_EQ(lv::scalePixels({grey, 4, 4, 2, W::Format8bppGray}, 0, 1, &out), E_INVALIDARG);
}
