// PNG texture rules (format tables, size limit, sRGB rule, pitches, pixels) and the loader
// against a recording device.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/fake_device.h"
#include "tests/textures/png_fixture.h"
#include "textures/image_texture.h"

using W = WicPixelFormat;

namespace {
// Encodes the fixture to PNG bytes and decodes them. A failed decode is recorded with EXPECT
// rather than ASSERT, so the image is still returned, possibly empty, and the calling test goes
// on.
lv::DecodedImage decodeSpec(const PngSpec& spec) {
    auto file = writePng(spec);
    lv::DecodedImage img;
    EXPECT_EQ(lv::decodePng(file.data(), file.size(), &img), S_OK);
    return img;
}

// Builds a fixture description of the given colour type, depth and size. srgb only sets whether
// the file carries an sRGB chunk.
PngSpec makeSpec(int colorType, int depth, std::uint32_t w, std::uint32_t h, bool srgb = false) {
    PngSpec s;
    s.colorType = colorType;
    s.bitDepth = depth;
    s.width = w;
    s.height = h;
    s.srgbChunk = srgb;
    // Palette images get a full 256-entry palette, so every index an 8-bit depth can hold names an
    // entry. Entry i is (i, 255 - i, i / 2).
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        for (int i = 0; i < 256; ++i)
            s.palette.push_back({static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)});
    // pattern() runs last, after the colour type, depth, size and palette are all set.
    s.pattern();
    return s;
}

// Owns a scratch folder for files the loader reads from disk. The destructor deletes the folder
// with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // The process id in the name keeps test processes that run at the same time from sharing
        // or deleting each other's folder.
        path = std::filesystem::temp_directory_path() / ("lv_image_texture_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // Writes the bytes into the folder and returns the full path in wide characters, the form
    // loadImageTexture takes.
    std::wstring write(const char* name, const std::vector<std::uint8_t>& bytes) const {
        FILE* f = std::fopen((path / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return (path / name).wstring();
    }
};
}  // namespace

// Checks the lookup tables the planner relies on: direct WIC-to-DXGI mappings, the conversion
// table, bit counts and the sRGB twin of each format.
TEST(ImageTextureRules, FormatTables) {
    struct Row {
        W wic;
        DXGI_FORMAT dxgi;
    } direct[] = {
        {W::Format128bppRGBAFloat, DXGI_FORMAT_R32G32B32A32_FLOAT}, {W::Format64bppRGBAHalf, DXGI_FORMAT_R16G16B16A16_FLOAT},
        {W::Format64bppRGBA, DXGI_FORMAT_R16G16B16A16_UNORM},      {W::Format32bppRGBA, DXGI_FORMAT_R8G8B8A8_UNORM},
        {W::Format32bppBGRA, DXGI_FORMAT_B8G8R8A8_UNORM},          {W::Format32bppBGR, DXGI_FORMAT_B8G8R8X8_UNORM},
        {W::Format32bppRGBA1010102XR, DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM},
        {W::Format32bppRGBA1010102, DXGI_FORMAT_R10G10B10A2_UNORM}, {W::Format16bppBGRA5551, DXGI_FORMAT_B5G5R5A1_UNORM},
        {W::Format16bppBGR565, DXGI_FORMAT_B5G6R5_UNORM},          {W::Format32bppGrayFloat, DXGI_FORMAT_R32_FLOAT},
        {W::Format16bppGrayHalf, DXGI_FORMAT_R16_FLOAT},           {W::Format16bppGray, DXGI_FORMAT_R16_UNORM},
        {W::Format8bppGray, DXGI_FORMAT_R8_UNORM},                 {W::Format8bppAlpha, DXGI_FORMAT_A8_UNORM},
        {W::Format96bppRGBFloat, DXGI_FORMAT_R32G32B32_FLOAT},     // version-2 factory only
        {W::Format24bppBGR, DXGI_FORMAT_UNKNOWN},                  {W::Format8bppIndexed, DXGI_FORMAT_UNKNOWN},
        {W::Undefined, DXGI_FORMAT_UNKNOWN},
    };
    // Rows that map to DXGI_FORMAT_UNKNOWN (24bppBGR, 8bppIndexed, Undefined) are layouts that
    // must be converted before upload.
    for (const Row& r : direct) EXPECT_EQ(wicToDxgiFormat(r.wic), r.dxgi) << wicFormatName(r.wic);

    // Every conversion target has a direct mapping, and no source has one.
    for (const WicConversion& c : wicConversionTable) {
        EXPECT_NE(wicToDxgiFormat(c.target), DXGI_FORMAT_UNKNOWN) << wicFormatName(c.target);
        EXPECT_EQ(wicToDxgiFormat(c.source), DXGI_FORMAT_UNKNOWN) << wicFormatName(c.source);
    }
    // The first and 39th entries are pinned, so the table keeps this order and holds at least 39
    // rows.
    EXPECT_EQ(wicConversionTable[0].source, W::BlackWhite);
    EXPECT_EQ(wicConversionTable[38].source, W::Format64bppPRGBAHalf);

    // Bit counts also cover layouts with no DXGI mapping, from 1 bit up to 96, and Undefined
    // reports 0.
    EXPECT_EQ(wicBitsPerPixel(W::BlackWhite), 1u);
    EXPECT_EQ(wicBitsPerPixel(W::Format40bppCMYKAlpha), 40u);
    EXPECT_EQ(wicBitsPerPixel(W::Format96bppRGBFixedPoint), 96u);
    EXPECT_EQ(wicBitsPerPixel(W::Undefined), 0u);

    struct Srgb {
        DXGI_FORMAT in, out;
    } srgb[] = {{DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB}, {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
                {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},          {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
                {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB}, {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB},
                {DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB},          {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
                {DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM}};
    // Formats with no sRGB variant, such as R16_UNORM and R16G16B16A16_UNORM, come back unchanged
    // instead of failing.
    for (const Srgb& s : srgb) EXPECT_EQ(toSrgbFormat(s.in), s.out);
}

// imageTargetSize shrinks a frame only when its larger side passes the limit. It scales both sides
// by limit / larger side and rounds down, so the aspect ratio is kept.
TEST(ImageTextureRules, SizeLimitKeepsTheAspect) {
    struct Row {
        unsigned level;
        std::uint32_t w, h, tw, th;
    } rows[] = {
        {0xb000, 20000, 10000, 16384, 8192}, {0xb000, 10000, 20000, 8192, 16384}, {0x9300, 5000, 1, 4096, 1},
        {0x9300, 1, 5000, 1, 4096},          {0xb000, 16384, 16384, 16384, 16384}, {0xb000, 300, 200, 300, 200},
        {0x9100, 3000, 3000, 2048, 2048},    {0x9200, 2049, 100, 2048, 99},       {0xa000, 9000, 100, 8192, 91},
        {0xa100, 100, 9000, 91, 8192},
    };
    for (const Row& r : rows) {
        std::uint32_t tw = 0, th = 0;
        // For example, 2049 x 100 at a limit of 2048 gives 100 * 2048 / 2049 = 99.95, kept as 99.
        // 9000 x 100 at 8192 gives 100 * 8192 / 9000 = 91.02, kept as 91. A 16384 square at 16384
        // and a 300 x 200 frame come through unchanged.
        imageTargetSize(r.w, r.h, imageMaxSizeForFeatureLevel(r.level), &tw, &th);
        EXPECT_EQ(tw, r.tw) << r.w << "x" << r.h;
        EXPECT_EQ(th, r.th) << r.w << "x" << r.h;
    }
    // Limits by feature-level value: 2048 for 0x9100, 4096 for 0x9300, 8192 for 0xa000 and 0xa100,
    // and 16384 for 0xb100.
    EXPECT_EQ(imageMaxSizeForFeatureLevel(0x9100), 2048u);
    EXPECT_EQ(imageMaxSizeForFeatureLevel(0x9300), 4096u);
    EXPECT_EQ(imageMaxSizeForFeatureLevel(0xa000), 8192u);
    EXPECT_EQ(imageMaxSizeForFeatureLevel(0xa100), 8192u);
    EXPECT_EQ(imageMaxSizeForFeatureLevel(0xb100), 16384u);
}

// For each decoded PNG the plan names the delivered layout, DXGI format, row pitch and total size.
// The filled buffer must match a direct conversion of the frame to that layout.
TEST(ImageTextureRules, PlansForDecodedPngs) {
    struct Row {
        const char* what;
        PngSpec spec;
        W deliver;
        DXGI_FORMAT format;
        std::uint32_t rowPitch;
    } rows[] = {
        {"32bppBGRA 256x256", makeSpec(PNG_COLOR_TYPE_RGBA, 8, 256, 256), W::Format32bppBGRA, DXGI_FORMAT_B8G8R8A8_UNORM, 1024},
        {"32bppBGRA with sRGB", makeSpec(PNG_COLOR_TYPE_RGBA, 8, 256, 256, true), W::Format32bppBGRA,
         DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 1024},
        {"24bppBGR", makeSpec(PNG_COLOR_TYPE_RGB, 8, 5, 3), W::Format32bppRGBA, DXGI_FORMAT_R8G8B8A8_UNORM, 20},
        {"24bppBGR with sRGB", makeSpec(PNG_COLOR_TYPE_RGB, 8, 5, 3, true), W::Format32bppRGBA,
         DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 20},
        {"8bppIndexed", makeSpec(PNG_COLOR_TYPE_PALETTE, 8, 7, 2), W::Format32bppRGBA, DXGI_FORMAT_R8G8B8A8_UNORM, 28},
        {"16bppGray with sRGB", makeSpec(PNG_COLOR_TYPE_GRAY, 16, 3, 3, true), W::Format16bppGray, DXGI_FORMAT_R16_UNORM, 6},
        {"BlackWhite", makeSpec(PNG_COLOR_TYPE_GRAY, 1, 9, 2), W::Format8bppGray, DXGI_FORMAT_R8_UNORM, 9},
        {"4bppGray", makeSpec(PNG_COLOR_TYPE_GRAY, 4, 9, 2), W::Format8bppGray, DXGI_FORMAT_R8_UNORM, 9},
        {"48bppRGB", makeSpec(PNG_COLOR_TYPE_RGB, 16, 3, 2), W::Format64bppRGBA, DXGI_FORMAT_R16G16B16A16_UNORM, 24},
        {"64bppRGBA", makeSpec(PNG_COLOR_TYPE_RGBA, 16, 3, 2), W::Format64bppRGBA, DXGI_FORMAT_R16G16B16A16_UNORM, 24},
    };
    // Row pitches are width times delivered bytes per pixel. The 5-wide RGB frame is delivered as
    // 32bppRGBA, 5 * 4 = 20. The 3-wide 48bppRGB frame becomes 64bppRGBA, 3 * 8 = 24.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        lv::DecodedImage img = decodeSpec(r.spec);
        ImageTexturePlan plan;
        // A null format-check callback means no format is refused.
        ASSERT_EQ(planImageTexture(img, 0xb000, nullptr, nullptr, &plan), S_OK);
        EXPECT_EQ(plan.deliverFormat, r.deliver) << wicFormatName(plan.deliverFormat);
        // converts is true exactly when the delivered layout differs from the decoded one, e.g.
        // 24bppBGR becoming 32bppRGBA.
        EXPECT_EQ(plan.converts, r.deliver != img.format);
        EXPECT_EQ(plan.format, r.format);
        EXPECT_EQ(plan.rowPitch, r.rowPitch);
        EXPECT_EQ(plan.imageSize, r.rowPitch * r.spec.height);
        // srgb echoes the file's sRGB chunk even when the format has no sRGB twin, as with
        // 16bppGray, which stays R16_UNORM.
        EXPECT_EQ(plan.srgb, r.spec.srgbChunk);

        std::unique_ptr<std::uint8_t[]> pixels;
        ASSERT_EQ(fillImageTexturePixels(img, plan, &pixels), S_OK);
        // The buffer holds the frame in the delivered layout.
        std::vector<std::uint8_t> expected(plan.imageSize);
        // The reference buffer converts the whole frame straight into the delivered layout, using
        // the same pitch and size.
        ASSERT_EQ(lv::convertPixels(img.view(), r.deliver, expected.data(), plan.rowPitch, plan.imageSize), S_OK);
        EXPECT_EQ(std::memcmp(pixels.get(), expected.data(), plan.imageSize), 0);
    }

    // A format the device refuses falls back to R8G8B8A8_UNORM from 32bppRGBA, never sRGB.
    lv::DecodedImage grey = decodeSpec(makeSpec(PNG_COLOR_TYPE_GRAY, 16, 3, 3, true));
    ImageTexturePlan plan;
    // The callback takes a context pointer and a format and returns whether the device accepts
    // that format. This one refuses only R16_UNORM.
    auto refuseR16 = [](void*, DXGI_FORMAT f) { return f != DXGI_FORMAT_R16_UNORM; };
    ASSERT_EQ(planImageTexture(grey, 0xb000, refuseR16, nullptr, &plan), S_OK);
    EXPECT_TRUE(plan.fallback);
    EXPECT_EQ(plan.format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(plan.deliverFormat, W::Format32bppRGBA);
    // 3 pixels of 4 bytes each make the 12-byte row. The file's sRGB chunk does not make the
    // fallback format sRGB.
    EXPECT_EQ(plan.rowPitch, 12u);
    std::unique_ptr<std::uint8_t[]> pixels;
    ASSERT_EQ(fillImageTexturePixels(grey, plan, &pixels), S_OK);
    // Grey widened to RGBA: byte 3 is opaque alpha, and red equals green.
    EXPECT_EQ(pixels[3], 0xFF);
    EXPECT_EQ(pixels[0], pixels[1]);

    // Layouts with no mapping and no conversion are not supported.
    lv::DecodedImage cmyk;
    // A hand-built image with no pixels is enough for planning, which uses its size and format.
    cmyk.width = cmyk.height = 1;
    cmyk.format = W::Format80bppCMYKAlpha;  // converts to 64bppRGBA, which maps
    ASSERT_EQ(planImageTexture(cmyk, 0xb000, nullptr, nullptr, &plan), S_OK);
    EXPECT_EQ(plan.format, DXGI_FORMAT_R16G16B16A16_UNORM);
    // Ten zero bytes make one 80-bit pixel, so the fill step has real data to fail on.
    std::uint8_t raw[10] = {};
    cmyk.pixels.reset(new std::uint8_t[10]);
    std::memcpy(cmyk.pixels.get(), raw, 10);
    cmyk.stride = 10;
    EXPECT_EQ(fillImageTexturePixels(cmyk, plan, &pixels), E_UNEXPECTED);  // no converter for CMYK here
    cmyk.format = W::Format96bppRGBFixedPoint;
    // 96bppRGBFixedPoint is planned as R32G32B32_FLOAT at 96 bits a pixel.
    ASSERT_EQ(planImageTexture(cmyk, 0xb000, nullptr, nullptr, &plan), S_OK);
    EXPECT_EQ(plan.format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(plan.bitsPerPixel, 96u);
    cmyk.format = W::Format8bppAlpha;
    ASSERT_EQ(planImageTexture(cmyk, 0xb000, nullptr, nullptr, &plan), S_OK);
    EXPECT_EQ(plan.format, DXGI_FORMAT_A8_UNORM);
    cmyk.format = W::Undefined;
    // Undefined has neither a mapping nor a conversion, so planning itself fails with
    // ERROR_NOT_SUPPORTED.
    EXPECT_EQ(planImageTexture(cmyk, 0xb000, nullptr, nullptr, &plan), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
}

TEST(ImageTextureRules, OversizedFramesAreScaledToTheLimit) {
    // On 9_1 (2048) a 3000 x 30 RGB frame becomes 2048 x 20 in 32bppRGBA.
    PngSpec spec = makeSpec(PNG_COLOR_TYPE_RGB, 8, 3000, 30);
    // Every pixel gets the same colour, so any averaging by the scaler must reproduce it exactly.
    // That lets each output pixel be checked against (200, 100, 7, 255).
    for (std::size_t i = 0; i < spec.samples.size(); i += 3) {
        spec.samples[i] = 200;
        spec.samples[i + 1] = 100;
        spec.samples[i + 2] = 7;
    }
    lv::DecodedImage img = decodeSpec(spec);
    ImageTexturePlan plan;
    ASSERT_EQ(planImageTexture(img, 0x9100, nullptr, nullptr, &plan), S_OK);
    EXPECT_EQ(plan.width, 2048u);
    // 30 * 2048 / 3000 = 20.48, rounded down to 20.
    EXPECT_EQ(plan.height, 20u);
    EXPECT_EQ(plan.rowPitch, 2048u * 4);
    std::unique_ptr<std::uint8_t[]> pixels;
    ASSERT_EQ(fillImageTexturePixels(img, plan, &pixels), S_OK);
    std::size_t wrong = 0;
    for (std::size_t p = 0; p < std::size_t{2048} * 20; ++p)
        if (pixels[4 * p] != 200 || pixels[4 * p + 1] != 100 || pixels[4 * p + 2] != 7 || pixels[4 * p + 3] != 255) ++wrong;
    EXPECT_EQ(wrong, 0u);

    // Indexed frames scale through 32bppBGRA and end in 32bppRGBA.
    lv::DecodedImage pal = decodeSpec(makeSpec(PNG_COLOR_TYPE_PALETTE, 8, 2100, 4));
    ASSERT_EQ(planImageTexture(pal, 0x9100, nullptr, nullptr, &plan), S_OK);
    EXPECT_EQ(plan.width, 2048u);
    // 4 * 2048 / 2100 = 3.9, rounded down to 3.
    EXPECT_EQ(plan.height, 3u);
    ASSERT_EQ(fillImageTexturePixels(pal, plan, &pixels), S_OK);
}

TEST(ImageTextureLoader, CreatesTheTextureAndView) {
    TempDir dir;
    auto path = dir.write("a.png", writePng(makeSpec(PNG_COLOR_TYPE_RGB, 8, 5, 3, true)));
    fake::Device device;
    // The non-null sentinel shows that the loader writes the output slot on success.
    ID3D11ShaderResourceView* view = reinterpret_cast<ID3D11ShaderResourceView*>(0x1);
    ASSERT_EQ(loadImageTexture(&device, path.c_str(), &view), S_OK);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(device.desc2D.Width, 5u);
    EXPECT_EQ(device.desc2D.Height, 3u);
    EXPECT_EQ(device.desc2D.MipLevels, 1u);
    EXPECT_EQ(device.desc2D.ArraySize, 1u);
    EXPECT_EQ(device.desc2D.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(device.desc2D.SampleDesc.Count, 1u);
    EXPECT_EQ(device.desc2D.Usage, D3D11_USAGE_DEFAULT);
    EXPECT_EQ(device.desc2D.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE));
    EXPECT_EQ(device.desc2D.CPUAccessFlags, 0u);
    EXPECT_EQ(device.desc2D.MiscFlags, 0u);
    ASSERT_EQ(device.initData.size(), 1u);
    // 5 pixels at 4 bytes give the 20-byte pitch, and 3 rows of that give the 60-byte slice pitch.
    EXPECT_EQ(device.initData[0].SysMemPitch, 20u);
    EXPECT_EQ(device.initData[0].SysMemSlicePitch, 60u);
    EXPECT_EQ(device.viewDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(device.viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(device.viewDesc.Texture2D.MostDetailedMip, 0u);
    EXPECT_EQ(device.viewDesc.Texture2D.MipLevels, 1u);
    EXPECT_EQ(device.live(), (fake::Lines{"texture2D#1", "srv#1"}));  // the texture lives on inside the view
    // Releasing this one view reference frees both objects, so the loader keeps no reference of
    // its own to either.
    view->Release();
    EXPECT_EQ(device.live(), fake::Lines{});

    // Refused format: R8G8B8A8_UNORM fallback after asking about the sRGB format.
    fake::Device refusing;
    // Every CheckFormatSupport call fails on this device, so the first format asked about is
    // refused.
    refusing.log().failEvery("CheckFormatSupport");
    ASSERT_EQ(loadImageTexture(&refusing, path.c_str(), &view), S_OK);
    // Only one query is logged, for the sRGB format. The R8G8B8A8_UNORM fallback is used without
    // being checked.
    EXPECT_EQ(refusing.log().matching({"CheckFormatSupport"}),
              fake::Lines{"CheckFormatSupport " + std::to_string(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)});
    EXPECT_EQ(refusing.desc2D.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    view->Release();
}

TEST(ImageTextureLoader, FailuresLeaveTheSlotEmptyAndLeakNothing) {
    TempDir dir;
    auto path = dir.write("a.png", writePng(makeSpec(PNG_COLOR_TYPE_RGBA, 8, 4, 4)));
    // Ten bytes that do not start with the PNG signature.
    auto junk = dir.write("junk.png", {'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0});
    ID3D11ShaderResourceView* view = nullptr;

    fake::Device device;
    // A null device, path or output slot is each refused with E_INVALIDARG.
    EXPECT_EQ(loadImageTexture(nullptr, path.c_str(), &view), E_INVALIDARG);
    EXPECT_EQ(loadImageTexture(&device, nullptr, &view), E_INVALIDARG);
    EXPECT_EQ(loadImageTexture(&device, path.c_str(), nullptr), E_INVALIDARG);
    auto missing = (dir.path / "missing.png").wstring();
    EXPECT_EQ(loadImageTexture(&device, missing.c_str(), &view), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A failed load leaves the slot null.
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(loadImageTexture(&device, junk.c_str(), &view), WINCODEC_ERR_COMPONENTNOTFOUND);
    // Missing and malformed files fail before any texture creation call reaches the device.
    EXPECT_EQ(device.log().matching({"CreateTexture"}).size(), 0u);

    // The next CreateTexture2D call fails with E_OUTOFMEMORY, and the loader returns that code
    // unchanged.
    device.log().fail("CreateTexture2D", 1, E_OUTOFMEMORY);
    EXPECT_EQ(loadImageTexture(&device, path.c_str(), &view), E_OUTOFMEMORY);
    EXPECT_EQ(view, nullptr);
    // Here the texture is created but the view fails. The empty live list afterwards shows the
    // texture was released too.
    device.log().fail("CreateShaderResourceView", 1, E_INVALIDARG);
    EXPECT_EQ(loadImageTexture(&device, path.c_str(), &view), E_INVALIDARG);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(device.live(), fake::Lines{});
}
