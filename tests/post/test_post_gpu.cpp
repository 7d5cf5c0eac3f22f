// The post-process chain on the real graphics layer, headless: the chain's positions and
// targets, the kernels and constants the programs receive (read back through a probe program
// bound to their constant buffers), and what every effect does to a test picture.
//
// With LV_POST_DUMP=<folder> in the environment the effect test writes the test picture and
// each effect's result there as PNG files, for a look by eye.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/render_state.h"
#include "tests/support/read_back.h"
#include "platform/gpu/d3d11.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "post/kernels.h"
#include "post/post_processor.h"
#include "render/device.h"
#include "render/draw2d.h"
#include "render/render_target.h"
#include "render/shader_program.h"
#include "tests/render/render_test_support.h"

namespace {

// The test picture and the probes. PicturePS: colour gradients, a checker, hard edges and
// three highlights well above 1 (what Bloom, Bokeh and the lens dirt respond to). The probes
// copy the constant buffer bound at b0 into a row of pixels: entry i into pixel i.
const char kTestShaders[] = R"(
cbuffer Entries2 : register(b0) { float4 entries2[2]; };
cbuffer Entries32 : register(b0) { float4 entries32[32]; };
cbuffer Integers : register(b0) { int4 integers; };
struct VSInput { float3 position : POSITION; float2 texcoord : TEXCOORD0; };
struct PSInput { float4 position : SV_Position; float2 texcoord : TEXCOORD0; };
PSInput VS(VSInput input)
{
    PSInput output;
    output.position = float4(input.position, 1.0);
    output.texcoord = input.texcoord;
    return output;
}
float4 PicturePS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float3 c = float3(0.15 + 0.6 * uv.x, 0.2 + 0.5 * uv.y, 0.7 - 0.5 * uv.x);
    float2 cell = floor(uv * float2(16.0, 9.0));
    c *= (fmod(cell.x + cell.y, 2.0) < 1.0) ? 1.0 : 0.7;
    c = (abs(uv.x - 0.33) < 0.01) ? float3(1.0, 1.0, 1.0) : c;
    c = (abs(uv.y - 0.7) < 0.015) ? float3(0.05, 0.05, 0.05) : c;
    float2 spots[3] = {float2(0.2, 0.25), float2(0.7, 0.4), float2(0.55, 0.8)};
    for (int i = 0; i < 3; ++i)
    {
        float2 d = (uv - spots[i]) * float2(1.7777778, 1.0);
        c += float3(4.0, 3.5, 3.0) * exp(-dot(d, d) * 4000.0);
    }
    return float4(c, 1.0);
}
float4 Probe2PS(PSInput input) : SV_Target { return entries2[min((int)input.position.x, 1)]; }
float4 Probe32PS(PSInput input) : SV_Target { return entries32[min((int)input.position.x, 31)]; }
float4 ProbeIntPS(PSInput input) : SV_Target { return float4(integers); }
)";

using Image = Picture;

// Reads the texture back through the fixture's global device and context.
Image readTarget(ID3D11Texture2D* texture) {
    return readBackPicture(testState.renderer.device, testState.renderer.context, texture);
}

// An 8-bit PNG of the picture (clamped), for looking at.
void writePng(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    // setjmp has to be armed before any other libpng call: on a write error libpng jumps back
    // here, and the structs and file are freed before returning.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    // The image is written as 8-bit RGB with no alpha channel, so alpha never reaches the file.
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Clamping then rounding maps a highlight of 4.2 to 255, -0.1 to 0 and 0.5 to
                // lround(127.5) = 128.
                const float v = std::fmin(std::fmax(image.at(x, y)[c], 0.0f), 1.0f);
                row[static_cast<size_t>(x) * 3 + c] = static_cast<unsigned char>(std::lround(v * 255.0f));
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Rec. 709 luma weights.
float lumaOf(const float* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

// finite is false once any channel of the later image is NaN or infinite.
struct Comparison {
    bool finite = true;
    double meanDifference = 0.0;  // mean absolute RGB difference
    double quadrantLuma[4] = {};  // mean luma of each quarter of the frame
};

// Walks `after`'s size and reads `before` at the same coordinates, so `before` must be at least as
// large. The quadrant index is row half * 2 + column half: in 320 x 180, (200, 50) gives 0 * 2 +
// 400 / 320 = 1 (top right) and (10, 100) gives 200 / 180 = 1, so 1 * 2 + 0 = 2.
Comparison compare(const Image& before, const Image& after) {
    Comparison result;
    size_t counts[4] = {};
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            const float* a = after.at(x, y);
            const float* b = before.at(x, y);
            for (int c = 0; c < 4; ++c) result.finite = result.finite && std::isfinite(a[c]);
            for (int c = 0; c < 3; ++c) result.meanDifference += std::fabs(a[c] - b[c]);
            const int q = (y * 2 / after.height) * 2 + x * 2 / after.width;
            result.quadrantLuma[q] += lumaOf(a);
            ++counts[q];
        }
    }
    // The sum of RGB differences is divided by three channels times the pixel count, giving a mean
    // per channel.
    result.meanDifference /= 3.0 * after.width * after.height;
    // A quadrant with no pixels (an empty image) is divided by 1 and stays 0.
    for (int q = 0; q < 4; ++q) result.quadrantLuma[q] /= counts[q] ? static_cast<double>(counts[q]) : 1.0;
    return result;
}

// The suite shares one scratch folder holding shader packages and generated textures; each test
// then builds its own window, device, post processor and test programs in start() and frees them
// in stop(). Everything lives in the global testState, so SetUp resets it first.
class PostGpuTest : public ::testing::Test {
protected:
    // One scratch folder for the suite: the shader packages and the chain's three PNG
    // textures (made by texgen once).
    static void SetUpTestSuite() {
        // Allocated once for the whole suite and deleted in TearDownTestSuite.
        scratch_ = new ScratchFolder();
        ASSERT_FALSE(scratch_->path().empty());
        for (const char* name : {"Shaders2D.fx", "PostProcess.hlsl", "Bloom.hlsl"}) {
            const std::string text = sourceText((std::string("content/shaders/") + name).c_str());
            ASSERT_FALSE(text.empty()) << name;
            const std::string stem = std::filesystem::path(name).stem().string();
            ASSERT_TRUE(writePackage(("Shaders/" + stem + ".shader").c_str(), text));
        }
        ASSERT_TRUE(writePackage("Shaders/PostTest.shader", kTestShaders));
        // texgen runs only when the font file is present; otherwise texturesMade_ stays false and
        // EveryEffectChangesThePicture reports it without stopping.
        texturesMade_ = std::filesystem::exists(std::string(JURA_DIR) + "/Jura-Regular.otf");
        if (texturesMade_) {
            // The paths are quoted so spaces in them survive the shell; the textures go into Data,
            // the folder MissingTexturesAndRepeatedRelease moves aside.
            const std::string command = std::string("\"") + TEXGEN_PATH + "\" Data \"" + JURA_DIR +
                                        "\" OstrelGrain5.png ZEB_lensdirt_proba.png LUT2.png";
            // A zero status from std::system counts as success.
            texturesMade_ = std::system(command.c_str()) == 0;
        }
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }

    void SetUp() override {
        testState.renderer = Renderer{};
        testState.postProcessor = PostProcessor{};
        // A fixed clock and a ramp of bands (band i = 0.1 + 0.02 * i, so band 9 would be 0.28)
        // give every constant a known value; band 9 is raised to 0.5.
        testState.timeMs = 7250;
        testState.timeSec = 7.25f;
        for (int i = 0; i < 32; ++i) testState.bands[i] = 0.1f + 0.02f * i;
        testState.bands[9] = 0.5f;
        lv::MessageLog::clear();
    }
    // stop() runs even when a test failed partway, so nothing carries over to the next test.
    void TearDown() override { stop(); }

    void start(int width, int height) {
        // Calling stop() first lets a test call start() more than once, as the Bloom test does in
        // its loop.
        stop();
        window_ = lv::createOffscreenWindow(width, height);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(createDevice(testState.renderer, window_, 1280, 720, true));
        pp().init(testState.renderer);
        // The count covers messages from device creation and post-processor init.
        ASSERT_EQ(lv::MessageLog::count(), 0) << lv::MessageLog::last();
        picture_ = program("PicturePS", 16);
        // Constant sizes in bytes: 32 holds two float4 registers for Probe2PS, 512 holds 32 for
        // Probe32PS, and 16 holds the int4 of ProbeIntPS; D3D11 constant buffers come in multiples
        // of 16 bytes.
        probe2_ = program("Probe2PS", 32);
        probe32_ = program("Probe32PS", 512);
        probeInt_ = program("ProbeIntPS", 16);
        // 32 x 1 gives one pixel per float4 register, up to the 32 a kernel uses.
        createRenderTarget(testState.renderer.device, 32, 1, &probeTarget_);
    }
    void stop() {
        releaseRenderTarget(&probeTarget_);
        // Each pointer is checked before release and reset to null, so stop() also works after a
        // failed or missing start() and when called twice.
        for (ShaderProgram** p : {&picture_, &probe2_, &probe32_, &probeInt_}) {
            if (*p) releaseShaderProgram(*p);
            delete *p;
            *p = nullptr;
        }
        pp().release(testState.renderer);
        shutdownDevice(testState.renderer);
        lv::destroyWindow(window_);
        window_ = nullptr;
        testState.renderer = Renderer{};
        testState.postProcessor = PostProcessor{};
    }

    static PostProcessor& pp() { return testState.postProcessor; }
    Renderer& renderer() { return testState.renderer; }

    // Builds a program from the test package with the quad input layout and a constant buffer of
    // constantSize bytes.
    ShaderProgram* program(const char* entry, UINT constantSize) {
        return createShaderProgram(testState.renderer, "Shaders/PostTest.hlsl", entry, "VS", quadInputLayout, quadInputLayoutCount,
                                   constantSize);
    }

    // A frame's start with the test picture drawn into chain target 0.
    void beginFrameWithPicture() {
        // Relies on beginFrame leaving chain target 0 bound, so the quad over the whole canvas (uv
        // 0..1) draws the picture there.
        pp().beginFrame(testState.renderer);
        drawQuad(testState.renderer, picture_, nullptr, 0, 0, canvasWidth, canvasHeight, 0, 0, 1, 1);
    }

    // The frame loop's final copy to the back buffer over the letterboxed viewport.
    void finalCopy() {
        Renderer& r = renderer();
        // Clearing chainActive before the copy is why an apply after finalCopy leaves chainPos
        // unchanged.
        pp().chainActive = false;
        r.context->OMSetRenderTargets(1, &r.backBufferView, r.depthStencilView);
        const D3D11_VIEWPORT viewport = {r.viewport.topLeftX, r.viewport.topLeftY, r.viewport.width,
                                         r.viewport.height, 0.0f, 1.0f};
        r.context->RSSetViewports(1, &viewport);
        // The copy reads chain[chainPos], the output of the frame's last effect, or target 0 when
        // there was none.
        drawQuad(testState.renderer, pp().copyProgram, pp().chain[pp().chainPos].shaderResourceView, 0, 0, canvasWidth, canvasHeight, 0,
                 0, 1, 1);
    }

    Image backBuffer() {
        ID3D11Texture2D* texture = nullptr;
        // GetBuffer adds a reference, which is released after the read-back; if it fails, texture
        // stays null.
        renderer().swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture));
        Image image = readTarget(texture);
        if (texture) texture->Release();
        return image;
    }

    // The constant buffer of `inspected` as the GPU sees it: `entries` float4 registers, read
    // by a probe program drawn with that buffer in place of its own.
    std::vector<float> constantsOf(ShaderProgram* inspected, int entries, ShaderProgram* probe) {
        Renderer& r = renderer();
        r.context->OMSetRenderTargets(1, &probeTarget_.renderTargetView, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, 32, 1, 0, 1};
        r.context->RSSetViewports(1, &viewport);
        // The probe draws with the inspected program's buffer at b0, so pixel i receives register
        // i. Probe32PS clamps the index to 31 and Probe2PS to 1, while ProbeIntPS writes the same
        // int4 to every pixel.
        ID3D11Buffer* own = probe->constantBuffer;
        probe->constantBuffer = inspected->constantBuffer;
        drawQuad(testState.renderer, probe, nullptr, 0, 0, canvasWidth, canvasHeight, 0, 0, 1, 1);
        // Restored straight after the draw so the probe holds its own buffer again before anything
        // else uses or releases it.
        probe->constantBuffer = own;
        const Image image = readTarget(probeTarget_.texture);
        // An empty result makes the callers' size assertions fail rather than read past the image.
        if (image.rgba.size() < static_cast<size_t>(entries) * 4) return {};
        // Row 0 of the 32 x 1 target holds 4 floats per register, so 2 entries return 8 floats.
        return std::vector<float>(image.rgba.begin(), image.rgba.begin() + entries * 4);
    }
    // All 32 registers come back as 128 floats.
    std::vector<float> kernelOf(ShaderProgram* inspected) { return constantsOf(inspected, 32, probe32_); }

    // Offsets sit in registers 0..15 and only their x and y are compared; weights start at
    // register 16, so weight i, channel c is at float 64 + 4 * i + c.
    static void expectKernel(const std::vector<float>& seen, const SampleKernel& expected, int entries,
                             bool withWeights) {
        ASSERT_EQ(seen.size(), 128u);
        for (int i = 0; i < entries; ++i) {
            for (int c = 0; c < 2; ++c)
                EXPECT_FLOAT_EQ(seen[i * 4 + c], expected.offsets[i][c]) << "offset " << i << "." << c;
            if (!withWeights) continue;
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(seen[64 + i * 4 + c], expected.weights[i][c]) << "weight " << i << "." << c;
        }
    }

    static ScratchFolder* scratch_;
    static bool texturesMade_;
    HWND window_ = nullptr;
    ShaderProgram* picture_ = nullptr;
    ShaderProgram* probe2_ = nullptr;
    ShaderProgram* probe32_ = nullptr;
    ShaderProgram* probeInt_ = nullptr;
    RenderTarget probeTarget_;
};

ScratchFolder* PostGpuTest::scratch_ = nullptr;
bool PostGpuTest::texturesMade_ = false;

// A frame without effects: target 0 is cleared each frame and the final copy shows exactly
// what was drawn into it; effects applied outside the frame draw nothing.
TEST_F(PostGpuTest, FrameWithoutEffectsShowsChainTargetZero) {
    ASSERT_NO_FATAL_FAILURE(start(320, 180));
    // No frame has begun, so chainActive is false and the effect moves nothing.
    pp().apply(testState.renderer, testState, EffectId::Grayscale);  // before the first frame
    EXPECT_EQ(pp().chainPos, 0u);
    EXPECT_FALSE(pp().chainActive);

    beginFrameWithPicture();
    EXPECT_TRUE(pp().chainActive);
    EXPECT_EQ(pp().chainPos, 0u);
    finalCopy();
    pp().apply(testState.renderer, testState, EffectId::Grayscale);  // after the final copy
    EXPECT_EQ(pp().chainPos, 0u);

    const Image drawn = readTarget(pp().chain[0].texture);
    const Image shown = backBuffer();
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 180);
    ASSERT_EQ(drawn.width, 320);
    float worst = 0.0f;
    for (size_t i = 0; i < shown.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            worst = std::fmax(worst, std::fabs(shown.rgba[i + c] - std::fmin(std::fmax(drawn.rgba[i + c], 0.0f), 1.0f)));
    EXPECT_LE(worst, 1.0f / 255.0f + 1e-6f);
    // Comparing the image with itself is used only for its quadrant luma: a bright top-left
    // quarter shows the picture was drawn and is not black.
    EXPECT_GT(compare(drawn, drawn).quadrantLuma[0], 0.1);

    // Next frame, nothing drawn: target 0 is transparent black again.
    pp().beginFrame(testState.renderer);
    const Image cleared = readTarget(pp().chain[0].texture);
    bool allZero = true;
    // Every channel, alpha included, must be exactly 0.
    for (float v : cleared.rgba) allZero = allZero && v == 0.0f;
    EXPECT_TRUE(allZero);
}

// Two effects: the second reads the first's output, and the copy reads target 2. More than 16
// effects in a frame stop at the end of the chain; ids outside 1..16 do nothing.
TEST_F(PostGpuTest, EffectsAdvanceTheChainAndStopAtItsEnd) {
    ASSERT_NO_FATAL_FAILURE(start(320, 180));
    beginFrameWithPicture();
    // Target 0 feeds Grayscale into target 1, and Pixelate reads target 1 and writes target 2.
    pp().apply(testState.renderer, testState, EffectId::Grayscale);
    pp().apply(testState.renderer, testState, EffectId::Pixelate);
    EXPECT_EQ(pp().chainPos, 2u);
    const Image grey = readTarget(pp().chain[2].texture);
    ASSERT_EQ(grey.width, 320);
    double colourfulness = 0.0;
    // Per pixel, |r - g| + |g - b| is 0 for grey, so a near-zero mean means Pixelate read
    // Grayscale's output, not the coloured picture.
    for (size_t i = 0; i < grey.rgba.size(); i += 4)
        colourfulness += std::fabs(grey.rgba[i] - grey.rgba[i + 1]) + std::fabs(grey.rgba[i + 1] - grey.rgba[i + 2]);
    EXPECT_LT(colourfulness / (grey.rgba.size() / 4), 1e-4) << "Pixelate did not read Grayscale's output";
    // Pixelate must still differ from its grey input by more than 0.005 on average.
    const Comparison pixelated = compare(readTarget(pp().chain[1].texture), grey);
    EXPECT_GT(pixelated.meanDifference, 0.005);

    pp().apply(testState.renderer, testState, static_cast<EffectId>(0));
    pp().apply(testState.renderer, testState, static_cast<EffectId>(17));
    EXPECT_EQ(pp().chainPos, 2u);

    // Twenty more effects run the position up to kChainLength - 1, where later applies stop.
    for (int i = 0; i < 20; ++i) pp().apply(testState.renderer, testState, i % 2 ? EffectId::FilmGrain : EffectId::Blur);
    EXPECT_EQ(pp().chainPos, static_cast<std::uint32_t>(kChainLength - 1));
    finalCopy();
    const Comparison shown = compare(readTarget(pp().chain[kChainLength - 1].texture), backBuffer());
    EXPECT_TRUE(shown.finite);
    // Below 0.01 allows for the clamp and 8-bit storage in the back buffer.
    EXPECT_LT(shown.meanDifference, 0.01);  // the copy shows the last chain target
    EXPECT_GT(shown.quadrantLuma[3], 0.05);
}

// Reduced targets, chain size and the kernels the Bloom and DOF programs receive, at a 16:9
// size and at one whose width is not a multiple of 8.
TEST_F(PostGpuTest, BloomTargetsAndKernelsFollowTheAlignedSize) {
    struct Case {
        int width, height;
        std::uint32_t alignedWidth, alignedHeight;
    };
    // 1366 is not a multiple of 8 (170 * 8 = 1360 remains), so the aligned width here is 1360; 768
    // = 96 * 8 stays as it is.
    for (const Case& c : {Case{1280, 720, 1280, 720}, Case{1366, 768, 1360, 768}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_NO_FATAL_FAILURE(start(c.width, c.height));
        PostProcessor& p = pp();
        EXPECT_EQ(p.alignedWidth, c.alignedWidth);
        EXPECT_EQ(p.alignedHeight, c.alignedHeight);
        auto sizeOf = [](const RenderTarget& t) {
            D3D11_TEXTURE2D_DESC desc = {};
            if (t.texture) t.texture->GetDesc(&desc);
            return std::make_pair(desc.Width, desc.Height);
        };
        // For 1280 x 720 the quarter size is 320 x 180 and the eighth size 160 x 90; for 1360 x
        // 768 they are 340 x 192 and 170 x 96.
        const std::uint32_t qW = c.alignedWidth / 4, qH = c.alignedHeight / 4;
        const std::uint32_t eW = c.alignedWidth / 8, eH = c.alignedHeight / 8;
        for (const RenderTarget& t : p.chain) {
            ASSERT_NE(t.shaderResourceView, nullptr);
            // Chain targets take the window's full size, not the aligned one.
            EXPECT_EQ(sizeOf(t), std::make_pair(static_cast<UINT>(c.width), static_cast<UINT>(c.height)));
        }
        for (const RenderTarget* t : {&p.downTarget, &p.brightTarget, &p.blurTarget, &p.hexTarget, &p.starTarget[0],
                                      &p.starTarget[4]})
            EXPECT_EQ(sizeOf(*t), std::make_pair(qW, qH));
        EXPECT_EQ(sizeOf(p.blurHTarget), std::make_pair(eW, eH));
        EXPECT_EQ(sizeOf(p.blurVTarget), std::make_pair(eW, eH));
        EXPECT_EQ(sizeOf(p.dofTarget), std::make_pair(c.alignedWidth / 2, c.alignedHeight / 2));

        beginFrameWithPicture();
        pp().apply(testState.renderer, testState, EffectId::Bloom);
        pp().apply(testState.renderer, testState, EffectId::DOF);
        EXPECT_EQ(pp().chainPos, 2u);

        // After both effects each program's buffer holds the kernel from its last pass, which is
        // why the vertical Gaussian and the last star streak are expected below.
        SampleKernel expected = {};
        buildDownSampleKernel(expected, qW, qH);
        expectKernel(kernelOf(p.downScale4x4Program), expected, kDownSampleTaps, false);
        expected = {};
        buildDiamondKernel(expected, 1.0f / qW, 1.0f / qH);
        expectKernel(kernelOf(p.gaussBlur5x5Program), expected, kDiamondKernelTaps, true);
        expected = {};
        buildGaussianKernel(expected, eH, false);  // the vertical pass is the last one
        expectKernel(kernelOf(p.gaussBlur15x1Program), expected, kGaussianTaps, true);
        expected = {};
        buildStarKernel(expected, kStarStreaks - 1, qW, qH);  // the last streak
        expectKernel(kernelOf(p.starProgram), expected, kStarTaps, true);
        expected = {};
        buildDiamondKernel(expected, 1.0f / (c.alignedWidth / 2), 1.0f / (c.alignedHeight / 2));
        expectKernel(kernelOf(p.dofBlurProgram), expected, kDiamondKernelTaps, true);

        // One register read as int4; ProbeIntPS converts each integer to float, so whole numbers
        // come back exactly.
        const std::vector<float> switches = constantsOf(p.finalPassProgram, 1, probeInt_);
        ASSERT_EQ(switches.size(), 4u);
        EXPECT_EQ(switches[0], 1.0f);
        EXPECT_EQ(switches[1], 1.0f);
        EXPECT_EQ(switches[2], 0.0f);
        // The frame ends before the next case's start() releases everything.
        finalCopy();
    }
}

// The effect block: band 9, the time, the saw-tooth, 1 and 0.5, and the colour value.
TEST_F(PostGpuTest, EffectConstantsReachTheShaders) {
    ASSERT_NO_FATAL_FAILURE(start(320, 180));
    testState.timeMs = 12345;
    testState.bands[9] = 0.75f;
    beginFrameWithPicture();
    // A freshly built PostProcessor has colorizeValue 1, which shows up as the sixth float.
    pp().apply(testState.renderer, testState, EffectId::Colorize);  // without a store: 1.0
    std::vector<float> seen = constantsOf(pp().colorizeProgram, 2, probe2_);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_FLOAT_EQ(seen[0], 0.75f);
    // 12.345 comes from timeMs, while timeSec is still 7.25 from SetUp, so the shader time is
    // taken from the millisecond clock.
    EXPECT_FLOAT_EQ(seen[1], 12.345f);
    // The expected saw-tooth is 2345 / 10000 * 500 = 117.25, where 2345 is what 12345 ms leaves
    // over the last whole 10 s.
    EXPECT_FLOAT_EQ(seen[2], 2345.0f / 10000.0f * 500.0f);
    EXPECT_FLOAT_EQ(seen[3], 1.0f);
    EXPECT_FLOAT_EQ(seen[4], 0.5f);
    EXPECT_FLOAT_EQ(seen[5], 1.0f);
    // Set directly; the next apply uploads it as the second float of register 1.
    pp().colorizeValue = 0.25f;
    pp().apply(testState.renderer, testState, EffectId::Colorize);
    seen = constantsOf(pp().colorizeProgram, 2, probe2_);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_FLOAT_EQ(seen[5], 0.25f);
    finalCopy();
}

// Every effect changes the test picture (not a copy, not black), writes every pixel of its
// target (which holds an impossible colour beforehand) and produces finite values.
TEST_F(PostGpuTest, EveryEffectChangesThePicture) {
    // EXPECT, not ASSERT, so the remaining checks still run without the textures.
    EXPECT_TRUE(texturesMade_) << "texgen did not make the chain's textures; effects run without them";
    ASSERT_NO_FATAL_FAILURE(start(640, 360));
    EXPECT_NE(pp().lutTexture, nullptr);
    const char* dump = std::getenv("LV_POST_DUMP");
    beginFrameWithPicture();
    // Read once and used as the reference for every effect below.
    const Image picture = readTarget(pp().chain[0].texture);
    if (dump) writePng(std::string(dump) + "/00_picture.png", picture);
    finalCopy();
    for (int n = 1; n <= kMaxEffectsPerFrame; ++n) {
        const EffectId id = static_cast<EffectId>(n);
        SCOPED_TRACE(effectName(id));
        beginFrameWithPicture();
        // A green of 12345 is far above anything the test picture holds, so a pixel still holding
        // it was not written by the effect.
        const FLOAT sentinel[4] = {-7.0f, 12345.0f, -3.0f, 99.0f};
        // Cleared after the picture is drawn, so only target 1, the effect's output, holds the
        // sentinel.
        renderer().context->ClearRenderTargetView(pp().chain[1].renderTargetView, sentinel);
        pp().apply(testState.renderer, testState, id);
        EXPECT_EQ(pp().chainPos, 1u);
        const Image result = readTarget(pp().chain[1].texture);
        size_t unwritten = 0;
        for (size_t i = 0; i < result.rgba.size(); i += 4) unwritten += result.rgba[i + 1] == sentinel[1];
        EXPECT_EQ(unwritten, 0u);
        finalCopy();
        ASSERT_EQ(result.width, 640);
        ASSERT_EQ(result.height, 360);
        if (dump) {
            char name[64];
            std::snprintf(name, sizeof name, "/%02d_%s.png", n, effectName(id));
            writePng(dump + std::string(name), result);
        }
        const Comparison c = compare(picture, result);
        EXPECT_TRUE(c.finite);
        EXPECT_GT(c.meanDifference, 0.004);
        // Every quarter must stay above 0.05 luma, so an effect that blacks out part of the frame
        // fails.
        for (int q = 0; q < 4; ++q) EXPECT_GT(c.quadrantLuma[q], 0.05) << "quadrant " << q;
    }
}

// Without the three textures the effects that bind them still draw; Colorize then leaves the
// colours as they are. release() twice is harmless and leaves nothing behind.
TEST_F(PostGpuTest, MissingTexturesAndRepeatedRelease) {
    const std::string data = scratch_->path() + "/Data";
    const std::string aside = scratch_->path() + "/DataAside";
    // Data is moved aside and replaced by an empty folder so init finds none of the three
    // textures.
    std::filesystem::rename(data, aside);
    std::filesystem::create_directories(data);
    start(320, 180);
    std::filesystem::remove_all(data);
    // The folder is put back before HasFatalFailure is checked, since a failed ASSERT inside
    // start() returns only from start(); later tests still find their textures.
    std::filesystem::rename(aside, data);
    if (HasFatalFailure()) return;
    EXPECT_EQ(pp().lutTexture, nullptr);
    EXPECT_EQ(pp().grainTexture, nullptr);
    EXPECT_EQ(pp().lensDirtTexture, nullptr);

    beginFrameWithPicture();
    const Image picture = readTarget(pp().chain[0].texture);
    pp().apply(testState.renderer, testState, EffectId::Colorize);
    pp().apply(testState.renderer, testState, EffectId::Glitch);
    pp().apply(testState.renderer, testState, EffectId::MPEGArtifact);
    EXPECT_EQ(pp().chainPos, 3u);
    const Comparison graded = compare(picture, readTarget(pp().chain[1].texture));
    // Without the LUT, Colorize's output stays within 0.005 of the picture on average.
    EXPECT_LT(graded.meanDifference, 0.005);
    const Comparison last = compare(picture, readTarget(pp().chain[3].texture));
    EXPECT_TRUE(last.finite);
    EXPECT_GT(last.quadrantLuma[0], 0.05);
    finalCopy();

    const size_t ownPrograms = 4;  // picture and probes
    // The count is 3 registrations made outside the post processor, its kPostPrograms and the
    // test's own 4; after two releases only 3 + 4 are left, so the second release removes nothing
    // more.
    EXPECT_EQ(renderer().programRegistry.size(), 3 + kPostPrograms + ownPrograms);
    pp().release(testState.renderer);
    pp().release(testState.renderer);
    EXPECT_EQ(renderer().programRegistry.size(), 3 + ownPrograms);
    EXPECT_EQ(pp().copyProgram, nullptr);
    EXPECT_EQ(pp().starProgram, nullptr);
    EXPECT_EQ(pp().chain[16].texture, nullptr);
    EXPECT_EQ(pp().dofTarget.shaderResourceView, nullptr);
    EXPECT_FALSE(pp().chainActive);
    // After release, chainActive is false, so an apply leaves chainPos at 0.
    pp().apply(testState.renderer, testState, EffectId::Bloom);
    EXPECT_EQ(pp().chainPos, 0u);
}

}  // namespace
