/*
 * Implements the device calls the texture loaders use. Each texture or view creation stores the
 * description and initial data it was given and returns a scripted result. On success it hands
 * back a new object that increments counts.live, and the object decrements it when its last
 * reference is released. A test can therefore check that live returns to zero. Format support
 * answers come from the replaceable formatSupport function, and each queried format is logged.
 * Creation methods the loaders don't need return E_NOTIMPL.
 */
#pragma once
// A recording stand-in for the graphics device: the texture loaders' calls are checked against
// it without a GPU. Created objects count themselves so leaks and double releases show.

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "platform/gpu/d3d11.h"

struct FakeCounts {
    int live = 0;
};

// refs starts at 1, the reference given to the creator. counts must outlive every object, since
// Release writes to it.
template <class Base>
struct FakeObject : Base {
    FakeCounts* counts;
    ULONG refs = 1;
    explicit FakeObject(FakeCounts* c) : counts(c) { ++counts->live; }
    // Always fails and nulls the output, so no other interface can be obtained from these objects.
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG left = --refs;
        if (left == 0) {
            --counts->live;
            delete this;
        }
        return left;
    }
    void GetDevice(ID3D11Device** device) override { *device = nullptr; }
};

struct FakeTexture1D : FakeObject<ID3D11Texture1D> {
    using FakeObject::FakeObject;
    D3D11_TEXTURE1D_DESC desc{};
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_TEXTURE1D; }
    void GetDesc(D3D11_TEXTURE1D_DESC* d) override { *d = desc; }
};
struct FakeTexture2D : FakeObject<ID3D11Texture2D> {
    using FakeObject::FakeObject;
    D3D11_TEXTURE2D_DESC desc{};
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
    void GetDesc(D3D11_TEXTURE2D_DESC* d) override { *d = desc; }
};
struct FakeTexture3D : FakeObject<ID3D11Texture3D> {
    using FakeObject::FakeObject;
    D3D11_TEXTURE3D_DESC desc{};
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_TEXTURE3D; }
    void GetDesc(D3D11_TEXTURE3D_DESC* d) override { *d = desc; }
};
struct FakeView : FakeObject<ID3D11ShaderResourceView> {
    ID3D11Resource* resource;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    // The view holds its own reference to the resource and drops it in the destructor. A texture
    // (refs 1) gets refs 2 when a view is made. After the loader releases the texture, releasing
    // the view takes the texture to 0 and live to 0.
    FakeView(FakeCounts* c, ID3D11Resource* r) : FakeObject(c), resource(r) { resource->AddRef(); }
    ~FakeView() { resource->Release(); }
    // Adds a reference that the caller must release, or live stays above zero.
    void GetResource(ID3D11Resource** r) override {
        resource->AddRef();
        *r = resource;
    }
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* d) override { *d = desc; }
};

// AddRef and Release never delete the device, so its owner controls its lifetime.
struct FakeDevice : ID3D11Device {
    FakeCounts counts;
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
    // E.g. {E_OUTOFMEMORY} makes the first creation fail and later ones succeed.
    std::deque<HRESULT> textureResults;  // results of successive texture creations (S_OK when empty)
    HRESULT viewResult = S_OK;
    std::function<HRESULT(DXGI_FORMAT, UINT*)> formatSupport = [](DXGI_FORMAT, UINT* s) {
        *s = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        return S_OK;
    };

    // What was asked for.
    int textureCalls = 0;
    D3D11_TEXTURE1D_DESC desc1D{};
    D3D11_TEXTURE2D_DESC desc2D{};
    D3D11_TEXTURE3D_DESC desc3D{};
    std::vector<D3D11_SUBRESOURCE_DATA> initData;
    std::vector<std::uint8_t> firstSubresourceBytes;  // copy of subresource 0 (2D, slice pitch bytes)
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    std::vector<DXGI_FORMAT> formatQueries;

    HRESULT nextTextureResult() {
        ++textureCalls;
        if (textureResults.empty()) return S_OK;
        HRESULT hr = textureResults.front();
        textureResults.pop_front();
        return hr;
    }
    // count is the number of subresources the description implies: MipLevels times ArraySize for
    // 1D and 2D, MipLevels for 3D.
    void keep(const D3D11_SUBRESOURCE_DATA* data, std::size_t count) {
        initData.assign(data, data + count);
    }

    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture1D** texture) override {
        *texture = nullptr;
        desc1D = *desc;
        keep(data, static_cast<std::size_t>(desc->MipLevels) * desc->ArraySize);
        HRESULT hr = nextTextureResult();
        if (SUCCEEDED(hr)) {
            auto* t = new FakeTexture1D(&counts);
            t->desc = *desc;
            *texture = t;
        }
        return hr;
    }
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture2D** texture) override {
        *texture = nullptr;
        desc2D = *desc;
        keep(data, static_cast<std::size_t>(desc->MipLevels) * desc->ArraySize);
        // Bytes are kept only for one mip in one slice: a 4x4 RGBA image with pitch 16 gives 64
        // bytes. Other layouts store an empty copy. Calls without data leave the previous copy
        // unchanged.
        if (data && data[0].pSysMem) {
            const auto* p = static_cast<const std::uint8_t*>(data[0].pSysMem);
            std::size_t n = desc->MipLevels == 1 && desc->ArraySize == 1
                                ? static_cast<std::size_t>(data[0].SysMemPitch) * desc->Height
                                : 0;
            firstSubresourceBytes.assign(p, p + n);
        }
        HRESULT hr = nextTextureResult();
        if (SUCCEEDED(hr)) {
            auto* t = new FakeTexture2D(&counts);
            t->desc = *desc;
            *texture = t;
        }
        return hr;
    }
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture3D** texture) override {
        *texture = nullptr;
        desc3D = *desc;
        keep(data, desc->MipLevels);
        HRESULT hr = nextTextureResult();
        if (SUCCEEDED(hr)) {
            auto* t = new FakeTexture3D(&counts);
            t->desc = *desc;
            *texture = t;
        }
        return hr;
    }
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override {
        *view = nullptr;
        // The description is stored even when viewResult fails. On failure no view is created and
        // the resource gains no reference. A null description leaves viewDesc as the previous call
        // set it.
        if (desc) viewDesc = *desc;
        if (FAILED(viewResult)) return viewResult;
        auto* v = new FakeView(&counts, resource);
        if (desc) v->desc = *desc;
        *view = v;
        return S_OK;
    }
    HRESULT CreateRenderTargetView(ID3D11Resource*, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                   ID3D11RenderTargetView**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateDepthStencilView(ID3D11Resource*, const D3D11_DEPTH_STENCIL_VIEW_DESC*,
                                   ID3D11DepthStencilView**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC*, UINT, const void*, SIZE_T,
                              ID3D11InputLayout**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11VertexShader**) override {
        return E_NOTIMPL;
    }
    HRESULT CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11PixelShader**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC*, ID3D11BlendState**) override { return E_NOTIMPL; }
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC*, ID3D11DepthStencilState**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC*, ID3D11RasterizerState**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC*, ID3D11SamplerState**) override { return E_NOTIMPL; }
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override {
        formatQueries.push_back(format);
        *support = 0;
        return formatSupport(format, support);
    }
    // Defaults to 11_0, and a test can set another level.
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return featureLevel; }
    void GetImmediateContext(ID3D11DeviceContext** context) override { *context = nullptr; }
};
