#pragma once
// A recording stand-in for the graphics device, its immediate context and the swap chain, for
// tests of call order, descriptions, failure paths and reference counts without a GPU.
//
// Every call made on it appends one line to a Recorder ("CreateBuffer 80 usage=0 bind=1 ...",
// "PSSetShader ps#2", "Release rtv#1 (1 left)"), naming each object by the label it was made
// with ("rtv#1": the first render-target view) or by a name the test gives it. A test scripts
// failures per call: "the second CreateSamplerState from now fails", "every CheckFormatSupport
// fails". Objects stay allocated until their device goes away, so a release too many is
// recorded ("DOUBLE RELEASE ...") instead of crashing. As with the real interfaces, a view holds
// a reference on its resource and the swap chain one on its back buffer.
//
// The same Context can stand in front of a real immediate context (the headless graphics
// layer) and pass every call on after recording it: a Tap puts one in a renderer's context slot,
// so a test sees what the engine bound, in order, and can still read the picture back.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"

namespace fake {

using Lines = std::vector<std::string>;

// The calls made, the names objects go by, and the failures still to come.
class Recorder {
public:
    Lines lines;
    int doubleReleases = 0;
    // The bytes of the last UpdateSubresource of each buffer.
    std::map<const void*, std::string> uploads;

    void add(const std::string& line) { lines.push_back(line); }
    // The lines from index `from` on that start with one of `prefixes` (all of them when none).
    Lines matching(std::initializer_list<const char*> prefixes = {}, std::size_t from = 0) const;

    void name(const IUnknown* object, const std::string& text) { names_[object] = text; }
    // "null", the object's name, or "?" for an object nobody named.
    std::string nameOf(const IUnknown* object) const;
    const std::string& upload(const IUnknown* object) { return uploads[object]; }

    // The `nth` call of `call` counted from now (1: the next one) fails with `result`.
    void fail(const std::string& call, int nth = 1, HRESULT result = E_FAIL);
    // Every call of `call` from now on fails with `result`.
    void failEvery(const std::string& call, HRESULT result = E_FAIL);
    void clearFailures();
    // Counts one call of `call`; the result it must fail with, or S_OK.
    HRESULT failure(const std::string& call);
    // How many calls of `call` were made.
    int calls(const std::string& call) const;

private:
    std::map<const void*, std::string> names_;
    std::map<std::string, int> calls_;
    std::multimap<std::string, std::pair<int, HRESULT>> planned_;  // call -> (its count, result)
    std::map<std::string, HRESULT> every_;
};

template <class I>
struct Object : I {
    Recorder* recorder = nullptr;
    std::string label;
    ULONG refs = 1;
    // References this object keeps on others, given back when its last one goes.
    std::vector<IUnknown*> holds;

    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        if (refs == 0) {
            ++recorder->doubleReleases;
            recorder->add("DOUBLE RELEASE " + label);
            return 0;
        }
        --refs;
        recorder->add("Release " + label + (refs ? " (" + std::to_string(refs) + " left)" : ""));
        if (refs == 0) {
            std::vector<IUnknown*> held;
            held.swap(holds);
            for (IUnknown* h : held) h->Release();
        }
        return refs;
    }
};

template <class I>
struct Child : Object<I> {
    void GetDevice(ID3D11Device** device) override { *device = nullptr; }
};

template <class I, class Desc>
struct WithDesc : Child<I> {
    Desc desc{};
    void GetDesc(Desc* d) override { *d = desc; }
};

template <class I, class Desc, D3D11_RESOURCE_DIMENSION Dim>
struct Resource : WithDesc<I, Desc> {
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = Dim; }
};

template <class I, class Desc>
struct View : WithDesc<I, Desc> {
    ID3D11Resource* resource = nullptr;
    void GetResource(ID3D11Resource** r) override {
        if (resource) resource->AddRef();
        *r = resource;
    }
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

// An immediate context that records each binding, draw, clear and update. With `inner` set it
// passes every call on to that (real) context; without, it does nothing more (Map fails).
struct Context : Child<ID3D11DeviceContext> {
    ID3D11DeviceContext* inner = nullptr;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    void GetDevice(ID3D11Device** device) override;
    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT slot, UINT n, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override;
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT n) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT n) override;
    void VSSetConstantBuffers(UINT slot, UINT n, ID3D11Buffer* const* buffers) override;
    void PSSetConstantBuffers(UINT slot, UINT n, ID3D11Buffer* const* buffers) override;
    void VSSetShaderResources(UINT slot, UINT n, ID3D11ShaderResourceView* const* views) override;
    void PSSetShaderResources(UINT slot, UINT n, ID3D11ShaderResourceView* const* views) override;
    void VSSetSamplers(UINT slot, UINT n, ID3D11SamplerState* const* samplers) override;
    void PSSetSamplers(UINT slot, UINT n, ID3D11SamplerState* const* samplers) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT n, const D3D11_VIEWPORT* viewports) override;
    void OMSetRenderTargets(UINT n, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override;
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT ref) override;
    void Draw(UINT count, UINT start) override;
    void DrawIndexed(UINT count, UINT start, INT base) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) override;
    HRESULT Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT sub) override;
    void UpdateSubresource(ID3D11Resource* dst, UINT sub, const D3D11_BOX* box, const void* data, UINT rowPitch,
                           UINT depthPitch) override;
    void CopyResource(ID3D11Resource* dst, ID3D11Resource* src) override;
    void GenerateMips(ID3D11ShaderResourceView* view) override;
    void Flush() override;
    void ClearState() override;

private:
    // "n name name ...": a count and the objects of a slot range.
    template <class T>
    std::string list(UINT n, T* const* objects) const {
        std::string text = std::to_string(n);
        for (UINT i = 0; i < n; ++i) text += ' ' + recorder->nameOf(objects ? objects[i] : nullptr);
        return text;
    }
};

struct SwapChain : Object<IDXGISwapChain> {
    Texture2D* backBuffer = nullptr;
    DXGI_SWAP_CHAIN_DESC desc{};
    HRESULT Present(UINT, UINT) override { return S_OK; }
    HRESULT GetBuffer(UINT index, REFIID riid, void** surface) override;
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* d) override {
        *d = desc;
        return S_OK;
    }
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

// The device. It records into its own Recorder, or into one it shares with whatever made it.
// Besides the log it keeps the last description (and initial data) each kind of creation was
// asked for, failed calls included.
class Device : public Object<ID3D11Device> {
public:
    Device() : Device(own_) {}
    explicit Device(Recorder& shared);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Recorder& log() { return *recorder; }

    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
    UINT formatSupport = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;

    D3D11_TEXTURE1D_DESC desc1D{};
    D3D11_TEXTURE2D_DESC desc2D{};
    D3D11_TEXTURE3D_DESC desc3D{};
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    std::vector<D3D11_SUBRESOURCE_DATA> initData;  // of the last texture creation

    // An object of this device labelled `label`, named so in the log.
    template <class T>
    T* make(const std::string& label) {
        auto* t = new T();
        t->recorder = recorder;
        t->label = label;
        recorder->name(t, label);
        objects_.push_back({std::unique_ptr<IUnknown, void (*)(IUnknown*)>(t, [](IUnknown* p) { delete static_cast<T*>(p); }),
                            &t->label, &t->refs});
        return t;
    }
    // The labels of the objects made on it that still hold references, in the order made.
    Lines live() const;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* d, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** b) override;
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* d, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture1D** t) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* d, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture2D** t) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* d, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture3D** t) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* r, const D3D11_SHADER_RESOURCE_VIEW_DESC* d,
                                     ID3D11ShaderResourceView** v) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* r, const D3D11_RENDER_TARGET_VIEW_DESC* d,
                                   ID3D11RenderTargetView** v) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* r, const D3D11_DEPTH_STENCIL_VIEW_DESC* d,
                                   ID3D11DepthStencilView** v) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* e, UINT n, const void*, SIZE_T,
                              ID3D11InputLayout** l) override;
    HRESULT CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage* k, ID3D11VertexShader** s) override;
    HRESULT CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage* k, ID3D11PixelShader** s) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* d, ID3D11BlendState** s) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* d, ID3D11DepthStencilState** s) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* d, ID3D11RasterizerState** s) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* d, ID3D11SamplerState** s) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return featureLevel; }
    void GetImmediateContext(ID3D11DeviceContext** c) override { *c = nullptr; }

private:
    // Records `call line`; unless the call is to fail, makes a T labelled "label#n" in *out.
    template <class T, class Out>
    HRESULT hand(const std::string& call, const std::string& line, const std::string& label, Out** out) {
        recorder->add(line.empty() ? call : call + " " + line);
        *out = nullptr;
        const HRESULT hr = recorder->failure(call);
        if (FAILED(hr)) return hr;
        *out = make<T>(label + "#" + std::to_string(++counters_[label]));
        return S_OK;
    }
    // A view of `resource` that holds a reference on it.
    template <class T, class Out>
    HRESULT view(const std::string& call, const std::string& line, const std::string& label, ID3D11Resource* resource,
                 Out** out) {
        const HRESULT hr = hand<T>(call, line, label, out);
        if (SUCCEEDED(hr) && resource) {
            resource->AddRef();
            static_cast<T*>(*out)->resource = resource;
            static_cast<T*>(*out)->holds.push_back(resource);
        }
        return hr;
    }
    void keep(const D3D11_SUBRESOURCE_DATA* data, std::size_t count) {
        if (data) initData.assign(data, data + count);
        else initData.clear();
    }

    Recorder own_;
    struct Entry {
        std::unique_ptr<IUnknown, void (*)(IUnknown*)> object;
        const std::string* label;
        const ULONG* refs;
    };
    std::vector<Entry> objects_;
    std::map<std::string, int> counters_;
};

// Puts a recording context in front of the context in `slot` (a renderer's) and puts the real one
// back when it goes, also when a failed assertion leaves the test early.
class Tap {
public:
    explicit Tap(ID3D11DeviceContext*& slot) : slot_(slot), real_(slot) {
        context_.recorder = &calls;
        context_.label = "tap";
        context_.inner = real_;
        slot_ = &context_;
    }
    ~Tap() { slot_ = real_; }
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    Recorder calls;

private:
    ID3D11DeviceContext*& slot_;
    ID3D11DeviceContext* real_;
    Context context_;
};

// The stand-in for D3D11CreateDeviceAndSwapChain (and the window's client area) that the
// device start-up is pointed at: it records the driver type asked for, refuses the types in
// failDriverTypes and otherwise makes a Device with its context, swap chain and back buffer.
struct Platform {
    Recorder log;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<D3D_DRIVER_TYPE> failDriverTypes;
    DXGI_SWAP_CHAIN_DESC lastSwapDesc{};
    UINT lastFlags = 0, lastSdk = 0, lastLevelCount = 0;
    std::vector<D3D_FEATURE_LEVEL> lastLevels;
    LONG clientWidth = 1000, clientHeight = 700;

    Device* device() { return devices.empty() ? nullptr : devices.back().get(); }
    // The labels of every object still referenced, the devices' own included.
    Lines live() const;
};

Platform& platform();
inline Recorder& log() { return platform().log; }

HRESULT createDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                 const DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain, ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
bool clientRect(HWND window, RECT* rect);

}  // namespace fake
