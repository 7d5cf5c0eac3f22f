/*
 * Object gives every interface a reference count and a logged Release, and Child, WithDesc,
 * Resource and View add the few getters each interface needs, mostly returning null or a stored
 * description. Device makes each object through hand, which logs the call with a summary of its
 * description, checks the Log's failure table, and otherwise asks the Pool for an object labelled
 * with a per-label counter. The Pool enters each label in the Log's names map, which Context uses
 * to print bound objects by label. Log and Platform are process-wide singletons reached through
 * log() and platform().
 */
#pragma once
// A recording stand-in for the device, its immediate context and the swap chain. Every call
// that creates, binds or releases something appends one line to a shared log, so a test can
// compare what the engine did, in order, with what it must do. Objects are kept until the
// fake device goes away, so a second Release of a dead object is logged instead of crashing.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"

namespace fake {

struct Log {
    // One entry per logged call, in the order the calls happened.
    std::vector<std::string> lines;
    // Call name -> the 1-based occurrence that fails (e.g. {"CreateSamplerState", 2}).
    std::map<std::string, int> failOn;
    // How often each call named in failOn has been seen; calls not in failOn are never counted
    // here.
    std::map<std::string, int> seen;
    // Counts Release calls on an object whose count had already reached zero.
    int doubleReleases = 0;
    // Object address to its pool label, filled by Pool::make; Context::name looks addresses up
    // here.
    std::map<const IUnknown*, std::string> names;

    void add(const std::string& line) { lines.push_back(line); }
    // Counts the call and says whether this occurrence must fail.
    bool fails(const std::string& call) { return failOn.count(call) && ++seen[call] == failOn[call]; }
};

Log& log();

// Starts at one reference, the one the creating call hands to its caller. Release never frees
// memory, which belongs to the Pool, so a released object stays readable.
template <class I>
struct Object : I {
    std::string label;
    ULONG refs = 1;
    // Always refuses, so no interface can be reached from another through this call.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        // At zero the call is counted and logged but the count is not decremented, so it never
        // wraps around.
        if (refs == 0) {
            ++log().doubleReleases;
            log().add("DOUBLE RELEASE " + label);
            return 0;
        }
        --refs;
        // For example, with refs at 2 this logs "Release backBuffer (1 left)", and the last
        // release logs just "Release backBuffer".
        log().add("Release " + label + (refs ? " (" + std::to_string(refs) + " left)" : ""));
        return refs;
    }
};

// GetDevice hands back null, so callers get no device reference to release.
template <class I>
struct Child : Object<I> {
    void GetDevice(ID3D11Device** device) override { *device = nullptr; }
};

// desc is zeroed at construction and holds only what a creating call copies in; kinds whose
// creator copies nothing report all zeros.
template <class I, class Desc>
struct WithDesc : Child<I> {
    Desc desc{};
    void GetDesc(Desc* d) override { *d = desc; }
};

// The dimension is fixed per alias at compile time, not read from the stored description.
template <class I, class Desc, D3D11_RESOURCE_DIMENSION Dim>
struct Resource : WithDesc<I, Desc> {
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = Dim; }
};

// Views do not keep the resource they were made from; GetResource always yields null.
template <class I, class Desc>
struct View : WithDesc<I, Desc> {
    void GetResource(ID3D11Resource** r) override { *r = nullptr; }
};

using Buffer = Resource<ID3D11Buffer, D3D11_BUFFER_DESC, D3D11_RESOURCE_DIMENSION_BUFFER>;
using Texture1D = Resource<ID3D11Texture1D, D3D11_TEXTURE1D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE1D>;
using Texture2D = Resource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE2D>;
using Texture3D = Resource<ID3D11Texture3D, D3D11_TEXTURE3D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE3D>;
using ShaderResourceView = View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using RenderTargetView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
using BlendState = WithDesc<ID3D11BlendState, D3D11_BLEND_DESC>;
using DepthStencilState = WithDesc<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using RasterizerState = WithDesc<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
using SamplerState = WithDesc<ID3D11SamplerState, D3D11_SAMPLER_DESC>;
using VertexShader = Child<ID3D11VertexShader>;
using PixelShader = Child<ID3D11PixelShader>;
using InputLayout = Child<ID3D11InputLayout>;

// Owns every object the fakes hand out, for the life of one test.
struct Pool {
    // Each deleter casts back to the concrete type it was made with, so destruction runs that
    // type's destructor rather than going through IUnknown.
    std::vector<std::unique_ptr<IUnknown, void (*)(IUnknown*)>> objects;
    // Pairs a label with a pointer to the object's live count, valid as long as the pool holds the
    // object.
    struct Entry {
        std::string label;
        const ULONG* refs;
    };
    // In creation order, one entry per object in objects.
    std::vector<Entry> entries;
    template <class T>
    T* make(const std::string& label) {
        T* t = new T();
        t->label = label;
        entries.push_back({label, &t->refs});
        // The key is taken through the IUnknown conversion, the same conversion Context::name uses
        // to look it up.
        log().names[static_cast<const IUnknown*>(t)] = label;
        objects.emplace_back(t, [](IUnknown* p) { delete static_cast<T*>(p); });
        return t;
    }
};

// Logs one line for each binding, clearing and drawing call, naming objects by their labels. The
// array arguments of the binding calls need at least one element, since only element 0 is read.
// Map, copies, mips, Flush and ClearState do nothing and leave no log line.
struct Context : Object<ID3D11DeviceContext> {
    void GetDevice(ID3D11Device** device) override { *device = nullptr; }
    void IASetInputLayout(ID3D11InputLayout* l) override { log().add("IASetInputLayout " + name(l)); }
    // For example, a 64-byte buffer made with usage 0 bound at slot 0 with stride 16 logs
    // "IASetVertexBuffers 0 1 buffer64u0#1 16 0".
    void IASetVertexBuffers(UINT slot, UINT n, ID3D11Buffer* const* b, const UINT* stride, const UINT* offset) override {
        log().add("IASetVertexBuffers " + std::to_string(slot) + " " + std::to_string(n) + " " + name(b[0]) + " " +
                  std::to_string(stride[0]) + " " + std::to_string(offset[0]));
    }
    void IASetIndexBuffer(ID3D11Buffer*, DXGI_FORMAT, UINT) override { log().add("IASetIndexBuffer"); }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY t) override {
        log().add("IASetPrimitiveTopology " + std::to_string(t));
    }
    void VSSetShader(ID3D11VertexShader* s, ID3D11ClassInstance* const*, UINT n) override {
        log().add("VSSetShader " + name(s) + " " + std::to_string(n));
    }
    void PSSetShader(ID3D11PixelShader* s, ID3D11ClassInstance* const*, UINT n) override {
        log().add("PSSetShader " + name(s) + " " + std::to_string(n));
    }
    void VSSetConstantBuffers(UINT slot, UINT n, ID3D11Buffer* const* b) override {
        log().add("VSSetConstantBuffers " + std::to_string(slot) + " " + std::to_string(n) + " " + name(b[0]));
    }
    void PSSetConstantBuffers(UINT slot, UINT n, ID3D11Buffer* const* b) override {
        log().add("PSSetConstantBuffers " + std::to_string(slot) + " " + std::to_string(n) + " " + name(b[0]));
    }
    void VSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override { log().add("VSSetShaderResources"); }
    void PSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override { log().add("PSSetShaderResources"); }
    void VSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override { log().add("VSSetSamplers"); }
    void PSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override { log().add("PSSetSamplers"); }
    void RSSetState(ID3D11RasterizerState*) override { log().add("RSSetState"); }
    // Only the first viewport is logged; %g prints 1280.0 as "1280", keeping the lines short and
    // exact.
    void RSSetViewports(UINT n, const D3D11_VIEWPORT* v) override {
        char text[160];
        std::snprintf(text, sizeof text, "RSSetViewports %u %g %g %g %g %g %g", n, v[0].TopLeftX, v[0].TopLeftY,
                      v[0].Width, v[0].Height, v[0].MinDepth, v[0].MaxDepth);
        log().add(text);
    }
    void OMSetRenderTargets(UINT n, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* dsv) override {
        log().add("OMSetRenderTargets " + std::to_string(n) + " " + name(views[0]) + " " + name(dsv));
    }
    void OMSetBlendState(ID3D11BlendState*, const FLOAT*, UINT) override { log().add("OMSetBlendState"); }
    void OMSetDepthStencilState(ID3D11DepthStencilState*, UINT) override { log().add("OMSetDepthStencilState"); }
    void Draw(UINT count, UINT start) override {
        log().add("Draw " + std::to_string(count) + " " + std::to_string(start));
    }
    void DrawIndexed(UINT, UINT, INT) override { log().add("DrawIndexed"); }
    void ClearRenderTargetView(ID3D11RenderTargetView*, const FLOAT*) override { log().add("ClearRenderTargetView"); }
    void ClearDepthStencilView(ID3D11DepthStencilView*, UINT, FLOAT, UINT8) override {
        log().add("ClearDepthStencilView");
    }
    // Always fails, so only contents passed through UpdateSubresource end up in last.
    HRESULT Map(ID3D11Resource*, UINT, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE*) override { return E_FAIL; }
    void Unmap(ID3D11Resource*, UINT) override {}
    // For a buffer, ByteWidth bytes are copied from data into last, whatever the box says, so data
    // must hold at least that many. For any other resource desc stays zeroed and last becomes
    // empty.
    void UpdateSubresource(ID3D11Resource* dst, UINT sub, const D3D11_BOX* box, const void* data, UINT row,
                           UINT depth) override {
        D3D11_BUFFER_DESC desc{};
        if (auto* buffer = dynamic_cast<ID3D11Buffer*>(dst)) buffer->GetDesc(&desc);
        last = std::string(static_cast<const char*>(data), desc.ByteWidth);
        log().add("UpdateSubresource " + name(dst) + " " + std::to_string(sub) + (box ? " box" : " nobox") + " " +
                  std::to_string(row) + " " + std::to_string(depth));
    }
    void CopyResource(ID3D11Resource*, ID3D11Resource*) override {}
    void GenerateMips(ID3D11ShaderResourceView*) override {}
    void Flush() override {}
    void ClearState() override {}

    std::string last;  // the bytes of the last UpdateSubresource of a buffer

    // Returns "null" for a null pointer, the pool label for objects made by Pool::make, and
    // "foreign" for any other address.
    template <class T>
    static std::string name(T* object) {
        if (!object) return "null";
        auto it = log().names.find(static_cast<const IUnknown*>(object));
        return it == log().names.end() ? "foreign" : it->second;
    }
};

struct SwapChain : Object<IDXGISwapChain> {
    Pool* pool = nullptr;
    // Every successful GetBuffer adds one reference to this same texture.
    Texture2D* backBuffer = nullptr;
    DXGI_SWAP_CHAIN_DESC desc{};
    HRESULT Present(UINT, UINT) override { return S_OK; }
    // Logs the index and whether the requested interface is Texture2D, but returns the texture for
    // any interface. With failOn {"GetBuffer", 1}, the first call returns E_FAIL with a null
    // surface and no AddRef, and the second succeeds.
    HRESULT GetBuffer(UINT index, REFIID riid, void** surface) override {
        log().add("GetBuffer " + std::to_string(index) + (riid == __uuidof(ID3D11Texture2D) ? " Texture2D" : " ?"));
        *surface = nullptr;
        if (log().fails("GetBuffer")) return E_FAIL;
        backBuffer->AddRef();
        *surface = static_cast<ID3D11Texture2D*>(backBuffer);
        return S_OK;
    }
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* d) override {
        *d = desc;
        return S_OK;
    }
    // Only flips the stored Windowed flag and ignores the output, so after
    // SetFullscreenState(TRUE) GetFullscreenState reports TRUE and GetDesc shows Windowed FALSE.
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override {
        desc.Windowed = fullscreen ? FALSE : TRUE;
        return S_OK;
    }
    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override {
        if (fullscreen) *fullscreen = desc.Windowed ? FALSE : TRUE;
        if (target) *target = nullptr;
        return S_OK;
    }
};

struct Device : Object<ID3D11Device> {
    Pool* pool = nullptr;
    // Per-device numbering for each label, starting at 1, so the first shader resource view is
    // "srv#1".
    std::map<std::string, int> counters;

    // Logs first, then nulls the output, then checks for failure, so a failed call still appears
    // in the log and counts toward failOn but does not advance counters. With failOn
    // {"CreateSamplerState", 2} and wrap addressing, the first call gives samplerWrap#1, the
    // second fails, and the third gives samplerWrap#2.
    template <class T, class Out>
    HRESULT hand(const std::string& call, const std::string& line, const std::string& label, Out** out) {
        log().add(call + " " + line);
        *out = nullptr;
        if (log().fails(call)) return E_FAIL;
        T* t = pool->make<T>(label + "#" + std::to_string(++counters[label]));
        *out = t;
        return S_OK;
    }

    // The description is copied only when an object was made, so a buffer's GetDesc, and through
    // it UpdateSubresource's byte count, match the creation request.
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* d, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** b) override {
        const std::string line = std::to_string(d->ByteWidth) + " usage=" + std::to_string(d->Usage) + " bind=" +
                                 std::to_string(d->BindFlags) + " cpu=" + std::to_string(d->CPUAccessFlags) +
                                 " misc=" + std::to_string(d->MiscFlags) + (data ? " data" : " nodata");
        HRESULT hr = hand<Buffer>("CreateBuffer", line, "buffer" + std::to_string(d->ByteWidth) + "u" +
                                                           std::to_string(d->Usage), b);
        if (*b) static_cast<Buffer*>(*b)->desc = *d;
        return hr;
    }
    // The summary is empty, so the log line is "CreateTexture1D " with a trailing space, and no
    // description is kept.
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture1D** t) override {
        return hand<Texture1D>("CreateTexture1D", "", "texture1D", t);
    }
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* d, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture2D** t) override {
        char line[200];
        // snprintf cuts a summary longer than the buffer rather than overrunning it.
        std::snprintf(line, sizeof line, "%ux%u mips=%u array=%u format=%d samples=%u/%u usage=%d bind=%u cpu=%u misc=%u%s",
                      d->Width, d->Height, d->MipLevels, d->ArraySize, d->Format, d->SampleDesc.Count,
                      d->SampleDesc.Quality, d->Usage, d->BindFlags, d->CPUAccessFlags, d->MiscFlags,
                      data ? " data" : "");
        HRESULT hr = hand<Texture2D>("CreateTexture2D", line, "texture2D", t);
        if (*t) static_cast<Texture2D*>(*t)->desc = *d;
        return hr;
    }
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture3D** t) override {
        return hand<Texture3D>("CreateTexture3D", "", "texture3D", t);
    }
    // The description is optional, and its Texture2D fields are read whatever ViewDimension says.
    HRESULT CreateShaderResourceView(ID3D11Resource* r, const D3D11_SHADER_RESOURCE_VIEW_DESC* d,
                                     ID3D11ShaderResourceView** v) override {
        std::string line = Context::name(r);
        if (d)
            line += " format=" + std::to_string(d->Format) + " dim=" + std::to_string(d->ViewDimension) + " mip=" +
                    std::to_string(d->Texture2D.MostDetailedMip) + "/" + std::to_string(d->Texture2D.MipLevels);
        return hand<ShaderResourceView>("CreateShaderResourceView", line, "srv", v);
    }
    HRESULT CreateRenderTargetView(ID3D11Resource* r, const D3D11_RENDER_TARGET_VIEW_DESC* d,
                                   ID3D11RenderTargetView** v) override {
        std::string line = Context::name(r);
        line += d ? " format=" + std::to_string(d->Format) + " dim=" + std::to_string(d->ViewDimension) + " mip=" +
                        std::to_string(d->Texture2D.MipSlice)
                  : " nodesc";
        return hand<RenderTargetView>("CreateRenderTargetView", line, "rtv", v);
    }
    // Unlike the other two view calls, this one needs a non-null description.
    HRESULT CreateDepthStencilView(ID3D11Resource* r, const D3D11_DEPTH_STENCIL_VIEW_DESC* d,
                                   ID3D11DepthStencilView** v) override {
        std::string line = Context::name(r) + " format=" + std::to_string(d->Format) + " dim=" +
                           std::to_string(d->ViewDimension) + " flags=" + std::to_string(d->Flags) + " mip=" +
                           std::to_string(d->Texture2D.MipSlice);
        return hand<DepthStencilView>("CreateDepthStencilView", line, "dsv", v);
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* e, UINT n, const void*, SIZE_T,
                              ID3D11InputLayout** l) override {
        std::string line = std::to_string(n);
        // Each element is written as semantic name, semantic index, ":" format, "@" byte offset,
        // for example "POSITION0:" then the format number then "@0".
        for (UINT i = 0; i < n; ++i)
            line += std::string(" ") + e[i].SemanticName + std::to_string(e[i].SemanticIndex) + ":" +
                    std::to_string(e[i].Format) + "@" + std::to_string(e[i].AlignedByteOffset);
        return hand<InputLayout>("CreateInputLayout", line, "layout", l);
    }
    // The bytecode is ignored; only whether a class linkage was passed is logged.
    HRESULT CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage* k, ID3D11VertexShader** s) override {
        return hand<VertexShader>("CreateVertexShader", k ? "linkage" : "nolinkage", "vs", s);
    }
    HRESULT CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage* k, ID3D11PixelShader** s) override {
        return hand<PixelShader>("CreatePixelShader", k ? "linkage" : "nolinkage", "ps", s);
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* d, ID3D11BlendState** s) override {
        const D3D11_RENDER_TARGET_BLEND_DESC& t = d->RenderTarget[0];
        char line[160];
        std::snprintf(line, sizeof line, "a2c=%d indep=%d enable=%d src=%d dst=%d op=%d srcA=%d dstA=%d opA=%d mask=%d",
                      d->AlphaToCoverageEnable, d->IndependentBlendEnable, t.BlendEnable, t.SrcBlend, t.DestBlend,
                      t.BlendOp, t.SrcBlendAlpha, t.DestBlendAlpha, t.BlendOpAlpha, t.RenderTargetWriteMask);
        return hand<BlendState>("CreateBlendState", line, "blend", s);
    }
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* d, ID3D11DepthStencilState** s) override {
        char line[200];
        std::snprintf(line, sizeof line,
                      "depth=%d write=%d func=%d stencil=%d read=%d write=%d front=%d,%d,%d,%d back=%d,%d,%d,%d",
                      d->DepthEnable, d->DepthWriteMask, d->DepthFunc, d->StencilEnable, d->StencilReadMask,
                      d->StencilWriteMask, d->FrontFace.StencilFailOp, d->FrontFace.StencilDepthFailOp,
                      d->FrontFace.StencilPassOp, d->FrontFace.StencilFunc, d->BackFace.StencilFailOp,
                      d->BackFace.StencilDepthFailOp, d->BackFace.StencilPassOp, d->BackFace.StencilFunc);
        // Labelled by DepthEnable alone, giving depthOn#n or depthOff#n.
        return hand<DepthStencilState>("CreateDepthStencilState", line, d->DepthEnable ? "depthOn" : "depthOff", s);
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* d, ID3D11RasterizerState** s) override {
        char line[200];
        std::snprintf(line, sizeof line, "fill=%d cull=%d ccw=%d bias=%d,%g,%g clip=%d scissor=%d ms=%d aa=%d",
                      d->FillMode, d->CullMode, d->FrontCounterClockwise, d->DepthBias, d->DepthBiasClamp,
                      d->SlopeScaledDepthBias, d->DepthClipEnable, d->ScissorEnable, d->MultisampleEnable,
                      d->AntialiasedLineEnable);
        // Back culling is labelled cullBack, and any other mode, including no culling, is labelled
        // cullFront.
        return hand<RasterizerState>("CreateRasterizerState", line, d->CullMode == D3D11_CULL_BACK ? "cullBack" : "cullFront",
                                     s);
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* d, ID3D11SamplerState** s) override {
        char line[200];
        std::snprintf(line, sizeof line, "filter=%d address=%d,%d,%d bias=%g aniso=%u cmp=%d border=%g,%g,%g,%g lod=%g,%g",
                      d->Filter, d->AddressU, d->AddressV, d->AddressW, d->MipLODBias, d->MaxAnisotropy,
                      d->ComparisonFunc, d->BorderColor[0], d->BorderColor[1], d->BorderColor[2], d->BorderColor[3],
                      d->MinLOD, d->MaxLOD);
        // The label depends only on AddressU: wrap gives samplerWrap, any other mode gives
        // samplerClamp.
        return hand<SamplerState>("CreateSamplerState", line,
                                  d->AddressU == D3D11_TEXTURE_ADDRESS_WRAP ? "samplerWrap" : "samplerClamp", s);
    }
    // Always fails with no support bits set.
    HRESULT CheckFormatSupport(DXGI_FORMAT, UINT* support) override {
        *support = 0;
        return E_FAIL;
    }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return D3D_FEATURE_LEVEL_11_0; }
    // Yields null; the context is reachable only through the creation call's output.
    void GetImmediateContext(ID3D11DeviceContext** c) override { *c = nullptr; }
};

// The stand-in for D3D11CreateDeviceAndSwapChain: logs the driver type and fails the types
// listed in failDriverTypes.
struct Platform {
    Pool pool;
    // Driver types that createDeviceAndSwapChain refuses with DXGI_ERROR_UNSUPPORTED.
    std::vector<D3D_DRIVER_TYPE> failDriverTypes;
    // The last* fields hold the arguments of the latest creation call and are overwritten on every
    // call, failed ones included.
    DXGI_SWAP_CHAIN_DESC lastSwapDesc{};
    UINT lastFlags = 0, lastSdk = 0, lastLevelCount = 0;
    std::vector<D3D_FEATURE_LEVEL> lastLevels;
    // The size clientRect reports for any window.
    LONG clientWidth = 1000, clientHeight = 700;
};

Platform& platform();

HRESULT createDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                 const DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain, ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
bool clientRect(HWND window, RECT* rect);

}  // namespace fake
