#pragma once
// The Direct3D 11 objects over WebGL2 (OpenGL ES 3.0) in the browser build. Internal to the
// graphics layer; the desktop build has its own over OpenGL 4.5 (platform/gpu/gl_device.h).
//
// What differs from OpenGL 4.5 and how the Direct3D rules are kept:
// - No separate shader programs: a vertex and a pixel shader are compiled as shader objects and
//   linked into one program per pair the first time they are drawn together (or when the pixel
//   shader is made right after a vertex shader and a layout, as loading does). The compiler names
//   uniforms per stage and varyings by semantic, so any pair links.
// - No clip control: the vertex shaders turn Direct3D's clip space into GL's (y mirrored, depth
//   0..w mapped onto -w..w), so row 0 of every render target is the top of the picture and
//   gl_FragCoord counts rows from the top, as SV_Position does. The canvas shows row 0 at the
//   bottom: Present turns the picture the right way up.
// - No texture views: a shader-resource view must look at the whole of its texture's slices in the
//   texture's own format (its mip range is applied as the texture's base and top level while it
//   is bound); render-target and depth views attach one level of one slice.
// - No 1D textures, cube arrays, border colours, mirror-once addressing, LOD bias, wireframe,
//   dual-source blending or BGRA vertex data: creating them fails with E_INVALIDARG, as the
//   desktop refuses what it cannot hold. BGRA, BGRX, A8, B5G5R5A1 and B4G4R4A4 textures are
//   converted to RGBA8 on upload; BC1-BC5 are decoded to RGBA8/R8/RG8 on the CPU when the browser
//   has no S3TC/RGTC support; BC6H/BC7 need the browser's BPTC support.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <GLES3/gl3.h>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/d3d_api.h"
#include "platform/gpu/gl_formats.h"
#include "platform/gpu/shader_blob.h"

namespace lv::webgl {

using gpu::ShaderBlob;

class Device;

// What the browser's WebGL2 offers beyond the core.
struct Extensions {
    bool colorBufferFloat = false;  // EXT_color_buffer_float: float render targets
    bool floatLinear = false;       // OES_texture_float_linear: filtered 32-bit float textures
    bool floatBlend = false;        // EXT_float_blend: blending into 32-bit float targets
    bool s3tc = false, s3tcSrgb = false, rgtc = false, bptc = false;
    bool anisotropic = false;
    bool depthClamp = false;        // EXT_depth_clamp
};

// How a DXGI format is held in WebGL2.
enum class Convert : unsigned char {
    None, SwapRB, SwapRBOpaque, AlphaOnly, B5G5R5A1, B4G4R4A4, DecodeBC1, DecodeBC2, DecodeBC3, DecodeBC4, DecodeBC5
};
struct EsFormat {
    GLenum internalFormat = 0;  // 0: WebGL2 cannot hold it (see `missing`)
    GLenum uploadFormat = 0, uploadType = 0;
    unsigned uploadBytes = 0;   // bytes per pixel uploaded (per 4x4 block for compressed uploads)
    bool compressed = false;    // uploaded as compressed blocks
    Convert convert = Convert::None;
    bool renderable = false, filterable = true, depth = false, stencil = false, integer = false;
    const char* missing = "";   // why it cannot be held
};
EsFormat esFormat(DXGI_FORMAT format, const Extensions& ext);
// Expands a run of pixels (or whole block rows) of `format` into the upload layout.
void convertRows(Convert convert, const unsigned char* src, unsigned srcRowPitch, unsigned width, unsigned height,
                 unsigned char* dst);

using ChildBase = gpu::api::ChildBase<Device>;
template <class Interface>
using Child = gpu::api::Child<Device, Interface>;
using gpu::api::Ref;

// --- resources -----------------------------------------------------------------------------------

class Buffer final : public Child<ID3D11Buffer> {
public:
    Buffer(Device* device, const D3D11_BUFFER_DESC& desc) : Child(device), desc_(desc) {}
    ~Buffer() override;
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_BUFFER; }
    void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = desc_; }
    HRESULT init(const D3D11_SUBRESOURCE_DATA* data);
    const D3D11_BUFFER_DESC& desc() const { return desc_; }
    GLuint name() const { return name_; }
    GLenum target() const { return target_; }
    bool isConstant() const { return (desc_.BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0; }
    std::vector<unsigned char>& shadow() { return shadow_; }
    std::uint64_t version() const { return version_; }
    void contentsChanged() { ++version_; }
    void upload(std::uint32_t begin, std::uint32_t end, const void* data);

private:
    D3D11_BUFFER_DESC desc_;
    GLuint name_ = 0;
    GLenum target_ = GL_ARRAY_BUFFER;  // WebGL never lets an index buffer serve as anything else
    std::vector<unsigned char> shadow_;
    std::uint64_t version_ = 1;
};

class TextureBase {
public:
    GLuint name = 0;
    GLenum target = 0;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    EsFormat es;
    UINT width = 1, height = 1, depth = 1, mipLevels = 1, arraySize = 1;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bindFlags = 0, cpuAccess = 0, miscFlags = 0;
    bool cube = false;
    std::vector<std::vector<unsigned char>> cpu;
    GLint boundBase = 0, boundMax = -1;  // base and top level last set on the texture

    UINT subresourceCount() const { return mipLevels * arraySize; }
    UINT mipWidth(UINT mip) const { return std::max(1u, width >> mip); }
    UINT mipHeight(UINT mip) const { return std::max(1u, height >> mip); }
    UINT mipDepth(UINT mip) const { return std::max(1u, depth >> mip); }
    UINT rowPitch(UINT mip) const { return gpu::rowPitchOf(format, mipWidth(mip)); }
    UINT depthPitch(UINT mip) const { return rowPitch(mip) * gpu::rowCountOf(format, mipHeight(mip)); }
    UINT subresourceBytes(UINT mip) const { return depthPitch(mip) * mipDepth(mip); }

    HRESULT create(Device* device);
    void destroy();
    void write(Device* device, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch, UINT depthPitch);
    // Reads one subresource into tightly packed memory in the DXGI layout; false when WebGL2
    // cannot read the format back (the memory is then zero).
    bool read(Device* device, UINT subresource, void* out, std::size_t size);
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

inline TextureBase* textureOf(ID3D11Resource* resource) {
    return gpu::api::textureOf<TextureBase, Texture1D, Texture2D, Texture3D>(resource);
}
inline Buffer* bufferOf(ID3D11Resource* resource) { return gpu::api::bufferOf<Buffer>(resource); }

// --- views ---------------------------------------------------------------------------------------

template <class Interface, class Desc>
using View = gpu::api::View<Device, Interface, Desc, TextureBase>;

class ShaderResourceView final : public View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC> {
public:
    ShaderResourceView(Device* device, ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC& desc);
    HRESULT init();
    GLenum target() const { return target_; }
    GLint baseLevel = 0, maxLevel = 0;

private:
    GLenum target_ = 0;
};

// One level of one slice of a texture, as a framebuffer attachment.
struct Attachment {
    GLuint texture = 0;
    GLenum target = 0;  // GL_TEXTURE_2D, a cube face, or 0 for a layer of an array / 3D texture
    GLint level = 0;
    GLint layer = 0;
};
void attach(GLenum framebufferTarget, GLenum point, const Attachment& a);

class RenderTargetView final : public View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC> {
public:
    RenderTargetView(Device* device, ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC& desc);
    ~RenderTargetView() override;
    HRESULT init();
    const Attachment& attachment() const { return attachment_; }
    GLuint clearFramebuffer();

private:
    Attachment attachment_;
    GLuint clearFbo_ = 0;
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

// --- shaders and input layouts ---------------------------------------------------------------------

class ShaderObject {
public:
    ShaderBlob blob;
    GLuint shader = 0;
    HRESULT compile(GLenum stage);
};

class VertexShader final : public Child<ID3D11VertexShader>, public ShaderObject {
public:
    using Child::Child;
    ~VertexShader() override;
};

class PixelShader final : public Child<ID3D11PixelShader>, public ShaderObject {
public:
    using Child::Child;
    ~PixelShader() override;
};

// A vertex and a pixel shader linked together, with the uniforms of both stages.
struct LinkedProgram {
    GLuint program = 0;
    struct Member {
        std::vector<GLint> locations;  // one per array element; -1 where the program does not use it
        const gpu::ConstantMember* info = nullptr;
    };
    struct ConstantBuffer {
        UINT stage = 0;
        const gpu::ConstantBufferInfo* info = nullptr;
        std::vector<Member> members;
        std::uint64_t uploadedSerial = ~0ull, uploadedVersion = 0;
    };
    std::vector<ConstantBuffer> buffers;
    struct Sampler {
        UINT stage = 0;
        const gpu::CombinedSampler* info = nullptr;
        GLuint unit = 0;
    };
    std::vector<Sampler> samplers;
};

struct VertexElement {
    GLuint location;
    const gpu::GlFormat* format;
    UINT slot, offset;
    bool instanced;
    UINT rate;
};

class InputLayout final : public Child<ID3D11InputLayout> {
public:
    using Child::Child;
    ~InputLayout() override;
    GLuint vao = 0;
    std::vector<VertexElement> elements;
};

// --- states --------------------------------------------------------------------------------------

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
    HRESULT init(const Extensions& ext);
    D3D11_SAMPLER_DESC desc;
    GLuint name = 0;
    GLuint unfiltered = 0;  // the same sampler with nearest filtering, for formats WebGL cannot filter
};

using gpu::api::defaultBlendDesc;
using gpu::api::defaultDepthStencilDesc;
using gpu::api::defaultRasterizerDesc;
using gpu::api::defaultSamplerDesc;

// --- the immediate context -----------------------------------------------------------------------

using gpu::api::kCbSlots;
using gpu::api::kSamplerSlots;
using gpu::api::kSrvSlots;
using gpu::api::kStages;
using gpu::api::kVbSlots;

// The classes the context's record holds.
struct EsClasses {
    using Device = webgl::Device;
    using InputLayout = webgl::InputLayout;
    using Buffer = webgl::Buffer;
    using VertexShader = webgl::VertexShader;
    using PixelShader = webgl::PixelShader;
    using ShaderResourceView = webgl::ShaderResourceView;
    using SamplerState = webgl::SamplerState;
    using RasterizerState = webgl::RasterizerState;
    using RenderTargetView = webgl::RenderTargetView;
    using DepthStencilView = webgl::DepthStencilView;
    using BlendState = webgl::BlendState;
    using DepthStencilState = webgl::DepthStencilState;
    using TextureBase = webgl::TextureBase;
};

class Context final : public gpu::api::RecordingContext<EsClasses> {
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

    // GL state no longer matches the recorded state (framebuffers, buffers or programs were bound
    // behind the context's back).
    void invalidate() {
        dirty_ = ~0u;
        boundFramebuffer_ = ~0u;
        boundProgram_ = ~0u;
    }
    void forgetView(std::uint64_t serial);

private:
    bool prepareDraw(INT baseVertex);
    void applyFramebuffer();
    void applyInput(INT baseVertex);
    void applyTextures(LinkedProgram& p);
    void uploadConstants(LinkedProgram& p);

    INT appliedBaseVertex_ = 0;
    LinkedProgram* program_ = nullptr;

    struct FramebufferEntry {
        std::array<std::uint64_t, 9> key{};
        GLuint fbo = 0;
    };
    std::vector<FramebufferEntry> framebuffers_;
    GLuint boundFramebuffer_ = ~0u;
    GLuint boundProgram_ = ~0u;
    GLuint emptyFramebuffer_ = 0;
    friend class Device;
};

// --- the device ----------------------------------------------------------------------------------

class Device final : public ID3D11Device {
public:
    Device(int context, const Extensions& ext);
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
    const Extensions& extensions() const { return ext_; }
    Context& context() { return *context_; }
    bool hasContext() const { return context_ != nullptr; }
    void track(ChildBase* child) { children_.insert(child); }
    void untrack(ChildBase* child);
    std::uint64_t nextSerial() { return ++serial_; }
    GLuint zeroBuffer() const { return zeroBuffer_; }
    GLuint dummyTexture(GLenum target) const;
    GLuint defaultSampler() const { return defaultSampler_; }
    // The program of a vertex/pixel pair, linked on first use; null when it does not link.
    LinkedProgram* program(VertexShader* vs, PixelShader* ps);
    void forgetShader(const ShaderObject* shader);
    // Framebuffers for reading a level of a texture back, and for the swap chain's copy.
    GLuint readFramebuffer() const { return readFbo_; }
    std::string lastError;

private:
    int context_handle_;
    Extensions ext_;
    std::unique_ptr<Context> context_;
    ULONG refs_ = 1;
    std::unordered_set<ChildBase*> children_;
    std::uint64_t serial_ = 0;
    GLuint zeroBuffer_ = 0;
    GLuint defaultSampler_ = 0;
    GLuint readFbo_ = 0;
    GLuint emptyPixelShader_ = 0;  // linked with vertex shaders drawn without a pixel shader
    std::vector<std::pair<GLenum, GLuint>> dummies_;
    struct ProgramKey {
        const ShaderObject* vs;
        const ShaderObject* ps;
        bool operator<(const ProgramKey& o) const { return vs != o.vs ? vs < o.vs : ps < o.ps; }
    };
    std::map<ProgramKey, std::unique_ptr<LinkedProgram>> programs_;
    std::map<ProgramKey, bool> failedPrograms_;
    // Loading links a pixel shader with the vertex shader and layout made just before it.
    VertexShader* lastVs_ = nullptr;
    friend class Context;
};

}  // namespace lv::webgl
