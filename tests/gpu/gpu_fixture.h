/*
 * A googletest fixture that opens a 64×64 offscreen window and creates a hardware D3D11 device,
 * swap chain and context on it, plus a vertex buffer holding the full-screen quad. Its helpers
 * compile HLSL, build programs and render targets, draw the quad and read texels back. Com<T>
 * holds one reference to each interface and releases it on reset, reassignment or destruction. A
 * test usually calls makeProgram, which uses compile, then makeTarget, drawQuad and pixel, which
 * goes through readBytes. Every blob from compile stays in blobs until the fixture is destroyed.
 */
#pragma once
// A headless device and small helpers for drawing and reading pixels back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/d3dcompiler.h"
#include "platform/os/window.h"

// Move-only owner of one interface reference; copying is deleted so each pointer is released
// exactly once.
template <class T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& o) noexcept : p(o.p) { o.p = nullptr; }
    // The self-move check keeps reset() from releasing the pointer that is about to be taken over.
    Com& operator=(Com&& o) noexcept {
        if (this != &o) {
            reset();
            p = o.p;
            o.p = nullptr;
        }
        return *this;
    }
    ~Com() { reset(); }
    void reset() {
        if (p) p->Release();
        p = nullptr;
    }
    // Releases any held interface first, so reusing a Com as a creation call's out-parameter drops
    // the old reference instead of overwriting it.
    T** out() {
        reset();
        return &p;
    }
    T* operator->() const { return p; }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct Color {
    float r, g, b, a;
};

// The full-screen quad as the engine draws it (triangle strip, v = 1 at the top).
struct QuadVertex {
    float x, y, z, u, v;
};
// Strip order is top-left, top-right, bottom-left, bottom-right, giving two triangles over clip
// space; each vertex is 20 bytes, 80 for the buffer.
inline const QuadVertex kQuad[4] = {{-1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}};
// TEXCOORD starts at byte 12, right after the three position floats of QuadVertex.
inline const D3D11_INPUT_ELEMENT_DESC kQuadLayout[2] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// A vertex shader passing the quad through; pixel shaders get uv (v = 1 at the top).
inline const char* kPassVS = R"(
struct VSIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct PSIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
PSIn VS(VSIn i) { PSIn o; o.pos = float4(i.pos, 1); o.uv = i.uv; return o; }
)";

// A texture bound as both render target and shader resource; makeTarget records width, height and
// format for the viewport and for reading pixels.
struct Target {
    Com<ID3D11Texture2D> texture;
    Com<ID3D11RenderTargetView> rtv;
    Com<ID3D11ShaderResourceView> srv;
    UINT width = 0, height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
};

struct Program {
    Com<ID3D11VertexShader> vs;
    Com<ID3D11PixelShader> ps;
    Com<ID3D11InputLayout> layout;
};

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = lv::createOffscreenWindow(64, 64);
        DXGI_SWAP_CHAIN_DESC sd = {};
        sd.BufferDesc.Width = 64;
        sd.BufferDesc.Height = 64;
        sd.BufferDesc.RefreshRate = {60, 1};
        sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.SampleDesc = {1, 0};
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.BufferCount = 2;
        sd.OutputWindow = window;
        sd.Windowed = TRUE;
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
        // Feature levels are tried in array order, and the one obtained is written to level; 3 is
        // the length of levels.
        HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3,
                                                   D3D11_SDK_VERSION, &sd, swapChain.out(), device.out(), &level,
                                                   context.out());
        // ASSERT_EQ returns from SetUp, so on failure the quad buffer is never created.
        ASSERT_EQ(hr, S_OK);
        // The vertex buffer is filled from kQuad at creation and never changed, so every draw uses
        // the same four vertices.
        D3D11_BUFFER_DESC bd = {sizeof kQuad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {kQuad, 0, 0};
        ASSERT_EQ(device->CreateBuffer(&bd, &init, quad.out()), S_OK);
    }
    // Objects are released before the window is destroyed, since the swap chain was created with
    // it as OutputWindow.
    void TearDown() override {
        quad.reset();
        context.reset();
        swapChain.reset();
        device.reset();
        lv::destroyWindow(window);
    }

    // Compiles; on failure returns the error text in `error` and a null blob.
    Com<ID3DBlob>* compile(const std::string& src, const char* entry, const char* target, std::string* error = nullptr,
                           const char* name = "test.hlsl") {
        // Allocated on the heap and owned by blobs, so the returned pointer stays valid when later
        // compiles grow the vector.
        auto* code = new Com<ID3DBlob>;
        Com<ID3DBlob> errors;
        HRESULT hr = D3DCompile(src.data(), src.size(), name, nullptr, nullptr, entry, target,
                                0x800 /* D3DCOMPILE_ENABLE_STRICTNESS */, 0, code->out(), errors.out());
        // Error text is written on success too, possibly warnings; it is empty when no error blob
        // came back.
        if (error) *error = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        // On failure the caller receives an empty Com, which it tests with *result.
        if (FAILED(hr)) code->reset();
        blobs.emplace_back(code);
        return code;
    }

    // VS "VS" and the given pixel entry from one source, with the quad layout.
    bool makeProgram(const std::string& src, const char* psEntry, Program& p, const char* vsEntry = "VS",
                     const D3D11_INPUT_ELEMENT_DESC* layout = kQuadLayout, UINT layoutCount = 2) {
        std::string err;
        // The vertex stage uses vs_4_0 and the pixel stage ps_5_0; err is reused, so a reported
        // message belongs to the stage that failed.
        Com<ID3DBlob>* vsb = compile(src, vsEntry, "vs_4_0", &err);
        if (!*vsb) {
            ADD_FAILURE() << err;
            return false;
        }
        Com<ID3DBlob>* psb = compile(src, psEntry, "ps_5_0", &err);
        if (!*psb) {
            ADD_FAILURE() << err;
            return false;
        }
        EXPECT_EQ(device->CreateVertexShader((*vsb)->GetBufferPointer(), (*vsb)->GetBufferSize(), nullptr, p.vs.out()), S_OK);
        // The input layout is checked against the vertex shader's bytecode, so layout must match
        // that shader's input signature.
        EXPECT_EQ(device->CreateInputLayout(layout, layoutCount, (*vsb)->GetBufferPointer(), (*vsb)->GetBufferSize(),
                                            p.layout.out()),
                  S_OK);
        EXPECT_EQ(device->CreatePixelShader((*psb)->GetBufferPointer(), (*psb)->GetBufferSize(), nullptr, p.ps.out()), S_OK);
        // Failures above are already recorded by EXPECT_EQ; the return lets callers ASSERT on the
        // whole program.
        return p.vs && p.ps && p.layout;
    }

    // The RGBA32F default is the format pixel() expects, 16 bytes per texel. An ASSERT failure
    // returns early and leaves width and height at 0.
    void makeTarget(Target& t, UINT w, UINT h, DXGI_FORMAT format = DXGI_FORMAT_R32G32B32A32_FLOAT) {
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = w;
        d.Height = h;
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc = {1, 0};
        d.Usage = D3D11_USAGE_DEFAULT;
        d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ASSERT_EQ(device->CreateTexture2D(&d, nullptr, t.texture.out()), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(t.texture.get(), nullptr, t.rtv.out()), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(t.texture.get(), nullptr, t.srv.out()), S_OK);
        t.width = w;
        t.height = h;
        t.format = format;
    }

    // Binds target, full viewport, the program and the quad, then draws 4 vertices.
    void drawQuad(Program& p, Target& t) {
        ID3D11RenderTargetView* rtv = t.rtv.get();
        context->OMSetRenderTargets(1, &rtv, nullptr);
        D3D11_VIEWPORT vp = {0, 0, static_cast<float>(t.width), static_cast<float>(t.height), 0, 1};
        context->RSSetViewports(1, &vp);
        bindQuad(p);
        context->Draw(4, 0);
    }
    // Sets the input stage and both shaders only; render target and viewport come from drawQuad,
    // and the test's own resources, samplers and constant buffers stay bound.
    void bindQuad(Program& p) {
        UINT stride = sizeof(QuadVertex), offset = 0;
        ID3D11Buffer* vb = quad.get();
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetInputLayout(p.layout.get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->VSSetShader(p.vs.get(), nullptr, 0);
        context->PSSetShader(p.ps.get(), nullptr, 0);
    }

    // Whole mip 0 of a 2D texture (slice `slice`) read back through a staging copy, as bytes.
    std::vector<unsigned char> readBytes(ID3D11Texture2D* tex, UINT* rowPitch = nullptr, UINT subresource = 0) {
        // The staging copy keeps size, format and mip and array counts but can be mapped for CPU
        // reads.
        D3D11_TEXTURE2D_DESC d;
        tex->GetDesc(&d);
        d.Usage = D3D11_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        d.MiscFlags = 0;
        Com<ID3D11Texture2D> staging;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, staging.out()), S_OK);
        // Returns an empty vector when the staging texture cannot be made.
        if (!staging) return {};
        context->CopyResource(staging.get(), tex);
        D3D11_MAPPED_SUBRESOURCE m;
        EXPECT_EQ(context->Map(staging.get(), subresource, D3D11_MAP_READ, 0, &m), S_OK);
        // A subresource index is mip + slice × MipLevels, so the remainder is the mip; e.g. 64
        // rows, 3 mips, subresource 4 gives mip 1 and 32 rows.
        UINT mip = subresource % d.MipLevels;
        UINT h = std::max(1u, d.Height >> mip);
        // RowPitch × rows bytes are copied, including any padding at the end of each row, which is
        // why the pitch is handed back.
        std::vector<unsigned char> out(static_cast<const unsigned char*>(m.pData),
                                       static_cast<const unsigned char*>(m.pData) + m.RowPitch * h);
        if (rowPitch) *rowPitch = m.RowPitch;
        context->Unmap(staging.get(), subresource);
        return out;
    }
    // Pixel (x, y) of an RGBA32F target.
    Color pixel(Target& t, UINT x, UINT y) {
        UINT pitch = 0;
        std::vector<unsigned char> bytes = readBytes(t.texture.get(), &pitch);
        Color c{};
        // Each RGBA32F texel is 16 bytes, so (x, y) starts at y × pitch + x × 16; e.g. pitch 256
        // and (2, 1) give byte 288.
        if (bytes.size() >= (y + 1) * pitch) std::memcpy(&c, bytes.data() + y * pitch + x * 16, 16);
        return c;
    }

    Com<ID3D11Buffer> constantBuffer(const void* data, UINT size) {
        Com<ID3D11Buffer> b;
        // Constant buffer widths must be multiples of 16, so the size is rounded up (20 becomes
        // 32); the zero-filled copy makes the padding read as zeros.
        D3D11_BUFFER_DESC bd = {(size + 15) / 16 * 16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        EXPECT_EQ(device->CreateBuffer(&bd, nullptr, b.out()), S_OK);
        std::vector<unsigned char> bytes(bd.ByteWidth, 0);
        std::memcpy(bytes.data(), data, size);
        context->UpdateSubresource(b.get(), 0, nullptr, bytes.data(), 0, 0);
        return b;
    }

    // A texture made from initial data (one subresource per entry), with its view.
    Com<ID3D11ShaderResourceView> texture2D(UINT w, UINT h, DXGI_FORMAT format, const void* data, UINT pitch,
                                            HRESULT* result = nullptr) {
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = w;
        d.Height = h;
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc = {1, 0};
        d.Usage = D3D11_USAGE_IMMUTABLE;
        d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        D3D11_SUBRESOURCE_DATA init = {data, pitch, 0};
        Com<ID3D11Texture2D> tex;
        Com<ID3D11ShaderResourceView> view;
        HRESULT hr = device->CreateTexture2D(&d, &init, tex.out());
        if (SUCCEEDED(hr)) hr = device->CreateShaderResourceView(tex.get(), nullptr, view.out());
        // result receives the first failing HRESULT; the returned view is empty whenever either
        // call failed.
        if (result) *result = hr;
        return view;
    }
    // One address mode for U, V and W; maxLod defaults to no upper limit on the mip level.
    Com<ID3D11SamplerState> sampler(D3D11_FILTER filter, D3D11_TEXTURE_ADDRESS_MODE address, float maxLod = D3D11_FLOAT32_MAX) {
        D3D11_SAMPLER_DESC d = {};
        d.Filter = filter;
        d.AddressU = d.AddressV = d.AddressW = address;
        d.ComparisonFunc = D3D11_COMPARISON_NEVER;
        d.MaxLOD = maxLod;
        Com<ID3D11SamplerState> s;
        EXPECT_EQ(device->CreateSamplerState(&d, s.out()), S_OK);
        return s;
    }

    HWND window = nullptr;
    Com<IDXGISwapChain> swapChain;
    Com<ID3D11Device> device;
    Com<ID3D11DeviceContext> context;
    // Holds 9_1 until SetUp stores the level the device was actually created with.
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_9_1;
    Com<ID3D11Buffer> quad;
    std::vector<std::unique_ptr<Com<ID3DBlob>>> blobs;
};

// The color expression is evaluated once, so a pixel() read happens once; tol is an absolute bound
// per channel.
#define EXPECT_COLOR(c, R, G, B, A, tol)  \
    do {                                  \
        Color c_ = (c);                   \
        EXPECT_NEAR(c_.r, (R), (tol));    \
        EXPECT_NEAR(c_.g, (G), (tol));    \
        EXPECT_NEAR(c_.b, (B), (tol));    \
        EXPECT_NEAR(c_.a, (A), (tol));    \
    } while (0)
