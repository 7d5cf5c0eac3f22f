#pragma once
// The API half of the Direct3D 11 stand-ins, shared by the OpenGL 4.5 device (gl_device.h) and
// the browser's WebGL2 device (webgl/webgl_device.h): reference counting and bookkeeping of
// device children, the common steps of the Create* calls, the record of what the immediate
// context has bound, and Direct3D's own rules for the arguments of the Create* calls. What a
// backend cannot hold on top of these rules it refuses itself; what it makes of the objects in
// GL is its own. Internal to the graphics layer.

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/gl_formats.h"
#include "platform/gpu/shader_blob.h"

namespace lv::gpu::api {

// --- device children and the Create* calls ----------------------------------------------------

// Owning interface pointer for bindings held by the context.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref& other) { set(other.p_); }
    Ref& operator=(const Ref& other) {
        set(other.p_);
        return *this;
    }
    ~Ref() { reset(); }
    void set(T* p) {
        if (p == p_) return;
        if (p) p->AddRef();
        T* old = p_;
        p_ = p;
        if (old) old->Release();
    }
    void reset() { set(nullptr); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Reference counting and device bookkeeping shared by every device child.
template <class Device>
class ChildBase {
public:
    explicit ChildBase(Device* device) : device_(device), serial_(device ? device->nextSerial() : 0) {
        if (device_) device_->track(this);
    }
    virtual ~ChildBase() {
        if (device_) device_->untrack(this);
    }
    ChildBase(const ChildBase&) = delete;
    ChildBase& operator=(const ChildBase&) = delete;
    // The device is going away: GL names die with its context.
    virtual void orphan() { device_ = nullptr; }
    Device* device() const { return device_; }
    std::uint64_t serial() const { return serial_; }

protected:
    Device* device_;
    ULONG refs_ = 1;
    std::uint64_t serial_;
};

template <class Device, class Interface>
class Child : public Interface, public ChildBase<Device> {
public:
    explicit Child(Device* device) : ChildBase<Device>(device) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        bool match = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == LvInterfaceId<Interface>::value;
        if constexpr (std::is_base_of_v<ID3D11Resource, Interface>) match = match || riid == IID_ID3D11Resource;
        if constexpr (std::is_base_of_v<ID3D11View, Interface>) match = match || riid == IID_ID3D11View;
        if (!match) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++this->refs_; }
    ULONG Release() override {
        ULONG r = --this->refs_;
        if (r == 0) delete this;
        return r;
    }
    void GetDevice(ID3D11Device** device) override {
        if (!device) return;
        *device = this->device_;
        if (this->device_) this->device_->AddRef();
    }
};

// What every view holds: the resource it looks at (kept alive while the view lives), the
// backend's texture behind it, and its description.
template <class Device, class Interface, class Desc, class Texture>
class View : public Child<Device, Interface> {
public:
    View(Device* device, ID3D11Resource* resource, Texture* texture, const Desc& desc)
        : Child<Device, Interface>(device), resource_(resource), texture_(texture), desc_(desc) {
        resource_->AddRef();
    }
    ~View() override { resource_->Release(); }
    void GetResource(ID3D11Resource** resource) override {
        if (!resource) return;
        *resource = resource_;
        resource_->AddRef();
    }
    void GetDesc(Desc* desc) override { *desc = desc_; }
    Texture* texture() const { return texture_; }

protected:
    ID3D11Resource* resource_;
    Texture* texture_;
    Desc desc_;
};

// The backend's texture or buffer behind a resource interface; null for anything else.
template <class TextureBase, class Texture1D, class Texture2D, class Texture3D>
TextureBase* textureOf(ID3D11Resource* resource) {
    if (!resource) return nullptr;
    D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&d);
    switch (d) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D: return static_cast<Texture1D*>(static_cast<ID3D11Texture1D*>(resource));
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D: return static_cast<Texture2D*>(static_cast<ID3D11Texture2D*>(resource));
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D: return static_cast<Texture3D*>(static_cast<ID3D11Texture3D*>(resource));
        default: return nullptr;
    }
}

template <class Buffer>
Buffer* bufferOf(ID3D11Resource* resource) {
    if (!resource) return nullptr;
    D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&d);
    return d == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource)) : nullptr;
}

// A texture's description (1D, 2D or 3D) as the backend's texture holds it.
template <class Texture, class Desc>
void describe(Texture& t, const Desc& d) {
    t.format = d.Format;
    t.width = d.Width;
    t.mipLevels = d.MipLevels;
    t.usage = d.Usage;
    t.bindFlags = d.BindFlags;
    t.cpuAccess = d.CPUAccessFlags;
    t.miscFlags = d.MiscFlags;
    if constexpr (std::is_same_v<Desc, D3D11_TEXTURE3D_DESC>) {
        t.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
        t.height = d.Height;
        t.depth = d.Depth;
    } else if constexpr (std::is_same_v<Desc, D3D11_TEXTURE2D_DESC>) {
        t.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
        t.height = d.Height;
        t.arraySize = d.ArraySize;
        t.cube = (d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    } else {
        t.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
        t.arraySize = d.ArraySize;
    }
}

// The end of every Create* call: a failed object is released; a call with a null out pointer
// only validates, and answers S_FALSE.
template <class T, class I>
HRESULT finish(T* object, HRESULT hr, I** out) {
    if (FAILED(hr)) {
        object->Release();
        return hr;
    }
    if (out)
        *out = object;
    else
        object->Release();
    return hr == S_OK && !out ? S_FALSE : hr;
}

// The body of CreateTexture1D/2D/3D once the description is known: the backend's texture made
// (`create(device)`, which checks the description and completes a zero mip count) and its
// initial data written by `upload(texture)`.
template <class Texture, class Device, class Desc, class I, class Upload>
HRESULT createTexture(Device* device, const Desc& desc, I** out, Upload upload) {
    device->makeCurrent();
    auto* t = new (std::nothrow) Texture(device, desc);
    if (!t) return E_OUTOFMEMORY;
    describe(*t, desc);
    HRESULT hr = t->create(device);
    if (SUCCEEDED(hr)) {
        t->desc_.MipLevels = t->mipLevels;
        hr = upload(t);
    }
    return finish(t, hr, out);
}

// --- argument rules ------------------------------------------------------------------------------

// Levels of a full mip chain down to 1x1x1.
inline UINT fullMipCount(UINT w, UINT h, UINT d) {
    UINT m = std::max({w, h, d});
    UINT levels = 1;
    while (m > 1) {
        m >>= 1;
        ++levels;
    }
    return levels;
}

// S_OK or E_INVALIDARG, as CreateBuffer answers for the description and initial data.
HRESULT checkBufferDesc(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* data);
bool validBlendDesc(const D3D11_BLEND_DESC& desc);
bool validDepthStencilDesc(const D3D11_DEPTH_STENCIL_DESC& desc);
bool validRasterizerDesc(const D3D11_RASTERIZER_DESC& desc);
bool validSamplerDesc(const D3D11_SAMPLER_DESC& desc);

// Defaults of the state objects (what a null state means).
D3D11_BLEND_DESC defaultBlendDesc();
D3D11_DEPTH_STENCIL_DESC defaultDepthStencilDesc();
D3D11_RASTERIZER_DESC defaultRasterizerDesc();
D3D11_SAMPLER_DESC defaultSamplerDesc();

// The view a null description means: the whole texture in its own format (a texture's members
// dimension, format, mipLevels, arraySize, depth and cube).
template <class Texture>
D3D11_SHADER_RESOURCE_VIEW_DESC defaultShaderResourceViewDesc(const Texture& t) {
    D3D11_SHADER_RESOURCE_VIEW_DESC d = {};
    d.Format = t.format;
    switch (t.dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            d.ViewDimension = t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
            d.Texture1DArray = {0, t.mipLevels, 0, t.arraySize};
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            if (t.cube) {
                d.ViewDimension = t.arraySize > 6 ? D3D11_SRV_DIMENSION_TEXTURECUBEARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
                d.TextureCubeArray = {0, t.mipLevels, 0, t.arraySize / 6};
            } else {
                d.ViewDimension = t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D;
                d.Texture2DArray = {0, t.mipLevels, 0, t.arraySize};
            }
            break;
        default:
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            d.Texture3D = {0, t.mipLevels};
            break;
    }
    return d;
}

template <class Texture>
D3D11_RENDER_TARGET_VIEW_DESC defaultRenderTargetViewDesc(const Texture& t) {
    D3D11_RENDER_TARGET_VIEW_DESC d = {};
    d.Format = t.format;
    switch (t.dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            d.ViewDimension = t.arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE1DARRAY : D3D11_RTV_DIMENSION_TEXTURE1D;
            d.Texture1DArray = {0, 0, t.arraySize};
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            d.ViewDimension = t.arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY : D3D11_RTV_DIMENSION_TEXTURE2D;
            d.Texture2DArray = {0, 0, t.arraySize};
            break;
        default:
            d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
            d.Texture3D = {0, 0, t.depth};
            break;
    }
    return d;
}

template <class Texture>
D3D11_DEPTH_STENCIL_VIEW_DESC defaultDepthStencilViewDesc(const Texture& t) {
    D3D11_DEPTH_STENCIL_VIEW_DESC d = {};
    d.Format = depthTwin(t.format);
    if (t.format == DXGI_FORMAT_R32_TYPELESS) d.Format = DXGI_FORMAT_D32_FLOAT;
    if (t.format == DXGI_FORMAT_R16_TYPELESS) d.Format = DXGI_FORMAT_D16_UNORM;
    d.ViewDimension = t.arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DARRAY : D3D11_DSV_DIMENSION_TEXTURE2D;
    d.Texture2DArray = {0, 0, t.arraySize};
    return d;
}

// One element of an input layout, matched to the vertex shader's inputs.
struct InputElement {
    int location;  // -1: the shader does not read it
    const GlFormat* format;
    UINT slot, offset;
    bool instanced;
    UINT rate;
};

// CreateInputLayout's checks: the elements against the vertex shader bytecode, every input of the
// shader fed with a matching kind of number. `refuse` names what a backend cannot feed (null:
// everything Direct3D takes). On E_INVALIDARG `error` says why where there is more to say.
HRESULT resolveInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                           SIZE_T length, std::vector<InputElement>& out, std::string& error,
                           const char* (*refuse)(const GlFormat&) = nullptr);

// --- the immediate context's record --------------------------------------------------------------

constexpr UINT kStages = 2;  // 0 vertex, 1 pixel
constexpr UINT kSrvSlots = 128;
constexpr UINT kSamplerSlots = 16;
constexpr UINT kCbSlots = 14;
constexpr UINT kVbSlots = 16;

// What the immediate context has bound: everything the Direct3D calls set. `B` names a backend's
// classes (Device, InputLayout, Buffer, VertexShader, PixelShader, ShaderResourceView, SamplerState,
// RasterizerState, RenderTargetView, DepthStencilView, BlendState, DepthStencilState).
template <class B>
struct Bindings {
    Ref<typename B::InputLayout> layout_;
    Ref<typename B::Buffer> vertexBuffers_[kVbSlots];
    UINT strides_[kVbSlots] = {};
    UINT offsets_[kVbSlots] = {};
    Ref<typename B::Buffer> indexBuffer_;
    DXGI_FORMAT indexFormat_ = DXGI_FORMAT_UNKNOWN;
    UINT indexOffset_ = 0;
    D3D11_PRIMITIVE_TOPOLOGY topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    Ref<typename B::VertexShader> vs_;
    Ref<typename B::PixelShader> ps_;
    Ref<typename B::Buffer> constantBuffers_[kStages][kCbSlots];
    Ref<typename B::ShaderResourceView> views_[kStages][kSrvSlots];
    Ref<typename B::SamplerState> samplers_[kStages][kSamplerSlots];
    Ref<typename B::RasterizerState> rasterizer_;
    D3D11_VIEWPORT viewport_ = {};
    bool hasViewport_ = false;
    Ref<typename B::RenderTargetView> rtvs_[8];
    Ref<typename B::DepthStencilView> dsv_;
    Ref<typename B::BlendState> blend_;
    FLOAT blendFactor_[4] = {1, 1, 1, 1};
    Ref<typename B::DepthStencilState> depthStencil_;
    UINT stencilRef_ = 0;
};

// The binding calls of ID3D11DeviceContext: they record, and mark what the next draw must bring
// in line. The backend's context does the rest (draws, clears, copies, maps).
template <class B>
class RecordingContext : public ID3D11DeviceContext, protected Bindings<B> {
public:
    explicit RecordingContext(typename B::Device* device) : device_(device) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11DeviceContext) {
            AddRef();
            *object = static_cast<ID3D11DeviceContext*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The immediate context lives as long as its device: it shares the device's count.
    ULONG AddRef() override { return device_->AddRef(); }
    ULONG Release() override { return device_->Release(); }
    void GetDevice(ID3D11Device** device) override {
        if (!device) return;
        *device = device_;
        device_->AddRef();
    }

    void IASetInputLayout(ID3D11InputLayout* layout) override {
        this->layout_.set(static_cast<typename B::InputLayout*>(layout));
        dirty_ |= kInput;
    }
    void IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override {
        for (UINT i = 0; i < NumBuffers && StartSlot + i < kVbSlots; ++i) {
            this->vertexBuffers_[StartSlot + i].set(buffers ? static_cast<typename B::Buffer*>(buffers[i]) : nullptr);
            this->strides_[StartSlot + i] = strides ? strides[i] : 0;
            this->offsets_[StartSlot + i] = offsets ? offsets[i] : 0;
        }
        dirty_ |= kInput;
    }
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override {
        this->indexBuffer_.set(static_cast<typename B::Buffer*>(buffer));
        this->indexFormat_ = format;
        this->indexOffset_ = offset;
        dirty_ |= kInput;
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override { this->topology_ = topology; }
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override {
        this->vs_.set(static_cast<typename B::VertexShader*>(shader));
        dirty_ |= kShaders | kTextures;
    }
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override {
        this->ps_.set(static_cast<typename B::PixelShader*>(shader));
        dirty_ |= kShaders | kTextures;
    }
    void VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* buffers) override {
        setConstantBuffers(0, StartSlot, NumBuffers, buffers);
    }
    void PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* buffers) override {
        setConstantBuffers(1, StartSlot, NumBuffers, buffers);
    }
    void VSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView* const* views) override {
        setViews(0, StartSlot, NumViews, views);
    }
    void PSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView* const* views) override {
        setViews(1, StartSlot, NumViews, views);
    }
    void VSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* samplers) override {
        setSamplers(0, StartSlot, NumSamplers, samplers);
    }
    void PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* samplers) override {
        setSamplers(1, StartSlot, NumSamplers, samplers);
    }
    void RSSetState(ID3D11RasterizerState* state) override {
        this->rasterizer_.set(static_cast<typename B::RasterizerState*>(state));
        dirty_ |= kRaster;
    }
    void RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* viewports) override {
        this->hasViewport_ = NumViewports >= 1 && viewports;
        if (this->hasViewport_) this->viewport_ = viewports[0];
        dirty_ |= kViewport;
    }
    void OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthStencilView) override {
        for (UINT i = 0; i < 8; ++i)
            this->rtvs_[i].set(i < NumViews && views ? static_cast<typename B::RenderTargetView*>(views[i]) : nullptr);
        this->dsv_.set(static_cast<typename B::DepthStencilView*>(depthStencilView));
        dirty_ |= kFramebuffer;
        // Binding a texture for output unbinds it from every shader-resource slot.
        for (UINT stage = 0; stage < kStages; ++stage)
            for (auto& v : this->views_[stage])
                if (v && boundAsOutput(v->texture())) {
                    v.reset();
                    dirty_ |= kTextures;
                }
    }
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT BlendFactor[4], UINT) override {
        this->blend_.set(static_cast<typename B::BlendState*>(state));
        for (int i = 0; i < 4; ++i) this->blendFactor_[i] = BlendFactor ? BlendFactor[i] : 1.0f;
        dirty_ |= kBlend;
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT StencilRef) override {
        this->depthStencil_.set(static_cast<typename B::DepthStencilState*>(state));
        this->stencilRef_ = StencilRef;
        dirty_ |= kDepth;
    }

protected:
    typename B::Device* device_;
    // What GL must be brought in line with before the next draw.
    enum Dirty : std::uint32_t {
        kShaders = 1, kInput = 2, kFramebuffer = 4, kViewport = 8, kBlend = 16, kDepth = 32, kRaster = 64,
        kTextures = 128,
    };
    std::uint32_t dirty_ = ~0u;

    bool boundAsOutput(const typename B::TextureBase* texture) const {
        if (!texture) return false;
        for (const auto& r : this->rtvs_)
            if (r && r->texture() == texture) return true;
        return this->dsv_ && this->dsv_->texture() == texture;
    }

    // Drops every binding (ClearState); the backend marks its GL state stale itself.
    void clearBindings() {
        this->layout_.reset();
        for (UINT i = 0; i < kVbSlots; ++i) {
            this->vertexBuffers_[i].reset();
            this->strides_[i] = this->offsets_[i] = 0;
        }
        this->indexBuffer_.reset();
        this->topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
        this->vs_.reset();
        this->ps_.reset();
        for (UINT s = 0; s < kStages; ++s) {
            for (auto& b : this->constantBuffers_[s]) b.reset();
            for (auto& v : this->views_[s]) v.reset();
            for (auto& x : this->samplers_[s]) x.reset();
        }
        this->rasterizer_.reset();
        this->hasViewport_ = false;
        for (auto& r : this->rtvs_) r.reset();
        this->dsv_.reset();
        this->blend_.reset();
        for (float& f : this->blendFactor_) f = 1.0f;
        this->depthStencil_.reset();
        this->stencilRef_ = 0;
    }

private:
    void setConstantBuffers(UINT stage, UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* buffers) {
        for (UINT i = 0; i < NumBuffers && StartSlot + i < kCbSlots; ++i)
            this->constantBuffers_[stage][StartSlot + i].set(buffers ? static_cast<typename B::Buffer*>(buffers[i])
                                                                     : nullptr);
    }
    // As on Direct3D 11, a texture bound for output cannot be read at the same time: the view is
    // bound as null instead.
    void setViews(UINT stage, UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView* const* views) {
        for (UINT i = 0; i < NumViews && StartSlot + i < kSrvSlots; ++i) {
            auto* v = views ? static_cast<typename B::ShaderResourceView*>(views[i]) : nullptr;
            if (v && boundAsOutput(v->texture())) v = nullptr;
            this->views_[stage][StartSlot + i].set(v);
        }
        dirty_ |= kTextures;
    }
    void setSamplers(UINT stage, UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* samplers) {
        for (UINT i = 0; i < NumSamplers && StartSlot + i < kSamplerSlots; ++i)
            this->samplers_[stage][StartSlot + i].set(samplers ? static_cast<typename B::SamplerState*>(samplers[i])
                                                               : nullptr);
        dirty_ |= kTextures;
    }
};

}  // namespace lv::gpu::api
