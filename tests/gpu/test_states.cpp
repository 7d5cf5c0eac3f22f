// Blend, depth-stencil, rasterizer and sampler states with the settings the engine uses.

#include "gpu_fixture.h"
#include "platform/gpu/draw_control.h"

namespace {

// z and colour come from constant buffer 0 of both stages.
const std::string kSolid = R"(
cbuffer C : register(b0) { float4 color; float4 z; };
struct VSIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct PSIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
PSIn VS(VSIn i) { PSIn o; o.pos = float4(i.pos.xy, z.x, 1); o.uv = i.uv; return o; }
float4 PS(PSIn i) : SV_Target { return color; }
)";

class GpuStates : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        ASSERT_TRUE(makeProgram(kSolid, "PS", program));
        makeTarget(target, 2, 2);
        // kSolid takes the colour from the first float4 of b0 and the depth from z.x in the
        // second, so the constant buffer needs 32 bytes. It is created without initial data
        // because draw rewrites all of it before every draw.
        D3D11_BUFFER_DESC bd = {32, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        ASSERT_EQ(device->CreateBuffer(&bd, nullptr, constants.out()), S_OK);
        // The full-screen quad mirrored left to right: counter-clockwise on screen.
        QuadVertex mirrored[4];
        // Negating x reverses the winding of each triangle, so the mirrored quad is one that
        // back-face culling drops while the plain quad is kept. Depth and uv are unchanged.
        for (int i = 0; i < 4; ++i) {
            mirrored[i] = kQuad[i];
            mirrored[i].x = -mirrored[i].x;
        }
        D3D11_BUFFER_DESC vd = {sizeof mirrored, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {mirrored, 0, 0};
        ASSERT_EQ(device->CreateBuffer(&vd, &init, mirroredQuad.out()), S_OK);
    }
    // The members are released here, ahead of GpuTest::TearDown, rather than when the fixture
    // object is destroyed after it.
    void TearDown() override {
        mirroredQuad.reset();
        constants.reset();
        program.vs.reset();
        program.ps.reset();
        program.layout.reset();
        GpuTest::TearDown();
    }
    // &c.r is passed as the float[4] the clear takes, which depends on Color holding r, g, b, a in
    // that order with no gaps.
    void clear(Color c) { context->ClearRenderTargetView(target.rtv.get(), &c.r); }
    // Draws the quad (or its mirror) with a colour at depth z into the target (+ depth view).
    void draw(Color c, float z = 0.5f, bool mirror = false, ID3D11DepthStencilView* dsv = nullptr) {
        // This matches cbuffer C: floats 0-3 are the colour and float 4 is z.x. Floats 5-7 only
        // fill out the second 16-byte register.
        const float data[8] = {c.r, c.g, c.b, c.a, z, 0, 0, 0};
        // A null box with zero pitches replaces the whole 32-byte buffer, so each draw sees only
        // its own colour and depth.
        context->UpdateSubresource(constants.get(), 0, nullptr, data, 0, 0);
        ID3D11Buffer* b = constants.get();
        // The buffer is bound to both stages because the vertex shader reads the depth and the
        // pixel shader reads the colour.
        context->VSSetConstantBuffers(0, 1, &b);
        context->PSSetConstantBuffers(0, 1, &b);
        ID3D11RenderTargetView* rtv = target.rtv.get();
        // When dsv is null, no depth-stencil buffer is bound for this draw.
        context->OMSetRenderTargets(1, &rtv, dsv);
        D3D11_VIEWPORT vp = {0, 0, 2, 2, 0, 1};
        context->RSSetViewports(1, &vp);
        bindQuad(program);
        // Slot 0 is rebound after bindQuad, with the QuadVertex stride, so Draw reads the mirrored
        // vertices.
        if (mirror) {
            UINT stride = sizeof(QuadVertex), offset = 0;
            ID3D11Buffer* vb = mirroredQuad.get();
            context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        }
        context->Draw(4, 0);
    }
    // Pixel (1, 1) is the bottom-right pixel of the 2 x 2 target. The full-screen quad covers all
    // four pixels, so any one of them shows the draw's result.
    Color result() { return pixel(target, 1, 1); }

    Program program;
    Target target;
    Com<ID3D11Buffer> constants;
    Com<ID3D11Buffer> mirroredQuad;
};

// Only RenderTarget[0] is filled in. AlphaToCoverage and IndependentBlend stay zero, so target 0's
// settings apply to every bound target. op affects colour only; the alpha operation is always ADD.
D3D11_BLEND_DESC blendDesc(BOOL enable, D3D11_BLEND src, D3D11_BLEND dst, D3D11_BLEND srcA, D3D11_BLEND dstA,
                           UINT8 mask = 0x0F, D3D11_BLEND_OP op = D3D11_BLEND_OP_ADD) {
    D3D11_BLEND_DESC d = {};
    d.RenderTarget[0] = {enable, src, dst, op, srcA, dstA, D3D11_BLEND_OP_ADD, mask};
    return d;
}

TEST_F(GpuStates, Blend) {
    struct Case {
        const char* name;
        D3D11_BLEND_DESC desc;
        Color dst, src, expect;
        float factor[4];
    };
    // Worked example for the alpha case: src (0, 1, 0, 0.25) over dst (1, 0, 0, 1) gives red
    // 0*0.25 + 1*0.75 = 0.75, green 1*0.25 + 0 = 0.25, and alpha 0.25 from ONE/ZERO. In the
    // reverse-subtract case, red is dst*1 - src*factor = 1 - 0.5 = 0.5 and green is 1 - 0.25 =
    // 0.75. Mask 0x09 enables only red (1) and alpha (8), so green and blue keep 0.5.
    const Case cases[] = {
        {"opaque", blendDesc(FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_ZERO),
         {0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.5f, 1, 0.125f}, {0.25f, 0.5f, 1, 0.125f}, {0, 0, 0, 0}},
        {"additive", blendDesc(TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO),
         {0.5f, 0.25f, 0, 0.75f}, {0.25f, 0.5f, 1, 0.5f}, {0.75f, 0.75f, 1, 0}, {0, 0, 0, 0}},
        {"alpha", blendDesc(TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_ZERO),
         {1, 0, 0, 1}, {0, 1, 0, 0.25f}, {0.75f, 0.25f, 0, 0.25f}, {0, 0, 0, 0}},
        {"write mask red and alpha", blendDesc(FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, 0x09),
         {0.5f, 0.5f, 0.5f, 0.5f}, {1, 1, 1, 1}, {1, 0.5f, 0.5f, 1}, {0, 0, 0, 0}},
        {"blend factor and subtract",
         blendDesc(TRUE, D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, 0x0F,
                   D3D11_BLEND_OP_REV_SUBTRACT),
         {1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.75f, 1, 1}, {0.5f, 0.25f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Com<ID3D11BlendState> state;
        ASSERT_EQ(device->CreateBlendState(&c.desc, state.out()), S_OK);
        // The clear sets the destination that the blend reads. The clear itself is written without
        // blending.
        clear(c.dst);
        // The factor matters only for BLEND_FACTOR blends. A sample mask of all ones keeps every
        // sample.
        context->OMSetBlendState(state.get(), c.factor, 0xFFFFFFFF);
        draw(c.src);
        EXPECT_COLOR(result(), c.expect.r, c.expect.g, c.expect.b, c.expect.a, 1e-6);
    }
    // Clears ignore the write mask of the bound blend state.
    clear({0.25f, 0.25f, 0.25f, 0.25f});
    EXPECT_COLOR(result(), 0.25f, 0.25f, 0.25f, 0.25f, 0);
}

// While drawing is skipped, draws and clears leave the pixels alone, but every state set
// meanwhile (here the additive blend state and the constants) is what the next real draw uses.
TEST_F(GpuStates, SkippedDrawingKeepsThePixelsAndRecordsTheState) {
    clear({0.25f, 0, 0, 1});
    Com<ID3D11BlendState> additive;
    const D3D11_BLEND_DESC add = blendDesc(TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE);
    ASSERT_EQ(device->CreateBlendState(&add, additive.out()), S_OK);
    lv::gpu::setDrawingSkipped(context.get(), true);
    context->OMSetBlendState(additive.get(), nullptr, 0xFFFFFFFF);
    // This draw happens while drawing is skipped. It still writes the green constants and sets the
    // bindings, but it writes no pixels.
    draw({0, 0.5f, 0, 0});
    clear({1, 1, 1, 1});
    EXPECT_COLOR(result(), 0.25f, 0, 0, 1, 0);
    lv::gpu::setDrawingSkipped(context.get(), false);
    // Worked example: additive ONE/ONE applied to the kept (0.25, 0, 0, 1) with the recorded
    // constants (0, 0.5, 0, 0) gives (0.25, 0.5, 0, 1). The white clear made while skipping left
    // no trace.
    context->Draw(4, 0);  // with the constants and blend state set while skipping
    EXPECT_COLOR(result(), 0.25f, 0.5f, 0, 1, 1e-6);
    // A null context must return without effect. The test only needs to reach its end.
    lv::gpu::setDrawingSkipped(nullptr, true);  // ignored
}

// Clockwise on screen is the front face (FrontCounterClockwise false); the default state culls
// back faces; the mirrored quad is counter-clockwise.
TEST_F(GpuStates, CullModes) {
    struct Case {
        const char* name;
        bool useDefault;
        D3D11_CULL_MODE cull;
        BOOL frontCcw;
        bool drawsFront, drawsMirror;
    };
    const Case cases[] = {
        {"default state", true, D3D11_CULL_BACK, FALSE, true, false},
        {"cull back", false, D3D11_CULL_BACK, FALSE, true, false},
        {"cull front", false, D3D11_CULL_FRONT, FALSE, false, true},
        {"cull none", false, D3D11_CULL_NONE, FALSE, true, true},
        {"counter-clockwise front, cull back", false, D3D11_CULL_BACK, TRUE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Com<ID3D11RasterizerState> state;
        // For the default case the Com stays empty, so RSSetState receives null and the default
        // rasterizer state applies: solid fill, back-face culling, clockwise front faces and depth
        // clipping on.
        if (!c.useDefault) {
            D3D11_RASTERIZER_DESC d = {};
            d.FillMode = D3D11_FILL_SOLID;
            d.CullMode = c.cull;
            d.FrontCounterClockwise = c.frontCcw;
            // Every draw here uses z 0.5, which is inside the depth range, so turning clipping off
            // cannot change these results.
            d.DepthClipEnable = FALSE;
            ASSERT_EQ(device->CreateRasterizerState(&d, state.out()), S_OK);
        }
        context->RSSetState(state.get());
        for (bool mirror : {false, true}) {
            clear({0, 0, 0, 0});
            draw({1, 1, 1, 1}, 0.5f, mirror);
            // Worked example for cull front with clockwise front faces: only the counter-clockwise
            // mirrored quad survives, so red is 0 for the plain draw and 1 for the mirrored one.
            EXPECT_EQ(result().r, (mirror ? c.drawsMirror : c.drawsFront) ? 1.0f : 0.0f) << (mirror ? "mirrored" : "front");
        }
    }
}

// DepthClipEnable false keeps geometry beyond the near and far planes (depth clamped); true
// clips it. The two kinds of state alternate, as the engine's 3D and full-screen draws do.
TEST_F(GpuStates, DepthClip) {
    // A fresh rasterizer state is created on each pass, so clip-on and clip-off states follow one
    // another twice.
    for (BOOL clip : {TRUE, FALSE, TRUE, FALSE}) {
        D3D11_RASTERIZER_DESC d = {};
        d.FillMode = D3D11_FILL_SOLID;
        d.CullMode = D3D11_CULL_BACK;
        d.DepthClipEnable = clip;
        Com<ID3D11RasterizerState> state;
        ASSERT_EQ(device->CreateRasterizerState(&d, state.out()), S_OK);
        context->RSSetState(state.get());
        // Depth testing is off so that only clipping can remove the quad. draw also binds no depth
        // view here.
        D3D11_DEPTH_STENCIL_DESC ds = {};
        ds.DepthEnable = FALSE;
        Com<ID3D11DepthStencilState> off;
        ASSERT_EQ(device->CreateDepthStencilState(&ds, off.out()), S_OK);
        context->OMSetDepthStencilState(off.get(), 1);
        for (float z : {1.5f, -0.5f, 0.5f}) {
            clear({0, 0, 0, 0});
            draw({1, 1, 1, 1}, z);
            // Worked example: with clip TRUE, z 1.5 and z -0.5 lie outside [0, 1] and leave the
            // black clear (red 0). With clip FALSE, all three z values draw white.
            EXPECT_EQ(result().r, clip && (z < 0 || z > 1) ? 0.0f : 1.0f) << "z " << z << " clip " << clip;
        }
    }
}

// Adds a 2 x 2 depth-stencil texture and its view, which tests pass as draw's dsv argument. Both
// are released before the base teardown.
class GpuDepth : public GpuStates {
protected:
    void SetUp() override {
        GpuStates::SetUp();
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = d.Height = 2;
        d.MipLevels = d.ArraySize = 1;
        // Typeless R24G8 storage allows the D24_UNORM_S8_UINT depth-stencil view below together
        // with the shader-resource bind flag, which a typed depth format does not allow.
        d.Format = DXGI_FORMAT_R24G8_TYPELESS;
        d.SampleDesc = {1, 0};
        d.Usage = D3D11_USAGE_DEFAULT;
        d.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
        ASSERT_EQ(device->CreateTexture2D(&d, nullptr, depth.out()), S_OK);
        D3D11_DEPTH_STENCIL_VIEW_DESC v = {};
        v.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        ASSERT_EQ(device->CreateDepthStencilView(depth.get(), &v, dsv.out()), S_OK);
    }
    void TearDown() override {
        dsv.reset();
        depth.reset();
        GpuStates::TearDown();
    }
    // The engine's depthOnState / depthOffState.
    Com<ID3D11DepthStencilState> engineState(BOOL depthEnable) {
        D3D11_DEPTH_STENCIL_DESC d = {};
        d.DepthEnable = depthEnable;
        d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        d.DepthFunc = D3D11_COMPARISON_LESS;
        // Each face lists the stencil-fail op, the depth-fail op, the pass op, then the
        // comparison. With ALWAYS the stencil test never fails, so only a failed depth test
        // changes the stencil: front faces raise it and back faces lower it. INCR and DECR wrap
        // instead of saturating.
        d.StencilEnable = TRUE;
        d.StencilReadMask = 0xFF;
        d.StencilWriteMask = 0xFF;
        d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
        d.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
        Com<ID3D11DepthStencilState> s;
        EXPECT_EQ(device->CreateDepthStencilState(&d, s.out()), S_OK);
        return s;
    }
    // True when the stencil value equals `value` (a draw with stencil EQUAL shows it).
    bool stencilIs(UINT value) {
        D3D11_DEPTH_STENCIL_DESC d = {};
        d.DepthEnable = FALSE;
        d.StencilEnable = TRUE;
        d.StencilReadMask = 0xFF;
        // A write mask of 0 and KEEP for every op mean the probe never changes the stencil, so
        // several probes can run in a row.
        d.StencilWriteMask = 0;
        d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL};
        d.BackFace = d.FrontFace;
        Com<ID3D11DepthStencilState> s;
        EXPECT_EQ(device->CreateDepthStencilState(&d, s.out()), S_OK);
        // value is the stencil reference. Under EQUAL, the probe draws white only where the stored
        // stencil matches it.
        context->OMSetDepthStencilState(s.get(), value);
        clear({0, 0, 0, 0});
        draw({1, 1, 1, 1}, 0.5f, false, dsv.get());
        // The probe's depth-stencil state stays bound afterwards, so callers must set their own
        // state again before drawing.
        return result().r == 1.0f;
    }
    Com<ID3D11Texture2D> depth;
    Com<ID3D11DepthStencilView> dsv;
};

TEST_F(GpuDepth, DepthTestLessAndWrites) {
    auto on = engineState(TRUE);
    context->OMSetDepthStencilState(on.get(), 1);
    clear({0, 0, 0, 0});
    // Depth is cleared to 1.0 so that the first draw at 0.5 passes the LESS test.
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    struct Step {
        float z;
        Color c;
        float expectRed;
    };
    // Worked sequence: 0.5 passes and writes red 0.5. 0.7 fails. 0.5 again fails because LESS
    // rejects equal depths, so red 0.6 is never written. 0.25 passes and stores depth 0.25.
    const Step steps[] = {{0.5f, {0.5f, 0, 0, 1}, 0.5f}, {0.7f, {0.7f, 0, 0, 1}, 0.5f}, {0.5f, {0.6f, 0, 0, 1}, 0.5f},
                          {0.25f, {0.25f, 0, 0, 1}, 0.25f}};
    for (const Step& s : steps) {
        draw(s.c, s.z, false, dsv.get());
        EXPECT_EQ(result().r, s.expectRed) << "z " << s.z;
    }
    // depthOffState draws whatever the depth buffer holds and writes no depth.
    auto off = engineState(FALSE);
    context->OMSetDepthStencilState(off.get(), 1);
    // With DepthEnable false there is no depth test and no depth write, so the stored depth stays
    // at 0.25 for the next draw.
    draw({0.9f, 0, 0, 1}, 0.9f, false, dsv.get());
    EXPECT_EQ(result().r, 0.9f);
    context->OMSetDepthStencilState(on.get(), 1);
    draw({0.3f, 0, 0, 1}, 0.3f, false, dsv.get());
    EXPECT_EQ(result().r, 0.9f);  // still behind 0.25
}

// Front faces increment the stencil where the depth test fails, back faces decrement it
// (wrapping); with depth off nothing fails, so nothing changes.
TEST_F(GpuDepth, StencilIncrDecrOnDepthFail) {
    auto on = engineState(TRUE);
    auto off = engineState(FALSE);
    D3D11_RASTERIZER_DESC rd = {};
    rd.FillMode = D3D11_FILL_SOLID;
    // Culling is off so that the mirrored, back-facing quad reaches the stencil stage.
    rd.CullMode = D3D11_CULL_NONE;
    rd.DepthClipEnable = TRUE;
    Com<ID3D11RasterizerState> none;
    ASSERT_EQ(device->CreateRasterizerState(&rd, none.out()), S_OK);
    context->RSSetState(none.get());

    // Depth cleared to 0.0 makes every LESS test at z 0.5 fail, and that failure is what triggers
    // INCR and DECR. The stencil starts at 0.
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f, 0);
    context->OMSetDepthStencilState(on.get(), 1);
    draw({1, 1, 1, 1}, 0.5f, false, dsv.get());
    draw({1, 1, 1, 1}, 0.5f, false, dsv.get());
    EXPECT_TRUE(stencilIs(2));
    EXPECT_FALSE(stencilIs(1));
    // The engine state is bound again because stencilIs left its probe state bound.
    context->OMSetDepthStencilState(on.get(), 1);
    draw({1, 1, 1, 1}, 0.5f, true, dsv.get());
    draw({1, 1, 1, 1}, 0.5f, true, dsv.get());
    draw({1, 1, 1, 1}, 0.5f, true, dsv.get());
    EXPECT_TRUE(stencilIs(255));  // 2 - 3 wraps
    context->OMSetDepthStencilState(off.get(), 1);
    // With depth off, the depth test passes, so the pass op (KEEP) applies and the stencil stays
    // at 255.
    draw({1, 1, 1, 1}, 0.5f, false, dsv.get());
    EXPECT_TRUE(stencilIs(255));
    // A depth-only clear keeps the stencil.
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 1.0f, 7);
    EXPECT_TRUE(stencilIs(255));
}

class GpuSampler : public GpuTest {};

TEST_F(GpuSampler, AddressModesFiltersAndMaxLod) {
    const std::string src = std::string(kPassVS) + R"(
cbuffer C : register(b0) { float4 uvl; };
Texture2D T : register(t0);
SamplerState S : register(s0);
float4 PS(PSIn i) : SV_Target { return T.SampleLevel(S, uvl.xy, uvl.z); }
)";
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p));
    // 4 x 1 texture, mip 0 red ramp 0.1 .. 0.4, mip 1 (2 x 1) 0.8, 0.9, mip 2 (1 x 1) 0.5.
    D3D11_TEXTURE2D_DESC d = {};
    d.Width = 4;
    d.Height = 1;
    d.MipLevels = 3;
    d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R32_FLOAT;
    d.SampleDesc = {1, 0};
    d.Usage = D3D11_USAGE_IMMUTABLE;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const float m0[4] = {0.1f, 0.2f, 0.3f, 0.4f}, m1[2] = {0.8f, 0.9f}, m2[1] = {0.5f};
    // Each mip's row pitch is its width times 4 bytes: 16, 8 and 4.
    D3D11_SUBRESOURCE_DATA init[3] = {{m0, 16, 0}, {m1, 8, 0}, {m2, 4, 0}};
    Com<ID3D11Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, init, tex.out()), S_OK);
    Com<ID3D11ShaderResourceView> view;
    ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, view.out()), S_OK);
    ID3D11ShaderResourceView* v = view.get();
    context->PSSetShaderResources(0, 1, &v);
    Target t;
    makeTarget(t, 1, 1);

    struct Case {
        const char* name;
        D3D11_FILTER filter;
        D3D11_TEXTURE_ADDRESS_MODE address;
        float maxLod;
        float u, lod;
        float expect;
    };
    // Worked example: u 1.125 wraps to 0.125, which is texel 0 (0.1). CLAMP stops at texel 3, and
    // MIRROR reflects to 0.875, also texel 3 (0.4). Linear filtering at u 0.25 lands at texel
    // coordinate 0.25*4 - 0.5 = 0.5, halfway between 0.1 and 0.2, giving 0.15. At u 0 it lands at
    // -0.5, which WRAP blends from texel 3 and texel 0 into (0.4 + 0.1) / 2 = 0.25.
    const Case cases[] = {
        {"wrap", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP, 1e30f, 1.125f, 0, 0.1f},
        {"clamp", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, 1e30f, 1.125f, 0, 0.4f},
        {"mirror", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_MIRROR, 1e30f, 1.125f, 0, 0.4f},
        {"border (0,0,0,0)", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, 1e30f, 1.5f, 0, 0.0f},
        {"linear between texels 0 and 1", D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, 1e30f, 0.25f, 0, 0.15f},
        {"linear wraps across the edge", D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP, 1e30f, 0.0f, 0, 0.25f},
        {"mip 1", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, 1e30f, 0.75f, 1, 0.9f},
        {"mip 2", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, 3.402823466e38f, 0.75f, 2, 0.5f},
        {"MaxLOD 0 keeps mip 0", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, 0.0f, 0.75f, 2, 0.4f},
        {"MaxLOD 1 stops at mip 1", D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, 1.0f, 0.75f, 2, 0.9f},
    };
    // MaxLOD clamps the requested level. Lod 2 with MaxLOD 0 reads mip 0, where u 0.75 picks texel
    // 3 (0.4). With MaxLOD 1 it reads mip 1, where u 0.75 picks texel 1 (0.9).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sampler(c.filter, c.address, c.maxLod);
        ID3D11SamplerState* sp = s.get();
        context->PSSetSamplers(0, 1, &sp);
        // v stays at 0.5, the centre of the single row. The third component is the level that
        // SampleLevel reads.
        const float uvl[4] = {c.u, 0.5f, c.lod, 0};
        Com<ID3D11Buffer> cb = constantBuffer(uvl, 16);
        ID3D11Buffer* b = cb.get();
        context->PSSetConstantBuffers(0, 1, &b);
        drawQuad(p, t);
        EXPECT_NEAR(pixel(t, 0, 0).r, c.expect, 1e-3);
    }
}

// A null view reads as zeros (alpha included); a view of the wrong kind for the shader too.
TEST_F(GpuSampler, NullViewReadsZero) {
    const std::string src = std::string(kPassVS) + R"(
Texture2D T : register(t0);
TextureCube C : register(t1);
SamplerState S : register(s0);
float4 PS(PSIn i) : SV_Target { return T.Sample(S, i.uv) + C.Sample(S, float3(1, 0, 0)) + float4(0, 0, 0, 0.5); }
)";
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p));
    const float texel[4] = {1, 1, 1, 1};
    auto flat = texture2D(1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, texel, 16);
    // t1 is declared as a cube but gets a 2D view, and t0 is null. Both samples therefore add zero
    // and only the shader's 0.5 alpha remains, whereas reading the white texel would add 1 to
    // every channel.
    ID3D11ShaderResourceView* views[2] = {nullptr, flat.get()};  // a 2D view where a cube is read
    context->PSSetShaderResources(0, 2, views);
    Target t;
    makeTarget(t, 1, 1);
    drawQuad(p, t);
    EXPECT_COLOR(pixel(t, 0, 0), 0, 0, 0, 0.5f, 0);
}

}  // namespace
