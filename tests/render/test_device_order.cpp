// Device start-up and shutdown, render targets, shader programs and frame constants against a
// recording stand-in for the graphics interfaces: call order, descriptions, the driver fallback,
// failure rules (stop or go on, and the part a stop names), and that every object is released
// exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fake_device.h"
#include "tests/support/render_state.h"
#include "platform/os/win32.h"
#include "render/device.h"
#include "render/render_target.h"
#include "render/scene_resources.h"
#include "render/shader_program.h"
#include "render_test_support.h"

namespace {

using Lines = fake::Lines;

HWND fakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000)); }

class FakeDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::platform() = fake::Platform{};
        testState.renderer = Renderer{};
        deviceSeams() = DeviceSeams{&fake::createDeviceAndSwapChain, &fake::clientRect};
        lv::MessageLog::clear();
        ASSERT_FALSE(scratch.path().empty());
        shaders2D = sourceText("content/shaders/Shaders2D.fx");
        ASSERT_FALSE(shaders2D.empty());
        ASSERT_TRUE(writePackage("Shaders/Shaders2D.shader", shaders2D));
    }
    // Shutdown runs before the double-release count is checked, so objects a test left on the
    // renderer are counted too. The seams are then set back to the defaults so nothing after this
    // fixture keeps using the fake.
    void TearDown() override {
        shutdownDevice(testState.renderer);
        EXPECT_EQ(fake::log().doubleReleases, 0);
        deviceSeams() = defaultDeviceSeams();
        testState.renderer = Renderer{};
        fake::platform() = fake::Platform{};
    }

    // The log lines from index `from` on, keeping only those that start with one of `prefixes`.
    static Lines linesFrom(size_t from, std::initializer_list<const char*> prefixes = {}) {
        return fake::log().matching(prefixes, from);
    }

    // Objects that still hold references.
    static Lines liveObjects() { return fake::platform().live(); }

    // A fresh scratch folder for each test; SetUp asserts that its path is not empty before
    // writing into it.
    ScratchFolder scratch;
    std::string shaders2D;
};

// The stand-in's log lines, written with the interface's named values.
std::string n(long long value) { return std::to_string(value); }

// The expected line for one device-creation attempt, with the driver type as a number, so a test
// can list the fallback attempts in order.
std::string driverCall(D3D_DRIVER_TYPE driver) { return "CreateDeviceAndSwapChain driver=" + n(driver); }

// Every expected buffer line has misc flags zero. `data` says whether initial contents were
// passed: true for the two vertex buffers below, false for the constant buffers.
std::string bufferCall(UINT bytes, D3D11_USAGE usage, UINT bind, UINT cpu, bool data) {
    return "CreateBuffer " + n(bytes) + " usage=" + n(usage) + " bind=" + n(bind) + " cpu=" + n(cpu) + " misc=0" +
           (data ? " data" : " nodata");
}

// Only the cull mode varies. Fill is solid and every other rasterizer field is expected at zero.
std::string rasterizerCall(D3D11_CULL_MODE cull) {
    return "CreateRasterizerState fill=" + n(D3D11_FILL_SOLID) + " cull=" + n(cull) +
           " ccw=0 bias=0,0,0 clip=0 scissor=0 ms=0 aa=0";
}

// Depth test on or off; the stencil counts front faces up and back faces down where depth fails.
std::string depthCall(bool depthOn) {
    const std::string keep = n(D3D11_STENCIL_OP_KEEP), always = n(D3D11_COMPARISON_ALWAYS);
    // Only the depth enable differs between the two states that start-up makes. The write mask,
    // the less-than test and the stencil setup are shared.
    return "CreateDepthStencilState depth=" + n(depthOn) + " write=" + n(D3D11_DEPTH_WRITE_MASK_ALL) +
           " func=" + n(D3D11_COMPARISON_LESS) + " stencil=1 read=255 write=255 front=" + keep + "," +
           n(D3D11_STENCIL_OP_INCR) + "," + keep + "," + always + " back=" + keep + "," + n(D3D11_STENCIL_OP_DECR) +
           "," + keep + "," + always;
}

// Blending off (the factors left zero), or on with these factors and addition.
std::string blendCall() {
    // The disabled state. The four-argument overload gives the two enabled states that start-up
    // makes: alpha blending and additive.
    return "CreateBlendState a2c=0 indep=0 enable=0 src=0 dst=0 op=0 srcA=0 dstA=0 opA=0 mask=" +
           n(D3D11_COLOR_WRITE_ENABLE_ALL);
}
std::string blendCall(D3D11_BLEND src, D3D11_BLEND dst, D3D11_BLEND srcA, D3D11_BLEND dstA) {
    const std::string add = n(D3D11_BLEND_OP_ADD);
    return "CreateBlendState a2c=0 indep=0 enable=1 src=" + n(src) + " dst=" + n(dst) + " op=" + add +
           " srcA=" + n(srcA) + " dstA=" + n(dstA) + " opA=" + add + " mask=" + n(D3D11_COLOR_WRITE_ENABLE_ALL);
}

// The start of a sampler's line, up to its address mode.
std::string samplerCallStart(D3D11_TEXTURE_ADDRESS_MODE address) {
    // Used on its own where a failure case only needs to know which sampler, wrap or clamp, was
    // the last creation call.
    return "CreateSamplerState filter=" + n(D3D11_FILTER_MIN_MAG_MIP_LINEAR) + " address=" + n(address);
}
std::string samplerCall(D3D11_TEXTURE_ADDRESS_MODE address) {
    // The same address mode is expected on all three axes, with a level-of-detail range from zero
    // up to the float maximum.
    return samplerCallStart(address) + "," + n(address) + "," + n(address) + " bias=0 aniso=0 cmp=" +
           n(D3D11_COMPARISON_NEVER) + " border=0,0,0,0 lod=0,3.40282e+38";
}

const UINT kConstantBind = D3D11_BIND_CONSTANT_BUFFER;
const UINT kVertexBind = D3D11_BIND_VERTEX_BUFFER;
// The four creations each shader program makes, in this order: vertex shader, a two-element input
// layout, pixel shader and a 16-byte constant buffer. The layout puts position at byte 0 and the
// texture coordinate at byte 12, which gives 20-byte vertices.
const std::string kProgramCalls[] = {
    "CreateVertexShader nolinkage",
    "CreateInputLayout 2 POSITION0:" + n(DXGI_FORMAT_R32G32B32_FLOAT) + "@0 TEXCOORD0:" + n(DXGI_FORMAT_R32G32_FLOAT) +
        "@12",
    "CreatePixelShader nolinkage",
    bufferCall(16, D3D11_USAGE_DEFAULT, kConstantBind, 0, false),
};

TEST_F(FakeDeviceTest, CreateDeviceMakesEverythingInOrderWithTheFixedDescriptions) {
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, true));

    // The 80-byte quads hold 4 vertices of 20 bytes each. The expected viewport keeps the
    // requested 1280:720 proportion at the client width: 1000 × 720 / 1280 = 562.5 high, centred
    // by (700 − 562.5) / 2 = 68.75.
    Lines expected = {
        driverCall(D3D_DRIVER_TYPE_HARDWARE),
        "GetBuffer 0 Texture2D",
        "CreateRenderTargetView backBuffer nodesc",
        "Release backBuffer (2 left)",  // the swap chain's and the view's references remain
        "CreateTexture2D 1000x700 mips=1 array=1 format=" + n(DXGI_FORMAT_R24G8_TYPELESS) +
            " samples=1/0 usage=" + n(D3D11_USAGE_DEFAULT) +
            " bind=" + n(D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE) + " cpu=0 misc=0",
        "CreateDepthStencilView texture2D#1 format=" + n(DXGI_FORMAT_D24_UNORM_S8_UINT) +
            " dim=" + n(D3D11_DSV_DIMENSION_TEXTURE2D) + " flags=0 mip=0",
        "OMSetRenderTargets 1 rtv#1 dsv#1",
        "RSSetViewports 1 0 68.75 1000 562.5 0 1",
        bufferCall(80, D3D11_USAGE_DEFAULT, kVertexBind, 0, true),     // the full-screen quad
        bufferCall(288, D3D11_USAGE_DEFAULT, kConstantBind, 0, false),  // transform constants
        bufferCall(96, D3D11_USAGE_DEFAULT, kConstantBind, 0, false),   // material constants
        bufferCall(528, D3D11_USAGE_DEFAULT, kConstantBind, 0, false),  // frame constants
        bufferCall(80, D3D11_USAGE_DYNAMIC, kVertexBind, D3D11_CPU_ACCESS_WRITE, true),  // the 2D quad
        rasterizerCall(D3D11_CULL_BACK),
        rasterizerCall(D3D11_CULL_FRONT),
        depthCall(true),
        depthCall(false),
        blendCall(),
        blendCall(D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_ZERO),
        blendCall(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO),
    };
    // Three programs follow the fixed states, in registry order ttf, color and texture 2D, each
    // making the same four objects; the two samplers come last.
    for (int program = 0; program < 3; ++program)
        for (const std::string& call : kProgramCalls) expected.push_back(call);
    expected.push_back(samplerCall(D3D11_TEXTURE_ADDRESS_WRAP));
    expected.push_back(samplerCall(D3D11_TEXTURE_ADDRESS_CLAMP));
    EXPECT_EQ(linesFrom(0), expected);
    // A successful start-up logs no message; the last message is printed only to explain a
    // failure.
    EXPECT_EQ(lv::MessageLog::count(), 0) << lv::MessageLog::last();

    // The swap chain: the client area's size, not the requested one.
    const fake::Platform& p = fake::platform();
    // Besides the size, the description is fixed: a 60/1 refresh rate, 8-bit RGBA, no
    // multisampling, two buffers with discard swap, windowed on the given handle and no flags.
    const DXGI_SWAP_CHAIN_DESC& d = p.lastSwapDesc;
    EXPECT_EQ(d.BufferDesc.Width, 1000u);
    EXPECT_EQ(d.BufferDesc.Height, 700u);
    EXPECT_EQ(d.BufferDesc.RefreshRate.Numerator, 60u);
    EXPECT_EQ(d.BufferDesc.RefreshRate.Denominator, 1u);
    EXPECT_EQ(d.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(d.BufferDesc.ScanlineOrdering, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED);
    EXPECT_EQ(d.BufferDesc.Scaling, DXGI_MODE_SCALING_UNSPECIFIED);
    EXPECT_EQ(d.SampleDesc.Count, 1u);
    EXPECT_EQ(d.SampleDesc.Quality, 0u);
    EXPECT_EQ(d.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT);
    EXPECT_EQ(d.BufferCount, 2u);
    EXPECT_EQ(d.OutputWindow, fakeWindow());
    EXPECT_EQ(d.Windowed, TRUE);
    EXPECT_EQ(d.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_EQ(d.Flags, 0u);
    // Creation flags are zero, the SDK version passed is 7, and feature levels are offered from
    // 11.0 down to 10.0 in that order.
    EXPECT_EQ(p.lastFlags, 0u);
    EXPECT_EQ(p.lastSdk, 7u);
    EXPECT_EQ(p.lastLevels,
              (std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}));

    // The renderer keeps the client size, not the requested one. Its registry holds the three
    // programs in creation order, all built from the same Shaders2D source with the "VS" vertex
    // entry.
    const Renderer& r = testState.renderer;
    EXPECT_EQ(r.width, 1000);
    EXPECT_EQ(r.height, 700);
    EXPECT_EQ(r.programRegistry.size(), 3u);
    EXPECT_EQ(r.programRegistry[0], r.ttfProgram);
    EXPECT_EQ(r.programRegistry[1], r.colorProgram);
    EXPECT_EQ(r.programRegistry[2], r.texture2DProgram);
    EXPECT_EQ(r.ttfProgram->pixelEntry, "TTFPS");
    EXPECT_EQ(r.colorProgram->pixelEntry, "ColorPS");
    EXPECT_EQ(r.texture2DProgram->pixelEntry, "Texture2DPS");
    EXPECT_EQ(r.ttfProgram->vertexEntry, "VS");
    EXPECT_EQ(r.ttfProgram->sourcePath, "Shaders/Shaders2D.fx");
    EXPECT_EQ(r.ttfProgram->constantSize, 16u);
    EXPECT_EQ(r.defaultTexture, nullptr);  // no "Data\seafloor.dds" here
}

TEST_F(FakeDeviceTest, ShutdownReleasesEveryObjectOnceAndTheDeviceLast) {
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, false));
    Renderer& r = testState.renderer;
    // Two font atlas views are made on the fake device and put in slots 3 and 4, so shutdown must
    // release font slots as well as the start-up objects.
    r.fontSlots[3].atlasView = fake::platform().device()->make<fake::ShaderResourceView>("font3");
    r.fontSlots[4].atlasView = fake::platform().device()->make<fake::ShaderResourceView>("font4");
    const Lines held = liveObjects();
    ASSERT_EQ(held.size(), 3u * 4u + 23u)
        << "three programs of four objects, two fonts and twenty-one made at start-up (the back buffer among them)";
    const size_t start = fake::log().lines.size();

    shutdownDevice(testState.renderer);

    // Each object that was held loses its last reference once (a view gives back the one it holds
    // on its texture when it goes); nothing else is released (that would be a double release).
    Lines released = linesFrom(start, {"Release "});
    // A release line ending in " left)" still leaves references. Only lines without it mark an
    // object losing its last reference.
    Lines lastReferences;
    for (const std::string& line : released)
        if (line.find(" left)") == std::string::npos) lastReferences.push_back(line);
    Lines expected;
    for (const std::string& label : held) expected.push_back("Release " + label);
    // Apart from the device, release order is not fixed, so both lists are sorted before they are
    // compared.
    std::sort(lastReferences.begin(), lastReferences.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lastReferences, expected);
    // The device goes last, after everything made on it.
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released.back(), "Release device");
    EXPECT_EQ(liveObjects(), Lines{});
    // Shutdown also empties the registry and nulls each field it released, which is why the second
    // call below finds nothing to do.
    EXPECT_TRUE(r.programRegistry.empty());
    EXPECT_EQ(r.ttfProgram, nullptr);
    EXPECT_EQ(r.device, nullptr);
    EXPECT_EQ(r.fontSlots[3].atlasView, nullptr);

    // A second shutdown finds nothing left to release.
    const size_t after = fake::log().lines.size();
    shutdownDevice(testState.renderer);
    EXPECT_EQ(fake::log().lines.size(), after);
}

// For each count of refused drivers from 0 to 3, the renderer tries hardware, WARP and reference
// in that order and stops at the first that succeeds. When all three refuse, nothing else is made
// and the reason starts with "the graphics device (".
TEST_F(FakeDeviceTest, DriverTypesAreTriedHardwareThenWarpThenReference) {
    const D3D_DRIVER_TYPE order[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_REFERENCE};
    // The first `refused` drivers of the order refuse; the next one is taken, or none is left.
    for (size_t refused = 0; refused <= 3; ++refused) {
        SCOPED_TRACE(refused);
        // Each round starts from a fresh platform, so the refusal list from the previous round
        // does not carry over; the shutdown at the end of the round leaves nothing live.
        fake::platform() = fake::Platform{};
        fake::platform().failDriverTypes.assign(order, order + refused);
        const bool created = refused < 3;
        Lines attempts;
        // Attempts are one more than the refusals, capped at three. For example, refused=1 gives
        // hardware then WARP, and refused=3 gives all three with no success.
        for (size_t i = 0; i < std::min<size_t>(refused + 1, 3); ++i) attempts.push_back(driverCall(order[i]));
        std::string why;
        EXPECT_EQ(createDevice(testState.renderer, fakeWindow(), 640, 480, true, &why), created);
        EXPECT_EQ(linesFrom(0, {"CreateDeviceAndSwapChain"}), attempts);
        if (!created) {
            EXPECT_EQ(linesFrom(0).size(), attempts.size()) << "nothing else is tried";
            EXPECT_EQ(why.rfind("the graphics device (", 0), 0u) << why;
        }
        shutdownDevice(testState.renderer);
        EXPECT_EQ(liveObjects(), Lines{});
        EXPECT_EQ(fake::log().doubleReleases, 0);
    }
}

// A failing step either stops start-up (false) or is passed over (true, field null). Either way
// shutdown releases exactly what was made, once.
TEST_F(FakeDeviceTest, FailuresStopOrContinueAsFixedAndShutdownCleansUp) {
    // One injected failure: `call` fails on its `occurrence`-th use, and `created` is the expected
    // return. `missing` is the reason text, which is empty when start-up goes on.
    struct Case {
        const char* call;
        int occurrence;
        bool created;
        std::string lastCall;  // the last creation call made, as a prefix
        const char* missing;   // the part a stop names
    };
    const std::string quad2D = bufferCall(80, D3D11_USAGE_DYNAMIC, kVertexBind, D3D11_CPU_ACCESS_WRITE, true);
    const std::string wrap = samplerCallStart(D3D11_TEXTURE_ADDRESS_WRAP);
    const std::string clamp = samplerCallStart(D3D11_TEXTURE_ADDRESS_CLAMP);
    // Occurrence 5 of CreateBuffer is the 2D quad, the only buffer whose failure stops start-up.
    // Occurrences 1 and 2 are passed over. Every case that goes on ends at the clamp sampler, the
    // last creation that start-up makes.
    const Case cases[] = {
        {"GetBuffer", 1, false, "GetBuffer", "the back buffer's render-target view"},
        {"CreateRenderTargetView", 1, false, "CreateRenderTargetView", "the back buffer's render-target view"},
        {"CreateTexture2D", 1, false, "CreateTexture2D", "the depth buffer"},
        {"CreateDepthStencilView", 1, false, "CreateDepthStencilView", "the depth buffer"},
        {"CreateBuffer", 5, false, quad2D, "the 2D quad buffer"},
        {"CreateSamplerState", 1, false, wrap, "the texture samplers"},
        {"CreateSamplerState", 2, false, clamp, "the texture samplers"},
        {"CreateBuffer", 1, true, clamp, ""},  // screenQuadBuffer
        {"CreateBuffer", 2, true, clamp, ""},  // transform constants
        {"CreateRasterizerState", 2, true, clamp, ""},
        {"CreateDepthStencilState", 1, true, clamp, ""},
        {"CreateBlendState", 3, true, clamp, ""},
        {"CreateVertexShader", 1, true, clamp, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence));
        fake::platform() = fake::Platform{};
        // The failure is armed after the platform is replaced, so it applies to this round's
        // start-up.
        fake::log().fail(c.call, c.occurrence);
        testState.renderer = Renderer{};
        std::string why;
        EXPECT_EQ(createDevice(testState.renderer, fakeWindow(), 1280, 720, false, &why), c.created);
        EXPECT_EQ(why, c.missing);
        Lines creations = linesFrom(0, {"Create", "GetBuffer"});
        ASSERT_FALSE(creations.empty());
        // rfind(prefix, 0) == 0 checks that the last creation line starts with the expected call.
        // A stop therefore shows as nothing being created after the failing step.
        EXPECT_EQ(creations.back().rfind(c.lastCall, 0), 0u) << creations.back();
        shutdownDevice(testState.renderer);
        EXPECT_EQ(liveObjects(), Lines{});
        EXPECT_EQ(fake::log().doubleReleases, 0);
    }

    // The scene buffers stop at the first failure: no material or frame buffer after a failed
    // transform buffer.
    fake::platform() = fake::Platform{};
    // Occurrence 2 is the transform constant buffer. After it fails, the material (96-byte) and
    // frame (528-byte) buffers are never requested, yet quadBuffer is still made.
    fake::log().fail("CreateBuffer", 2);
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, false));
    EXPECT_EQ(linesFrom(0, {"CreateBuffer 96", "CreateBuffer 528"}), Lines{});
    EXPECT_EQ(testState.renderer.transformConstantsBuffer, nullptr);
    EXPECT_EQ(testState.renderer.materialConstantsBuffer, nullptr);
    EXPECT_NE(testState.renderer.quadBuffer, nullptr);
    // Made again with the material buffer failing, they say which one is missing.
    fake::log().fail("CreateBuffer", 2);
    std::string why;
    // Called on its own on a renderer that already has a device; the reason names the first scene
    // buffer that could not be made.
    EXPECT_FALSE(createSceneResources(testState.renderer, &why));
    EXPECT_EQ(why, "the material constant buffer could not be created");
    EXPECT_EQ(testState.renderer.materialConstantsBuffer, nullptr);
}

// The target is a float texture with render-target and shader-resource views. A failed view stops
// creation, and after shutdown nothing can be made.
TEST_F(FakeDeviceTest, RenderTargetIsAFloatTextureWithBothViewsAndStopsAtTheFirstFailure) {
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, false));
    const size_t start = fake::log().lines.size();
    RenderTarget target;
    // The expected lines name texture2D#2 because the depth buffer was the first 2D texture. Both
    // views use the float format and one mip.
    createRenderTarget(testState.renderer.device, 64, 32, &target);
    EXPECT_EQ(linesFrom(start), (Lines{
                                    "CreateTexture2D 64x32 mips=1 array=1 format=" + n(DXGI_FORMAT_R32G32B32A32_FLOAT) +
                                        " samples=1/0 usage=" + n(D3D11_USAGE_DEFAULT) +
                                        " bind=" + n(D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE) +
                                        " cpu=0 misc=0",
                                    "CreateRenderTargetView texture2D#2 format=" + n(DXGI_FORMAT_R32G32B32A32_FLOAT) +
                                        " dim=" + n(D3D11_RTV_DIMENSION_TEXTURE2D) + " mip=0",
                                    "CreateShaderResourceView texture2D#2 format=" + n(DXGI_FORMAT_R32G32B32A32_FLOAT) +
                                        " dim=" + n(D3D11_SRV_DIMENSION_TEXTURE2D) + " mip=0/1",
                                }));
    EXPECT_NE(target.texture, nullptr);
    EXPECT_NE(target.renderTargetView, nullptr);
    EXPECT_NE(target.shaderResourceView, nullptr);
    // Release nulls the fields, so the same record can be filled again or released a second time.
    releaseRenderTarget(&target);
    EXPECT_EQ(target.texture, nullptr);
    EXPECT_EQ(target.shaderResourceView, nullptr);

    // With the render-target view failing, the texture is kept and no shader-resource view is
    // attempted. Release must handle this partial target.
    fake::log().fail("CreateRenderTargetView");  // the next one
    const size_t again = fake::log().lines.size();
    RenderTarget partial;
    createRenderTarget(testState.renderer.device, 64, 32, &partial);
    EXPECT_NE(partial.texture, nullptr);
    EXPECT_EQ(partial.renderTargetView, nullptr);
    EXPECT_EQ(partial.shaderResourceView, nullptr);
    EXPECT_EQ(linesFrom(again, {"CreateShaderResourceView"}), Lines{});
    releaseRenderTarget(&partial);

    shutdownDevice(testState.renderer);
    RenderTarget none;
    // After shutdown the device pointer is null, so creation makes nothing and every output stays
    // null.
    createRenderTarget(testState.renderer.device, 64, 32, &none);  // no device
    EXPECT_EQ(none.texture, nullptr);
    EXPECT_EQ(none.renderTargetView, nullptr);
    EXPECT_EQ(none.shaderResourceView, nullptr);
    EXPECT_EQ(liveObjects(), Lines{});
}

// colorProgram is the second program made, so its layout, shaders and constant buffer are each #2
// of their kind. The same 16-byte buffer is bound at slot 0 of both stages. The quad uses a
// 20-byte stride and offset 0.
TEST_F(FakeDeviceTest, DrawFullScreenBindsTheQuadAndTheProgramThenDrawsFourVertices) {
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, false));
    const size_t start = fake::log().lines.size();
    drawFullScreen(testState.renderer, testState.renderer.colorProgram);
    EXPECT_EQ(linesFrom(start), (Lines{
                                    "IASetVertexBuffers 0 1 buffer80u0#1 20 0",
                                    "IASetInputLayout layout#2",
                                    "IASetPrimitiveTopology " + n(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP),
                                    "VSSetShader vs#2",
                                    "VSSetConstantBuffers 0 1 buffer16u0#2",
                                    "PSSetShader ps#2",
                                    "PSSetConstantBuffers 0 1 buffer16u0#2",
                                    "Draw 4 0",
                                }));
}

// The frame buffer is 528 = 16 + 32 × 16 bytes. The scene id fills the first 16-byte row, and each
// of the 32 bands gets its own row: the value in the first 4 bytes, the other 12 zero.
TEST_F(FakeDeviceTest, FrameConstantsCarrySceneIdAndBandsToPixelSlotTwo) {
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, false));
    testState.sceneId = -7;
    // Non-integer values that differ for each index, so a band written to the wrong row would
    // show.
    for (int i = 0; i < 32; ++i) testState.bands[i] = 0.25f * static_cast<float>(i) - 3.0f / 127.0f;
    const size_t start = fake::log().lines.size();
    // One whole-buffer update followed by a bind to pixel-shader slot 2.
    uploadFrameConstants(testState.renderer, testState);
    EXPECT_EQ(linesFrom(start), (Lines{"UpdateSubresource buffer528u0#1 0 nobox 0 0 bytes=528",
                                       "PSSetConstantBuffers 2 1 buffer528u0#1"}));
    const std::string& bytes = fake::log().upload(testState.renderer.frameConstantsBuffer);
    ASSERT_EQ(bytes.size(), 528u);
    std::int32_t id = 0;
    std::memcpy(&id, bytes.data(), 4);
    EXPECT_EQ(id, -7);
    for (int i = 0; i < 32; ++i) {
        float band = 0;
        // Band i starts at byte 16 + 16 × i; for example, band 3 starts at byte 64.
        std::memcpy(&band, bytes.data() + 16 + 16 * i, 4);
        EXPECT_EQ(band, testState.bands[i]) << i;
        for (int k = 4; k < 16; ++k) EXPECT_EQ(bytes[16 + 16 * i + k], 0) << i;
    }
    for (int k = 4; k < 16; ++k) EXPECT_EQ(bytes[k], 0);
    // testState is shared and TearDown resets only its renderer, so the scene id and bands are set
    // back to fixed values here.
    testState.sceneId = 10;
    for (float& b : testState.bands) b = 0;
}

// createShaderProgram's failure rules: never null, at most one message per faulty program,
// registered only when complete.
TEST_F(FakeDeviceTest, ProgramFailureRules) {
    // Broken.shader holds source that does not compile. Layout.shader is a copy of Shaders2D under
    // another name, so device failures can be injected while compiling works.
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, false));
    ASSERT_TRUE(writePackage("Shaders/Broken.shader", "float4 VS(float3 p : POSITION) : SV_Position { return oops; }\n"));
    ASSERT_TRUE(writePackage("Shaders/Layout.shader", shaders2D));
    Renderer& r = testState.renderer;
    const size_t registered = r.programRegistry.size();

    // `vertex`, `layout` and `pixel` say which of the program's parts must exist after the call.
    struct Case {
        const char* source;
        const char* pixelEntry;
        const char* failCall;  // a device call made to fail, or null
        int messages;
        bool vertex, layout, pixel;
        const char* messageNames;  // text the message must contain
    };
    // The package is found by swapping the source's extension for ".shader", so
    // "Shaders/Missing.hlsl" reports "Missing.shader". A failed vertex shader stops before the
    // layout and pixel shader. A failed layout keeps the vertex shader but skips the pixel shader.
    // Device failures log no message.
    const Case cases[] = {
        {"Shaders/Broken.fx", "PS", nullptr, 1, false, false, false, "Shaders/Broken.fx"},
        {"Shaders/Shaders2D.fx", "NoSuchEntry", nullptr, 1, true, true, false, "Shaders/Shaders2D.fx"},
        {"Shaders/Missing.hlsl", "PS", nullptr, 1, false, false, false, "Missing.shader"},
        {"Shaders/Layout.fx", "ColorPS", "CreateInputLayout", 0, true, false, false, nullptr},
        {"Shaders/Layout.fx", "ColorPS", "CreatePixelShader", 0, true, true, false, nullptr},
        {"Shaders/Layout.fx", "ColorPS", "CreateVertexShader", 0, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.pixelEntry + " " + (c.failCall ? c.failCall : ""));
        lv::MessageLog::clear();
        // Failures armed by the previous case are cleared, so only this case's call fails.
        fake::log().clearFailures();
        if (c.failCall) fake::log().fail(c.failCall);
        const size_t start = fake::log().lines.size();
        ShaderProgram* program =
            createShaderProgram(testState.renderer, c.source, c.pixelEntry, "VS", quadInputLayout, quadInputLayoutCount, 16);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(lv::MessageLog::count(), c.messages);
        if (c.messageNames) {
            EXPECT_EQ(std::string(lv::MessageLog::last()).rfind("Error: ", 0), 0u) << lv::MessageLog::last();
            EXPECT_NE(std::strstr(lv::MessageLog::last(), c.messageNames), nullptr) << lv::MessageLog::last();
        }
        EXPECT_EQ(program->vertexShader != nullptr, c.vertex);
        EXPECT_EQ(program->inputLayout != nullptr, c.layout);
        EXPECT_EQ(program->pixelShader != nullptr, c.pixel);
        // No case ends complete; none gets a constant buffer, and none is added to the registry.
        EXPECT_EQ(program->constantBuffer, nullptr);
        EXPECT_EQ(r.programRegistry.size(), registered);
        if (!c.vertex) {
            EXPECT_EQ(linesFrom(start, {"CreatePixelShader", "CreateInputLayout"}), Lines{});
        }
        // Programs that were never registered are released and deleted by the test itself.
        releaseShaderProgram(program);
        delete program;
    }

    // More elements than the record holds: refused before anything is compiled.
    D3D11_INPUT_ELEMENT_DESC tooMany[17] = {};
    // Seventeen copies of the position element. The returned program has no vertex shader, is not
    // registered and, since it holds nothing, is only deleted.
    for (auto& e : tooMany) e = quadInputLayout[0];
    lv::MessageLog::clear();
    ShaderProgram* refused = createShaderProgram(testState.renderer, "Shaders/Shaders2D.fx", "ColorPS", "VS", tooMany, 17, 16);
    EXPECT_EQ(refused->vertexShader, nullptr);
    EXPECT_EQ(r.programRegistry.size(), registered);
    delete refused;

    // A failed constant buffer is not examined: the program is complete otherwise and registered.
    fake::log().clearFailures();
    // With no occurrence given, the next buffer creation fails. That is the program's constant
    // buffer, the last of its four calls.
    fake::log().fail("CreateBuffer");
    ShaderProgram* noConstants = createShaderProgram(testState.renderer, "Shaders/Shaders2D.fx", "ColorPS", "VS", quadInputLayout, 2, 16);
    EXPECT_EQ(noConstants->constantBuffer, nullptr);
    EXPECT_NE(noConstants->pixelShader, nullptr);
    ASSERT_EQ(r.programRegistry.size(), registered + 1);
    EXPECT_EQ(r.programRegistry.back(), noConstants);
    // Taken out of the registry before it is released and deleted, so the fixture's shutdown does
    // not reach it.
    r.programRegistry.pop_back();
    releaseShaderProgram(noConstants);
    delete noConstants;
}

// A complete program keeps its layout, constant size and source time, and is registered. Release
// empties it but leaves the record for the caller to delete.
TEST_F(FakeDeviceTest, CompleteProgramRecordsItsBuildAndSourceTime) {
    ASSERT_TRUE(createDevice(testState.renderer, fakeWindow(), 1280, 720, false));
    ASSERT_TRUE(writePackage("Shaders/Plain.shader", shaders2D));
    ASSERT_TRUE(writeTextFile("Shaders/Plain.fx", shaders2D));
    Renderer& r = testState.renderer;

    // Only the package exists: sourceTime is zero.
    ShaderProgram* packaged = createShaderProgram(testState.renderer, "Shaders/Shaders2D.fx", "Texture2DPS", "VS", quadInputLayout, 2, 32);
    // In the scratch folder, Shaders/Shaders2D.fx exists only as a package, so there is no source
    // file to date.
    EXPECT_EQ(packaged->sourceTime, 0u);
    EXPECT_EQ(packaged->layoutCount, 2u);
    // The layout is copied into the program's fixed array of maxLayoutElements entries; entries
    // past layoutCount stay zeroed, as the loop checks.
    EXPECT_STREQ(packaged->layout[1].SemanticName, "TEXCOORD");
    EXPECT_EQ(packaged->layout[1].AlignedByteOffset, 12u);
    for (UINT i = 2; i < maxLayoutElements; ++i) EXPECT_EQ(packaged->layout[i].SemanticName, nullptr) << i;
    EXPECT_EQ(packaged->constantSize, 32u);

    // A plain source beside the package: its last-write time, in file-time units.
    ShaderProgram* plain = createShaderProgram(testState.renderer, "Shaders/Plain.fx", "ColorPS", "VS", quadInputLayout, 2, 16);
    std::filesystem::file_time_type written = std::filesystem::last_write_time("Shaders/Plain.fx");
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    // Nanoseconds since the system clock's epoch are divided by 100, and the fixed offset is added
    // to reach file-time units.
    const std::uint64_t expected = (static_cast<std::uint64_t>(sinceEpoch.count()) / 100u) + 116444736000000000ull;
    EXPECT_EQ(plain->sourceTime, expected);
    ASSERT_GE(r.programRegistry.size(), 2u);
    // Both complete programs are registered in creation order, packaged first and then plain.
    EXPECT_EQ(r.programRegistry[r.programRegistry.size() - 2], packaged);
    EXPECT_EQ(r.programRegistry.back(), plain);

    // Release nulls the program's objects and clears its strings, but the record itself stays
    // allocated.
    releaseShaderProgram(plain);
    EXPECT_EQ(plain->vertexShader, nullptr);
    EXPECT_EQ(plain->constantBuffer, nullptr);
    EXPECT_TRUE(plain->sourcePath.empty());
    EXPECT_TRUE(plain->pixelEntry.empty());
    EXPECT_TRUE(plain->vertexEntry.empty());
    // Both are removed from the registry before they are deleted, so the fixture's shutdown does
    // not release them again.
    r.programRegistry.resize(r.programRegistry.size() - 2);
    releaseShaderProgram(packaged);
    delete packaged;
    delete plain;
}

}  // namespace
