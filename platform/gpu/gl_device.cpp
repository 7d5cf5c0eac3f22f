// ID3D11Device over OpenGL 4.5: the device, its bookkeeping of children and the Create* calls.
// The children themselves live in gl_resources.cpp, gl_views.cpp and gl_states.cpp.

#include "platform/gpu/gl_device.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include "platform/gpu/gl_context.h"
#include "platform/gpu/gl_internal.h"

namespace lv::gpu {

// --- device ----------------------------------------------------------------------------------------

Device::Device(std::unique_ptr<GlContext> gl) : gl_(std::move(gl)) {}

// The order matters. The GL context is made current so every deletion below applies to it.
// ClearState drops the bindings while the children still exist, then the immediate context goes.
// The shared dummy objects are deleted next, and the GL context is released last because every
// step before it needs it.
Device::~Device() {
    makeCurrent();
    if (context_) context_->ClearState();  // drops every binding first
    context_.reset();
    for (ChildBase* c : children_) c->orphan();  // objects the caller still holds outlive the GL context
    children_.clear();
    if (zeroBuffer_) glDeleteBuffers(1, &zeroBuffer_);
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    if (defaultSampler_) glDeleteSamplers(1, &defaultSampler_);
    for (auto& d : dummies_) glDeleteTextures(1, &d.second);
    gl_.reset();
}

// Checks the GL version, sets Direct3D conventions, builds the shared dummy objects and then
// creates the immediate context. An old GL returns DXGI_ERROR_UNSUPPORTED, and a GL error during
// set-up returns E_FAIL; both record the reason in lastError.
HRESULT Device::init() {
    makeCurrent();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 4 || (major == 4 && minor < 5)) {
        lastError = "OpenGL 4.5 is required";
        return DXGI_ERROR_UNSUPPORTED;
    }
    // Direct3D conventions: clip-space top is row 0, depth 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // GL converts linear output to sRGB only for attachments with sRGB formats while this flag is
    // on, which matches Direct3D writing to *_SRGB render targets.
    glEnable(GL_FRAMEBUFFER_SRGB);
    // Direct3D filters cube maps across face edges, so seamless filtering is turned on for every
    // cube map.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);

    // 65536 zero bytes back zeroBuffer(), the device's zero vertex buffer.
    std::vector<unsigned char> zeros(65536, 0);
    glCreateBuffers(1, &zeroBuffer_);
    glNamedBufferData(zeroBuffer_, static_cast<GLsizeiptr>(zeros.size()), zeros.data(), GL_STATIC_DRAW);
    glCreateVertexArrays(1, &emptyVao_);
    defaultSampler_ = makeSampler(defaultSamplerDesc());
    const float black[4] = {0, 0, 0, 0};
    // One texture per target, each 1x1 (a cube map allocates its six faces, and a cube-map array
    // uses depth 6 for one cube), cleared to transparent black and kept in dummies_ for
    // dummyTexture().
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_3D,
                          GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_ARRAY}) {
        GLuint t = 0;
        glCreateTextures(target, 1, &t);
        switch (target) {
            case GL_TEXTURE_1D: glTextureStorage1D(t, 1, GL_RGBA8, 1); break;
            case GL_TEXTURE_1D_ARRAY:
            case GL_TEXTURE_2D:
            case GL_TEXTURE_CUBE_MAP: glTextureStorage2D(t, 1, GL_RGBA8, 1, 1); break;
            case GL_TEXTURE_2D_ARRAY:
            case GL_TEXTURE_3D: glTextureStorage3D(t, 1, GL_RGBA8, 1, 1, 1); break;
            case GL_TEXTURE_CUBE_MAP_ARRAY: glTextureStorage3D(t, 1, GL_RGBA8, 1, 1, 6); break;
        }
        glClearTexImage(t, 0, GL_RGBA, GL_FLOAT, black);
        dummies_.push_back({target, t});
    }
    // The immediate context is created only after the dummies and the default sampler exist.
    // glFailed then decides whether the set-up as a whole succeeded.
    context_ = std::make_unique<Context>(this);
    if (glFailed()) {
        lastError = "OpenGL set-up failed";
        return E_FAIL;
    }
    return S_OK;
}

void Device::makeCurrent() { gl_->makeCurrent(); }

// A linear scan over the seven dummies; a target not in the list gives 0.
GLuint Device::dummyTexture(GLenum target) const {
    for (auto& d : dummies_)
        if (d.first == target) return d.second;
    return 0;
}

// The out pointer is nulled first, so it is null on E_NOINTERFACE. Only IUnknown and ID3D11Device
// are answered, and each adds a reference.
HRESULT Device::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_ID3D11Device) {
        AddRef();
        *object = static_cast<ID3D11Device*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

// `r` is a local copy of the count, so it can still be returned after `delete this`.
ULONG Device::Release() {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
}

// Hands out the device-owned context and adds a reference to the device, not to the context.
void Device::GetImmediateContext(ID3D11DeviceContext** context) {
    if (!context) return;
    *context = context_.get();
    AddRef();
}

void Device::untrack(ChildBase* child) { children_.erase(child); }

using api::finish;

// Every Create* nulls its out pointer first, so it stays null on each early return. `finish`
// receives the object, the result of its init and the out pointer.
HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                             ID3D11Buffer** buffer) {
    if (buffer) *buffer = nullptr;
    if (!desc) return E_INVALIDARG;
    makeCurrent();
    auto* b = new (std::nothrow) Buffer(this, *desc);
    if (!b) return E_OUTOFMEMORY;
    return finish(b, b->init(initialData), buffer);
}

namespace {

// With no data, only IMMUTABLE usage fails, since such a texture could never be filled later.
// Otherwise `data` needs one entry per subresource: for example, 3 mips and 2 array slices make 6
// entries, each with a non-null pSysMem. A null box writes the whole subresource.
HRESULT uploadInitial(TextureBase* t, const D3D11_SUBRESOURCE_DATA* data) {
    if (!data) {
        if (t->usage == D3D11_USAGE_IMMUTABLE) return E_INVALIDARG;
        return S_OK;
    }
    for (UINT s = 0; s < t->subresourceCount(); ++s) {
        if (!data[s].pSysMem) return E_INVALIDARG;
        t->write(s, nullptr, data[s].pSysMem, data[s].SysMemPitch, data[s].SysMemSlicePitch);
    }
    // GL errors raised by the writes are reported as E_INVALIDARG.
    return glFailed() ? E_INVALIDARG : S_OK;
}

}  // namespace

HRESULT Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture1D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    return api::createTexture<Texture1D>(this, *desc, texture,
                                          [&](Texture1D* t) { return uploadInitial(t, initialData); });
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture2D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    // Only single-sample textures are created: Count must be 1 and Quality must be 0.
    if (desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0) return E_INVALIDARG;
    return api::createTexture<Texture2D>(this, *desc, texture,
                                          [&](Texture2D* t) { return uploadInitial(t, initialData); });
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture3D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    return api::createTexture<Texture3D>(this, *desc, texture,
                                          [&](Texture3D* t) { return uploadInitial(t, initialData); });
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                         ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    // textureOf returns null for buffers and foreign objects, so a view on either fails with
    // E_INVALIDARG.
    TextureBase* t = textureOf(resource);
    if (!t) return E_INVALIDARG;
    // A null description is replaced by one derived from the texture itself.
    const D3D11_SHADER_RESOURCE_VIEW_DESC d = desc ? *desc : api::defaultShaderResourceViewDesc(*t);
    makeCurrent();
    auto* v = new (std::nothrow) ShaderResourceView(this, resource, d);
    if (!v) return E_OUTOFMEMORY;
    return finish(v, v->init(), view);
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                       ID3D11RenderTargetView** view) {
    if (view) *view = nullptr;
    TextureBase* t = textureOf(resource);
    if (!t) return E_INVALIDARG;
    const D3D11_RENDER_TARGET_VIEW_DESC d = desc ? *desc : api::defaultRenderTargetViewDesc(*t);
    makeCurrent();
    auto* v = new (std::nothrow) RenderTargetView(this, resource, d);
    if (!v) return E_OUTOFMEMORY;
    return finish(v, v->init(), view);
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                       ID3D11DepthStencilView** view) {
    if (view) *view = nullptr;
    TextureBase* t = textureOf(resource);
    if (!t) return E_INVALIDARG;
    const D3D11_DEPTH_STENCIL_VIEW_DESC d = desc ? *desc : api::defaultDepthStencilViewDesc(*t);
    makeCurrent();
    auto* v = new (std::nothrow) DepthStencilView(this, resource, d);
    if (!v) return E_OUTOFMEMORY;
    return finish(v, v->init(), view);
}

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT NumElements,
                                  const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11InputLayout** layout) {
    if (layout) *layout = nullptr;
    std::vector<api::InputElement> resolved;
    // Matches the elements against the shader's inputs. Failures return early, with the reason in
    // lastError.
    const HRESULT hr = api::resolveInputLayout(elements, NumElements, shaderBytecode, BytecodeLength, resolved, lastError);
    if (FAILED(hr)) return hr;
    makeCurrent();
    auto* l = new (std::nothrow) InputLayout(this);
    if (!l) return E_OUTOFMEMORY;
    glCreateVertexArrays(1, &l->vao);
    for (const api::InputElement& r : resolved) {
        if (r.location < 0) continue;  // elements the shader does not read are fine
        const GLuint loc = static_cast<GLuint>(r.location);
        glEnableVertexArrayAttrib(l->vao, loc);
        // For BGRA formats the size is GL_BGRA, which makes GL swap the red and blue components as
        // it reads.
        const GLint size = r.format->vertexBgra ? GL_BGRA : r.format->vertexComponents;
        if (r.format->vertexInteger)
            glVertexArrayAttribIFormat(l->vao, loc, size, r.format->vertexType, r.offset);
        else
            glVertexArrayAttribFormat(l->vao, loc, size, r.format->vertexType, r.format->vertexNormalized, r.offset);
        glVertexArrayAttribBinding(l->vao, loc, r.slot);
        // The divisor is set per binding slot, so the last element read on a slot decides it.
        // Per-vertex data gives 0; instanced data with a step rate of 0 becomes 1 through
        // std::max, and a rate of 3 stays 3.
        glVertexArrayBindingDivisor(l->vao, r.slot, r.instanced ? std::max(1u, r.rate) : 0);
        // One bit per input slot read. For example, elements on slots 0 and 2 give 0b101.
        l->slotMask |= 1u << r.slot;
    }
    if (glFailed()) return finish(l, E_INVALIDARG, layout);
    return finish(l, S_OK, layout);
}

HRESULT Device::CreateVertexShader(const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                   ID3D11VertexShader** shader) {
    if (shader) *shader = nullptr;
    ShaderBlob blob;
    // The bytecode must deserialize into a blob for the matching stage; pixel-shader bytecode
    // passed here returns E_INVALIDARG.
    if (!deserialize(shaderBytecode, BytecodeLength, blob) || blob.stage != ShaderStage::Vertex) return E_INVALIDARG;
    makeCurrent();
    auto* s = new (std::nothrow) VertexShader(this);
    if (!s) return E_OUTOFMEMORY;
    s->blob = std::move(blob);
    // Vertex textures start at unit 0 and pixel textures at kPixelUnitBase (16), so the two stages
    // never share texture units.
    return finish(s, s->build(GL_VERTEX_SHADER, 0), shader);
}

HRESULT Device::CreatePixelShader(const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                  ID3D11PixelShader** shader) {
    if (shader) *shader = nullptr;
    ShaderBlob blob;
    if (!deserialize(shaderBytecode, BytecodeLength, blob) || blob.stage != ShaderStage::Pixel) return E_INVALIDARG;
    makeCurrent();
    auto* s = new (std::nothrow) PixelShader(this);
    if (!s) return E_OUTOFMEMORY;
    s->blob = std::move(blob);
    return finish(s, s->build(GL_FRAGMENT_SHADER, kPixelUnitBase), shader);
}

// Blend, depth-stencil and rasterizer states keep only their validated description and make no GL
// object, so they skip makeCurrent. Sampler states do make a GL object, so they call it.
HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (!api::validBlendDesc(*desc)) return E_INVALIDARG;
    auto* s = new (std::nothrow) BlendState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (!api::validDepthStencilDesc(*desc)) return E_INVALIDARG;
    auto* s = new (std::nothrow) DepthStencilState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (!api::validRasterizerDesc(*desc)) return E_INVALIDARG;
    auto* s = new (std::nothrow) RasterizerState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    makeCurrent();
    auto* s = new (std::nothrow) SamplerState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, s->init(), state);
}

// The mask is derived from the format table, not from GL queries. A format with no internalFormat
// is unknown and returns E_FAIL with *support set to 0.
HRESULT Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
    if (!support) return E_INVALIDARG;
    *support = 0;
    const GlFormat& f = glFormat(format);
    if (!f.internalFormat) return E_FAIL;
    UINT s = 0;
    const bool depth = f.kind == FormatKind::Depth || f.kind == FormatKind::DepthStencil;
    if (depth) {
        // When depthTwin gives back the format itself, the format can be bound as depth-stencil.
        // Otherwise it is reported as a format that shaders load and sample.
        if (depthTwin(format) == format) s |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
        else s |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        s |= D3D11_FORMAT_SUPPORT_MIP;
    } else if (f.kind == FormatKind::Compressed) {
        s |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
             D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
        // This relies on the enum order: only formats from BC6H_TYPELESS through BC7_UNORM_SRGB
        // also report 3D textures.
        const bool bptc = format >= DXGI_FORMAT_BC6H_TYPELESS && format <= DXGI_FORMAT_BC7_UNORM_SRGB;
        if (bptc) s |= D3D11_FORMAT_SUPPORT_TEXTURE3D;
    } else {
        s |= D3D11_FORMAT_SUPPORT_TEXTURE1D | D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURE3D |
             D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_MIP |
             D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
        // Integer formats cannot be filtered, so they get neither sampling nor, below, blending.
        if (f.kind != FormatKind::Uint && f.kind != FormatKind::Sint) s |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        if (f.renderable) {
            s |= D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_MIP_AUTOGEN;
            if (f.kind != FormatKind::Uint && f.kind != FormatKind::Sint) s |= D3D11_FORMAT_SUPPORT_BLENDABLE;
        }
        if (f.vertexComponents) s |= D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
        // Only R16_UINT and R32_UINT are index formats.
        if (format == DXGI_FORMAT_R16_UINT || format == DXGI_FORMAT_R32_UINT) s |= D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER;
        if (format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM ||
            format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
            s |= D3D11_FORMAT_SUPPORT_DISPLAY;
    }
    // Typeless formats lose every use that needs a typed view, but keep the storage bits: texture
    // dimensions, MIP, MIP_AUTOGEN, CPU_LOCKABLE, DEPTH_STENCIL and IA_INDEX_BUFFER.
    if (f.typeless) s &= ~static_cast<UINT>(D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                                            D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE |
                                            D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER | D3D11_FORMAT_SUPPORT_DISPLAY);
    *support = s;
    return S_OK;
}

}  // namespace lv::gpu
