// Timeline playback on the headless graphics layer, reading pixels back: colour flashes, sprites
// with their fades, and the post-process chain (film grain every frame, effects by name).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "tests/support/read_back.h"
#include "platform/gpu/d3d11.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "post/post_processor.h"
#include "render/device.h"
#include "render/render_target.h"
#include "tests/render/render_test_support.h"
#include "timeline/playback.h"

namespace {

using Pixel = std::array<float, 4>;

class PlaybackGpu : public ::testing::Test {
protected:
    void SetUp() override {
        // engineState is shared by every test, so the renderer and scene list are reset before a
        // new device is made over them.
        engineState.renderer = Renderer{};
        engineState.scenes.clear();
        // Cleared here so the count checked after createDevice holds only messages from this
        // SetUp.
        lv::MessageLog::clear();
        ASSERT_FALSE(scratch.path().empty());
        // Assertions inside packageSource return only from that helper, so ASSERT_NO_FATAL_FAILURE
        // is what stops SetUp when the package could not be written.
        ASSERT_NO_FATAL_FAILURE(packageSource("Shaders2D.fx"));
        window = lv::createOffscreenWindow(64, 36);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(createDevice(engineState.renderer, window, 64, 36, true));
        ASSERT_EQ(lv::MessageLog::count(), 0) << lv::MessageLog::last();
        // The target matches the 64 x 36 window, so the viewport set in useTarget maps target
        // pixels one to one.
        createRenderTarget(engineState.renderer.device, 64, 36, &target);
        ASSERT_NE(target.renderTargetView, nullptr);
    }
    void TearDown() override {
        // Release runs in reverse order of creation: post-process resources and the test texture
        // go before the device shuts down, then the window; the renderer is blanked for the next
        // test.
        engineState.postProcessor.release(engineState.renderer);
        engineState.scenes.clear();
        // Only white() sets texture, so tests without a sprite leave it null here.
        if (texture) texture->Release();
        releaseRenderTarget(&target);
        shutdownDevice(engineState.renderer);
        lv::destroyWindow(window);
        engineState.renderer = Renderer{};
    }

    ID3D11DeviceContext* context() { return engineState.renderer.context; }

    // The package Shaders/<stem>.shader of content/shaders/<name>.
    static void packageSource(const std::string& name) {
        // "Shaders2D.fx" becomes "Shaders/Shaders2D.shader" and "PostProcess.hlsl" becomes
        // "Shaders/PostProcess.shader": everything after the last dot is replaced.
        const std::string text = sourceText(("content/shaders/" + name).c_str());
        ASSERT_FALSE(text.empty()) << name;
        const std::string package = "Shaders/" + name.substr(0, name.rfind('.')) + ".shader";
        ASSERT_TRUE(writePackage(package.c_str(), text));
    }

    // Binds the test target alone, with no depth buffer and a full-size viewport, then clears it,
    // so each case starts on a known background and nothing from an earlier playAt remains.
    void useTarget(const Pixel& colour) {
        context()->OMSetRenderTargets(1, &target.renderTargetView, nullptr);
        const D3D11_VIEWPORT full = {0, 0, 64, 36, 0, 1};
        context()->RSSetViewports(1, &full);
        context()->ClearRenderTargetView(target.renderTargetView, colour.data());
    }

    // Both clocks are set together and kept in step, e.g. 1500 ms gives 1.5 s.
    void playAt(std::uint32_t timeMs) {
        engineState.timeMs = timeMs;
        engineState.timeSec = static_cast<float>(timeMs) / 1000.0f;
        playTimeline(engineState.scenes, engineSceneContext());
    }

    // One pixel of the float target.
    Pixel pixel(int x, int y) {
        // The whole target is read back on every call; when the read-back fails the pixel stays
        // NaN, so every expectNear on it fails instead of passing.
        const Picture picture = readBackPicture(engineState.renderer.device, context(), target.texture);
        Pixel p = {NAN, NAN, NAN, NAN};
        if (!picture.empty()) std::memcpy(p.data(), picture.at(x, y), sizeof p);
        return p;
    }

    // A 1 x 1 white texture.
    ID3D11ShaderResourceView* white() {
        // With 255 in every byte the UNORM texel samples as 1.0, so the expected pixels depend
        // only on the sprite's colour and faded alpha.
        const unsigned char texel[4] = {255, 255, 255, 255};
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = desc.Height = 1;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // A row pitch of 4 bytes covers the single RGBA8 texel.
        D3D11_SUBRESOURCE_DATA data = {texel, 4, 0};
        ID3D11Texture2D* made = nullptr;
        EXPECT_TRUE(SUCCEEDED(engineState.renderer.device->CreateTexture2D(&desc, &data, &made)));
        if (!made) return nullptr;
        // The view keeps its own reference to the texture, so dropping `made` leaves the view as
        // its only holder; TearDown releases the view.
        engineState.renderer.device->CreateShaderResourceView(made, nullptr, &texture);
        made->Release();
        return texture;
    }

    // Scenes are appended to the global list in call order, which is the order playback visits
    // them.
    static void addScene(std::uint32_t start, std::uint32_t end, std::vector<SceneFunction> functions) {
        Scene s;
        s.start = start;
        s.end = end;
        s.functions = std::move(functions);
        engineState.scenes.push_back(std::move(s));
    }

    ScratchFolder scratch;
    HWND window = nullptr;
    RenderTarget target;
    ID3D11ShaderResourceView* texture = nullptr;
};

void expectNear(const Pixel& p, const Pixel& expected, const std::string& what) {
    // Only RGB is compared, to within 0.01; alpha is not checked.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], expected[i], 0.01f) << what << ", channel " << i;
}

// A flash with "fadein" 1000-1100 adds nothing at 1000, half its colour at 1050, all of it at
// 1100 and nothing at 1101; a "fadeout" flash decays from the colour.
TEST_F(PlaybackGpu, StroboAddsItsColourOverTheInterval) {
    SceneFunction flash;
    flash.kind = FunctionStrobo;
    const float colour[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    std::memcpy(flash.color, colour, sizeof colour);
    // If the flash read this text its red would be 0, while the expected red is 0.1 + 0.8 *
    // amount.
    std::strcpy(flash.colorText[0], "0");  // expression texts are not what a flash uses
    flash.hasFadeIn = 1;
    flash.fadeInStart = 1000;
    flash.fadeInEnd = 1100;
    flash.hasFadeOut = 1;
    flash.fadeOutStart = 2000;
    // At 2100 the fade-out is 100 of 400 ms along, so amount is 1 - 0.25 = 0.75 and red is 0.1 +
    // 0.8 * 0.75 = 0.7.
    flash.fadeOutEnd = 2400;
    addScene(0, 5000, {flash});
    const Pixel base = {0.1f, 0.1f, 0.1f, 1.0f};
    struct Case {
        std::uint32_t timeMs;
        float amount;
    } cases[] = {{1000, 0}, {1050, 0.5f}, {1100, 1}, {1101, 0}, {2100, 0.75f}, {2400, 0}};
    // Each case clears the target before playing, so flashes from earlier cases never add up.
    for (const Case& c : cases) {
        useTarget(base);
        playAt(c.timeMs);
        const Pixel expected = {0.1f + 0.8f * c.amount, 0.1f + 0.4f * c.amount, 0.1f + 0.2f * c.amount, 1};
        expectNear(pixel(5, 5), expected, "at " + std::to_string(c.timeMs));
        // A pixel near the far corner checks that the flash covers the whole target, not just one
        // spot.
        expectNear(pixel(60, 30), expected, "corner at " + std::to_string(c.timeMs));
    }
}

// A sprite covers its rectangle (canvas units: 1280 x 720 onto 64 x 36 pixels, 20 units a
// pixel) in its colour, blended by its faded alpha; a NaN alpha and an ended scene draw nothing.
TEST_F(PlaybackGpu, SpriteDrawsWithColourAndFade) {
    SceneFunction sprite;
    sprite.kind = FunctionDrawSprite;
    sprite.texture = white();
    ASSERT_NE(sprite.texture, nullptr);
    // At 20 units a pixel the rectangle 200..600 x 100..300 covers pixels 10..29 x 5..14, so (20,
    // 10) lies inside while (9, 4) and (31, 15) lie just outside.
    sprite.x.value = 200;
    sprite.y.value = 100;
    sprite.w.value = 400;
    sprite.h.value = 200;
    // Green 0.5; the expected inside colour (alpha, 0.5 * alpha, 0) shows red at full and blue at
    // 0 from its text.
    sprite.color[1] = 0.5f;
    std::strcpy(sprite.colorText[2], "time-time");  // blue 0 at any time
    sprite.hasFadeIn = 1;
    sprite.fadeInStart = 1000;
    sprite.fadeInEnd = 2000;
    addScene(0, 3000, {sprite});

    struct Case {
        std::uint32_t timeMs;
        float alpha;
    } cases[] = {{500, 0}, {1500, 0.5f}, {2500, 1}, {3000, 0}};
    for (const Case& c : cases) {
        useTarget({0, 0, 0, 1});
        playAt(c.timeMs);
        const std::string at = "at " + std::to_string(c.timeMs);
        expectNear(pixel(20, 10), {c.alpha, 0.5f * c.alpha, 0, 1}, "inside " + at);
        expectNear(pixel(9, 4), {0, 0, 0, 1}, "left of and above " + at);
        expectNear(pixel(31, 15), {0, 0, 0, 1}, "right of and below " + at);
    }

    // Alpha's text no longer parses, giving a NaN alpha, which fadedAlpha passes through, so the
    // sprite leaves the black background untouched.
    std::strcpy(engineState.scenes[0].functions[0].colorText[3], "sin(");  // alpha does not parse
    useTarget({0, 0, 0, 1});
    playAt(2500);
    expectNear(pixel(20, 10), {0, 0, 0, 1}, "NaN alpha");
}

// Film grain closes every frame, also with nothing to play; "PostProcess" commands apply their
// effect by exact name, Colorize with the command's multiplier.
TEST_F(PlaybackGpu, EffectsMoveAlongTheChain) {
    // Only this test needs the post-process packages, so they are written here before init.
    ASSERT_NO_FATAL_FAILURE(packageSource("PostProcess.hlsl"));
    ASSERT_NO_FATAL_FAILURE(packageSource("Bloom.hlsl"));
    PostProcessor& post = engineState.postProcessor;
    post.init(engineState.renderer);
    ASSERT_EQ(lv::MessageLog::count(), 0) << lv::MessageLog::last();
    // A view on the last chain target shows init built the chain to its end.
    ASSERT_NE(post.chain[kChainLength - 1].renderTargetView, nullptr);

    // Each playAt follows its own beginFrame, so chainPos counts only that frame's effects.
    post.beginFrame(engineState.renderer);
    playAt(1234);
    EXPECT_EQ(post.chainPos, 1u) << "an empty timeline still applies film grain";

    auto effect = [](const char* name, float multiplier) {
        SceneFunction f;
        f.kind = FunctionPostProcess;
        std::strcpy(f.message, name);
        f.multiplier.value = multiplier;
        return f;
    };
    // Only "Colorize" and "Grayscale" match exactly; "colorize" and "Sepia" give id 0 and do
    // nothing, so with film grain chainPos reaches 3.
    addScene(1000, 2000, {effect("Colorize", 0.25f), effect("colorize", 0.5f), effect("Sepia", 0.5f),
                          effect("Grayscale", 0.75f)});
    post.beginFrame(engineState.renderer);
    playAt(1500);
    EXPECT_EQ(post.chainPos, 3u);
    EXPECT_FLOAT_EQ(post.colorizeValue, 0.25f);

    post.beginFrame(engineState.renderer);
    // At 2000 the scene has ended, so only film grain runs.
    playAt(2000);
    EXPECT_EQ(post.chainPos, 1u);
}

}  // namespace
