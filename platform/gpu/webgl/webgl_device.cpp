// ID3D11Device and the device children over WebGL2.

#include "platform/gpu/webgl/webgl_device.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/gpu/gl_enums.h"
#include "platform/gpu/warm_pass.h"

namespace lv::webgl {

using gpu::CombinedSampler;
using gpu::ConstantBufferInfo;
using gpu::FormatKind;
using gpu::GlFormat;
using gpu::ShaderStage;

namespace {

// Reads glGetError until it returns GL_NO_ERROR, so the next glFailed reports only errors raised
// by the GL calls made between the two.
void clearGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Reports whether any error flag was pending and drains the flags it reads. The loop stops after
// 16 reads, so a context that keeps returning errors cannot hold it forever.
bool glFailed() {
    bool failed = false;
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) failed = true;
    return failed;
}

}  // namespace

using gpu::api::finish;
using gpu::api::fullMipCount;

// --- buffers -------------------------------------------------------------------------------------

Buffer::~Buffer() {
    // Constant and staging buffers never create a GL name, so name_ stays 0 for them and nothing
    // is deleted. The GL call is also skipped once device() is null.
    if (device() && name_) glDeleteBuffers(1, &name_);
}

// Checks the description and picks the GL target. It then fills a CPU shadow copy, and for every
// usage except constant and staging it creates a GL buffer. Only dynamic buffers keep the shadow
// after the upload.
HRESULT Buffer::init(const D3D11_SUBRESOURCE_DATA* data) {
    if (FAILED(gpu::api::checkBufferDesc(desc_, data))) return E_INVALIDARG;
    // WebGL binds a buffer that has served as indices to nothing else.
    const bool index = (desc_.BindFlags & D3D11_BIND_INDEX_BUFFER) != 0;
    // An index buffer may carry no other bind flag. For example, INDEX|VERTEX fails here, because
    // the buffer could then be bound to both targets.
    if (index && (desc_.BindFlags & ~static_cast<UINT>(D3D11_BIND_INDEX_BUFFER))) return E_INVALIDARG;
    // The target is fixed here, and every later upload binds the buffer to it.
    target_ = index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    try {
        // The shadow starts zeroed, so bytes not covered by initial data read as zero. An
        // allocation failure is returned as E_OUTOFMEMORY rather than thrown.
        shadow_.assign(desc_.ByteWidth, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Exactly ByteWidth bytes are copied from pSysMem, so the caller's data must be at least that
    // long.
    if (data && data->pSysMem) std::memcpy(shadow_.data(), data->pSysMem, desc_.ByteWidth);
    // Constant and staging buffers live only in shadow_. With name_ left at 0, later upload calls
    // return at once for them.
    if (isConstant() || desc_.Usage == D3D11_USAGE_STAGING) return S_OK;
    // Errors are drained first so that glFailed below blames only glGenBuffers and the upload.
    clearGlErrors();
    glGenBuffers(1, &name_);
    // The range 0..ByteWidth takes the glBufferData path in upload, which allocates the buffer's
    // storage and fills it in one call.
    upload(0, desc_.ByteWidth, shadow_.data());
    if (glFailed()) return E_OUTOFMEMORY;
    // Non-dynamic buffers drop the shadow and release its memory once the GL copy holds the data.
    // Dynamic buffers keep both copies.
    if (desc_.Usage != D3D11_USAGE_DYNAMIC) {
        shadow_.clear();
        shadow_.shrink_to_fit();
    }
    return S_OK;
}

// Writes the byte range [begin, end) of the buffer from data. With no GL name or an empty range it
// does nothing. The full range reallocates the store, with the hint chosen from Usage. Any other
// range is a sub-update: for example, begin 16 and end 48 write 32 bytes at offset 16.
void Buffer::upload(std::uint32_t begin, std::uint32_t end, const void* data) {
    if (!name_ || begin >= end) return;
    // The element binding belongs to the bound vertex array: bind none while touching it.
    if (target_ == GL_ELEMENT_ARRAY_BUFFER) glBindVertexArray(0);
    glBindBuffer(target_, name_);
    // The whole buffer is respecified: dynamic buffers get GL_STREAM_DRAW and all others
    // GL_STATIC_DRAW.
    if (begin == 0 && end >= desc_.ByteWidth)
        glBufferData(target_, desc_.ByteWidth, data, desc_.Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    else
        glBufferSubData(target_, begin, end - begin, data);
    // The bindings changed behind the context's cached state, so the context must re-bind before
    // its next draw. The step is skipped when there is no device or no context yet.
    if (device() && device()->hasContext()) device()->context().invalidate();
}

// --- textures ------------------------------------------------------------------------------------

HRESULT TextureBase::create(Device* device) {
    // Validates the description, maps the format to the browser's ES format and picks the GL
    // target. Staging textures then get zeroed CPU subresources. All other textures get immutable
    // GL storage for every level at once. Any invalid case returns E_INVALIDARG and leaves name at
    // 0.
    if (width == 0 || height == 0 || depth == 0 || arraySize == 0) return E_INVALIDARG;
    const GlFormat& g = gpu::glFormat(format);
    if (!g.internalFormat) return E_INVALIDARG;
    DXGI_FORMAT storage = format;
    // Depth-stencil textures are stored as their depth twin. The typeless R32 and R16 formats
    // become D32_FLOAT and D16_UNORM, so they can be depth targets and still be sampled later.
    // Only 2D depth textures are accepted.
    if (bindFlags & D3D11_BIND_DEPTH_STENCIL) {
        storage = gpu::depthTwin(format);
        if (format == DXGI_FORMAT_R32_TYPELESS) storage = DXGI_FORMAT_D32_FLOAT;
        if (format == DXGI_FORMAT_R16_TYPELESS) storage = DXGI_FORMAT_D16_UNORM;
        if (storage == DXGI_FORMAT_UNKNOWN || dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
    }
    // es is the ES form of the format for this browser's extensions. When it has no internal
    // format, the name of what is missing goes into lastError.
    es = esFormat(storage, device->extensions());
    if (!es.internalFormat) {
        device->lastError = std::string("texture format not available in this browser: ") + es.missing;
        return E_INVALIDARG;
    }
    // A mipLevels of 0 asks for the full chain. Depth counts toward it only for 3D textures, so
    // the depth of 2D textures and arrays plays no part.
    if (mipLevels == 0)
        mipLevels = fullMipCount(width, height, dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? depth : 1);
    // The requested count may not exceed the full chain or D3D11_REQ_MIP_LEVELS.
    if (mipLevels > fullMipCount(width, height, depth) || mipLevels > D3D11_REQ_MIP_LEVELS) return E_INVALIDARG;
    // Colour targets need a renderable ES format. Depth formats cannot be colour targets, and
    // compressed formats can be neither kind of target.
    if ((bindFlags & D3D11_BIND_RENDER_TARGET) && !es.renderable) return E_INVALIDARG;
    if (es.depth && (bindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
    if (g.kind == FormatKind::Compressed && (bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)))
        return E_INVALIDARG;

    switch (dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            if (width > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION || height > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
                arraySize > D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION)
                return E_INVALIDARG;
            // A cube must be exactly six square faces. For example, a 6-slice 256x128 cube is
            // refused.
            if (cube) {
                if (arraySize != 6 || width != height) return E_INVALIDARG;  // no cube arrays in WebGL2
                target = GL_TEXTURE_CUBE_MAP;
            } else {
                // A single slice becomes GL_TEXTURE_2D and several become GL_TEXTURE_2D_ARRAY.
                // Views must name the same shape, so a 1-slice array texture takes TEXTURE2D
                // views.
                target = arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
            }
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            if (width > D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION || height > D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION ||
                depth > D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION || g.kind == FormatKind::Compressed)
                return E_INVALIDARG;
            target = GL_TEXTURE_3D;
            break;
        default: return E_INVALIDARG;  // WebGL2 has no 1D textures
    }

    // Staging textures never get a GL name. Each subresource is its own zeroed byte vector, sized
    // by its mip (index % mipLevels). Staging textures may carry no bind flags.
    if (usage == D3D11_USAGE_STAGING) {
        if (bindFlags != 0) return E_INVALIDARG;
        try {
            cpu.resize(subresourceCount());
            for (UINT s = 0; s < subresourceCount(); ++s) cpu[s].assign(subresourceBytes(s % mipLevels), 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // Dynamic textures must have a single mip and a single slice, and must allow CPU writes.
    if (usage == D3D11_USAGE_DYNAMIC && (mipLevels != 1 || arraySize != 1 || !(cpuAccess & D3D11_CPU_ACCESS_WRITE)))
        return E_INVALIDARG;

    // Errors are drained so that glFailed below sees only the storage allocation. On failure the
    // name is deleted and reset to 0.
    clearGlErrors();
    glGenTextures(1, &name);
    glBindTexture(target, name);
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    const GLsizei levels = static_cast<GLsizei>(mipLevels);
    switch (target) {
        case GL_TEXTURE_2D:
        // A cube map allocates all six faces through the 2D call. Arrays and 3D textures pass
        // arraySize or depth as the third extent.
        case GL_TEXTURE_CUBE_MAP: glTexStorage2D(target, levels, es.internalFormat, w, h); break;
        case GL_TEXTURE_2D_ARRAY: glTexStorage3D(target, levels, es.internalFormat, w, h, static_cast<GLsizei>(arraySize)); break;
        case GL_TEXTURE_3D: glTexStorage3D(target, levels, es.internalFormat, w, h, static_cast<GLsizei>(depth)); break;
    }
    if (glFailed()) {
        glDeleteTextures(1, &name);
        name = 0;
        return E_INVALIDARG;
    }
    // The base and max levels are pinned to the whole chain, and boundBase and boundMax record the
    // values just set.
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(mipLevels - 1));
    boundBase = 0;
    boundMax = static_cast<GLint>(mipLevels - 1);
    // The texture binding changed behind the context's cache.
    device->context().invalidate();
    return S_OK;
}

// The name is reset to 0, so a second call deletes nothing.
void TextureBase::destroy() {
    if (name) glDeleteTextures(1, &name);
    name = 0;
}

// Writes one subresource, or a box within it, from caller memory. Subresource s splits into mip =
// s % mipLevels and slice = s / mipLevels. For example, with 4 mips, subresource 9 is mip 1 of
// slice 2.
void TextureBase::write(Device* device, UINT subresource, const D3D11_BOX* box, const void* data, UINT srcRowPitch,
                        UINT srcDepthPitch) {
    // A null data pointer or an out-of-range subresource is ignored without any error.
    if (!data || subresource >= subresourceCount()) return;
    const UINT mip = subresource % mipLevels;
    const UINT slice = subresource / mipLevels;
    UINT x = 0, y = 0, z = 0, w = mipWidth(mip), h = mipHeight(mip), d = mipDepth(mip);
    if (box) {
        // Empty or inverted boxes are dropped, and so are boxes past the mip's extent. For
        // example, right 65 on a 64-wide mip writes nothing.
        if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front) return;
        if (box->right > w || box->bottom > h || box->back > d) return;
        x = box->left;
        y = box->top;
        z = box->front;
        w = box->right - box->left;
        h = box->bottom - box->top;
        d = box->back - box->front;
    }
    const GlFormat& g = gpu::glFormat(format);
    const bool blocks = g.kind == FormatKind::Compressed;
    // The tight pitch and row count come from the format helpers. A zero caller pitch defaults to
    // them: rows of tightRow bytes, and a slice of srcRowPitch * rows.
    const UINT tightRow = gpu::rowPitchOf(format, w);
    const UINT rows = gpu::rowCountOf(format, h);
    if (srcRowPitch == 0) srcRowPitch = tightRow;
    if (srcDepthPitch == 0) srcDepthPitch = srcRowPitch * rows;

    // Staging writes copy rows into the CPU vector at the mip's own pitches. For compressed
    // formats x and y become block coordinates: x = 8 is block column 2, at byte offset 2 *
    // g.bytes within the row.
    if (usage == D3D11_USAGE_STAGING) {
        std::vector<unsigned char>& dst = cpu[subresource];
        const UINT dstRow = rowPitch(mip), dstSlice = depthPitch(mip);
        const UINT bx = blocks ? x / 4 : x, by = blocks ? y / 4 : y;
        for (UINT k = 0; k < d; ++k)
            for (UINT r = 0; r < rows; ++r)
                std::memcpy(dst.data() + (z + k) * dstSlice + (by + r) * dstRow + bx * g.bytes,
                            static_cast<const unsigned char*>(data) + k * srcDepthPitch + r * srcRowPitch, tightRow);
        return;
    }
    if (es.depth) return;  // depth buffers take no data

    glBindTexture(target, name);
    // Rows are read from client memory with no padding and no unpack buffer, which matches the
    // tightRow pitch that packed or converted data uses.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Cube faces are consecutive enums from POSITIVE_X, so slice 0..5 picks the face.
    const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice : target;
    std::vector<unsigned char> packed;
    // Each pass uploads one layer of depth 1. For 3D textures the layer is z + k; for arrays it is
    // the slice.
    for (UINT k = 0; k < d; ++k) {
        const unsigned char* src = static_cast<const unsigned char*>(data) + static_cast<std::size_t>(k) * srcDepthPitch;
        const void* pixels = src;
        // The byte size is used only by compressed uploads: tightRow * rows for one layer.
        GLsizei bytes = static_cast<GLsizei>(tightRow * rows);
        // Formats that need converting are rewritten into packed, at uploadBytes per pixel.
        // Otherwise rows are copied together only when the caller's pitch differs from tightRow.
        if (es.convert != Convert::None) {
            packed.resize(static_cast<std::size_t>(w) * h * es.uploadBytes);
            convertRows(es.convert, src, srcRowPitch, w, h, packed.data());
            pixels = packed.data();
        } else if (srcRowPitch != tightRow) {
            packed.resize(static_cast<std::size_t>(tightRow) * rows);
            for (UINT r = 0; r < rows; ++r) std::memcpy(packed.data() + r * tightRow, src + r * srcRowPitch, tightRow);
            pixels = packed.data();
        }
        const GLint layer = static_cast<GLint>(target == GL_TEXTURE_3D ? z + k : slice);
        const GLint level = static_cast<GLint>(mip);
        if (target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP) {
            if (es.compressed)
                glCompressedTexSubImage2D(faceTarget, level, x, y, w, h, es.internalFormat, bytes, pixels);
            else
                glTexSubImage2D(faceTarget, level, x, y, w, h, es.uploadFormat, es.uploadType, pixels);
        } else {
            if (es.compressed)
                glCompressedTexSubImage3D(target, level, x, y, layer, w, h, 1, es.internalFormat, bytes, pixels);
            else
                glTexSubImage3D(target, level, x, y, layer, w, h, 1, es.uploadFormat, es.uploadType, pixels);
        }
    }
    // The texture and unpack-buffer bindings changed behind the context's cache.
    device->context().invalidate();
}

// Reads a subresource back through the device's read framebuffer. It works only for renderable
// RGBA8, SRGB8_ALPHA8 and 32-bit float R, RG or RGBA textures. For anything else it returns false,
// leaving out zeroed.
bool TextureBase::read(Device* device, UINT subresource, void* out, std::size_t size) {
    std::memset(out, 0, size);
    const UINT mip = subresource % mipLevels;
    const UINT slice = subresource / mipLevels;
    const bool bytes8 = es.internalFormat == GL_RGBA8 || es.internalFormat == GL_SRGB8_ALPHA8;
    const bool floats = es.internalFormat == GL_RGBA32F || es.internalFormat == GL_R32F || es.internalFormat == GL_RG32F;
    if (!name || es.depth || es.compressed || !es.renderable || (!bytes8 && !floats)) return false;
    // Only the R/B swap conversions can be undone after reading, so any other conversion gives up.
    if (es.convert != Convert::None && es.convert != Convert::SwapRB && es.convert != Convert::SwapRBOpaque) return false;
    const UINT w = mipWidth(mip), h = mipHeight(mip);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device->readFramebuffer());
    const UINT layers = target == GL_TEXTURE_3D ? mipDepth(mip) : 1;
    std::vector<float> rgba;
    for (UINT k = 0; k < layers; ++k) {
        // 2D textures attach with GL_TEXTURE_2D. Arrays and 3D textures use target 0, so attach
        // takes the layer path (layer k for 3D, the slice for arrays). Cubes replace the target
        // with their face enum.
        Attachment a{name, target == GL_TEXTURE_2D ? GL_TEXTURE_2D : 0u, static_cast<GLint>(mip),
                     static_cast<GLint>(target == GL_TEXTURE_3D ? k : slice)};
        if (target == GL_TEXTURE_CUBE_MAP) a.target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice;
        attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, a);
        // Layer k lands at k * depthPitch(mip), so out must hold layers * depthPitch bytes.
        unsigned char* dst = static_cast<unsigned char*>(out) + static_cast<std::size_t>(k) * depthPitch(mip);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (bytes8) {
            // 8-bit formats read as RGBA bytes. For the swap conversions, the R and B bytes of
            // each pixel are exchanged back.
            glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, dst);
            if (es.convert != Convert::None)
                for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) std::swap(dst[4 * i], dst[4 * i + 2]);
        } else {
            // Float formats are always read as RGBA floats, and then each pixel's first channels
            // are kept. For example, RG32F keeps 8 bytes from every 16-byte RGBA pixel.
            const unsigned channels = es.internalFormat == GL_RGBA32F ? 4 : es.internalFormat == GL_RG32F ? 2 : 1;
            rgba.resize(static_cast<std::size_t>(w) * h * 4);
            glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_FLOAT, rgba.data());
            for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
                std::memcpy(dst + i * channels * 4, &rgba[i * 4], channels * 4);
        }
    }
    // The texture is detached and the read framebuffer unbound, so the framebuffer holds no
    // reference to the texture between reads.
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, Attachment{});
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    device->context().invalidate();
    return true;
}

// --- views ---------------------------------------------------------------------------------------

void attach(GLenum framebufferTarget, GLenum point, const Attachment& a) {
    // Texture 0, or an explicit target (a 2D texture or a cube face), goes through
    // glFramebufferTexture2D; texture 0 detaches the point. Target 0 with a texture attaches one
    // layer of an array or 3D texture.
    if (a.texture == 0 || a.target != 0)
        glFramebufferTexture2D(framebufferTarget, point, a.texture ? a.target : GL_TEXTURE_2D, a.texture, a.level);
    else
        glFramebufferTextureLayer(framebufferTarget, point, a.texture, a.level, a.layer);
}

ShaderResourceView::ShaderResourceView(Device* device, ID3D11Resource* resource,
                                       const D3D11_SHADER_RESOURCE_VIEW_DESC& desc)
    : View(device, resource, textureOf(resource), desc) {}

// Validates a shader resource view against its texture. The texture needs the shader-resource bind
// flag and a GL name. The view's format must map to the texture's stored format, and its shape
// must match the texture's target. The view must cover every slice. The result is the mip range in
// baseLevel and maxLevel.
HRESULT ShaderResourceView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_SHADER_RESOURCE) || !t->name) return E_INVALIDARG;
    const D3D11_SHADER_RESOURCE_VIEW_DESC& d = desc_;
    // No views of another format: the view's format must be held as the texture is.
    DXGI_FORMAT viewFormat = d.Format;
    // For depth textures, the view must share the depth twin or be the R32_FLOAT or R16_UNORM
    // reading of the typeless R32 or R16 storage.
    if (gpu::depthTwin(t->format) != DXGI_FORMAT_UNKNOWN || (t->bindFlags & D3D11_BIND_DEPTH_STENCIL)) {
        const bool sameDepth = gpu::depthTwin(t->format) != DXGI_FORMAT_UNKNOWN &&
                               gpu::depthTwin(t->format) == gpu::depthTwin(d.Format);
        const bool r32 = t->format == DXGI_FORMAT_R32_TYPELESS && d.Format == DXGI_FORMAT_R32_FLOAT;
        const bool r16 = t->format == DXGI_FORMAT_R16_TYPELESS && d.Format == DXGI_FORMAT_R16_UNORM;
        if (!sameDepth && !r32 && !r16) return E_INVALIDARG;
        viewFormat = DXGI_FORMAT_UNKNOWN;
    } else {
        // A colour view needs a compatible, non-typeless format whose ES internal format equals
        // the texture's.
        if (!gpu::viewCompatible(t->format, d.Format)) return E_INVALIDARG;
        const EsFormat vf = esFormat(d.Format, device()->extensions());
        if (!vf.internalFormat || gpu::glFormat(d.Format).typeless || vf.internalFormat != t->es.internalFormat)
            return E_INVALIDARG;
    }
    (void)viewFormat;
    UINT mostDetailed = 0, levels = 0, firstSlice = 0, slices = 1;
    switch (d.ViewDimension) {
        case D3D11_SRV_DIMENSION_TEXTURE2D:
            target_ = GL_TEXTURE_2D;
            mostDetailed = d.Texture2D.MostDetailedMip;
            levels = d.Texture2D.MipLevels;
            break;
        case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
            target_ = GL_TEXTURE_2D_ARRAY;
            mostDetailed = d.Texture2DArray.MostDetailedMip;
            levels = d.Texture2DArray.MipLevels;
            firstSlice = d.Texture2DArray.FirstArraySlice;
            slices = d.Texture2DArray.ArraySize;
            break;
        case D3D11_SRV_DIMENSION_TEXTURE3D:
            target_ = GL_TEXTURE_3D;
            mostDetailed = d.Texture3D.MostDetailedMip;
            levels = d.Texture3D.MipLevels;
            break;
        case D3D11_SRV_DIMENSION_TEXTURECUBE:
            target_ = GL_TEXTURE_CUBE_MAP;
            mostDetailed = d.TextureCube.MostDetailedMip;
            levels = d.TextureCube.MipLevels;
            slices = 6;
            break;
        default: return E_INVALIDARG;
    }
    if (target_ != t->target) return E_INVALIDARG;  // no views of another shape
    // A MipLevels of -1 means every level from mostDetailed down. For example, with 5 levels and
    // mostDetailed 2 this gives 3. If mostDetailed is at or past the end, the result is 0, which
    // the next check rejects.
    if (levels == static_cast<UINT>(-1)) levels = t->mipLevels > mostDetailed ? t->mipLevels - mostDetailed : 0;
    // With mostDetailed 2 and 3 levels on a 5-level texture, the view spans GL levels 2 to 4.
    if (levels == 0 || mostDetailed + levels > t->mipLevels) return E_INVALIDARG;
    // Cube views set slices to 6, which matches the arraySize that create demands for cubes.
    if (firstSlice != 0 || slices != t->arraySize) return E_INVALIDARG;  // every slice
    baseLevel = static_cast<GLint>(mostDetailed);
    maxLevel = static_cast<GLint>(mostDetailed + levels - 1);
    return S_OK;
}

RenderTargetView::RenderTargetView(Device* device, ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC& desc)
    : View(device, resource, textureOf(resource), desc) {}

// Tells the context to drop any state it keys on this view's serial, then frees the view's clear
// framebuffer.
RenderTargetView::~RenderTargetView() {
    if (device()) {
        if (device()->hasContext()) device()->context().forgetView(serial());
        if (clearFbo_) glDeleteFramebuffers(1, &clearFbo_);
    }
}

// Validates a render target view, which must select exactly one mip of one slice or depth layer.
// It then fills attachment_ so that attach can bind it to any framebuffer.
HRESULT RenderTargetView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_RENDER_TARGET) || !t->name) return E_INVALIDARG;
    if (!gpu::viewCompatible(t->format, desc_.Format)) return E_INVALIDARG;
    const EsFormat vf = esFormat(desc_.Format, device()->extensions());
    // The view format must be renderable and non-typeless, and it must share the texture's ES
    // internal format.
    if (!vf.renderable || gpu::glFormat(desc_.Format).typeless || vf.internalFormat != t->es.internalFormat)
        return E_INVALIDARG;
    UINT mip = 0, first = 0, count = 1;
    switch (desc_.ViewDimension) {
        case D3D11_RTV_DIMENSION_TEXTURE2D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
            mip = desc_.Texture2D.MipSlice;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
            mip = desc_.Texture2DArray.MipSlice;
            first = desc_.Texture2DArray.FirstArraySlice;
            count = desc_.Texture2DArray.ArraySize;
            break;
        case D3D11_RTV_DIMENSION_TEXTURE3D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D) return E_INVALIDARG;
            mip = desc_.Texture3D.MipSlice;
            first = desc_.Texture3D.FirstWSlice;
            // A WSize of -1 means up to the mip's last depth layer. For example, FirstWSlice 1 on
            // a mip of depth 4 gives a count of 3, which the single-slice rule below then refuses.
            count = desc_.Texture3D.WSize == static_cast<UINT>(-1) ? t->mipDepth(mip) - first : desc_.Texture3D.WSize;
            break;
        default: return E_INVALIDARG;
    }
    const UINT layersAvailable = t->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? t->mipDepth(mip) : t->arraySize;
    if (mip >= t->mipLevels || count == 0 || first + count > layersAvailable) return E_INVALIDARG;
    if (count != 1) return E_INVALIDARG;  // WebGL2 draws into one slice at a time
    attachment_.texture = t->name;
    attachment_.level = static_cast<GLint>(mip);
    attachment_.layer = static_cast<GLint>(first);
    // 2D textures attach with GL_TEXTURE_2D and cubes with the face enum POSITIVE_X + first.
    // Arrays and 3D textures use target 0 with layer = first.
    attachment_.target = t->target == GL_TEXTURE_2D         ? GL_TEXTURE_2D
                         : t->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + first
                                                            : 0u;
    return S_OK;
}

// Creates, on the first call, a framebuffer with only this view at colour attachment 0, and leaves
// it bound for drawing. Later calls only return its name, so binding it is up to the caller.
GLuint RenderTargetView::clearFramebuffer() {
    if (!clearFbo_) {
        glGenFramebuffers(1, &clearFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, clearFbo_);
        attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachment_);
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

// Validates a depth-stencil view. The view format must be its own depth twin and must match the
// texture's ES storage. hasStencil_ follows the stencil flag of that ES format.
HRESULT DepthStencilView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_DEPTH_STENCIL) || !t->name) return E_INVALIDARG;
    const DXGI_FORMAT twin = gpu::depthTwin(desc_.Format);
    if (twin != desc_.Format) return E_INVALIDARG;
    const EsFormat vf = esFormat(twin, device()->extensions());
    if (vf.internalFormat != t->es.internalFormat) return E_INVALIDARG;
    hasStencil_ = vf.stencil;
    switch (desc_.ViewDimension) {
        case D3D11_DSV_DIMENSION_TEXTURE2D:
            if (desc_.Texture2D.MipSlice >= t->mipLevels) return E_INVALIDARG;
            // A TEXTURE2D view of a 2D array texture gets target 0 and layer 0, so attach takes
            // its layer path.
            attachment_ = {t->name, t->target == GL_TEXTURE_2D ? GL_TEXTURE_2D : 0u,
                           static_cast<GLint>(desc_.Texture2D.MipSlice), 0};
            return S_OK;
        case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
            // An array view must pick exactly one slice within range.
            if (desc_.Texture2DArray.MipSlice >= t->mipLevels || desc_.Texture2DArray.FirstArraySlice >= t->arraySize ||
                desc_.Texture2DArray.ArraySize != 1)
                return E_INVALIDARG;
            attachment_ = {t->name, t->target == GL_TEXTURE_2D ? GL_TEXTURE_2D : 0u,
                           static_cast<GLint>(desc_.Texture2DArray.MipSlice),
                           static_cast<GLint>(desc_.Texture2DArray.FirstArraySlice)};
            return S_OK;
        default: return E_INVALIDARG;
    }
}

// Like the render-target version, but it attaches at the depth attachment point. It also sets the
// draw buffers to none, since the framebuffer has no colour attachment.
GLuint DepthStencilView::clearFramebuffer() {
    if (!clearFbo_) {
        glGenFramebuffers(1, &clearFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, clearFbo_);
        attach(GL_DRAW_FRAMEBUFFER, attachmentPoint(), attachment_);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
    }
    return clearFbo_;
}

// --- shaders -------------------------------------------------------------------------------------

HRESULT ShaderObject::compile(GLenum stage) {
    const char* src = blob.glsl.c_str();
    shader = glCreateShader(stage);
    if (!shader) return E_OUTOFMEMORY;
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "%s (%s): WebGL shader failed: %s\n", blob.sourceName.c_str(), blob.entryPoint.c_str(), log);
        glDeleteShader(shader);
        shader = 0;
        return E_INVALIDARG;
    }
    return S_OK;
}

// Programs linked with this shader are deleted through forgetShader before the shader itself is.
VertexShader::~VertexShader() {
    if (device()) {
        device()->forgetShader(this);
        if (shader) glDeleteShader(shader);
    }
}

PixelShader::~PixelShader() {
    if (device()) {
        device()->forgetShader(this);
        if (shader) glDeleteShader(shader);
    }
}

// The VAO holds the element buffer binding and is freed only while device() is set.
InputLayout::~InputLayout() {
    if (device() && vao) glDeleteVertexArrays(1, &vao);
}

// --- states --------------------------------------------------------------------------------------

namespace {

// 0 for the modes WebGL2 lacks (border colour, mirror once).
GLenum addressMode(D3D11_TEXTURE_ADDRESS_MODE m) {
    switch (m) {
        case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
        case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        default: return 0;
    }
}

// Builds one GL sampler from a D3D11 description. With filtered false, min, mag and mip all use
// nearest. The min filter is always a mipmap mode, so the texture's level range still applies.
GLuint makeSampler(const D3D11_SAMPLER_DESC& d, bool filtered, const Extensions& ext) {
    GLuint s = 0;
    glGenSamplers(1, &s);
    const UINT f = static_cast<UINT>(d.Filter);
    // Filter bits are read as flags, and the anisotropic bit forces all three filters to linear.
    // For example, with filtered true and f = 0x14, min and mag are linear and mip is nearest,
    // giving GL_LINEAR_MIPMAP_NEAREST.
    const bool anisotropic = (f & 0x40) != 0;
    const bool minLinear = filtered && ((f & 0x10) != 0 || anisotropic);
    const bool magLinear = filtered && ((f & 0x04) != 0 || anisotropic);
    const bool mipLinear = filtered && ((f & 0x01) != 0 || anisotropic);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(d.AddressU)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(d.AddressV)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, static_cast<GLint>(addressMode(d.AddressW)));
    // The LOD limits are clamped to [-1000, 1000], so a huge MaxLOD becomes 1000.
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, std::max(d.MinLOD, -1000.0f));
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, std::min(d.MaxLOD, 1000.0f));
    if (anisotropic && filtered && ext.anisotropic)
        glSamplerParameterf(s, 0x84FE /*TEXTURE_MAX_ANISOTROPY_EXT*/, static_cast<float>(std::max(1u, d.MaxAnisotropy)));
    // The comparison bit turns on depth compare, using the description's comparison function.
    if (f & 0x80) {
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(gpu::gl::compare(d.ComparisonFunc)));
    }
    return s;
}

}  // namespace

SamplerState::~SamplerState() {
    if (device()) {
        if (name) glDeleteSamplers(1, &name);
        if (unfiltered) glDeleteSamplers(1, &unfiltered);
    }
}

// Rejects descriptions WebGL2 samplers cannot express. It then builds a filtered sampler and an
// unfiltered twin from the same description. One glFailed check covers both builds.
HRESULT SamplerState::init(const Extensions& ext) {
    if (!gpu::api::validSamplerDesc(desc)) return E_INVALIDARG;
    // WebGL2 samplers have no border colour, mirror-once addressing or LOD bias.
    if (!addressMode(desc.AddressU) || !addressMode(desc.AddressV) || !addressMode(desc.AddressW)) return E_INVALIDARG;
    if (desc.MipLODBias != 0.0f) return E_INVALIDARG;
    clearGlErrors();
    name = makeSampler(desc, true, ext);
    unfiltered = makeSampler(desc, false, ext);
    return glFailed() ? E_INVALIDARG : S_OK;
}

// --- device --------------------------------------------------------------------------------------

Device::Device(int context, const Extensions& ext) : context_handle_(context), ext_(ext) {}

// Makes this context current so every deletion reaches it, and clears and destroys the immediate
// context. orphan() is called on each tracked child; the child destructors above skip GL calls
// once device() is null. The WebGL context is destroyed only for a positive handle, after it stops
// being current.
Device::~Device() {
    makeCurrent();
    if (context_) context_->ClearState();
    context_.reset();
    for (ChildBase* c : children_) c->orphan();
    children_.clear();
    for (auto& p : programs_) glDeleteProgram(p.second->program);
    programs_.clear();
    if (zeroBuffer_) glDeleteBuffers(1, &zeroBuffer_);
    if (defaultSampler_) glDeleteSamplers(1, &defaultSampler_);
    if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
    if (emptyPixelShader_) glDeleteShader(emptyPixelShader_);
    for (auto& d : dummies_) glDeleteTextures(1, &d.second);
    if (context_handle_ > 0) {
        emscripten_webgl_make_context_current(0);
        emscripten_webgl_destroy_context(context_handle_);
    }
}

// Sets up shared GL objects: a 64 KiB zero-filled buffer, the default sampler, the read
// framebuffer, and a 1x1 dummy texture for each of the four targets. The immediate context is
// created last. A single glFailed check covers every step, including building the context.
HRESULT Device::init() {
    makeCurrent();
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);
    std::vector<unsigned char> zeros(65536, 0);
    glGenBuffers(1, &zeroBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, zeroBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(zeros.size()), zeros.data(), GL_STATIC_DRAW);
    defaultSampler_ = makeSampler(defaultSamplerDesc(), true, ext_);
    glGenFramebuffers(1, &readFbo_);
    // The zeroed texels make each dummy read as zero in every channel, alpha included.
    const unsigned char black[4 * 6] = {};
    for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(target, t);
        if (target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP) {
            glTexStorage2D(target, 1, GL_RGBA8, 1, 1);
            if (target == GL_TEXTURE_2D)
                glTexSubImage2D(target, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
            else
                for (GLenum face = 0; face < 6; ++face)
                    glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
        } else {
            glTexStorage3D(target, 1, GL_RGBA8, 1, 1, 1);
            glTexSubImage3D(target, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
        }
        dummies_.push_back({target, t});
    }
    context_ = std::make_unique<Context>(this);
    if (glFailed()) {
        lastError = "WebGL2 set-up failed";
        return E_FAIL;
    }
    return S_OK;
}

// Switches contexts only when another one is current. A handle of 0 or less never switches.
void Device::makeCurrent() {
    if (context_handle_ > 0 && emscripten_webgl_get_current_context() != context_handle_)
        emscripten_webgl_make_context_current(context_handle_);
}

// Linear search over the dummies made in init. Returns 0 for a target without one.
GLuint Device::dummyTexture(GLenum target) const {
    for (auto& d : dummies_)
        if (d.first == target) return d.second;
    return 0;
}

// Answers only IUnknown and ID3D11Device, adding a reference on success. A null out pointer gives
// E_POINTER, and any other interface leaves *object null.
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

// The count is copied before the possible delete, so the return value never reads freed memory.
ULONG Device::Release() {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
}

void Device::GetImmediateContext(ID3D11DeviceContext** context) {
    if (!context) return;
    *context = context_.get();
    AddRef();
}

// Clears lastVs_ when the removed child is that vertex shader, so CreatePixelShader cannot
// pre-link with a destroyed shader.
void Device::untrack(ChildBase* child) {
    children_.erase(child);
    if (lastVs_ && static_cast<ChildBase*>(lastVs_) == child) lastVs_ = nullptr;
}

// Deletes every linked program that uses the shader. If the context's current program is one of
// them, it is cleared. Failed-link marks for such pairs are dropped too, and the context is
// flagged to rebind shaders on its next draw.
void Device::forgetShader(const ShaderObject* shader) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.vs == shader || it->first.ps == shader) {
            if (context_ && context_->program_ == it->second.get()) context_->program_ = nullptr;
            glDeleteProgram(it->second->program);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = failedPrograms_.begin(); it != failedPrograms_.end();)
        it = (it->first.vs == shader || it->first.ps == shader) ? failedPrograms_.erase(it) : std::next(it);
    if (context_) context_->dirty_ |= Context::kShaders;
}

// Returns the linked program for a (vs, ps) pair, linking and caching it on first use. It returns
// null without a compiled vertex shader, or for a pair that already failed to link. A null pixel
// shader links against an empty fragment shader.
LinkedProgram* Device::program(VertexShader* vs, PixelShader* ps) {
    if (!vs || !vs->shader) return nullptr;
    const ProgramKey key{vs, ps};
    auto found = programs_.find(key);
    if (found != programs_.end()) return found->second.get();
    // A pair that failed once is not linked again on every draw.
    if (failedPrograms_.count(key)) return nullptr;
    // Without a pixel shader nothing reaches the targets; WebGL still needs one to link.
    GLuint psName = ps ? ps->shader : 0;
    if (!ps) {
        if (!emptyPixelShader_) {
            const char* src = "#version 300 es\nvoid main() {}\n";
            emptyPixelShader_ = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(emptyPixelShader_, 1, &src, nullptr);
            glCompileShader(emptyPixelShader_);
        }
        psName = emptyPixelShader_;
    }
    if (!psName) return nullptr;
    auto p = std::make_unique<LinkedProgram>();
    p->program = glCreateProgram();
    glAttachShader(p->program, vs->shader);
    glAttachShader(p->program, psName);
    glLinkProgram(p->program);
    GLint linked = 0;
    glGetProgramiv(p->program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        glGetProgramInfoLog(p->program, sizeof log, nullptr, log);
        std::fprintf(stderr, "%s (%s) with %s (%s): WebGL program failed to link: %s\n", vs->blob.sourceName.c_str(),
                     vs->blob.entryPoint.c_str(), ps ? ps->blob.sourceName.c_str() : "-",
                     ps ? ps->blob.entryPoint.c_str() : "-", log);
        glDeleteProgram(p->program);
        failedPrograms_[key] = true;
        return nullptr;
    }
    // glUniform1i sets values on the current program, so the new program is made current.
    // boundProgram_ is updated so the context's cache agrees.
    glUseProgram(p->program);
    if (context_) context_->boundProgram_ = p->program;
    // Texture units are numbered across both stages. For example, 2 vertex samplers and 3 pixel
    // samplers get units 0-1 and 2-4. A sampler whose uniform was dropped still takes a unit.
    GLuint unit = 0;
    const ShaderObject* stages[2] = {vs, ps};
    for (UINT stage = 0; stage < 2; ++stage) {
        const ShaderObject* s = stages[stage];
        if (!s) continue;
        for (const CombinedSampler& cs : s->blob.samplers) {
            const GLint loc = glGetUniformLocation(p->program, cs.glslName.c_str());
            if (loc >= 0) glUniform1i(loc, static_cast<GLint>(unit));
            p->samplers.push_back({stage, &cs, unit});
            ++unit;
        }
        for (const ConstantBufferInfo& cb : s->blob.constantBuffers) {
            LinkedProgram::ConstantBuffer b;
            b.stage = stage;
            b.info = &cb;
            for (const gpu::ConstantMember& m : cb.members) {
                // Each element by its own name: the compiler may drop the elements a program never reads.
                LinkedProgram::Member member{{}, &m};
                bool used = false;
                for (std::uint32_t e = 0; e < m.count; ++e) {
                    // An array member c with count 3 is looked up as c[0], c[1] and c[2]. Scalars
                    // use the bare name.
                    const std::string name = m.count > 1 ? m.glslName + "[" + std::to_string(e) + "]" : m.glslName;
                    member.locations.push_back(glGetUniformLocation(p->program, name.c_str()));
                    used = used || member.locations.back() >= 0;
                }
                // Members with no live element are left out, but each constant buffer is still
                // recorded, even with no members.
                if (used) b.members.push_back(std::move(member));
            }
            p->buffers.push_back(std::move(b));
        }
    }
    LinkedProgram* result = p.get();
    programs_[key] = std::move(p);
    return result;
}

namespace {

// Uploads initial data for every subresource over its whole extent. No data is allowed only for
// non-immutable textures. Each entry must have pSysMem, and a single glFailed check covers all the
// writes.
HRESULT uploadInitial(Device* device, TextureBase* t, const D3D11_SUBRESOURCE_DATA* data) {
    if (!data) return t->usage == D3D11_USAGE_IMMUTABLE ? E_INVALIDARG : S_OK;
    for (UINT s = 0; s < t->subresourceCount(); ++s) {
        if (!data[s].pSysMem) return E_INVALIDARG;
        t->write(device, s, nullptr, data[s].pSysMem, data[s].SysMemPitch, data[s].SysMemSlicePitch);
    }
    return glFailed() ? E_INVALIDARG : S_OK;
}

}  // namespace

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                             ID3D11Buffer** buffer) {
    // The out pointer is cleared before any check, so every failure leaves it null.
    if (buffer) *buffer = nullptr;
    if (!desc) return E_INVALIDARG;
    makeCurrent();
    auto* b = new (std::nothrow) Buffer(this, *desc);
    if (!b) return E_OUTOFMEMORY;
    // The init result is passed to finish together with the object and the out pointer.
    return finish(b, b->init(initialData), buffer);
}

// Always fails, and sets lastError only when a description was given.
HRESULT Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture1D** texture) {
    if (texture) *texture = nullptr;
    if (desc) lastError = "1D textures are not available in WebGL2";
    return E_INVALIDARG;
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture2D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    // Multisampled textures are refused.
    if (desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0) return E_INVALIDARG;
    return gpu::api::createTexture<Texture2D>(this, *desc, texture,
                                          [&](Texture2D* t) { return uploadInitial(this, t, initialData); });
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture3D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    return gpu::api::createTexture<Texture3D>(this, *desc, texture,
                                          [&](Texture3D* t) { return uploadInitial(this, t, initialData); });
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                         ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    TextureBase* t = textureOf(resource);
    if (!t) return E_INVALIDARG;
    // A null description takes the texture's default view description.
    const D3D11_SHADER_RESOURCE_VIEW_DESC d = desc ? *desc : gpu::api::defaultShaderResourceViewDesc(*t);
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
    const D3D11_RENDER_TARGET_VIEW_DESC d = desc ? *desc : gpu::api::defaultRenderTargetViewDesc(*t);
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
    const D3D11_DEPTH_STENCIL_VIEW_DESC d = desc ? *desc : gpu::api::defaultDepthStencilViewDesc(*t);
    makeCurrent();
    auto* v = new (std::nothrow) DepthStencilView(this, resource, d);
    if (!v) return E_OUTOFMEMORY;
    return finish(v, v->init(), view);
}

// Resolves the elements against the shader bytecode and refuses BGRA vertex formats with a
// message. Elements resolved to a negative location are left out. The new layout gets an empty
// VAO, and the context is invalidated.
HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT NumElements,
                                  const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11InputLayout** layout) {
    if (layout) *layout = nullptr;
    std::vector<gpu::api::InputElement> elementsRead;
    auto noBgra = [](const GlFormat& f) -> const char* {
        return f.vertexBgra ? "BGRA vertex data is not available in WebGL2" : nullptr;
    };
    const HRESULT hr = gpu::api::resolveInputLayout(elements, NumElements, shaderBytecode, BytecodeLength, elementsRead,
                                                    lastError, noBgra);
    if (FAILED(hr)) return hr;
    std::vector<VertexElement> resolved;
    for (const gpu::api::InputElement& e : elementsRead)
        if (e.location >= 0)
            resolved.push_back({static_cast<GLuint>(e.location), e.format, e.slot, e.offset, e.instanced, e.rate});
    makeCurrent();
    auto* l = new (std::nothrow) InputLayout(this);
    if (!l) return E_OUTOFMEMORY;
    glGenVertexArrays(1, &l->vao);
    l->elements = std::move(resolved);
    context_->invalidate();
    return finish(l, S_OK, layout);
}

HRESULT Device::CreateVertexShader(const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                   ID3D11VertexShader** shader) {
    if (shader) *shader = nullptr;
    ShaderBlob blob;
    // The blob must deserialize and declare the vertex stage.
    if (!gpu::deserialize(shaderBytecode, BytecodeLength, blob) || blob.stage != ShaderStage::Vertex) return E_INVALIDARG;
    makeCurrent();
    auto* s = new (std::nothrow) VertexShader(this);
    if (!s) return E_OUTOFMEMORY;
    s->blob = std::move(blob);
    HRESULT hr = finish(s, s->compile(GL_VERTEX_SHADER), shader);
    // lastVs_ is set only when the caller received the shader, which means it compiled.
    if (shader && *shader) lastVs_ = s;
    return hr;
}

HRESULT Device::CreatePixelShader(const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                  ID3D11PixelShader** shader) {
    if (shader) *shader = nullptr;
    ShaderBlob blob;
    if (!gpu::deserialize(shaderBytecode, BytecodeLength, blob) || blob.stage != ShaderStage::Pixel) return E_INVALIDARG;
    makeCurrent();
    auto* s = new (std::nothrow) PixelShader(this);
    if (!s) return E_OUTOFMEMORY;
    s->blob = std::move(blob);
    HRESULT hr = finish(s, s->compile(GL_FRAGMENT_SHADER), shader);
    // The pair loading makes: link it now rather than at its first draw during playback.
    if (shader && *shader && lastVs_) program(lastVs_, s);
    return hr;
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (!gpu::api::validBlendDesc(*desc)) return E_INVALIDARG;
    // Dual-source factors (SRC1_*) do not exist in WebGL2.
    auto dualSource = [](D3D11_BLEND b) { return b >= D3D11_BLEND_SRC1_COLOR && b <= D3D11_BLEND_INV_SRC1_ALPHA; };
    // Every target's factors are checked, including targets with blending disabled. Beyond target
    // 0, a target may differ only if it has blending off and a full write mask of 0x0F.
    for (const auto& rt : desc->RenderTarget)
        if (rt.BlendEnable && (dualSource(rt.SrcBlend) || dualSource(rt.DestBlend) || dualSource(rt.SrcBlendAlpha) ||
                               dualSource(rt.DestBlendAlpha)))
            return E_INVALIDARG;
    // One blend state for every target (WebGL2 has no per-target blending).
    if (desc->IndependentBlendEnable)
        for (int i = 1; i < 8; ++i)
            if (std::memcmp(&desc->RenderTarget[i], &desc->RenderTarget[0], sizeof desc->RenderTarget[0]) != 0 &&
                (desc->RenderTarget[i].BlendEnable || desc->RenderTarget[i].RenderTargetWriteMask != 0x0F))
                return E_INVALIDARG;
    auto* s = new (std::nothrow) BlendState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (!gpu::api::validDepthStencilDesc(*desc)) return E_INVALIDARG;
    auto* s = new (std::nothrow) DepthStencilState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (!gpu::api::validRasterizerDesc(*desc)) return E_INVALIDARG;
    if (desc->FillMode != D3D11_FILL_SOLID) return E_INVALIDARG;  // WebGL2 fills polygons only
    auto* s = new (std::nothrow) RasterizerState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

// Context made current because init creates GL sampler objects.
HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    makeCurrent();
    auto* s = new (std::nothrow) SamplerState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, s->init(ext_), state);
}

// Builds the support mask from the ES mapping for this browser. Depth formats report depth-stencil
// support only when the format is its own twin. Blending needs a non-integer format, and 32-bit
// float formats also need floatBlend. For example, R32_FLOAT without floatBlend is a render target
// but not blendable. Typeless formats lose every use that needs a concrete format.
HRESULT Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
    if (!support) return E_INVALIDARG;
    *support = 0;
    const GlFormat& g = gpu::glFormat(format);
    const EsFormat e = esFormat(format, ext_);
    if (!g.internalFormat || !e.internalFormat) return E_FAIL;
    UINT s = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_MIP;
    if (e.depth) {
        if (gpu::depthTwin(format) == format) s |= D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    } else {
        s |= D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
        if (g.kind != FormatKind::Compressed) s |= D3D11_FORMAT_SUPPORT_TEXTURE3D;
        if (e.filterable) s |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        if (e.renderable) {
            s |= D3D11_FORMAT_SUPPORT_RENDER_TARGET;
            if (e.filterable) s |= D3D11_FORMAT_SUPPORT_MIP_AUTOGEN;
            const bool float32 = e.internalFormat == GL_RGBA32F || e.internalFormat == GL_RG32F || e.internalFormat == GL_R32F;
            if (!e.integer && (!float32 || ext_.floatBlend)) s |= D3D11_FORMAT_SUPPORT_BLENDABLE;
        }
        if (g.vertexComponents && !g.vertexBgra) s |= D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
        if (format == DXGI_FORMAT_R16_UINT || format == DXGI_FORMAT_R32_UINT) s |= D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER;
        if (format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
            s |= D3D11_FORMAT_SUPPORT_DISPLAY;
    }
    if (g.typeless) s &= ~static_cast<UINT>(D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                                            D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE |
                                            D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER | D3D11_FORMAT_SUPPORT_DISPLAY);
    *support = s;
    return S_OK;
}

}  // namespace lv::webgl

// Warm passes (platform/gpu/warm_pass.h): the browser's WebGL compiles a program when it is
// linked, and this device takes no part in them.
namespace lv::gpu {

// Returns false, so callers see no warm pass on this device.
bool beginWarmPass(ID3D11DeviceContext*) { return false; }

void endWarmPass(ID3D11DeviceContext*) {}

}  // namespace lv::gpu
