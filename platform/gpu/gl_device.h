#pragma once
// The Direct3D 11 objects over OpenGL 4.5. Internal to the graphics layer.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/d3d_api.h"
#include "platform/gpu/gl_formats.h"
#include "platform/gpu/shader_blob.h"

namespace lv::gpu {

class Device;
class Context;
class GlContext;
class TraceTimer;

using ChildBase = api::ChildBase<Device>;
template <class Interface>
using Child = api::Child<Device, Interface>;
using api::Ref;

// --- resources -------------------------------------------------------------------------------

class Buffer final : public Child<ID3D11Buffer> {
public:
    Buffer(Device* device, const D3D11_BUFFER_DESC& desc);
    ~Buffer() override;
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_BUFFER; }
    void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = desc_; }
    HRESULT init(const D3D11_SUBRESOURCE_DATA* data);

    const D3D11_BUFFER_DESC& desc() const { return desc_; }
    GLuint name() const { return name_; }
    bool isConstant() const { return (desc_.BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0; }
    // CPU copy: the storage of constant buffers; the mapping memory of the others.
    std::vector<unsigned char>& shadow() { return shadow_; }
    std::uint64_t version() const { return version_; }
    void contentsChanged() { ++version_; }
    // Sends the shadow copy (or a byte range of it) to GL.
    void upload(std::uint32_t begin, std::uint32_t end);

private:
    D3D11_BUFFER_DESC desc_;
    GLuint name_ = 0;
    std::vector<unsigned char> shadow_;
    std::uint64_t version_ = 1;
};

// One texture of any dimension.
class TextureBase {
public:
    GLuint name = 0;
    GLenum target = 0;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    GLenum internalFormat = 0;
    UINT width = 1, height = 1, depth = 1, mipLevels = 1, arraySize = 1;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bindFlags = 0, cpuAccess = 0, miscFlags = 0;
    bool cube = false;
    // CPU memory of staging textures and of mapped dynamic subresources, per subresource.
    std::vector<std::vector<unsigned char>> cpu;
    // A staging texture of one subresource that a GPU texture was copied into: the copy runs on
    // the GPU into this pixel-pack buffer and lands in cpu[0] when the CPU first needs it, so
    // CopyResource returns at once, as in Direct3D, and Map is where the waiting happens.
    GLuint packBuffer = 0;
    GLsync pendingCopy = nullptr;

    UINT subresourceCount() const { return mipLevels * arraySize; }
    UINT mipWidth(UINT mip) const { return std::max(1u, width >> mip); }
    UINT mipHeight(UINT mip) const { return std::max(1u, height >> mip); }
    UINT mipDepth(UINT mip) const { return std::max(1u, depth >> mip); }
    UINT rowPitch(UINT mip) const { return rowPitchOf(format, mipWidth(mip)); }
    UINT depthPitch(UINT mip) const { return rowPitch(mip) * rowCountOf(format, mipHeight(mip)); }
    UINT subresourceBytes(UINT mip) const { return depthPitch(mip) * mipDepth(mip); }

    HRESULT create(Device* device);
    void destroy();
    // Writes one subresource (or a box of it) from memory with the given pitches.
    void write(UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch, UINT depthPitch);
    // Reads one subresource into tightly packed memory.
    void read(UINT subresource, void* out, std::size_t size);
    // Staging only: starts copying `source` (same size and layout) into cpu[0] without waiting.
    // False when this texture cannot take the copy that way (then read() does it at once).
    bool startCopyFrom(const TextureBase& source);
    // Whether a copy started by startCopyFrom is still running on the GPU.
    bool copyRunning();
    // Waits for a started copy and lands it in cpu[0]; nothing to do when none was started.
    void finishCopy();
};

template <class Interface, class Desc>
class Texture final : public Child<Interface>, public TextureBase {
public:
    Texture(Device* device, const Desc& desc) : Child<Interface>(device), desc_(desc) {}
    ~Texture() override {
        if (this->device()) destroy();
    }
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = dimension; }
    void GetDesc(Desc* desc) override { *desc = desc_; }
    Desc desc_;
};

using Texture1D = Texture<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>;
using Texture2D = Texture<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
using Texture3D = Texture<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>;

// The TextureBase behind any texture interface; null for buffers and foreign objects.
inline TextureBase* textureOf(ID3D11Resource* resource) {
    return api::textureOf<TextureBase, Texture1D, Texture2D, Texture3D>(resource);
}
inline Buffer* bufferOf(ID3D11Resource* resource) { return api::bufferOf<Buffer>(resource); }

// --- views -----------------------------------------------------------------------------------

template <class Interface, class Desc>
using View = api::View<Device, Interface, Desc, TextureBase>;

class ShaderResourceView final : public View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC> {
public:
    ShaderResourceView(Device* device, ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC& desc);
    ~ShaderResourceView() override;
    HRESULT init();
    GLuint name() const { return name_; }
    GLenum target() const { return target_; }

private:
    GLuint name_ = 0;
    GLenum target_ = 0;
    bool ownsName_ = false;
};

// What a render-target or depth-stencil view attaches.
struct Attachment {
    GLuint texture = 0;
    GLint level = 0;
    GLint layer = -1;  // -1: the whole level (every slice of an array)
};

class RenderTargetView final : public View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC> {
public:
    RenderTargetView(Device* device, ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC& desc);
    ~RenderTargetView() override;
    HRESULT init();
    const Attachment& attachment() const { return attachment_; }
    DXGI_FORMAT format() const { return desc_.Format; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    // A framebuffer with only this view, for clears.
    GLuint clearFramebuffer();

private:
    Attachment attachment_;
    GLuint viewName_ = 0;
    GLuint clearFbo_ = 0;
    UINT width_ = 0, height_ = 0;
};

class DepthStencilView final : public View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC> {
public:
    DepthStencilView(Device* device, ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC& desc);
    ~DepthStencilView() override;
    HRESULT init();
    const Attachment& attachment() const { return attachment_; }
    GLenum attachmentPoint() const { return hasStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT; }
    bool hasStencil() const { return hasStencil_; }
    GLuint clearFramebuffer();

private:
    Attachment attachment_;
    bool hasStencil_ = false;
    GLuint clearFbo_ = 0;
};

// --- shaders and input layouts -----------------------------------------------------------------

class ShaderProgramGl {
public:
    ShaderBlob blob;
    GLuint program = 0;
    struct Member {
        GLint location = -1;
        const ConstantMember* info = nullptr;
    };
    struct Buffer {
        const ConstantBufferInfo* info = nullptr;
        std::vector<Member> members;
        std::uint64_t uploadedSerial = ~0ull;  // (buffer serial, version) last sent to GL
        std::uint64_t uploadedVersion = 0;
    };
    std::vector<Buffer> buffers;
    GLint depthClipLocation = -1;  // vertex stage with its own near/far clipping
    int depthClipValue = -1;       // last value sent (-1: none yet)
    HRESULT build(GLenum stage, GLint firstUnit);
    void destroy();
};

class VertexShader final : public Child<ID3D11VertexShader>, public ShaderProgramGl {
public:
    using Child::Child;
    ~VertexShader() override {
        if (device()) destroy();
    }
};

class PixelShader final : public Child<ID3D11PixelShader>, public ShaderProgramGl {
public:
    using Child::Child;
    ~PixelShader() override {
        if (device()) destroy();
    }
};

class InputLayout final : public Child<ID3D11InputLayout> {
public:
    using Child::Child;
    ~InputLayout() override;
    GLuint vao = 0;
    std::uint32_t slotMask = 0;  // input slots the layout reads
};

// --- states ----------------------------------------------------------------------------------

class BlendState final : public Child<ID3D11BlendState> {
public:
    BlendState(Device* d, const D3D11_BLEND_DESC& desc) : Child(d), desc(desc) {}
    void GetDesc(D3D11_BLEND_DESC* out) override { *out = desc; }
    D3D11_BLEND_DESC desc;
};

class DepthStencilState final : public Child<ID3D11DepthStencilState> {
public:
    DepthStencilState(Device* d, const D3D11_DEPTH_STENCIL_DESC& desc) : Child(d), desc(desc) {}
    void GetDesc(D3D11_DEPTH_STENCIL_DESC* out) override { *out = desc; }
    D3D11_DEPTH_STENCIL_DESC desc;
};

class RasterizerState final : public Child<ID3D11RasterizerState> {
public:
    RasterizerState(Device* d, const D3D11_RASTERIZER_DESC& desc) : Child(d), desc(desc) {}
    void GetDesc(D3D11_RASTERIZER_DESC* out) override { *out = desc; }
    D3D11_RASTERIZER_DESC desc;
};

class SamplerState final : public Child<ID3D11SamplerState> {
public:
    SamplerState(Device* d, const D3D11_SAMPLER_DESC& desc) : Child(d), desc(desc) {}
    ~SamplerState() override;
    void GetDesc(D3D11_SAMPLER_DESC* out) override { *out = desc; }
    HRESULT init();
    D3D11_SAMPLER_DESC desc;
    GLuint name = 0;
};

using api::defaultBlendDesc;
using api::defaultDepthStencilDesc;
using api::defaultRasterizerDesc;
using api::defaultSamplerDesc;
// GL sampler object for a description.
GLuint makeSampler(const D3D11_SAMPLER_DESC& desc);

// --- the immediate context ------------------------------------------------------------------

using api::kCbSlots;
using api::kSamplerSlots;
using api::kSrvSlots;
using api::kStages;
using api::kVbSlots;
constexpr GLint kPixelUnitBase = 16;  // texture units: vertex stage 0..15, pixel stage 16..

// The classes the context's record holds.
struct GlClasses {
    using Device = gpu::Device;
    using InputLayout = gpu::InputLayout;
    using Buffer = gpu::Buffer;
    using VertexShader = gpu::VertexShader;
    using PixelShader = gpu::PixelShader;
    using ShaderResourceView = gpu::ShaderResourceView;
    using SamplerState = gpu::SamplerState;
    using RasterizerState = gpu::RasterizerState;
    using RenderTargetView = gpu::RenderTargetView;
    using DepthStencilView = gpu::DepthStencilView;
    using BlendState = gpu::BlendState;
    using DepthStencilState = gpu::DepthStencilState;
    using TextureBase = gpu::TextureBase;
};

// What the immediate context has bound. Apart, so that a warm pass can put it back as it found it.
using ContextBindings = api::Bindings<GlClasses>;

class Context final : public api::RecordingContext<GlClasses> {
public:
    explicit Context(Device* device);
    ~Context() override;

    void Draw(UINT VertexCount, UINT StartVertexLocation) override;
    void DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT ColorRGBA[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT ClearFlags, FLOAT Depth, UINT8 Stencil) override;
    HRESULT Map(ID3D11Resource* resource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT Subresource) override;
    void UpdateSubresource(ID3D11Resource* dst, UINT DstSubresource, const D3D11_BOX* dstBox, const void* srcData,
                           UINT SrcRowPitch, UINT SrcDepthPitch) override;
    void CopyResource(ID3D11Resource* dst, ID3D11Resource* src) override;
    void GenerateMips(ID3D11ShaderResourceView* view) override;
    void Flush() override;
    void ClearState() override;

    // GL state no longer matches the recorded state (after presents).
    void invalidate() { dirty_ = ~0u; }
    // Draws and clears do nothing while set (platform/gpu/draw_control.h).
    void setDrawingSkipped(bool skipped) { drawingSkipped_ = skipped; }
    // Forget framebuffers that use a view being destroyed.
    void forgetView(std::uint64_t serial);
    // Warm passes (platform/gpu/warm_pass.h). False when one runs already.
    bool beginWarmPass();
    void endWarmPass();

private:
    friend class Device;
    friend class SwapChain;
    bool prepareDraw();
    // The draw of a warm pass: the bound state, no pixel covered.
    void warmDraw();
    void traceDraw(const TraceTimer& timer) const;
    void applyFramebuffer();
    void applyTextures();
    void uploadConstants(ShaderProgramGl* shader, UINT stage);

    bool drawingSkipped_ = false;

    bool depthClip_ = true;       // DepthClipEnable of the bound rasterizer state
    int clipDistances_ = -1;      // GL clip distances 0 and 1 enabled (-1: unknown)

    struct FramebufferEntry {
        std::array<std::uint64_t, 9> key{};
        GLuint fbo = 0;
    };
    std::vector<FramebufferEntry> framebuffers_;
    GLuint boundFramebuffer_ = 0;
    GLuint emptyFramebuffer_ = 0;
    GLuint pipeline_ = 0;

    std::unique_ptr<ContextBindings> warm_;  // while a warm pass runs: the bindings it found
};

// --- the device --------------------------------------------------------------------------------

class Device final : public ID3D11Device {
public:
    explicit Device(std::unique_ptr<GlContext> gl);
    ~Device() override;
    HRESULT init();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture1D** texture) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture3D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT NumElements, const void* shaderBytecode,
                              SIZE_T BytecodeLength, ID3D11InputLayout** layout) override;
    HRESULT CreateVertexShader(const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return D3D_FEATURE_LEVEL_11_0; }
    void GetImmediateContext(ID3D11DeviceContext** context) override;

    void makeCurrent();
    GlContext& gl() { return *gl_; }
    Context& context() { return *context_; }
    bool hasContext() const { return context_ != nullptr; }
    void track(ChildBase* child) { children_.insert(child); }
    void untrack(ChildBase* child);
    std::uint64_t nextSerial() { return ++serial_; }
    // Dummy objects: a zero vertex buffer and transparent-black textures of every target.
    GLuint zeroBuffer() const { return zeroBuffer_; }
    GLuint dummyTexture(GLenum target) const;
    GLuint defaultSampler() const { return defaultSampler_; }
    std::string lastError;  // why the last creation failed (for tests and tools)

private:
    std::unique_ptr<GlContext> gl_;
    std::unique_ptr<Context> context_;
    ULONG refs_ = 1;
    std::unordered_set<ChildBase*> children_;
    std::uint64_t serial_ = 0;
    GLuint zeroBuffer_ = 0;
    GLuint emptyVao_ = 0;
    GLuint defaultSampler_ = 0;
    std::vector<std::pair<GLenum, GLuint>> dummies_;
    friend class Context;
    friend class VertexShader;
    friend class InputLayout;
    friend ChildBase;
};

}  // namespace lv::gpu
