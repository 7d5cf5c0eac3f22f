// Shader-resource, render-target and depth-stencil views over OpenGL 4.5.

#include "platform/gpu/gl_device.h"

#include "platform/gpu/gl_internal.h"

namespace lv::gpu {

// --- views ---------------------------------------------------------------------------------------

namespace {

// A GL texture view; 0 on failure.
GLuint makeView(TextureBase* t, GLenum target, GLenum internalFormat, UINT minLevel, UINT levels, UINT minLayer,
                UINT layers) {
    // Staging textures and textures with no GL name get 0, the same value as a failed view.
    if (t->usage == D3D11_USAGE_STAGING || !t->name) return 0;
    clearGlErrors();
    GLuint v = 0;
    glGenTextures(1, &v);  // a view needs a name that has never been bound
    glTextureView(v, target, t->name, internalFormat, minLevel, levels, minLayer, layers);
    // On failure the new name is deleted, so callers only need to test for 0.
    if (glFailed()) {
        glDeleteTextures(1, &v);
        return 0;
    }
    return v;
}

}  // namespace

ShaderResourceView::ShaderResourceView(Device* device, ID3D11Resource* resource,
                                       const D3D11_SHADER_RESOURCE_VIEW_DESC& desc)
    : View(device, resource, textureOf(resource), desc) {}

// Only a name that init made as a view is deleted; a view that uses the texture's own name leaves
// it to the texture.
ShaderResourceView::~ShaderResourceView() {
    if (device() && ownsName_ && name_) glDeleteTextures(1, &name_);
}

HRESULT ShaderResourceView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_SHADER_RESOURCE) || !t->name) return E_INVALIDARG;
    const D3D11_SHADER_RESOURCE_VIEW_DESC& d = desc_;
    // The view format is accepted when viewCompatible allows it, when both formats share the same
    // known depth twin, or for the two typeless-to-typed pairs listed; anything else is rejected.
    if (!viewCompatible(t->format, d.Format) && !(depthTwin(t->format) != DXGI_FORMAT_UNKNOWN &&
                                                   depthTwin(t->format) == depthTwin(d.Format)) &&
        !((t->format == DXGI_FORMAT_R32_TYPELESS && d.Format == DXGI_FORMAT_R32_FLOAT) ||
          (t->format == DXGI_FORMAT_R16_TYPELESS && d.Format == DXGI_FORMAT_R16_UNORM)))
        return E_INVALIDARG;
    const GlFormat& vf = glFormat(d.Format);
    // Formats with no GL internal format, and typeless formats, cannot be sampled.
    if (!vf.internalFormat || vf.typeless) return E_INVALIDARG;
    // Dimensions with no array fields keep these defaults: one slice starting at slice 0.
    UINT mostDetailed = 0, levels = 0, firstSlice = 0, slices = 1;
    switch (d.ViewDimension) {
        case D3D11_SRV_DIMENSION_TEXTURE1D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE1D) return E_INVALIDARG;
            target_ = GL_TEXTURE_1D;
            mostDetailed = d.Texture1D.MostDetailedMip;
            levels = d.Texture1D.MipLevels;
            break;
        case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE1D) return E_INVALIDARG;
            target_ = GL_TEXTURE_1D_ARRAY;
            mostDetailed = d.Texture1DArray.MostDetailedMip;
            levels = d.Texture1DArray.MipLevels;
            firstSlice = d.Texture1DArray.FirstArraySlice;
            slices = d.Texture1DArray.ArraySize;
            break;
        case D3D11_SRV_DIMENSION_TEXTURE2D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
            target_ = GL_TEXTURE_2D;
            mostDetailed = d.Texture2D.MostDetailedMip;
            levels = d.Texture2D.MipLevels;
            break;
        case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
            target_ = GL_TEXTURE_2D_ARRAY;
            mostDetailed = d.Texture2DArray.MostDetailedMip;
            levels = d.Texture2DArray.MipLevels;
            firstSlice = d.Texture2DArray.FirstArraySlice;
            slices = d.Texture2DArray.ArraySize;
            break;
        case D3D11_SRV_DIMENSION_TEXTURE3D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D) return E_INVALIDARG;
            target_ = GL_TEXTURE_3D;
            mostDetailed = d.Texture3D.MostDetailedMip;
            levels = d.Texture3D.MipLevels;
            break;
        case D3D11_SRV_DIMENSION_TEXTURECUBE:
            // A cube view checks only t->cube, not t->dimension, and covers six slices, one per
            // face.
            if (!t->cube) return E_INVALIDARG;
            target_ = GL_TEXTURE_CUBE_MAP;
            mostDetailed = d.TextureCube.MostDetailedMip;
            levels = d.TextureCube.MipLevels;
            slices = 6;
            break;
        case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
            if (!t->cube) return E_INVALIDARG;
            target_ = GL_TEXTURE_CUBE_MAP_ARRAY;
            mostDetailed = d.TextureCubeArray.MostDetailedMip;
            levels = d.TextureCubeArray.MipLevels;
            firstSlice = d.TextureCubeArray.First2DArrayFace;
            // The first face and the slice count are both counted in faces: two cubes starting at
            // face 6 cover slices 6 to 17.
            slices = d.TextureCubeArray.NumCubes * 6;
            break;
        default: return E_INVALIDARG;
    }
    // A MipLevels of all ones means every level from mostDetailed down: 10 levels with
    // mostDetailed 3 gives 7. A mostDetailed past the last level gives 0, which the next check
    // rejects.
    if (levels == static_cast<UINT>(-1)) levels = t->mipLevels > mostDetailed ? t->mipLevels - mostDetailed : 0;
    if (levels == 0 || mostDetailed + levels > t->mipLevels) return E_INVALIDARG;
    // Cube views are checked against arraySize in the same way, with six slices per cube.
    if (slices == 0 || firstSlice + slices > t->arraySize) return E_INVALIDARG;
    GLenum viewFormat = vf.internalFormat;
    // Depth storage keeps the texture's own internal format, so an R32_FLOAT view of R32_TYPELESS
    // depth data is sampled as depth and not as a colour format.
    if (vf.kind == FormatKind::Depth || vf.kind == FormatKind::DepthStencil || depthTwin(t->format) != DXGI_FORMAT_UNKNOWN ||
        (t->bindFlags & D3D11_BIND_DEPTH_STENCIL))
        viewFormat = t->internalFormat;  // depth storage is sampled as depth
    // A view that covers the whole texture in its own format and target reuses the texture's name,
    // and ownsName_ stays false.
    const bool whole = target_ == t->target && viewFormat == t->internalFormat && mostDetailed == 0 &&
                       levels == t->mipLevels && firstSlice == 0 && slices == t->arraySize;
    if (whole) {
        name_ = t->name;
        return S_OK;
    }
    name_ = makeView(t, target_, viewFormat, mostDetailed, levels, firstSlice, slices);
    if (!name_) return E_INVALIDARG;
    ownsName_ = true;
    // Swizzles are set only on views made here; the whole-texture path returns earlier, so the
    // texture's own name never gets a swizzle.
    if (vf.swizzle[3]) glTextureParameteriv(name_, GL_TEXTURE_SWIZZLE_RGBA, vf.swizzle);
    return S_OK;
}

RenderTargetView::RenderTargetView(Device* device, ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC& desc)
    : View(device, resource, textureOf(resource), desc) {}

RenderTargetView::~RenderTargetView() {
    if (device()) {
        // The context first drops any binding it holds for this view, looked up by serial, and
        // then the GL objects are deleted.
        if (device()->hasContext()) device()->context().forgetView(serial());
        if (clearFbo_) glDeleteFramebuffers(1, &clearFbo_);
        if (viewName_) glDeleteTextures(1, &viewName_);
    }
}

HRESULT RenderTargetView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_RENDER_TARGET) || !t->name) return E_INVALIDARG;
    if (!viewCompatible(t->format, desc_.Format)) return E_INVALIDARG;
    const GlFormat& vf = glFormat(desc_.Format);
    if (!vf.renderable || vf.typeless) return E_INVALIDARG;
    UINT mip = 0, first = 0, count = 1;
    bool layered = false;
    switch (desc_.ViewDimension) {
        case D3D11_RTV_DIMENSION_TEXTURE1D: mip = desc_.Texture1D.MipSlice; break;
        case D3D11_RTV_DIMENSION_TEXTURE1DARRAY:
            mip = desc_.Texture1DArray.MipSlice;
            first = desc_.Texture1DArray.FirstArraySlice;
            count = desc_.Texture1DArray.ArraySize;
            layered = true;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE2D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
            mip = desc_.Texture2D.MipSlice;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
            mip = desc_.Texture2DArray.MipSlice;
            first = desc_.Texture2DArray.FirstArraySlice;
            count = desc_.Texture2DArray.ArraySize;
            layered = true;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE3D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D) return E_INVALIDARG;
            mip = desc_.Texture3D.MipSlice;
            first = desc_.Texture3D.FirstWSlice;
            // A WSize of all ones means every depth slice from FirstWSlice on: with a mip depth of
            // 16 and FirstWSlice 4, 12 slices.
            count = desc_.Texture3D.WSize == static_cast<UINT>(-1) ? t->mipDepth(mip) - first : desc_.Texture3D.WSize;
            layered = true;
            break;
        default: return E_INVALIDARG;
    }
    // 3D textures count the depth slices of the chosen mip; all other textures count array layers.
    const UINT layersAvailable = t->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? t->mipDepth(mip) : t->arraySize;
    if (mip >= t->mipLevels || count == 0 || first + count > layersAvailable) return E_INVALIDARG;
    // The size of the chosen mip is recorded so the viewport and clears match the view.
    width_ = t->mipWidth(mip);
    height_ = t->mipHeight(mip);
    GLuint tex = t->name;
    GLint level = static_cast<GLint>(mip);
    if (vf.internalFormat != t->internalFormat) {
        // Another format of the same family (the sRGB twin, or a typed view of typeless storage).
        GLenum target = t->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_2D_ARRAY : t->target;
        viewName_ = makeView(t, target, vf.internalFormat, mip, 1, 0, t->arraySize);
        if (!viewName_) return E_INVALIDARG;
        tex = viewName_;
        level = 0;
    }
    attachment_.texture = tex;
    attachment_.level = level;
    if (!layered) {
        // A view without array fields attaches layer 0 of an array or cube texture, and the whole
        // level of a plain texture.
        attachment_.layer = (t->arraySize > 1 || t->cube) ? 0 : -1;
    } else {
        // Layer -1, meaning all layers, is used only when every layer of a non-3D texture is
        // covered. Otherwise only the first slice is attached: four layers from 0 give -1, and two
        // layers from 1 give layer 1.
        attachment_.layer = count == layersAvailable && first == 0 && t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D
                                ? -1
                                : static_cast<GLint>(first);
        // A one-layer non-3D texture is always attached whole.
        if (t->arraySize == 1 && t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D) attachment_.layer = -1;
    }
    return S_OK;
}

namespace {

void attach(GLuint fbo, GLenum point, const Attachment& a) {
    // A negative layer attaches the whole level; any other value attaches just that layer.
    if (a.layer < 0)
        glNamedFramebufferTexture(fbo, point, a.texture, a.level);
    else
        glNamedFramebufferTextureLayer(fbo, point, a.texture, a.level, a.layer);
}

}  // namespace

GLuint RenderTargetView::clearFramebuffer() {
    // The clear framebuffer is made on the first call and then reused until the destructor. It
    // holds only this view's attachment.
    if (!clearFbo_) {
        glCreateFramebuffers(1, &clearFbo_);
        attach(clearFbo_, GL_COLOR_ATTACHMENT0, attachment_);
        glNamedFramebufferDrawBuffer(clearFbo_, GL_COLOR_ATTACHMENT0);
    }
    return clearFbo_;
}

DepthStencilView::DepthStencilView(Device* device, ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC& desc)
    : View(device, resource, textureOf(resource), desc) {}

DepthStencilView::~DepthStencilView() {
    if (device()) {
        if (device()->hasContext()) device()->context().forgetView(serial());
        if (clearFbo_) glDeleteFramebuffers(1, &clearFbo_);
    }
}

HRESULT DepthStencilView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_DEPTH_STENCIL) || !t->name) return E_INVALIDARG;
    // The view format must be its own depth twin, and its GL format must match the texture's
    // storage exactly, so there are no reinterpreting depth views.
    DXGI_FORMAT twin = depthTwin(desc_.Format);
    if (twin != desc_.Format) return E_INVALIDARG;  // must be a depth format
    if (glFormat(twin).internalFormat != t->internalFormat) return E_INVALIDARG;
    hasStencil_ = glFormat(twin).kind == FormatKind::DepthStencil;
    switch (desc_.ViewDimension) {
        case D3D11_DSV_DIMENSION_TEXTURE2D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || desc_.Texture2D.MipSlice >= t->mipLevels)
                return E_INVALIDARG;
            // An array texture attaches layer 0; a one-layer texture attaches the whole level.
            attachment_ = {t->name, static_cast<GLint>(desc_.Texture2D.MipSlice), t->arraySize > 1 ? 0 : -1};
            return S_OK;
        case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || desc_.Texture2DArray.MipSlice >= t->mipLevels ||
                desc_.Texture2DArray.FirstArraySlice >= t->arraySize)
                return E_INVALIDARG;
            // Only the slice at FirstArraySlice is attached, as a single layer; for a one-layer
            // texture the whole level is attached.
            attachment_ = {t->name, static_cast<GLint>(desc_.Texture2DArray.MipSlice),
                           t->arraySize > 1 ? static_cast<GLint>(desc_.Texture2DArray.FirstArraySlice) : -1};
            return S_OK;
        default: return E_INVALIDARG;
    }
}

GLuint DepthStencilView::clearFramebuffer() {
    if (!clearFbo_) {
        glCreateFramebuffers(1, &clearFbo_);
        attach(clearFbo_, attachmentPoint(), attachment_);
        // There is no colour attachment, so the draw buffer is GL_NONE; only the depth or stencil
        // point from attachmentPoint() is cleared.
        glNamedFramebufferDrawBuffer(clearFbo_, GL_NONE);
    }
    return clearFbo_;
}

}  // namespace lv::gpu
