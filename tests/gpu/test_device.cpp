// Device creation, swap chain, and where pixels land: orientation and viewport placement.

#include "gpu_fixture.h"

namespace {

// uv as colour: red = u, green = v (v = 1 at the top edge of the quad).
const std::string kUvSource = std::string(kPassVS) + R"(
float4 UvPS(PSIn i) : SV_Target { return float4(i.uv, 0, 1); }
float4 PosPS(PSIn i) : SV_Target { return float4(i.pos.xy, i.pos.z, 1); }
)";

TEST(GpuCreate, DriverTypesAndFeatureLevels) {
    struct Case {
        D3D_DRIVER_TYPE type;
        std::vector<D3D_FEATURE_LEVEL> levels;
        HRESULT expect;
        D3D_FEATURE_LEVEL level;
    };
    const Case cases[] = {
        {D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}, S_OK,
         D3D_FEATURE_LEVEL_11_0},
        {D3D_DRIVER_TYPE_WARP, {D3D_FEATURE_LEVEL_11_0}, S_OK, D3D_FEATURE_LEVEL_11_0},
        {D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}, S_OK, D3D_FEATURE_LEVEL_10_1},
        {D3D_DRIVER_TYPE_HARDWARE, {}, S_OK, D3D_FEATURE_LEVEL_11_0},
        {D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_1}, E_INVALIDARG, D3D_FEATURE_LEVEL_9_1},
        {D3D_DRIVER_TYPE_REFERENCE, {D3D_FEATURE_LEVEL_11_0}, DXGI_ERROR_UNSUPPORTED, D3D_FEATURE_LEVEL_9_1},
        {D3D_DRIVER_TYPE_NULL, {D3D_FEATURE_LEVEL_11_0}, DXGI_ERROR_UNSUPPORTED, D3D_FEATURE_LEVEL_9_1},
    };
    HWND window = lv::createOffscreenWindow(32, 16);
    for (const Case& c : cases) {
        DXGI_SWAP_CHAIN_DESC sd = {};
        sd.BufferDesc = {32, 16, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                         DXGI_MODE_SCALING_UNSPECIFIED};
        sd.SampleDesc = {1, 0};
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.BufferCount = 2;
        sd.OutputWindow = window;
        sd.Windowed = TRUE;
        Com<IDXGISwapChain> chain;
        Com<ID3D11Device> device;
        Com<ID3D11DeviceContext> context;
        D3D_FEATURE_LEVEL got = D3D_FEATURE_LEVEL_9_1;
        HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, c.type, nullptr, 0, c.levels.empty() ? nullptr : c.levels.data(),
                                                   static_cast<UINT>(c.levels.size()), D3D11_SDK_VERSION, &sd,
                                                   chain.out(), device.out(), &got, context.out());
        EXPECT_EQ(hr, c.expect) << "driver type " << c.type;
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(got, c.level);
            EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
            // The back buffer is a 32 x 16 RGBA8 render target.
            Com<ID3D11Texture2D> back;
            ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(back.out())), S_OK);
            D3D11_TEXTURE2D_DESC d;
            back->GetDesc(&d);
            EXPECT_EQ(d.Width, 32u);
            EXPECT_EQ(d.Height, 16u);
            EXPECT_EQ(d.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
            EXPECT_EQ(chain->Present(0, 0), S_OK);
        } else {
            EXPECT_FALSE(device);
            EXPECT_FALSE(context);
            EXPECT_FALSE(chain);
        }
    }
    lv::destroyWindow(window);
}

TEST_F(GpuTest, TexcoordsAndClipSpaceOrientation) {
    Program p;
    ASSERT_TRUE(makeProgram(kUvSource, "UvPS", p));
    Target t;
    makeTarget(t, 4, 4);
    drawQuad(p, t);
    // Row 0 is the top: clip y = +1 lands there and carries v = 1.
    EXPECT_COLOR(pixel(t, 0, 0), 0.125f, 0.875f, 0, 1, 1e-5);
    EXPECT_COLOR(pixel(t, 3, 0), 0.875f, 0.875f, 0, 1, 1e-5);
    EXPECT_COLOR(pixel(t, 0, 3), 0.125f, 0.125f, 0, 1, 1e-5);
}

TEST_F(GpuTest, PixelPositionIsTopLeftOrigin) {
    Program p;
    ASSERT_TRUE(makeProgram(kUvSource, "PosPS", p));
    Target t;
    makeTarget(t, 8, 4);
    drawQuad(p, t);
    EXPECT_COLOR(pixel(t, 0, 0), 0.5f, 0.5f, 0.0f, 1, 1e-6);
    EXPECT_COLOR(pixel(t, 7, 3), 7.5f, 3.5f, 0.0f, 1, 1e-6);
}

TEST_F(GpuTest, ViewportPlacement) {
    Program p;
    ASSERT_TRUE(makeProgram(kUvSource, "PosPS", p));
    Target t;
    makeTarget(t, 16, 16);
    const float black[4] = {0, 0, 0, 0};
    struct Case {
        D3D11_VIEWPORT vp;
        UINT insideX, insideY, outsideX, outsideY;
    };
    // A letterboxed band (like 1024 x 768 -> 1024 x 576 at (0, 96), scaled) and a pillarbox.
    const Case cases[] = {
        {{0, 2, 16, 12, 0, 1}, 0, 2, 0, 1},
        {{0, 2, 16, 12, 0, 1}, 15, 13, 15, 14},
        {{4, 0, 8, 16, 0, 1}, 4, 15, 3, 15},
        {{4, 0, 8, 16, 0, 1}, 11, 0, 12, 0},
    };
    for (const Case& c : cases) {
        context->ClearRenderTargetView(t.rtv.get(), black);
        ID3D11RenderTargetView* rtv = t.rtv.get();
        context->OMSetRenderTargets(1, &rtv, nullptr);
        context->RSSetViewports(1, &c.vp);
        bindQuad(p);
        context->Draw(4, 0);
        Color in = pixel(t, c.insideX, c.insideY);
        EXPECT_FLOAT_EQ(in.r, c.insideX + 0.5f);
        EXPECT_FLOAT_EQ(in.g, c.insideY + 0.5f);
        EXPECT_COLOR(pixel(t, c.outsideX, c.outsideY), 0, 0, 0, 0, 0);
    }
}

// The 3D path: a 32-byte vertex with position, texcoord and normal, 32-bit indices, a list.
TEST_F(GpuTest, IndexedTriangleListWithMeshLayout) {
    const std::string src = R"(
struct VSIn { float3 pos : POSITION; float2 uv : TEXCOORD0; float3 n : NORMAL; };
struct PSIn { float4 pos : SV_Position; float3 n : NORMAL; };
PSIn VS(VSIn i) { PSIn o; o.pos = float4(i.pos, 1); o.n = i.n; return o; }
float4 PS(PSIn i) : SV_Target { return float4(i.n, 1); }
)";
    const D3D11_INPUT_ELEMENT_DESC layout[3] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p, "VS", layout, 3));
    // Two unused vertices first, then the left half (normal 1,0,0) and right half (0,1,0).
    struct V {
        float x, y, z, u, v, nx, ny, nz;
    };
    const V verts[10] = {{}, {},
                         {-1, 1, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0}, {-1, -1, 0, 0, 0, 1, 0, 0}, {0, -1, 0, 0, 0, 1, 0, 0},
                         {0, 1, 0, 0, 0, 0, 1, 0}, {1, 1, 0, 0, 0, 0, 1, 0}, {0, -1, 0, 0, 0, 0, 1, 0}, {1, -1, 0, 0, 0, 0, 1, 0}};
    const std::uint32_t indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};  // clockwise on screen
    D3D11_BUFFER_DESC vd = {sizeof verts, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_BUFFER_DESC id = {sizeof indices, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA vi = {verts, 0, 0}, ii = {indices, 0, 0};
    Com<ID3D11Buffer> vb, ib;
    ASSERT_EQ(device->CreateBuffer(&vd, &vi, vb.out()), S_OK);
    ASSERT_EQ(device->CreateBuffer(&id, &ii, ib.out()), S_OK);
    Target t;
    makeTarget(t, 4, 2);
    ID3D11RenderTargetView* rtv = t.rtv.get();
    context->OMSetRenderTargets(1, &rtv, nullptr);
    D3D11_VIEWPORT vp = {0, 0, 4, 2, 0, 1};
    context->RSSetViewports(1, &vp);
    UINT stride = 32, offset = 0;
    ID3D11Buffer* b = vb.get();
    context->IASetVertexBuffers(0, 1, &b, &stride, &offset);
    context->IASetIndexBuffer(ib.get(), DXGI_FORMAT_R32_UINT, 0);
    context->IASetInputLayout(p.layout.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(p.vs.get(), nullptr, 0);
    context->PSSetShader(p.ps.get(), nullptr, 0);
    context->DrawIndexed(12, 0, 2);  // base vertex 2 skips the unused vertices
    EXPECT_COLOR(pixel(t, 0, 0), 1, 0, 0, 1, 0);
    EXPECT_COLOR(pixel(t, 3, 1), 0, 1, 0, 1, 0);
}

// A texture bound as the render target cannot be read in the same pass: its view reads as
// null (zeros), whichever of the two bindings came first.
TEST_F(GpuTest, TextureBoundForOutputIsNotReadable) {
    const std::string src = std::string(kPassVS) + R"(
Texture2D T : register(t0);
float4 PS(PSIn i) : SV_Target { return T.Load(int3(0, 0, 0)) + float4(0, 0, 0, 0.5); }
)";
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p));
    Target a, b;
    makeTarget(a, 1, 1);
    makeTarget(b, 1, 1);
    const float one[4] = {1, 1, 1, 1};
    context->ClearRenderTargetView(a.rtv.get(), one);
    ID3D11ShaderResourceView* v = a.srv.get();
    context->PSSetShaderResources(0, 1, &v);
    drawQuad(p, b);  // reads a, writes b
    EXPECT_COLOR(pixel(b, 0, 0), 1, 1, 1, 1.5f, 0);
    drawQuad(p, a);  // binding a as output unbinds its view
    EXPECT_COLOR(pixel(a, 0, 0), 0, 0, 0, 0.5f, 0);
    context->PSSetShaderResources(0, 1, &v);  // still bound as output: set as null
    context->Draw(4, 0);
    EXPECT_COLOR(pixel(a, 0, 0), 0, 0, 0, 0.5f, 0);
}

// A program whose pixel shader failed to build is drawn with a null pixel shader: the render
// target keeps its contents; with no vertex shader nothing is drawn at all.
TEST_F(GpuTest, NullShadersDrawNoColour) {
    Program p;
    ASSERT_TRUE(makeProgram(kUvSource, "UvPS", p));
    Target t;
    makeTarget(t, 2, 2);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    context->ClearRenderTargetView(t.rtv.get(), grey);
    p.ps.reset();
    drawQuad(p, t);
    EXPECT_COLOR(pixel(t, 1, 1), 0.5f, 0.5f, 0.5f, 0.5f, 0);
    p.vs.reset();
    drawQuad(p, t);
    EXPECT_COLOR(pixel(t, 1, 1), 0.5f, 0.5f, 0.5f, 0.5f, 0);
}

}  // namespace
