// ID3D11Device and the device children over OpenGL 4.5.

#include "platform/gpu/gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/gpu/gl_context.h"
#include "platform/gpu/trace_timer.h"

namespace lv::gpu {

// --- children ----------------------------------------------------------------------------------

ChildBase::ChildBase(Device* device) : device_(device), serial_(device ? device->nextSerial() : 0) {
    if (device_) device_->track(this);
}

ChildBase::~ChildBase() {
    if (device_) device_->untrack(this);
}

template <class Interface>
HRESULT Child<Interface>::QueryInterface(REFIID riid, void** object) {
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

template <class Interface>
void Child<Interface>::GetDevice(ID3D11Device** device) {
    if (!device) return;
    *device = device_;
    if (device_) device_->AddRef();
}

template class Child<ID3D11Buffer>;
template class Child<ID3D11Texture1D>;
template class Child<ID3D11Texture2D>;
template class Child<ID3D11Texture3D>;
template class Child<ID3D11ShaderResourceView>;
template class Child<ID3D11RenderTargetView>;
template class Child<ID3D11DepthStencilView>;
template class Child<ID3D11VertexShader>;
template class Child<ID3D11PixelShader>;
template class Child<ID3D11InputLayout>;
template class Child<ID3D11BlendState>;
template class Child<ID3D11DepthStencilState>;
template class Child<ID3D11RasterizerState>;
template class Child<ID3D11SamplerState>;

namespace {

void clearGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

bool glFailed() {
    bool failed = false;
    while (glGetError() != GL_NO_ERROR) failed = true;
    return failed;
}

UINT fullMipCount(UINT w, UINT h, UINT d) {
    UINT m = std::max({w, h, d});
    UINT levels = 1;
    while (m > 1) {
        m >>= 1;
        ++levels;
    }
    return levels;
}

}  // namespace

// --- buffers -------------------------------------------------------------------------------------

Buffer::Buffer(Device* device, const D3D11_BUFFER_DESC& desc) : Child(device), desc_(desc) {}

Buffer::~Buffer() {
    if (device() && name_) glDeleteBuffers(1, &name_);
}

HRESULT Buffer::init(const D3D11_SUBRESOURCE_DATA* data) {
    if (desc_.ByteWidth == 0) return E_INVALIDARG;
    if (desc_.Usage == D3D11_USAGE_IMMUTABLE && (!data || !data->pSysMem)) return E_INVALIDARG;
    if (desc_.Usage == D3D11_USAGE_DYNAMIC && !(desc_.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)) return E_INVALIDARG;
    if (isConstant() && (desc_.ByteWidth % 16 != 0 || desc_.ByteWidth > 65536 ||
                         (desc_.BindFlags & ~static_cast<UINT>(D3D11_BIND_CONSTANT_BUFFER))))
        return E_INVALIDARG;
    try {
        shadow_.assign(desc_.ByteWidth, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (data && data->pSysMem) std::memcpy(shadow_.data(), data->pSysMem, desc_.ByteWidth);
    if (isConstant()) return S_OK;  // constant buffers live in memory and are sent as uniforms
    clearGlErrors();
    glCreateBuffers(1, &name_);
    glNamedBufferData(name_, desc_.ByteWidth, shadow_.data(),
                      desc_.Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    if (glFailed()) return E_OUTOFMEMORY;
    if (desc_.Usage != D3D11_USAGE_DYNAMIC) {
        shadow_.clear();
        shadow_.shrink_to_fit();
    }
    return S_OK;
}

void Buffer::upload(std::uint32_t begin, std::uint32_t end) {
    if (!name_ || begin >= end) return;
    if (begin == 0 && end >= desc_.ByteWidth) {
        // A new store for the whole buffer: draws still reading the old one never wait.
        glNamedBufferData(name_, desc_.ByteWidth, shadow_.data(),
                          desc_.Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    } else {
        glNamedBufferSubData(name_, begin, end - begin, shadow_.data() + begin);
    }
}

// --- textures ------------------------------------------------------------------------------------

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

Buffer* bufferOf(ID3D11Resource* resource) {
    if (!resource) return nullptr;
    D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&d);
    return d == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource)) : nullptr;
}

HRESULT TextureBase::create(Device* device) {
    (void)device;
    const GlFormat& f = glFormat(format);
    if (!f.internalFormat) return E_INVALIDARG;
    if (width == 0 || height == 0 || depth == 0 || arraySize == 0) return E_INVALIDARG;
    if (mipLevels == 0) mipLevels = fullMipCount(width, dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D ? 1 : height,
                                                 dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? depth : 1);
    UINT maxLevels = fullMipCount(width, height, depth);
    if (mipLevels > maxLevels || mipLevels > D3D11_REQ_MIP_LEVELS) return E_INVALIDARG;
    internalFormat = f.internalFormat;
    if (bindFlags & D3D11_BIND_DEPTH_STENCIL) {
        DXGI_FORMAT twin = depthTwin(format);
        if (format == DXGI_FORMAT_R32_TYPELESS) twin = DXGI_FORMAT_D32_FLOAT;
        if (format == DXGI_FORMAT_R16_TYPELESS) twin = DXGI_FORMAT_D16_UNORM;
        if (twin == DXGI_FORMAT_UNKNOWN || dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) return E_INVALIDARG;
        internalFormat = glFormat(twin).internalFormat;
    } else if (f.kind == FormatKind::Depth || f.kind == FormatKind::DepthStencil) {
        if (bindFlags & D3D11_BIND_RENDER_TARGET) return E_INVALIDARG;
    }
    if ((bindFlags & D3D11_BIND_RENDER_TARGET) && !f.renderable) return E_INVALIDARG;
    if (f.kind == FormatKind::Compressed && (bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)))
        return E_INVALIDARG;

    switch (dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            if (width > D3D11_REQ_TEXTURE1D_U_DIMENSION || arraySize > D3D11_REQ_TEXTURE1D_ARRAY_AXIS_DIMENSION)
                return E_INVALIDARG;
            if (f.kind == FormatKind::Compressed) return E_INVALIDARG;
            target = arraySize > 1 ? GL_TEXTURE_1D_ARRAY : GL_TEXTURE_1D;
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            if (width > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION || height > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
                arraySize > D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION)
                return E_INVALIDARG;
            if (cube) {
                if (arraySize % 6 != 0 || width != height) return E_INVALIDARG;
                target = arraySize == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_CUBE_MAP_ARRAY;
            } else {
                target = arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
            }
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            if (width > D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION || height > D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION ||
                depth > D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION)
                return E_INVALIDARG;
            target = GL_TEXTURE_3D;
            break;
        default: return E_INVALIDARG;
    }

    if (usage == D3D11_USAGE_STAGING) {
        // Staging textures are CPU memory only: the source or destination of CopyResource.
        if (bindFlags != 0) return E_INVALIDARG;
        try {
            cpu.resize(subresourceCount());
            for (UINT s = 0; s < subresourceCount(); ++s) cpu[s].assign(subresourceBytes(s % mipLevels), 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    if (usage == D3D11_USAGE_DYNAMIC && (mipLevels != 1 || arraySize != 1 || !(cpuAccess & D3D11_CPU_ACCESS_WRITE)))
        return E_INVALIDARG;

    clearGlErrors();
    glCreateTextures(target, 1, &name);
    switch (target) {
        case GL_TEXTURE_1D: glTextureStorage1D(name, mipLevels, internalFormat, width); break;
        case GL_TEXTURE_1D_ARRAY: glTextureStorage2D(name, mipLevels, internalFormat, width, arraySize); break;
        case GL_TEXTURE_2D:
        case GL_TEXTURE_CUBE_MAP: glTextureStorage2D(name, mipLevels, internalFormat, width, height); break;
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_CUBE_MAP_ARRAY: glTextureStorage3D(name, mipLevels, internalFormat, width, height, arraySize); break;
        case GL_TEXTURE_3D: glTextureStorage3D(name, mipLevels, internalFormat, width, height, depth); break;
    }
    if (glFailed()) {
        glDeleteTextures(1, &name);
        name = 0;
        return E_INVALIDARG;
    }
    glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, 0);
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(mipLevels - 1));
    if (f.swizzle[3]) glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    if (internalFormat == GL_DEPTH24_STENCIL8 || internalFormat == GL_DEPTH32F_STENCIL8)
        glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    return S_OK;
}

void TextureBase::destroy() {
    if (name) glDeleteTextures(1, &name);
    name = 0;
    if (pendingCopy) glDeleteSync(pendingCopy);
    pendingCopy = nullptr;
    if (packBuffer) glDeleteBuffers(1, &packBuffer);
    packBuffer = 0;
}

void TextureBase::write(UINT subresource, const D3D11_BOX* box, const void* data, UINT srcRowPitch,
                        UINT srcDepthPitch) {
    if (!data || subresource >= subresourceCount()) return;
    const UINT mip = subresource % mipLevels;
    const UINT slice = subresource / mipLevels;
    UINT x = 0, y = 0, z = 0, w = mipWidth(mip), h = mipHeight(mip), d = mipDepth(mip);
    if (box) {
        if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front) return;
        if (box->right > w || box->bottom > h || box->back > d) return;
        x = box->left;
        y = box->top;
        z = box->front;
        w = box->right - box->left;
        h = box->bottom - box->top;
        d = box->back - box->front;
    }
    const GlFormat& f = glFormat(format);
    const UINT tightRow = rowPitchOf(format, w);
    const UINT rows = rowCountOf(format, h);
    const UINT tightSlice = tightRow * rows;
    if (srcRowPitch == 0) srcRowPitch = tightRow;
    if (srcDepthPitch == 0) srcDepthPitch = srcRowPitch * rows;

    if (usage == D3D11_USAGE_STAGING) {
        finishCopy();  // a copy still landing would overwrite what is written here
        std::vector<unsigned char>& dst = cpu[subresource];
        const UINT dstRow = rowPitch(mip), dstSlice = depthPitch(mip);
        const UINT bx = isCompressed(format) ? x / 4 : x, by = isCompressed(format) ? y / 4 : y;
        for (UINT k = 0; k < d; ++k)
            for (UINT r = 0; r < rows; ++r)
                std::memcpy(dst.data() + (z + k) * dstSlice + (by + r) * dstRow + bx * f.bytes,
                            static_cast<const unsigned char*>(data) + k * srcDepthPitch + r * srcRowPitch, tightRow);
        return;
    }

    // Repack to tight rows when the source pitch says otherwise.
    const unsigned char* src = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> packed;
    if (srcRowPitch != tightRow || (d > 1 && srcDepthPitch != tightSlice)) {
        packed.resize(static_cast<std::size_t>(tightSlice) * d);
        for (UINT k = 0; k < d; ++k)
            for (UINT r = 0; r < rows; ++r)
                std::memcpy(packed.data() + k * tightSlice + r * tightRow, src + k * srcDepthPitch + r * srcRowPitch,
                            tightRow);
        src = packed.data();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    const GLsizei bytes = static_cast<GLsizei>(tightSlice * d);
    const bool compressed = f.kind == FormatKind::Compressed;
    switch (target) {
        case GL_TEXTURE_1D:
            glTextureSubImage1D(name, mip, x, w, f.uploadFormat, f.uploadType, src);
            break;
        case GL_TEXTURE_1D_ARRAY:
            glTextureSubImage2D(name, mip, x, slice, w, 1, f.uploadFormat, f.uploadType, src);
            break;
        case GL_TEXTURE_2D:
            if (compressed)
                glCompressedTextureSubImage2D(name, mip, x, y, w, h, internalFormat, bytes, src);
            else
                glTextureSubImage2D(name, mip, x, y, w, h, f.uploadFormat, f.uploadType, src);
            break;
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_CUBE_MAP:
        case GL_TEXTURE_CUBE_MAP_ARRAY:
            if (compressed)
                glCompressedTextureSubImage3D(name, mip, x, y, slice, w, h, 1, internalFormat, bytes, src);
            else
                glTextureSubImage3D(name, mip, x, y, slice, w, h, 1, f.uploadFormat, f.uploadType, src);
            break;
        case GL_TEXTURE_3D:
            if (compressed)
                glCompressedTextureSubImage3D(name, mip, x, y, z, w, h, d, internalFormat, bytes, src);
            else
                glTextureSubImage3D(name, mip, x, y, z, w, h, d, f.uploadFormat, f.uploadType, src);
            break;
    }
}

void TextureBase::read(UINT subresource, void* out, std::size_t size) {
    const UINT mip = subresource % mipLevels;
    const UINT slice = subresource / mipLevels;
    const GlFormat& f = glFormat(format);
    GLint zoff = 0;
    GLsizei d = static_cast<GLsizei>(mipDepth(mip));
    GLsizei h = static_cast<GLsizei>(mipHeight(mip));
    if (target == GL_TEXTURE_1D_ARRAY) {
        zoff = 0;
        h = 1;
    }
    if (target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY) {
        zoff = static_cast<GLint>(slice);
        d = 1;
    }
    GLint yoff = target == GL_TEXTURE_1D_ARRAY ? static_cast<GLint>(slice) : 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (f.kind == FormatKind::Compressed) {
        glGetCompressedTextureSubImage(name, mip, 0, yoff, zoff, mipWidth(mip), h, d, static_cast<GLsizei>(size), out);
    } else if (f.kind == FormatKind::Depth || f.kind == FormatKind::DepthStencil) {
        std::memset(out, 0, size);  // depth contents are not read back
    } else {
        glGetTextureSubImage(name, mip, 0, yoff, zoff, mipWidth(mip), h, d, f.uploadFormat, f.uploadType,
                             static_cast<GLsizei>(size), out);
    }
}

bool TextureBase::startCopyFrom(const TextureBase& source) {
    const GlFormat& f = glFormat(source.format);
    if (usage != D3D11_USAGE_STAGING || subresourceCount() != 1 || cpu.size() != 1 || !source.name ||
        source.target != GL_TEXTURE_2D || source.subresourceCount() != 1 || f.kind == FormatKind::Compressed ||
        f.kind == FormatKind::Depth || f.kind == FormatKind::DepthStencil)
        return false;
    finishCopy();
    const GLsizeiptr size = static_cast<GLsizeiptr>(cpu[0].size());
    if (!packBuffer) {
        glCreateBuffers(1, &packBuffer);
        glNamedBufferStorage(packBuffer, size, nullptr, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glGetTextureSubImage(source.name, 0, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1,
                         f.uploadFormat, f.uploadType, static_cast<GLsizei>(size), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    pendingCopy = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the copy starts now, not when the next frame is flushed
    return true;
}

bool TextureBase::copyRunning() {
    if (!pendingCopy) return false;
    const GLenum state = glClientWaitSync(pendingCopy, 0, 0);
    return state == GL_TIMEOUT_EXPIRED;
}

void TextureBase::finishCopy() {
    if (!pendingCopy) return;
    while (glClientWaitSync(pendingCopy, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(pendingCopy);
    pendingCopy = nullptr;
    glGetNamedBufferSubData(packBuffer, 0, static_cast<GLsizeiptr>(cpu[0].size()), cpu[0].data());
}

// --- views ---------------------------------------------------------------------------------------

namespace {

// A GL texture view; 0 on failure.
GLuint makeView(TextureBase* t, GLenum target, GLenum internalFormat, UINT minLevel, UINT levels, UINT minLayer,
                UINT layers) {
    if (t->usage == D3D11_USAGE_STAGING || !t->name) return 0;
    clearGlErrors();
    GLuint v = 0;
    glGenTextures(1, &v);  // a view needs a name that has never been bound
    glTextureView(v, target, t->name, internalFormat, minLevel, levels, minLayer, layers);
    if (glFailed()) {
        glDeleteTextures(1, &v);
        return 0;
    }
    return v;
}

}  // namespace

ShaderResourceView::ShaderResourceView(Device* device, ID3D11Resource* resource,
                                       const D3D11_SHADER_RESOURCE_VIEW_DESC& desc)
    : Child(device), resource_(resource), texture_(textureOf(resource)), desc_(desc) {
    resource_->AddRef();
}

ShaderResourceView::~ShaderResourceView() {
    if (device() && ownsName_ && name_) glDeleteTextures(1, &name_);
    resource_->Release();
}

void ShaderResourceView::GetResource(ID3D11Resource** resource) {
    if (!resource) return;
    *resource = resource_;
    resource_->AddRef();
}

HRESULT ShaderResourceView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_SHADER_RESOURCE) || !t->name) return E_INVALIDARG;
    const D3D11_SHADER_RESOURCE_VIEW_DESC& d = desc_;
    if (!viewCompatible(t->format, d.Format) && !(depthTwin(t->format) != DXGI_FORMAT_UNKNOWN &&
                                                   depthTwin(t->format) == depthTwin(d.Format)) &&
        !((t->format == DXGI_FORMAT_R32_TYPELESS && d.Format == DXGI_FORMAT_R32_FLOAT) ||
          (t->format == DXGI_FORMAT_R16_TYPELESS && d.Format == DXGI_FORMAT_R16_UNORM)))
        return E_INVALIDARG;
    const GlFormat& vf = glFormat(d.Format);
    if (!vf.internalFormat || vf.typeless) return E_INVALIDARG;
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
            slices = d.TextureCubeArray.NumCubes * 6;
            break;
        default: return E_INVALIDARG;
    }
    if (levels == static_cast<UINT>(-1)) levels = t->mipLevels > mostDetailed ? t->mipLevels - mostDetailed : 0;
    if (levels == 0 || mostDetailed + levels > t->mipLevels) return E_INVALIDARG;
    if (slices == 0 || firstSlice + slices > t->arraySize) return E_INVALIDARG;
    GLenum viewFormat = vf.internalFormat;
    if (vf.kind == FormatKind::Depth || vf.kind == FormatKind::DepthStencil || depthTwin(t->format) != DXGI_FORMAT_UNKNOWN ||
        (t->bindFlags & D3D11_BIND_DEPTH_STENCIL))
        viewFormat = t->internalFormat;  // depth storage is sampled as depth
    const bool whole = target_ == t->target && viewFormat == t->internalFormat && mostDetailed == 0 &&
                       levels == t->mipLevels && firstSlice == 0 && slices == t->arraySize;
    if (whole) {
        name_ = t->name;
        return S_OK;
    }
    name_ = makeView(t, target_, viewFormat, mostDetailed, levels, firstSlice, slices);
    if (!name_) return E_INVALIDARG;
    ownsName_ = true;
    if (vf.swizzle[3]) glTextureParameteriv(name_, GL_TEXTURE_SWIZZLE_RGBA, vf.swizzle);
    return S_OK;
}

RenderTargetView::RenderTargetView(Device* device, ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC& desc)
    : Child(device), resource_(resource), texture_(textureOf(resource)), desc_(desc) {
    resource_->AddRef();
}

RenderTargetView::~RenderTargetView() {
    if (device()) {
        if (device()->hasContext()) device()->context().forgetView(serial());
        if (clearFbo_) glDeleteFramebuffers(1, &clearFbo_);
        if (viewName_) glDeleteTextures(1, &viewName_);
    }
    resource_->Release();
}

void RenderTargetView::GetResource(ID3D11Resource** resource) {
    if (!resource) return;
    *resource = resource_;
    resource_->AddRef();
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
            count = desc_.Texture3D.WSize == static_cast<UINT>(-1) ? t->mipDepth(mip) - first : desc_.Texture3D.WSize;
            layered = true;
            break;
        default: return E_INVALIDARG;
    }
    const UINT layersAvailable = t->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? t->mipDepth(mip) : t->arraySize;
    if (mip >= t->mipLevels || count == 0 || first + count > layersAvailable) return E_INVALIDARG;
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
        attachment_.layer = (t->arraySize > 1 || t->cube) ? 0 : -1;
    } else {
        attachment_.layer = count == layersAvailable && first == 0 && t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D
                                ? -1
                                : static_cast<GLint>(first);
        if (t->arraySize == 1 && t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE3D) attachment_.layer = -1;
    }
    return S_OK;
}

namespace {

void attach(GLuint fbo, GLenum point, const Attachment& a) {
    if (a.layer < 0)
        glNamedFramebufferTexture(fbo, point, a.texture, a.level);
    else
        glNamedFramebufferTextureLayer(fbo, point, a.texture, a.level, a.layer);
}

}  // namespace

GLuint RenderTargetView::clearFramebuffer() {
    if (!clearFbo_) {
        glCreateFramebuffers(1, &clearFbo_);
        attach(clearFbo_, GL_COLOR_ATTACHMENT0, attachment_);
        glNamedFramebufferDrawBuffer(clearFbo_, GL_COLOR_ATTACHMENT0);
    }
    return clearFbo_;
}

DepthStencilView::DepthStencilView(Device* device, ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC& desc)
    : Child(device), resource_(resource), texture_(textureOf(resource)), desc_(desc) {
    resource_->AddRef();
}

DepthStencilView::~DepthStencilView() {
    if (device()) {
        if (device()->hasContext()) device()->context().forgetView(serial());
        if (clearFbo_) glDeleteFramebuffers(1, &clearFbo_);
    }
    resource_->Release();
}

void DepthStencilView::GetResource(ID3D11Resource** resource) {
    if (!resource) return;
    *resource = resource_;
    resource_->AddRef();
}

HRESULT DepthStencilView::init() {
    TextureBase* t = texture_;
    if (!t || !(t->bindFlags & D3D11_BIND_DEPTH_STENCIL) || !t->name) return E_INVALIDARG;
    DXGI_FORMAT twin = depthTwin(desc_.Format);
    if (twin != desc_.Format) return E_INVALIDARG;  // must be a depth format
    if (glFormat(twin).internalFormat != t->internalFormat) return E_INVALIDARG;
    hasStencil_ = glFormat(twin).kind == FormatKind::DepthStencil;
    switch (desc_.ViewDimension) {
        case D3D11_DSV_DIMENSION_TEXTURE2D:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || desc_.Texture2D.MipSlice >= t->mipLevels)
                return E_INVALIDARG;
            attachment_ = {t->name, static_cast<GLint>(desc_.Texture2D.MipSlice), t->arraySize > 1 ? 0 : -1};
            return S_OK;
        case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
            if (t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || desc_.Texture2DArray.MipSlice >= t->mipLevels ||
                desc_.Texture2DArray.FirstArraySlice >= t->arraySize)
                return E_INVALIDARG;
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
        glNamedFramebufferDrawBuffer(clearFbo_, GL_NONE);
    }
    return clearFbo_;
}

// --- shaders ---------------------------------------------------------------------------------------

HRESULT ShaderProgramGl::build(GLenum stage, GLint firstUnit) {
    const char* src = blob.glsl.c_str();
    clearGlErrors();
    const TraceTimer timer;
    program = glCreateShaderProgramv(stage, 1, &src);
    timer.emit(TraceKind::Link, blob.sourceName.c_str(), blob.entryPoint.c_str());
    GLint linked = 0;
    if (program) glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!program || !linked) {
        if (program) {
            char log[2048] = {};
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            std::fprintf(stderr, "%s (%s): GL program failed: %s\n", blob.sourceName.c_str(), blob.entryPoint.c_str(), log);
            glDeleteProgram(program);
        }
        program = 0;
        return E_INVALIDARG;
    }
    GLint unit = firstUnit;
    for (const CombinedSampler& s : blob.samplers) {
        GLint loc = glGetUniformLocation(program, s.glslName.c_str());
        if (loc >= 0) glProgramUniform1i(program, loc, unit);
        ++unit;
    }
    if (blob.depthClipUniform) depthClipLocation = glGetUniformLocation(program, "lv_depthClip");
    buffers.clear();
    for (const ConstantBufferInfo& cb : blob.constantBuffers) {
        Buffer b;
        b.info = &cb;
        for (const ConstantMember& m : cb.members) {
            GLint loc = glGetUniformLocation(program, m.count > 1 ? (m.glslName + "[0]").c_str() : m.glslName.c_str());
            if (loc >= 0) b.members.push_back({loc, &m});
        }
        buffers.push_back(std::move(b));
    }
    return glFailed() ? E_INVALIDARG : S_OK;
}

void ShaderProgramGl::destroy() {
    if (program) glDeleteProgram(program);
    program = 0;
}

InputLayout::~InputLayout() {
    if (device() && vao) glDeleteVertexArrays(1, &vao);
}

// --- states ----------------------------------------------------------------------------------------

D3D11_BLEND_DESC defaultBlendDesc() {
    D3D11_BLEND_DESC d = {};
    for (auto& rt : d.RenderTarget) {
        rt.BlendEnable = FALSE;
        rt.SrcBlend = D3D11_BLEND_ONE;
        rt.DestBlend = D3D11_BLEND_ZERO;
        rt.BlendOp = D3D11_BLEND_OP_ADD;
        rt.SrcBlendAlpha = D3D11_BLEND_ONE;
        rt.DestBlendAlpha = D3D11_BLEND_ZERO;
        rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    }
    return d;
}

D3D11_DEPTH_STENCIL_DESC defaultDepthStencilDesc() {
    D3D11_DEPTH_STENCIL_DESC d = {};
    d.DepthEnable = TRUE;
    d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    d.DepthFunc = D3D11_COMPARISON_LESS;
    d.StencilEnable = FALSE;
    d.StencilReadMask = D3D11_DEFAULT_STENCIL_READ_MASK;
    d.StencilWriteMask = D3D11_DEFAULT_STENCIL_WRITE_MASK;
    d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    d.BackFace = d.FrontFace;
    return d;
}

D3D11_RASTERIZER_DESC defaultRasterizerDesc() {
    D3D11_RASTERIZER_DESC d = {};
    d.FillMode = D3D11_FILL_SOLID;
    d.CullMode = D3D11_CULL_BACK;
    d.FrontCounterClockwise = FALSE;
    d.DepthClipEnable = TRUE;
    return d;
}

D3D11_SAMPLER_DESC defaultSamplerDesc() {
    D3D11_SAMPLER_DESC d = {};
    d.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    d.MaxAnisotropy = 1;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    d.BorderColor[0] = d.BorderColor[1] = d.BorderColor[2] = d.BorderColor[3] = 1.0f;
    d.MinLOD = -D3D11_FLOAT32_MAX;
    d.MaxLOD = D3D11_FLOAT32_MAX;
    return d;
}

namespace {

GLenum addressMode(D3D11_TEXTURE_ADDRESS_MODE m) {
    switch (m) {
        case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
        case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return 0;
    }
}

GLenum compareFunc(D3D11_COMPARISON_FUNC f) {
    switch (f) {
        case D3D11_COMPARISON_NEVER: return GL_NEVER;
        case D3D11_COMPARISON_LESS: return GL_LESS;
        case D3D11_COMPARISON_EQUAL: return GL_EQUAL;
        case D3D11_COMPARISON_LESS_EQUAL: return GL_LEQUAL;
        case D3D11_COMPARISON_GREATER: return GL_GREATER;
        case D3D11_COMPARISON_NOT_EQUAL: return GL_NOTEQUAL;
        case D3D11_COMPARISON_GREATER_EQUAL: return GL_GEQUAL;
        case D3D11_COMPARISON_ALWAYS: return GL_ALWAYS;
        default: return 0;
    }
}

}  // namespace

GLuint makeSampler(const D3D11_SAMPLER_DESC& d) {
    GLuint s = 0;
    glCreateSamplers(1, &s);
    const UINT f = static_cast<UINT>(d.Filter);
    const bool anisotropic = (f & 0x40) != 0;
    const bool minLinear = (f & 0x10) != 0 || anisotropic;
    const bool magLinear = (f & 0x04) != 0 || anisotropic;
    const bool mipLinear = (f & 0x01) != 0 || anisotropic;
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, addressMode(d.AddressU));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, addressMode(d.AddressV));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, addressMode(d.AddressW));
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.MipLODBias);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.MinLOD);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.MaxLOD);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, d.BorderColor);
    if (anisotropic) glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::max(1u, d.MaxAnisotropy)));
    if (f & 0x80) {
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, compareFunc(d.ComparisonFunc));
    }
    return s;
}

SamplerState::~SamplerState() {
    if (device() && name) glDeleteSamplers(1, &name);
}

HRESULT SamplerState::init() {
    if (!addressMode(desc.AddressU) || !addressMode(desc.AddressV) || !addressMode(desc.AddressW)) return E_INVALIDARG;
    if ((desc.Filter & 0x80) && !compareFunc(desc.ComparisonFunc)) return E_INVALIDARG;
    if (std::isnan(desc.MinLOD) || std::isnan(desc.MaxLOD) || desc.MaxAnisotropy > 16) return E_INVALIDARG;
    clearGlErrors();
    name = makeSampler(desc);
    return glFailed() ? E_INVALIDARG : S_OK;
}

// --- device ----------------------------------------------------------------------------------------

Device::Device(std::unique_ptr<GlContext> gl) : gl_(std::move(gl)) {}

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
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);

    std::vector<unsigned char> zeros(65536, 0);
    glCreateBuffers(1, &zeroBuffer_);
    glNamedBufferData(zeroBuffer_, static_cast<GLsizeiptr>(zeros.size()), zeros.data(), GL_STATIC_DRAW);
    glCreateVertexArrays(1, &emptyVao_);
    defaultSampler_ = makeSampler(defaultSamplerDesc());
    const float black[4] = {0, 0, 0, 0};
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
    context_ = std::make_unique<Context>(this);
    if (glFailed()) {
        lastError = "OpenGL set-up failed";
        return E_FAIL;
    }
    return S_OK;
}

void Device::makeCurrent() { gl_->makeCurrent(); }

GLuint Device::dummyTexture(GLenum target) const {
    for (auto& d : dummies_)
        if (d.first == target) return d.second;
    return 0;
}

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

void Device::untrack(ChildBase* child) { children_.erase(child); }

namespace {

template <class T, class I>
HRESULT finish(T* object, HRESULT hr, I** out) {
    if (FAILED(hr)) {
        object->Release();
        return hr;
    }
    if (out)
        *out = object;
    else
        object->Release();  // a validation-only call (null out pointer) succeeds without an object
    return hr == S_OK && !out ? S_FALSE : hr;
}

}  // namespace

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

HRESULT uploadInitial(TextureBase* t, const D3D11_SUBRESOURCE_DATA* data) {
    if (!data) {
        if (t->usage == D3D11_USAGE_IMMUTABLE) return E_INVALIDARG;
        return S_OK;
    }
    for (UINT s = 0; s < t->subresourceCount(); ++s) {
        if (!data[s].pSysMem) return E_INVALIDARG;
        t->write(s, nullptr, data[s].pSysMem, data[s].SysMemPitch, data[s].SysMemSlicePitch);
    }
    return glFailed() ? E_INVALIDARG : S_OK;
}

}  // namespace

HRESULT Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture1D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    makeCurrent();
    auto* t = new (std::nothrow) Texture1D(this, *desc);
    if (!t) return E_OUTOFMEMORY;
    t->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
    t->format = desc->Format;
    t->width = desc->Width;
    t->mipLevels = desc->MipLevels;
    t->arraySize = desc->ArraySize;
    t->usage = desc->Usage;
    t->bindFlags = desc->BindFlags;
    t->cpuAccess = desc->CPUAccessFlags;
    t->miscFlags = desc->MiscFlags;
    HRESULT hr = t->create(this);
    if (SUCCEEDED(hr)) {
        t->desc_.MipLevels = t->mipLevels;
        hr = uploadInitial(t, initialData);
    }
    return finish(t, hr, texture);
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture2D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    if (desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0) return E_INVALIDARG;
    makeCurrent();
    auto* t = new (std::nothrow) Texture2D(this, *desc);
    if (!t) return E_OUTOFMEMORY;
    t->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    t->format = desc->Format;
    t->width = desc->Width;
    t->height = desc->Height;
    t->mipLevels = desc->MipLevels;
    t->arraySize = desc->ArraySize;
    t->usage = desc->Usage;
    t->bindFlags = desc->BindFlags;
    t->cpuAccess = desc->CPUAccessFlags;
    t->miscFlags = desc->MiscFlags;
    t->cube = (desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    HRESULT hr = t->create(this);
    if (SUCCEEDED(hr)) {
        t->desc_.MipLevels = t->mipLevels;
        hr = uploadInitial(t, initialData);
    }
    return finish(t, hr, texture);
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture3D** texture) {
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    makeCurrent();
    auto* t = new (std::nothrow) Texture3D(this, *desc);
    if (!t) return E_OUTOFMEMORY;
    t->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    t->format = desc->Format;
    t->width = desc->Width;
    t->height = desc->Height;
    t->depth = desc->Depth;
    t->mipLevels = desc->MipLevels;
    t->usage = desc->Usage;
    t->bindFlags = desc->BindFlags;
    t->cpuAccess = desc->CPUAccessFlags;
    t->miscFlags = desc->MiscFlags;
    HRESULT hr = t->create(this);
    if (SUCCEEDED(hr)) {
        t->desc_.MipLevels = t->mipLevels;
        hr = uploadInitial(t, initialData);
    }
    return finish(t, hr, texture);
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                         ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    TextureBase* t = textureOf(resource);
    if (!t) return E_INVALIDARG;
    D3D11_SHADER_RESOURCE_VIEW_DESC d = {};
    if (desc) {
        d = *desc;
    } else {
        d.Format = t->format;
        switch (t->dimension) {
            case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
                d.ViewDimension = t->arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
                d.Texture1DArray = {0, t->mipLevels, 0, t->arraySize};
                break;
            case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
                if (t->cube) {
                    d.ViewDimension = t->arraySize > 6 ? D3D11_SRV_DIMENSION_TEXTURECUBEARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
                    d.TextureCubeArray = {0, t->mipLevels, 0, t->arraySize / 6};
                } else {
                    d.ViewDimension = t->arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D;
                    d.Texture2DArray = {0, t->mipLevels, 0, t->arraySize};
                }
                break;
            default:
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
                d.Texture3D = {0, t->mipLevels};
                break;
        }
    }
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
    D3D11_RENDER_TARGET_VIEW_DESC d = {};
    if (desc) {
        d = *desc;
    } else {
        d.Format = t->format;
        switch (t->dimension) {
            case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
                d.ViewDimension = t->arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE1DARRAY : D3D11_RTV_DIMENSION_TEXTURE1D;
                d.Texture1DArray = {0, 0, t->arraySize};
                break;
            case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
                d.ViewDimension = t->arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY : D3D11_RTV_DIMENSION_TEXTURE2D;
                d.Texture2DArray = {0, 0, t->arraySize};
                break;
            default:
                d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
                d.Texture3D = {0, 0, t->depth};
                break;
        }
    }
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
    D3D11_DEPTH_STENCIL_VIEW_DESC d = {};
    if (desc) {
        d = *desc;
    } else {
        d.Format = depthTwin(t->format);
        if (t->format == DXGI_FORMAT_R32_TYPELESS) d.Format = DXGI_FORMAT_D32_FLOAT;
        if (t->format == DXGI_FORMAT_R16_TYPELESS) d.Format = DXGI_FORMAT_D16_UNORM;
        d.ViewDimension = t->arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DARRAY : D3D11_DSV_DIMENSION_TEXTURE2D;
        d.Texture2DArray = {0, 0, t->arraySize};
    }
    makeCurrent();
    auto* v = new (std::nothrow) DepthStencilView(this, resource, d);
    if (!v) return E_OUTOFMEMORY;
    return finish(v, v->init(), view);
}

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT NumElements,
                                  const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11InputLayout** layout) {
    if (layout) *layout = nullptr;
    if ((!elements && NumElements) || NumElements > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT) return E_INVALIDARG;
    ShaderBlob blob;
    if (!deserialize(shaderBytecode, BytecodeLength, blob) || blob.stage != ShaderStage::Vertex) {
        lastError = "input layout: not vertex shader bytecode";
        return E_INVALIDARG;
    }
    struct Resolved {
        int location;
        const GlFormat* format;
        UINT slot, offset;
        bool instanced;
        UINT rate;
    };
    std::vector<Resolved> resolved;
    UINT nextOffset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    for (UINT i = 0; i < NumElements; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        const GlFormat& f = glFormat(e.Format);
        if (!e.SemanticName || f.vertexComponents == 0 || e.InputSlot >= kVbSlots) {
            lastError = "input layout: bad element " + std::to_string(i);
            return E_INVALIDARG;
        }
        std::string sem = e.SemanticName;
        for (char& c : sem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        UINT offset = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
        nextOffset[e.InputSlot] = offset + f.bytes;
        int location = -1;
        for (const SignatureElement& in : blob.inputs)
            if (in.semantic == sem && in.index == e.SemanticIndex) location = static_cast<int>(in.location);
        resolved.push_back({location, &f, e.InputSlot, offset, e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA,
                            e.InstanceDataStepRate});
    }
    // Every input of the vertex shader must be fed, with a matching kind of number.
    for (const SignatureElement& in : blob.inputs) {
        bool found = false;
        for (UINT i = 0; i < NumElements; ++i) {
            if (resolved[i].location != static_cast<int>(in.location)) continue;
            const bool integerInput = in.type == ScalarType::Int || in.type == ScalarType::Uint;
            if (integerInput != resolved[i].format->vertexInteger) {
                lastError = "input layout: " + in.semantic + std::to_string(in.index) + " has the wrong kind of format";
                return E_INVALIDARG;
            }
            found = true;
        }
        if (!found) {
            lastError = "input layout: the vertex shader input " + in.semantic + std::to_string(in.index) +
                        " has no element";
            return E_INVALIDARG;
        }
    }
    makeCurrent();
    auto* l = new (std::nothrow) InputLayout(this);
    if (!l) return E_OUTOFMEMORY;
    glCreateVertexArrays(1, &l->vao);
    for (const Resolved& r : resolved) {
        if (r.location < 0) continue;  // elements the shader does not read are fine
        const GLuint loc = static_cast<GLuint>(r.location);
        glEnableVertexArrayAttrib(l->vao, loc);
        const GLint size = r.format->vertexBgra ? GL_BGRA : r.format->vertexComponents;
        if (r.format->vertexInteger)
            glVertexArrayAttribIFormat(l->vao, loc, size, r.format->vertexType, r.offset);
        else
            glVertexArrayAttribFormat(l->vao, loc, size, r.format->vertexType, r.format->vertexNormalized, r.offset);
        glVertexArrayAttribBinding(l->vao, loc, r.slot);
        glVertexArrayBindingDivisor(l->vao, r.slot, r.instanced ? std::max(1u, r.rate) : 0);
        l->slotMask |= 1u << r.slot;
    }
    if (glFailed()) return finish(l, E_INVALIDARG, layout);
    return finish(l, S_OK, layout);
}

HRESULT Device::CreateVertexShader(const void* shaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                   ID3D11VertexShader** shader) {
    if (shader) *shader = nullptr;
    ShaderBlob blob;
    if (!deserialize(shaderBytecode, BytecodeLength, blob) || blob.stage != ShaderStage::Vertex) return E_INVALIDARG;
    makeCurrent();
    auto* s = new (std::nothrow) VertexShader(this);
    if (!s) return E_OUTOFMEMORY;
    s->blob = std::move(blob);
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

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    for (const auto& rt : desc->RenderTarget) {
        if (!rt.BlendEnable) continue;
        auto okBlend = [](D3D11_BLEND b) { return (b >= 1 && b <= 11) || (b >= 14 && b <= 19); };
        auto okOp = [](D3D11_BLEND_OP o) { return o >= 1 && o <= 5; };
        if (!okBlend(rt.SrcBlend) || !okBlend(rt.DestBlend) || !okBlend(rt.SrcBlendAlpha) ||
            !okBlend(rt.DestBlendAlpha) || !okOp(rt.BlendOp) || !okOp(rt.BlendOpAlpha))
            return E_INVALIDARG;
    }
    auto* s = new (std::nothrow) BlendState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    auto okOp = [](D3D11_STENCIL_OP o) { return o >= 1 && o <= 8; };
    auto okFunc = [](D3D11_COMPARISON_FUNC f) { return f >= 1 && f <= 8; };
    if (desc->DepthEnable && !okFunc(desc->DepthFunc)) return E_INVALIDARG;
    if (desc->StencilEnable) {
        for (const auto* f : {&desc->FrontFace, &desc->BackFace})
            if (!okOp(f->StencilFailOp) || !okOp(f->StencilDepthFailOp) || !okOp(f->StencilPassOp) ||
                !okFunc(f->StencilFunc))
                return E_INVALIDARG;
    }
    auto* s = new (std::nothrow) DepthStencilState(this, *desc);
    if (!s) return E_OUTOFMEMORY;
    return finish(s, S_OK, state);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if ((desc->FillMode != D3D11_FILL_SOLID && desc->FillMode != D3D11_FILL_WIREFRAME) || desc->CullMode < 1 ||
        desc->CullMode > 3)
        return E_INVALIDARG;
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

HRESULT Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
    if (!support) return E_INVALIDARG;
    *support = 0;
    const GlFormat& f = glFormat(format);
    if (!f.internalFormat) return E_FAIL;
    UINT s = 0;
    const bool depth = f.kind == FormatKind::Depth || f.kind == FormatKind::DepthStencil;
    if (depth) {
        if (depthTwin(format) == format) s |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
        else s |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        s |= D3D11_FORMAT_SUPPORT_MIP;
    } else if (f.kind == FormatKind::Compressed) {
        s |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
             D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
        const bool bptc = format >= DXGI_FORMAT_BC6H_TYPELESS && format <= DXGI_FORMAT_BC7_UNORM_SRGB;
        if (bptc) s |= D3D11_FORMAT_SUPPORT_TEXTURE3D;
    } else {
        s |= D3D11_FORMAT_SUPPORT_TEXTURE1D | D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURE3D |
             D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_MIP |
             D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
        if (f.kind != FormatKind::Uint && f.kind != FormatKind::Sint) s |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        if (f.renderable) {
            s |= D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_MIP_AUTOGEN;
            if (f.kind != FormatKind::Uint && f.kind != FormatKind::Sint) s |= D3D11_FORMAT_SUPPORT_BLENDABLE;
        }
        if (f.vertexComponents) s |= D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
        if (format == DXGI_FORMAT_R16_UINT || format == DXGI_FORMAT_R32_UINT) s |= D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER;
        if (format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM ||
            format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
            s |= D3D11_FORMAT_SUPPORT_DISPLAY;
    }
    if (f.typeless) s &= ~static_cast<UINT>(D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                                            D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE |
                                            D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER | D3D11_FORMAT_SUPPORT_DISPLAY);
    *support = s;
    return S_OK;
}

}  // namespace lv::gpu
