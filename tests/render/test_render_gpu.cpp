// The render core on the real graphics layer, headless: device start-up on off-screen windows,
// the letterboxed viewport, the 2D programs, full-screen passes, frame constants and scene
// resources, checked by reading pixels back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/render_state.h"
#include "tests/support/read_back.h"
#include "platform/gpu/d3d11.h"
#include "platform/gpu/gpu_trace.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "render/render_target.h"
#include "render/scene_resources.h"
#include "render/shader_program.h"
#include "render_test_support.h"

namespace {

// Copies the texture back through the renderer's device and context; the tests index the bytes as
// rows packed with no padding, width times bytes per pixel.
std::vector<unsigned char> readBack(ID3D11Texture2D* texture) {
    return readBackBytes(testState.renderer.device, testState.renderer.context, texture);
}

// GetBuffer hands back a counted reference that the caller must Release, as the letterbox test
// does after reading; its HRESULT is ignored here, so a failure shows up only as the null result
// the caller asserts against.
ID3D11Texture2D* backBuffer() {
    ID3D11Texture2D* texture = nullptr;
    testState.renderer.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture));
    return texture;
}

// With a null box, UpdateSubresource replaces the whole constant buffer from the sixteen bytes of
// values, so any earlier contents of that buffer are lost.
void setConstants(ShaderProgram* program, const float (&values)[4]) {
    testState.renderer.context->UpdateSubresource(program->constantBuffer, 0, nullptr, values, 0, 0);
}

class RenderGpuTest : public ::testing::Test {
protected:
    // Each test gets a fresh Renderer and an empty message log, so the counts checked later come
    // only from that test; the Shaders2D package is written before any test calls start().
    void SetUp() override {
        testState.renderer = Renderer{};
        lv::MessageLog::clear();
        ASSERT_FALSE(scratch.path().empty());
        shaders2D = sourceText("content/shaders/Shaders2D.fx");
        ASSERT_FALSE(shaders2D.empty());
        ASSERT_TRUE(writePackage("Shaders/Shaders2D.shader", shaders2D));
    }
    // Runs even when a test stops early on an ASSERT, so the device and window are always
    // released; the letterbox test does its own shutdown for each case and leaves window null.
    void TearDown() override {
        shutdownDevice(testState.renderer);
        lv::destroyWindow(window);
        testState.renderer = Renderer{};
    }
    // Starts the device on an off-screen window of the given client size; the requested size
    // is deliberately different.
    void start(int width, int height) {
        window = lv::createOffscreenWindow(width, height);
        ASSERT_NE(window, nullptr);
        // The device is asked for 1280x720, yet the tests expect r.width and r.height to match the
        // window's client size, and no message may be logged during start-up.
        ASSERT_TRUE(createDevice(testState.renderer, window, 1280, 720, true));
        ASSERT_EQ(lv::MessageLog::count(), 0) << lv::MessageLog::last();
    }

    ScratchFolder scratch;
    std::string shaders2D;
    HWND window = nullptr;
};

// Non-16:9 windows: the back buffer takes the client size, the picture sits in the letterboxed
// viewport and the bars keep the clear colour.
TEST_F(RenderGpuTest, LetterboxedViewportOnNon16By9Windows) {
    struct Case {
        int width, height;
        float x, y, w, h;
    };
    // Worked values: for 320x400, a 16:9 picture 320 wide is 180 high, so (400 - 180) / 2 = 110 on
    // top; for 720x270, a picture 270 high is 480 wide, so (720 - 480) / 2 = 120 on the left.
    const Case cases[] = {
        {320, 400, 0, 110, 320, 180},  // taller than 16:9: bars above and below
        {720, 270, 120, 0, 480, 270},  // wider than 16:9: bars left and right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        start(c.width, c.height);
        Renderer& r = testState.renderer;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_FLOAT_EQ(r.viewport.topLeftX, c.x);
        EXPECT_FLOAT_EQ(r.viewport.topLeftY, c.y);
        EXPECT_FLOAT_EQ(r.viewport.width, c.w);
        EXPECT_FLOAT_EQ(r.viewport.height, c.h);
        // Start-up leaves exactly three programs in the registry, the colour program among them.
        ASSERT_EQ(r.programRegistry.size(), 3u);

        const FLOAT blue[4] = {0, 0, 1, 1};
        r.context->ClearRenderTargetView(r.backBufferView, blue);
        r.context->OMSetDepthStencilState(r.depthOffState, 1);
        // The clear is blue and the colour program draws red, so red marks the viewport and blue
        // marks the bars.
        setConstants(r.colorProgram, {1, 0, 0, 1});
        drawFullScreen(testState.renderer, r.colorProgram);

        ID3D11Texture2D* texture = backBuffer();
        ASSERT_NE(texture, nullptr);
        std::vector<unsigned char> pixels = readBack(texture);
        texture->Release();
        // The back buffer holds one byte per channel, four per pixel, for the client size: 320 *
        // 400 * 4 bytes in the first case.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(c.width * c.height * 4));
        // Both lambdas compare only red, green and blue at row-major offset (y * width + x) * 4;
        // alpha is not checked.
        auto isRed = [&](int x, int y) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * c.width + x) * 4];
            return p[0] == 255 && p[1] == 0 && p[2] == 0;
        };
        auto isBlue = [&](int x, int y) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * c.width + x) * 4];
            return p[0] == 0 && p[1] == 0 && p[2] == 255;
        };
        // For 320x400 the viewport spans rows 110 to 289, so rows 110 and 289 must be red and rows
        // 109 and 290 blue.
        const int left = static_cast<int>(c.x), top = static_cast<int>(c.y);
        const int right = left + static_cast<int>(c.w), bottom = top + static_cast<int>(c.h);
        EXPECT_TRUE(isRed(left, top));
        EXPECT_TRUE(isRed(right - 1, bottom - 1));
        EXPECT_TRUE(isRed((left + right) / 2, (top + bottom) / 2));
        // Only the bars that exist are probed: top > 0 in the tall case and left > 0 in the wide
        // case.
        if (top > 0) {
            EXPECT_TRUE(isBlue(left, top - 1));
            EXPECT_TRUE(isBlue(right - 1, bottom));
        }
        if (left > 0) {
            EXPECT_TRUE(isBlue(left - 1, top));
            EXPECT_TRUE(isBlue(right, bottom - 1));
        }
        // Every case starts its own window and device, so the previous ones are released here
        // before the next start().
        shutdownDevice(testState.renderer);
        lv::destroyWindow(window);
        window = nullptr;
    }
}

// The full-screen quad: v = 1 on the top row, and the program's constants reach both stages.
TEST_F(RenderGpuTest, DrawFullScreenIntoAFloatTarget) {
    start(64, 36);
    ASSERT_TRUE(writePackage("Shaders/Probe.shader", R"(
cbuffer Probe : register(b0) { float4 c; };
struct V { float4 position : SV_Position; float2 uv : TEXCOORD0; };
V VS(float3 position : POSITION, float2 uv : TEXCOORD0) {
    V o;
    o.position = float4(position, 1.0);
    o.uv = uv + c.zw;
    return o;
}
float4 PS(V i) : SV_Target { return float4(i.uv, c.x, 1.0); }
)"));
    // The program is requested as Shaders/Probe.fx while the package was written as
    // Shaders/Probe.shader; the test relies on that name mapping, the same one used for Shaders2D.
    ShaderProgram* probe = createShaderProgram(testState.renderer, "Shaders/Probe.fx", "PS", "VS", quadInputLayout, 2, 16);
    ASSERT_NE(probe->pixelShader, nullptr) << lv::MessageLog::last();
    RenderTarget target;
    createRenderTarget(testState.renderer.device, 4, 4, &target);
    ASSERT_NE(target.shaderResourceView, nullptr);

    Renderer& r = testState.renderer;
    r.context->OMSetRenderTargets(1, &target.renderTargetView, nullptr);
    const D3D11_VIEWPORT full = {0, 0, 4, 4, 0, 1};
    r.context->RSSetViewports(1, &full);
    r.context->OMSetDepthStencilState(r.depthOffState, 1);
    // c.zw = (0.25, 0) is added to the uv in the vertex stage, and c.x = 0.5 becomes blue in the
    // pixel stage, so both stages must see the same buffer.
    setConstants(probe, {0.5f, 0.0f, 0.25f, 0.0f});
    drawFullScreen(testState.renderer, probe);

    std::vector<unsigned char> bytes = readBack(target.texture);
    ASSERT_EQ(bytes.size(), 4u * 4u * 16u);
    auto pixel = [&](int x, int y, int channel) {
        float v;
        std::memcpy(&v, &bytes[(static_cast<size_t>(y) * 4 + x) * 16 + channel * 4], 4);
        return v;
    };
    // Pixel centres give u = (x + 0.5) / 4: 0.125 at x = 0, plus 0.25 makes 0.375; at x = 3, 0.875
    // + 0.25 = 1.125, which survives only because the target is float.
    EXPECT_FLOAT_EQ(pixel(0, 0, 0), 0.125f + 0.25f);
    // v runs from 1 at the top down to 0 at the bottom, so row 0 has its centre at 0.875 and row 3
    // at 0.125.
    EXPECT_FLOAT_EQ(pixel(0, 0, 1), 0.875f);  // top row
    EXPECT_FLOAT_EQ(pixel(3, 3, 0), 0.875f + 0.25f);
    EXPECT_FLOAT_EQ(pixel(3, 3, 1), 0.125f);  // bottom row
    EXPECT_FLOAT_EQ(pixel(2, 1, 2), 0.5f);
    EXPECT_FLOAT_EQ(pixel(2, 1, 3), 1.0f);

    releaseRenderTarget(&target);
    // The probe is assumed to be the last entry in the registry; it is taken out before it is
    // released and deleted, since this test owns it.
    r.programRegistry.pop_back();
    releaseShaderProgram(probe);
    delete probe;
}

// Incremented from the trace sink; only Translate events count, split by the event's reused flag.
std::atomic<int> g_translated{0}, g_reused{0};
void countTranslations(const lv::gpu::TraceEvent& e) {
    if (e.kind != lv::gpu::TraceKind::Translate) return;
    // The conditional chooses which counter is incremented, by reference.
    ++(e.reused ? g_reused : g_translated);
}

// Programs prepared ahead are created from the translations the worker made, while every package
// is still read afresh: one that changed after the preparation gives the new program, and one
// that is missing is reported once, when its program is created.
TEST_F(RenderGpuTest, PreparedProgramsUseTheTranslationsMadeAheadOfTheCurrentPackage) {
    start(16, 16);
    const std::string flat = R"(
struct V { float4 position : SV_Position; float2 uv : TEXCOORD0; };
V VS(float3 position : POSITION, float2 uv : TEXCOORD0) { V o; o.position = float4(position, 1.0); o.uv = uv; return o; }
float4 PS(V i) : SV_Target { return float4(COLOUR, 1.0); }
)";
    auto flatPackage = [&](const char* colour) {
        std::string text = flat;
        // Replaces the six letters of COLOUR with the given three components and rewrites the Flat
        // package.
        text.replace(text.find("COLOUR"), 6, colour);
        return writePackage("Shaders/Flat.shader", text);
    };
    ASSERT_TRUE(flatPackage("0.25, 0.5, 0.75"));
    // Preparation finishes before the sink is installed, so the counters see only what
    // createShaderProgram does afterwards.
    prepareShaderPrograms({{"Shaders/Flat.fx", "PS", "VS"}, {"Shaders/Missing.fx", "PS", "VS"}});
    finishShaderPreparation();
    lv::gpu::setTraceSink(&countTranslations);

    RenderTarget target;
    createRenderTarget(testState.renderer.device, 2, 2, &target);
    ASSERT_NE(target.renderTargetView, nullptr);
    Renderer& r = testState.renderer;
    // Draws into the 2x2 float target and returns the first pixel's three colour floats, the first
    // 12 bytes; a shorter read leaves zeros.
    auto drawnColour = [&](ShaderProgram* program) {
        r.context->OMSetRenderTargets(1, &target.renderTargetView, nullptr);
        const D3D11_VIEWPORT full = {0, 0, 2, 2, 0, 1};
        r.context->RSSetViewports(1, &full);
        drawFullScreen(r, program);
        const std::vector<unsigned char> bytes = readBack(target.texture);
        std::vector<float> rgb(3);
        if (bytes.size() >= 12) std::memcpy(rgb.data(), bytes.data(), 12);
        return rgb;
    };
    std::vector<ShaderProgram*> made;
    made.push_back(createShaderProgram(r, "Shaders/Flat.fx", "PS", "VS", quadInputLayout, 2, 16));
    // The first creation reuses both prepared entry points, PS and VS, and translates nothing.
    EXPECT_EQ(g_reused.load(), 2) << "both entry points were translated ahead";
    EXPECT_EQ(g_translated.load(), 0);
    EXPECT_EQ(drawnColour(made.back()), (std::vector<float>{0.25f, 0.5f, 0.75f}));

    // After the package is rewritten, both entry points are translated again, and the drawn colour
    // follows the new text.
    ASSERT_TRUE(flatPackage("1.0, 0.0, 0.5"));
    made.push_back(createShaderProgram(r, "Shaders/Flat.fx", "PS", "VS", quadInputLayout, 2, 16));
    EXPECT_EQ(g_translated.load(), 2) << "a changed package is translated again";
    EXPECT_EQ(drawnColour(made.back()), (std::vector<float>{1.0f, 0.0f, 0.5f}));

    // Preparing the missing package logged nothing; creating its program gives a null vertex
    // shader and exactly one message.
    EXPECT_EQ(lv::MessageLog::count(), 0);
    made.push_back(createShaderProgram(r, "Shaders/Missing.fx", "PS", "VS", quadInputLayout, 2, 16));
    EXPECT_EQ(made.back()->vertexShader, nullptr);
    EXPECT_EQ(lv::MessageLog::count(), 1) << lv::MessageLog::last();
    lv::gpu::setTraceSink(nullptr);

    releaseRenderTarget(&target);
    // These programs are freed through destroyShaderProgram with the renderer, not by popping the
    // registry by hand.
    for (ShaderProgram*& program : made) destroyShaderProgram(r, program);
}

TEST_F(RenderGpuTest, FrameConstantsAndSceneBuffers) {
    start(32, 18);
    Renderer& r = testState.renderer;
    struct Expected {
        ID3D11Buffer* buffer;
        UINT size;
    };
    // DEFAULT usage with no CPU access means these buffers cannot be mapped, so they can be filled
    // only through UpdateSubresource.
    for (const Expected& e : {Expected{r.transformConstantsBuffer, 288}, Expected{r.materialConstantsBuffer, 96},
                              Expected{r.frameConstantsBuffer, 528}}) {
        ASSERT_NE(e.buffer, nullptr);
        D3D11_BUFFER_DESC desc = {};
        e.buffer->GetDesc(&desc);
        EXPECT_EQ(desc.ByteWidth, e.size);
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
        EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_CONSTANT_BUFFER));
        EXPECT_EQ(desc.CPUAccessFlags, 0u);
    }

    // Under constant-buffer packing, sceneId takes the first 16-byte register and each float4 band
    // takes its own, so 16 + 32 * 16 = 528, the frame buffer's width.
    ASSERT_TRUE(writePackage("Shaders/Frame.shader", R"(
cbuffer Frame : register(b2) { int sceneId; float4 bands[32]; };
struct V { float4 position : SV_Position; float2 uv : TEXCOORD0; };
V VS(float3 position : POSITION, float2 uv : TEXCOORD0) { V o; o.position = float4(position, 1.0); o.uv = uv; return o; }
float4 PS(V i) : SV_Target { return float4(sceneId, bands[0].x, bands[7].x, bands[31].x); }
)"));
    ShaderProgram* frame = createShaderProgram(testState.renderer, "Shaders/Frame.fx", "PS", "VS", quadInputLayout, 2, 16);
    ASSERT_NE(frame->pixelShader, nullptr) << lv::MessageLog::last();
    RenderTarget target;
    createRenderTarget(testState.renderer.device, 2, 2, &target);
    r.context->OMSetRenderTargets(1, &target.renderTargetView, nullptr);
    const D3D11_VIEWPORT full = {0, 0, 2, 2, 0, 1};
    r.context->RSSetViewports(1, &full);
    // Expected read-back: 13, then bands 0, 7 and 31 as 0, 7/127 and 31/127. The first two are
    // exact, so they are compared with EXPECT_EQ.
    testState.sceneId = 13;
    for (int i = 0; i < 32; ++i) testState.bands[i] = static_cast<float>(i) / 127.0f;
    uploadFrameConstants(testState.renderer, testState);
    drawFullScreen(testState.renderer, frame);

    std::vector<unsigned char> bytes = readBack(target.texture);
    ASSERT_EQ(bytes.size(), 64u);
    float p[4];
    std::memcpy(p, bytes.data(), 16);
    EXPECT_EQ(p[0], 13.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_FLOAT_EQ(p[2], 7.0f / 127.0f);
    EXPECT_FLOAT_EQ(p[3], 31.0f / 127.0f);

    // testState is shared and SetUp resets only the renderer, so the scene id and bands are put
    // back to 10 and zeros for later tests.
    testState.sceneId = 10;
    for (float& b : testState.bands) b = 0;
    releaseRenderTarget(&target);
    r.programRegistry.pop_back();
    releaseShaderProgram(frame);
    delete frame;
}

// "Data\seafloor.dds" becomes defaultTexture when it is there (a 4x4 RGBA8 file here).
TEST_F(RenderGpuTest, DefaultTextureFromTheSeafloorFile) {
    // Size is the four-byte magic, the 124-byte header and 4 * 4 pixels of 4 bytes each.
    std::vector<unsigned char> dds(4 + 124 + 4 * 4 * 4, 0);
    auto put = [&](size_t offset, std::uint32_t v) { std::memcpy(&dds[offset], &v, 4); };
    std::memcpy(dds.data(), "DDS ", 4);
    put(4, 124);                              // header size
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);   // caps, height, width, pixel format, pitch
    put(12, 4);                               // height
    put(16, 4);                               // width
    put(20, 16);                              // pitch
    put(28, 1);                               // mip count
    put(4 + 72, 32);                          // pixel format size
    put(4 + 76, 0x40 | 0x1);                  // RGB | alpha pixels
    put(4 + 84, 32);                          // bits
    // The four channel masks put red in the lowest byte and alpha in the highest, the byte order
    // the view is expected to report as R8G8B8A8_UNORM.
    put(4 + 88, 0x000000ff);
    put(4 + 92, 0x0000ff00);
    put(4 + 96, 0x00ff0000);
    put(4 + 100, 0xff000000);
    put(4 + 104, 0x1000);                     // texture
    // Building the string from the byte range keeps the embedded zero bytes; the file is written
    // before start() so device start-up finds it.
    ASSERT_TRUE(writeTextFile("Data/seafloor.dds", std::string(dds.begin(), dds.end())));

    start(32, 18);
    ID3D11ShaderResourceView* view = testState.renderer.defaultTexture;
    ASSERT_NE(view, nullptr);
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    view->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
}

// An element list that does not feed the vertex shader's inputs: no message, incomplete, not
// registered.
TEST_F(RenderGpuTest, LayoutThatDoesNotMatchTheVertexShader) {
    start(32, 18);
    ASSERT_TRUE(writePackage("Shaders/Lit.shader", R"(
struct V { float4 position : SV_Position; float3 normal : NORMAL; };
V VS(float3 position : POSITION, float3 normal : NORMAL) { V o; o.position = float4(position, 1.0); o.normal = normal; return o; }
float4 PS(V i) : SV_Target { return float4(i.normal, 1.0); }
)"));
    const size_t registered = testState.renderer.programRegistry.size();
    // The element list is quadInputLayout with its two elements, while the Lit vertex shader asks
    // for NORMAL.
    ShaderProgram* lit = createShaderProgram(testState.renderer, "Shaders/Lit.fx", "PS", "VS", quadInputLayout, 2, 16);
    // The vertex shader is still created, but the input layout and pixel shader stay null, nothing
    // is logged and the registry does not grow, so the test frees the program itself without
    // popping the registry.
    EXPECT_NE(lit->vertexShader, nullptr);
    EXPECT_EQ(lit->inputLayout, nullptr);
    EXPECT_EQ(lit->pixelShader, nullptr);
    EXPECT_EQ(lv::MessageLog::count(), 0);
    EXPECT_EQ(testState.renderer.programRegistry.size(), registered);
    releaseShaderProgram(lit);
    delete lit;
}

}  // namespace
