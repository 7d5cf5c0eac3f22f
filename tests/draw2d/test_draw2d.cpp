// 2D drawing on the headless graphics layer, checked by reading pixels back: the loading bar's
// geometry, sprite corners, turning and texture mapping, text placement with a real font, and
// the states the operations leave behind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/render_state.h"
#include "tests/support/read_back.h"
#include "platform/gpu/d3d11.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "render/draw2d.h"
#include "render/render_target.h"
#include "render/shader_program.h"
#include "tests/render/render_test_support.h"

namespace {

using Pixel = std::array<float, 4>;

// A read-back picture: four floats per pixel, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<float> values;
    Pixel at(int x, int y) const {
        const float* p = &values[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    bool lit(int x, int y) const { return at(x, y)[0] > 0.0f || at(x, y)[3] > 0.0f; }
};

bool near(const Pixel& p, const Pixel& expected, float tolerance = 0.02f) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(p[i] - expected[i]) > tolerance) return false;
    return true;
}

std::string show(const Pixel& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// A 2D texture read back. 8-bit pixels come back as 0..1 floats.
Image readBack(ID3D11Texture2D* texture) {
    Picture picture = readBackPicture(testState.renderer.device, testState.renderer.context, texture);
    return Image{picture.width, picture.height, std::move(picture.rgba)};
}

// The bounding box of the lit pixels; empty (right < left) when nothing is lit.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
Box litBox(const Image& image) {
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.lit(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

class Draw2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        testState.renderer = Renderer{};
        lv::MessageLog::clear();
        ASSERT_FALSE(scratch.path().empty());
        const std::string shaders2D = sourceText("content/shaders/Shaders2D.fx");
        ASSERT_FALSE(shaders2D.empty());
        ASSERT_TRUE(writePackage("Shaders/Shaders2D.shader", shaders2D));
        window = lv::createOffscreenWindow(1280, 720);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(createDevice(testState.renderer, window, 1280, 720, true));
        ASSERT_EQ(lv::MessageLog::count(), 0) << lv::MessageLog::last();
        ASSERT_EQ(testState.renderer.programRegistry.size(), 3u);
        createRenderTarget(testState.renderer.device, 1280, 720, &target);
        ASSERT_NE(target.renderTargetView, nullptr);
        useTarget();
    }
    void TearDown() override {
        if (texture) texture->Release();
        releaseRenderTarget(&target);
        shutdownDevice(testState.renderer);
        lv::destroyWindow(window);
        testState.renderer = Renderer{};
    }

    ID3D11DeviceContext* context() { return testState.renderer.context; }

    // The float target as the drawing surface over its whole size, cleared to `colour`.
    void useTarget(const Pixel& colour = {0, 0, 0, 0}) {
        context()->OMSetRenderTargets(1, &target.renderTargetView, nullptr);
        const D3D11_VIEWPORT full = {0, 0, 1280, 720, 0, 1};
        context()->RSSetViewports(1, &full);
        context()->ClearRenderTargetView(target.renderTargetView, colour.data());
    }
    Image picture() { return readBack(target.texture); }

    // A 2 x 2 texture: red top-left, green top-right, blue bottom-left, white bottom-right.
    ID3D11ShaderResourceView* quarters() {
        const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = desc.Height = 2;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        D3D11_SUBRESOURCE_DATA data = {texels, 8, 0};
        ID3D11Texture2D* made = nullptr;
        EXPECT_TRUE(SUCCEEDED(testState.renderer.device->CreateTexture2D(&desc, &data, &made)));
        if (!made) return nullptr;
        if (texture) texture->Release();
        texture = nullptr;
        testState.renderer.device->CreateShaderResourceView(made, nullptr, &texture);
        made->Release();
        return texture;
    }

    void setColour(ShaderProgram* program, const Pixel& colour) {
        context()->UpdateSubresource(program->constantBuffer, 0, nullptr, colour.data(), 0, 0);
    }

    // Bakes Open Sans from "Data\" into `slot` at `pixels` and binds a sampler for the glyphs.
    void loadOpenSans(int slot, float pixels) {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(lv::readWholeFile(LV_OPEN_SANS, bytes)) << LV_OPEN_SANS;
        ASSERT_TRUE(writeTextFile("Data/OpenSans.ttf", std::string(bytes.begin(), bytes.end())));
        loadFont(testState.renderer, "OpenSans.ttf", pixels, static_cast<unsigned>(slot));
        ASSERT_NE(testState.renderer.fontSlots[slot].atlasView, nullptr);
        context()->PSSetSamplers(0, 1, &testState.renderer.samplerClamp);
    }

    float advance(int slot, const char* text) {
        float width = 0;
        for (const char* p = text; *p; ++p) width += testState.renderer.fontSlots[slot].glyphs[*p - 32].xadvance;
        return width;
    }

    ScratchFolder scratch;
    HWND window = nullptr;
    RenderTarget target;
    ID3D11ShaderResourceView* texture = nullptr;
};

// The loading screen on the back buffer: the white frame 50..1229 x 235..284, its black inside
// 52..1227 x 237..282, and the fill from 52 to 52 + percent x 11.76 - 104; a negative fill is
// not drawn. Outside the frame the clear colour (alpha 0) stays.
TEST_F(Draw2DTest, LoadingBarGeometry) {
    struct Case {
        float percent;
        int fillEnd;  // first column after the fill; 52 when nothing is filled
    };
    const Case cases[] = {{0, 52}, {5, 52}, {10, 66}, {50, 536}, {100, 1124}};
    Renderer& r = testState.renderer;
    ID3D11Texture2D* back = nullptr;
    r.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back));
    ASSERT_NE(back, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("percent " + std::to_string(c.percent));
        context()->OMSetRenderTargets(1, &r.backBufferView, r.depthStencilView);
        const D3D11_VIEWPORT full = {0, 0, 1280, 720, 0, 1};
        context()->RSSetViewports(1, &full);
        const FLOAT grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        context()->ClearRenderTargetView(r.backBufferView, grey);  // the bar clears it first
        drawLoadingBar(testState.renderer, testState, c.percent);
        const Image image = readBack(back);
        ASSERT_EQ(image.width, 1280);
        const Pixel white = {1, 1, 1, 1}, black = {0, 0, 0, 1}, clear = {0, 0, 0, 0};
        for (int y : {237, 260, 282}) {
            EXPECT_TRUE(near(image.at(50, y), white)) << y;
            EXPECT_TRUE(near(image.at(51, y), white)) << y;
            EXPECT_TRUE(near(image.at(1228, y), white)) << y;
            EXPECT_TRUE(near(image.at(1229, y), white)) << y;
            EXPECT_TRUE(near(image.at(49, y), clear)) << y;
            EXPECT_TRUE(near(image.at(1230, y), clear)) << y;
            EXPECT_TRUE(near(image.at(1227, y), black)) << y;
            if (c.fillEnd > 52) {
                EXPECT_TRUE(near(image.at(52, y), white)) << y;
                EXPECT_TRUE(near(image.at(c.fillEnd - 1, y), white)) << show(image.at(c.fillEnd - 1, y));
            } else {
                EXPECT_TRUE(near(image.at(52, y), black)) << show(image.at(52, y));
            }
            EXPECT_TRUE(near(image.at(c.fillEnd, y), black)) << show(image.at(c.fillEnd, y));
        }
        for (int x : {50, 640, 1229}) {
            EXPECT_TRUE(near(image.at(x, 235), white));
            EXPECT_TRUE(near(image.at(x, 284), white));
            EXPECT_TRUE(near(image.at(x, 234), clear));
            EXPECT_TRUE(near(image.at(x, 285), clear));
        }
        EXPECT_TRUE(near(image.at(60, 236), white));
        EXPECT_TRUE(near(image.at(60, 283), white));
        EXPECT_TRUE(near(image.at(640, 10), clear));
    }
    back->Release();
}

// Where the sprite lands and which way its image turns: each case gives the covered pixel box
// and the screen points of the texture's quarters (red top-left, green top-right, blue
// bottom-left, white bottom-right of the image).
TEST_F(Draw2DTest, SpriteCornersScaleAndTurn) {
    struct Case {
        const char* name;
        float scale;
        bool centred;
        float x, y, width, height, rotation;
        Box box;
        int red[2], green[2], blue[2], white[2];
    };
    const Case cases[] = {
        // The 200 x 100 sprite centred at (640, 360), turned 90 degrees clockwise.
        {"centred, 90", 1, true, 640, 360, 200, 100, 90, {590, 260, 689, 459},
         {665, 310}, {665, 410}, {615, 310}, {615, 410}},
        // Not centred: (x, y) is the top-left corner of the scaled rectangle.
        {"top-left, scale 2", 2, false, 100, 50, 100, 50, 0, {100, 50, 299, 149},
         {150, 75}, {250, 75}, {150, 125}, {250, 125}},
        // Not centred and turned: the turn is about the rectangle's centre (200, 100).
        {"top-left, scale 2, 90", 2, false, 100, 50, 100, 50, 90, {150, 0, 249, 199},
         {225, 50}, {225, 150}, {175, 50}, {175, 150}},
        // A negative angle turns counter-clockwise.
        {"centred, -90", 1, true, 640, 360, 200, 100, -90, {590, 260, 689, 459},
         {615, 410}, {615, 310}, {665, 410}, {665, 310}},
    };
    ID3D11ShaderResourceView* view = quarters();
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useTarget();
        drawSprite(testState.renderer, nullptr, view, c.scale, c.centred, 0, 0, 1, 1, c.x, c.y, c.width, c.height, c.rotation);
        const Image image = picture();
        const Box box = litBox(image);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
        EXPECT_TRUE(near(image.at(c.red[0], c.red[1]), {1, 0, 0, 1})) << show(image.at(c.red[0], c.red[1]));
        EXPECT_TRUE(near(image.at(c.green[0], c.green[1]), {0, 1, 0, 1})) << show(image.at(c.green[0], c.green[1]));
        EXPECT_TRUE(near(image.at(c.blue[0], c.blue[1]), {0, 0, 1, 1})) << show(image.at(c.blue[0], c.blue[1]));
        EXPECT_TRUE(near(image.at(c.white[0], c.white[1]), {1, 1, 1, 1})) << show(image.at(c.white[0], c.white[1]));
    }
    // The corners themselves for the centred case: left-bottom, left-top, right-bottom, right-top
    // of the unturned rectangle, turned onto the screen.
    const QuadCorners corners = spriteCorners(1, true, 640, 360, 200, 100, 90);
    const float expectedX[4] = {590, 690, 590, 690}, expectedY[4] = {260, 260, 460, 460};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners.x[i], expectedX[i], 1e-3f) << i;
        EXPECT_NEAR(corners.y[i], expectedY[i], 1e-3f) << i;
    }
}

// An unturned, unscaled, uncentred sprite over (0, 0)..(1, 1) is exactly drawQuad's rectangle
// and mapping; swapped texture coordinates mirror the image.
TEST_F(Draw2DTest, SpriteMatchesDrawQuadAndMirroring) {
    ID3D11ShaderResourceView* view = quarters();
    ShaderProgram* program = testState.renderer.texture2DProgram;
    setColour(program, {1, 1, 1, 1});
    drawSprite(testState.renderer, nullptr, view, 1, false, 0, 0, 1, 1, 101, 53, 320, 180, 0);
    const Image sprite = picture();
    useTarget();
    context()->PSSetSamplers(0, 1, &testState.renderer.samplerWrap);
    drawQuad(testState.renderer, program, view, 101, 53, 320, 180, 0, 0, 1, 1);
    const Image quad = picture();
    EXPECT_EQ(litBox(sprite).left, 101);
    EXPECT_EQ(litBox(sprite).bottom, 232);
    EXPECT_TRUE(sprite.values == quad.values);

    useTarget();
    drawQuad(testState.renderer, program, view, 0, 0, 400, 200, 1, 0, 0, 1);  // left and right swapped
    Image mirrored = picture();
    EXPECT_TRUE(near(mirrored.at(100, 50), {0, 1, 0, 1})) << show(mirrored.at(100, 50));
    EXPECT_TRUE(near(mirrored.at(300, 150), {0, 0, 1, 1})) << show(mirrored.at(300, 150));
    useTarget();
    drawQuad(testState.renderer, program, view, 0, 0, 400, 200, 0, 1, 1, 0);  // top and bottom swapped
    mirrored = picture();
    EXPECT_TRUE(near(mirrored.at(100, 50), {0, 0, 1, 1})) << show(mirrored.at(100, 50));
    EXPECT_TRUE(near(mirrored.at(300, 150), {0, 1, 0, 1})) << show(mirrored.at(300, 150));
}

// With no program the sprite is drawn in white whatever texture2DProgram held; a given program
// keeps its caller's constants; the sprite always samples with samplerWrap; a null view draws
// what the shader makes of zeros.
TEST_F(Draw2DTest, SpriteProgramConstantsAndSampler) {
    ID3D11ShaderResourceView* view = quarters();
    ShaderProgram* program = testState.renderer.texture2DProgram;
    setColour(program, {1, 0, 0, 1});
    drawSprite(testState.renderer, nullptr, view, 1, false, 0, 0, 1, 1, 0, 0, 400, 200, 0);
    Image image = picture();
    EXPECT_TRUE(near(image.at(300, 150), {1, 1, 1, 1})) << show(image.at(300, 150));

    useTarget();
    setColour(program, {1, 1, 1, 0.5f});
    drawSprite(testState.renderer, program, view, 1, false, 0, 0, 1, 1, 0, 0, 400, 200, 0);
    image = picture();
    EXPECT_TRUE(near(image.at(300, 150), {1, 1, 1, 0.5f})) << show(image.at(300, 150));

    // u from 0 to 2 repeats the image across the sprite when wrapping (clamping would stretch
    // the right column over the right half).
    useTarget();
    context()->PSSetSamplers(0, 1, &testState.renderer.samplerClamp);
    setColour(program, {1, 1, 1, 1});
    drawSprite(testState.renderer, program, view, 1, false, 0, 0, 2, 1, 0, 0, 800, 200, 0);
    image = picture();
    EXPECT_TRUE(near(image.at(500, 50), {1, 0, 0, 1})) << show(image.at(500, 50));
    EXPECT_TRUE(near(image.at(700, 150), {1, 1, 1, 1})) << show(image.at(700, 150));

    useTarget({0, 0, 1, 1});
    drawSprite(testState.renderer, nullptr, nullptr, 1, false, 0, 0, 1, 1, 0, 0, 400, 200, 0);
    image = picture();
    EXPECT_TRUE(near(image.at(200, 100), {0, 0, 0, 0})) << show(image.at(200, 100));
    EXPECT_TRUE(near(image.at(600, 100), {0, 0, 1, 1}));
}

// Alignment 2 centres the total advance on x; glyph positions are whole canvas units, so the
// text does not move for fractions that round alike and moves one pixel when they do not.
TEST_F(Draw2DTest, TextCentredOnXAndRoundedToWholeUnits) {
    loadOpenSans(4, 64);
    const char* text = "HIH";
    const float width = advance(4, text);
    ASSERT_GT(width, 60.0f);

    drawText(testState.renderer, 4, text, 640, 400, 1, 2);
    const Image centred = picture();
    const Box ink = litBox(centred);
    ASSERT_LE(ink.left, ink.right);
    // "HIH" has the same side bearings on both ends: its ink is centred on 640 as well.
    EXPECT_NEAR((ink.left + ink.right + 1) / 2.0f, 640.0f, 1.5f);
    EXPECT_LT(ink.left, 640 - width / 2 + 12);
    EXPECT_GT(ink.left, 640 - width / 2);
    // The baseline is y: capitals stand on it.
    EXPECT_EQ(ink.bottom, 399);
    // Cap height of Open Sans: 1462 units of an ascent minus descent of 2789, at 64 pixels.
    EXPECT_NEAR(400 - ink.top, 1462.0f / 2789.0f * 64.0f, 1.5f);

    // Left-aligned at x - width / 2 gives the same picture.
    useTarget();
    drawText(testState.renderer, 4, text, 640 - width * 0.5f, 400, 1, 1);
    EXPECT_TRUE(picture().values == centred.values);

    // Fractions: a glyph at pen x 200.2 and 200.4 draws alike; at 200.6 one unit to the right.
    useTarget();
    drawText(testState.renderer, 4, "H", 200.2f, 400, 1, 1);
    const Image a = picture();
    useTarget();
    drawText(testState.renderer, 4, "H", 200.4f, 400, 1, 1);
    EXPECT_TRUE(picture().values == a.values);
    useTarget();
    drawText(testState.renderer, 4, "H", 200.6f, 400, 1, 1);
    const Image b = picture();
    EXPECT_EQ(litBox(b).left, litBox(a).left + 1);
    float largest = 0;
    for (int y = 300; y < 420; ++y)
        for (int x = 150; x < 400; ++x)
            for (int i = 0; i < 4; ++i) largest = std::max(largest, std::fabs(a.at(x, y)[i] - b.at(x + 1, y)[i]));
    EXPECT_LT(largest, 0.01f);

    // Alpha scales the glyphs' coverage.
    useTarget();
    drawText(testState.renderer, 4, "I", 640, 400, 0.5f, 2);
    const Image half = picture();
    const Box stem = litBox(half);
    EXPECT_TRUE(near(half.at((stem.left + stem.right) / 2, 380), {0.5f, 0.5f, 0.5f, 0.5f}))
        << show(half.at((stem.left + stem.right) / 2, 380));
}

// Characters outside 32..127 (controls, bytes above 127) draw nothing and take no room, in
// either alignment; slots outside 0..10 draw nothing.
TEST_F(Draw2DTest, CharactersOutsideTheGlyphTable) {
    loadOpenSans(3, 32);
    for (int alignment : {1, 2}) {
        SCOPED_TRACE(alignment);
        useTarget();
        drawText(testState.renderer, 3, "Ab", 300, 200, 1, alignment);
        const Image plain = picture();
        ASSERT_LE(litBox(plain).left, litBox(plain).right);
        useTarget();
        drawText(testState.renderer, 3, "\x01" "A\x1f\x80\xc9\xff" "b\n", 300, 200, 1, alignment);
        EXPECT_TRUE(picture().values == plain.values);
    }
    useTarget();
    drawText(testState.renderer, -1, "Ab", 300, 200, 1, 1);
    drawText(testState.renderer, 11, "Ab", 300, 200, 1, 1);
    drawText(testState.renderer, 3, nullptr, 300, 200, 1, 1);
    EXPECT_LT(litBox(picture()).right, 0);
}

// drawText leaves blendOpaque (also for an empty text), so the next rectangle replaces what is
// under it instead of blending.
TEST_F(Draw2DTest, BlendStateRestoredAfterText) {
    loadOpenSans(3, 32);
    for (const char* text : {"Ab", ""}) {
        SCOPED_TRACE(text);
        useTarget({0, 0, 1, 1});
        drawText(testState.renderer, 3, text, 300, 200, 1, 1);
        drawRect(testState.renderer, 0, 0, 100, 100, {1, 0, 0, 0.5f});
        const Image image = picture();
        EXPECT_TRUE(near(image.at(50, 50), {1, 0, 0, 0.5f})) << show(image.at(50, 50));
        EXPECT_TRUE(near(image.at(150, 50), {0, 0, 1, 1}));
    }
}

// The atlas is a 2048 x 2048 R8 dynamic texture holding the glyph coverage where the records
// say; a missing or bad file, or a slot above 10, leaves slots empty and text in them invisible;
// the system font folder is searched by name without regard to case.
TEST_F(Draw2DTest, FontSlotsAtlasAndFailures) {
    loadOpenSans(4, 64);
    Renderer& r = testState.renderer;
    ID3D11Resource* resource = nullptr;
    r.fontSlots[4].atlasView->GetResource(&resource);
    ASSERT_NE(resource, nullptr);
    ID3D11Texture2D* atlas = static_cast<ID3D11Texture2D*>(resource);
    D3D11_TEXTURE2D_DESC desc = {};
    atlas->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 2048u);
    EXPECT_EQ(desc.Height, 2048u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8_UNORM);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.CPUAccessFlags, static_cast<UINT>(D3D11_CPU_ACCESS_WRITE));
    const std::vector<unsigned char> texels = readBackBytes(r.device, context(), atlas);
    atlas->Release();
    ASSERT_EQ(texels.size(), 2048u * 2048u);
    const GlyphRecord& o = r.fontSlots[4].glyphs['O' - 32];
    int inside = 0, outside = 0;
    for (int y = o.y0; y < o.y1; ++y)
        for (int x = o.x0; x < o.x1; ++x) inside += texels[y * 2048 + x] > 128;
    for (int y = 1500; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x) outside += texels[y * 2048 + x] != 0;
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);

    ASSERT_TRUE(writeTextFile("Data/garbage.ttf", std::string(5000, '\x7f')));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(lv::readWholeFile(LV_OPEN_SANS, bytes));
    ASSERT_TRUE(writeTextFile("Data/cut.ttf", std::string(bytes.begin(), bytes.begin() + 20000)));
    struct Case {
        const char* file;
        unsigned flags;
    };
    for (const Case& c : {Case{"missing.ttf", 5}, Case{"garbage.ttf", 6}, Case{"cut.ttf", 7},
                          Case{"no-such-font.ttf", 8 | fontFromSystemFolder}, Case{"OpenSans.ttf", 11}}) {
        SCOPED_TRACE(c.file);
        loadFont(testState.renderer, c.file, 32, c.flags);
        for (int slot = 5; slot <= 10; ++slot) {
            EXPECT_EQ(r.fontSlots[slot].atlasView, nullptr) << slot;
            EXPECT_EQ(r.fontSlots[slot].glyphs['A' - 32].xadvance, 0.0f) << slot;
        }
    }
    context()->PSSetSamplers(0, 1, &r.samplerClamp);
    useTarget();
    drawText(testState.renderer, 5, "Ab", 300, 200, 1, 2);
    EXPECT_LT(litBox(picture()).right, 0);

    loadFont(testState.renderer, "opensans-regular.TTF", 32, 9 | fontFromSystemFolder);
    EXPECT_NE(r.fontSlots[9].atlasView, nullptr);
    EXPECT_GT(r.fontSlots[9].glyphs['A' - 32].xadvance, 10.0f);
    EXPECT_EQ(systemFontPath("OpenSans-Regular.ttf"), LV_OPEN_SANS);
    EXPECT_EQ(systemFontPath("open-sans/OpenSans-Regular.ttf"), "");
}

}  // namespace

namespace {

// Without the 2D programs (their package is missing: the build error is reported once per
// program) and without any device at all, every operation returns without drawing or crashing.
TEST(Draw2DWithoutPrograms, NothingIsDrawnAndNothingBreaks) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    auto drawEverything = [] {
        drawLoadingBar(testState.renderer, testState, 50);
        drawRect(testState.renderer, 0, 0, 100, 100, {1, 1, 1, 1});
        drawQuad(testState.renderer, nullptr, nullptr, 0, 0, 100, 100, 0, 0, 1, 1);
        drawSprite(testState.renderer, nullptr, nullptr, 1, true, 0, 0, 1, 1, 640, 360, 200, 100, 45);
        drawText(testState.renderer, 3, "Ab", 300, 200, 1, 2);
    };

    testState.renderer = Renderer{};
    drawEverything();

    lv::MessageLog::clear();
    HWND window = lv::createOffscreenWindow(64, 36);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(createDevice(testState.renderer, window, 64, 36, true));
    EXPECT_EQ(lv::MessageLog::count(), 3);
    Renderer& r = testState.renderer;
    ASSERT_NE(r.colorProgram, nullptr);
    EXPECT_EQ(r.colorProgram->pixelShader, nullptr);
    const FLOAT blue[4] = {0, 0, 1, 1};
    r.context->ClearRenderTargetView(r.backBufferView, blue);
    drawEverything();
    ID3D11Texture2D* back = nullptr;
    r.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back));
    ASSERT_NE(back, nullptr);
    const Image image = readBack(back);
    back->Release();
    // The loading bar cleared the picture to (0, 0, 0, 0); nothing was drawn over it.
    ASSERT_EQ(image.width, 64);
    for (int y = 0; y < 36; y += 5)
        for (int x = 0; x < 64; x += 5) EXPECT_TRUE(near(image.at(x, y), {0, 0, 0, 0})) << x << "," << y;
    shutdownDevice(testState.renderer);
    lv::destroyWindow(window);
    testState.renderer = Renderer{};
}

}  // namespace
