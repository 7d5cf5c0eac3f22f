// Buffers and textures over OpenGL 4.5.

#include "platform/gpu/gl_device.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gpu/gl_internal.h"

namespace lv::gpu {

// --- buffers -------------------------------------------------------------------------------------

Buffer::Buffer(Device* device, const D3D11_BUFFER_DESC& desc) : Child(device), desc_(desc) {}

// The GL buffer is deleted only while the device is still attached and a name was created;
// constant buffers never get a name, so nothing is deleted for them.
Buffer::~Buffer() {
    if (device() && name_) glDeleteBuffers(1, &name_);
}

// Validates the description, builds a zero-filled shadow copy and copies any initial data into it.
// Constant buffers stop there and keep the shadow as their only store. Other buffers get a GL
// buffer filled from the shadow. Only dynamic buffers keep the shadow afterwards, because upload
// reads from it.
HRESULT Buffer::init(const D3D11_SUBRESOURCE_DATA* data) {
    if (FAILED(api::checkBufferDesc(desc_, data))) return E_INVALIDARG;
    try {
        // Zero-filling means a buffer created without initial data reads back as zeros; an
        // allocation failure is reported as E_OUTOFMEMORY rather than thrown.
        shadow_.assign(desc_.ByteWidth, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Exactly ByteWidth bytes are copied from pSysMem, so the caller's data must be at least that
    // long.
    if (data && data->pSysMem) std::memcpy(shadow_.data(), data->pSysMem, desc_.ByteWidth);
    if (isConstant()) return S_OK;  // constant buffers live in memory and are sent as uniforms
    // Pending errors are drained first so glFailed below reports only what the create and fill
    // calls raised.
    clearGlErrors();
    glCreateBuffers(1, &name_);
    glNamedBufferData(name_, desc_.ByteWidth, shadow_.data(),
                      desc_.Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    if (glFailed()) return E_OUTOFMEMORY;
    // Non-dynamic buffers are never uploaded again, so their shadow is emptied and shrink_to_fit
    // asks for its capacity back.
    if (desc_.Usage != D3D11_USAGE_DYNAMIC) {
        shadow_.clear();
        shadow_.shrink_to_fit();
    }
    return S_OK;
}

// Sends shadow bytes [begin, end) to GL, so the caller must write the shadow first. It does
// nothing for buffers without a GL name, such as constant buffers, or for an empty range. For
// example, on a 256-byte buffer, begin 0 and end 256 respecifies the whole store, while begin 16
// and end 48 sends 32 bytes at offset 16.
void Buffer::upload(std::uint32_t begin, std::uint32_t end) {
    if (!name_ || begin >= end) return;
    // The test uses >= rather than ==, so a range starting at zero that runs past the end still
    // counts as the whole buffer.
    if (begin == 0 && end >= desc_.ByteWidth) {
        // A new store for the whole buffer: draws still reading the old one never wait.
        glNamedBufferData(name_, desc_.ByteWidth, shadow_.data(),
                          desc_.Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    } else {
        glNamedBufferSubData(name_, begin, end - begin, shadow_.data() + begin);
    }
}

// --- textures ------------------------------------------------------------------------------------

HRESULT TextureBase::create(Device* device) {
    (void)device;
    // Validates the texture description, fills in a full mip chain when none is given, and picks
    // the GL internal format and target. Staging textures then get CPU memory only; all others get
    // immutable GL storage. A format without an internal format is rejected.
    const GlFormat& f = glFormat(format);
    if (!f.internalFormat) return E_INVALIDARG;
    if (width == 0 || height == 0 || depth == 0 || arraySize == 0) return E_INVALIDARG;
    // A mip count of zero means the full chain. 1D textures count it as if their height were 1,
    // and non-3D textures as if their depth were 1.
    if (mipLevels == 0) mipLevels = fullMipCount(width, dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D ? 1 : height,
                                                 dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? depth : 1);
    UINT maxLevels = fullMipCount(width, height, depth);
    if (mipLevels > maxLevels || mipLevels > D3D11_REQ_MIP_LEVELS) return E_INVALIDARG;
    internalFormat = f.internalFormat;
    // Depth-stencil bindings store the depth twin of the format. The typeless R32 and R16 formats
    // are mapped to D32_FLOAT and D16_UNORM explicitly. 3D depth textures, and formats that have
    // no twin, are rejected.
    if (bindFlags & D3D11_BIND_DEPTH_STENCIL) {
        DXGI_FORMAT twin = depthTwin(format);
        if (format == DXGI_FORMAT_R32_TYPELESS) twin = DXGI_FORMAT_D32_FLOAT;
        if (format == DXGI_FORMAT_R16_TYPELESS) twin = DXGI_FORMAT_D16_UNORM;
        if (twin == DXGI_FORMAT_UNKNOWN || dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) return E_INVALIDARG;
        internalFormat = glFormat(twin).internalFormat;
    } else if (f.kind == FormatKind::Depth || f.kind == FormatKind::DepthStencil) {
        if (bindFlags & D3D11_BIND_RENDER_TARGET) return E_INVALIDARG;
    }
    // Renderability and compression are checked against the format as given, not its depth twin.
    if ((bindFlags & D3D11_BIND_RENDER_TARGET) && !f.renderable) return E_INVALIDARG;
    if (f.kind == FormatKind::Compressed && (bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)))
        return E_INVALIDARG;

    // Checks the size limits of each dimension and chooses the GL target; an array size above 1
    // selects the array variant.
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
            // Cubes need square faces and a multiple of six slices. Exactly 6 gives a cube map; 12
            // gives a cube map array of two cubes.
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

    // Subresource s is mip s % mipLevels of slice s / mipLevels. Each one gets its own zeroed
    // vector sized for its mip.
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
    // Dynamic textures must be a single mip of a single slice, writable by the CPU.
    if (usage == D3D11_USAGE_DYNAMIC && (mipLevels != 1 || arraySize != 1 || !(cpuAccess & D3D11_CPU_ACCESS_WRITE)))
        return E_INVALIDARG;

    clearGlErrors();
    glCreateTextures(target, 1, &name);
    // 1D arrays use the height of 2D storage for slices, cube maps allocate as 2D with six implied
    // faces, and 2D and cube arrays use the third extent for layers.
    switch (target) {
        case GL_TEXTURE_1D: glTextureStorage1D(name, mipLevels, internalFormat, width); break;
        case GL_TEXTURE_1D_ARRAY: glTextureStorage2D(name, mipLevels, internalFormat, width, arraySize); break;
        case GL_TEXTURE_2D:
        case GL_TEXTURE_CUBE_MAP: glTextureStorage2D(name, mipLevels, internalFormat, width, height); break;
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_CUBE_MAP_ARRAY: glTextureStorage3D(name, mipLevels, internalFormat, width, height, arraySize); break;
        case GL_TEXTURE_3D: glTextureStorage3D(name, mipLevels, internalFormat, width, height, depth); break;
    }
    // On failure the name is deleted and reset, so destroy will not delete it again; any storage
    // error is reported as E_INVALIDARG.
    if (glFailed()) {
        glDeleteTextures(1, &name);
        name = 0;
        return E_INVALIDARG;
    }
    // Limiting base and max level to the allocated levels keeps sampling from reaching levels that
    // were never allocated.
    glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, 0);
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(mipLevels - 1));
    // The swizzle is set only when its fourth entry is nonzero.
    if (f.swizzle[3]) glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    // Combined depth-stencil textures are sampled as their depth component.
    if (internalFormat == GL_DEPTH24_STENCIL8 || internalFormat == GL_DEPTH32F_STENCIL8)
        glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    return S_OK;
}

// Releases the texture, any pending fence and the pack buffer. Each handle is zeroed, so a second
// call does nothing.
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
    // A null source or an out-of-range subresource is ignored silently.
    if (!data || subresource >= subresourceCount()) return;
    const UINT mip = subresource % mipLevels;
    const UINT slice = subresource / mipLevels;
    // Without a box, the write covers the whole mip.
    UINT x = 0, y = 0, z = 0, w = mipWidth(mip), h = mipHeight(mip), d = mipDepth(mip);
    if (box) {
        // Empty or inverted boxes, and boxes reaching past the mip's extent, are ignored.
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
    // A zero pitch means tightly packed. For example, tightRow 1024 and 256 rows give a depth
    // pitch of 262144.
    if (srcRowPitch == 0) srcRowPitch = tightRow;
    if (srcDepthPitch == 0) srcDepthPitch = srcRowPitch * rows;

    if (usage == D3D11_USAGE_STAGING) {
        finishCopy();  // a copy still landing would overwrite what is written here
        std::vector<unsigned char>& dst = cpu[subresource];
        const UINT dstRow = rowPitch(mip), dstSlice = depthPitch(mip);
        // Compressed formats address 4x4 blocks, so pixel coordinates become block coordinates and
        // f.bytes is taken per block; x = 8 becomes block column 2.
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
    // Repacking happens only when the row pitch differs, or when the depth pitch differs for a box
    // more than one slice deep.
    if (srcRowPitch != tightRow || (d > 1 && srcDepthPitch != tightSlice)) {
        packed.resize(static_cast<std::size_t>(tightSlice) * d);
        for (UINT k = 0; k < d; ++k)
            for (UINT r = 0; r < rows; ++r)
                std::memcpy(packed.data() + k * tightSlice + r * tightRow, src + k * srcDepthPitch + r * srcRowPitch,
                            tightRow);
        src = packed.data();
    }
    // Byte alignment, zero row length and image height, and no unpack buffer make GL read src as
    // tight rows from client memory.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // The byte count is passed only to the compressed uploads, which need the image size.
    const GLsizei bytes = static_cast<GLsizei>(tightSlice * d);
    const bool compressed = f.kind == FormatKind::Compressed;
    switch (target) {
        case GL_TEXTURE_1D:
            glTextureSubImage1D(name, mip, x, w, f.uploadFormat, f.uploadType, src);
            break;
        case GL_TEXTURE_1D_ARRAY:
            // In 1D arrays the slice is a row of the 2D storage, one row high.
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
            // Array and cube targets take the slice as the z offset, one layer deep, so a box's
            // depth is not used here.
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

// Reads a whole mip of one slice into out; size is the byte capacity given to GL. 1D arrays select
// the slice through y with height 1; array and cube targets select it through z with depth 1.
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
    // Pack state is set to tight byte-aligned rows into client memory, matching what write
    // assumes.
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

// Starts an asynchronous readback into this staging texture. It only handles the case where both
// textures have a single subresource and the source is a plain 2D, uncompressed, non-depth
// texture. The GPU writes into packBuffer and a fence marks the end; finishCopy later moves the
// bytes into cpu[0]. It returns false when the case is not handled.
bool TextureBase::startCopyFrom(const TextureBase& source) {
    const GlFormat& f = glFormat(source.format);
    if (usage != D3D11_USAGE_STAGING || subresourceCount() != 1 || cpu.size() != 1 || !source.name ||
        source.target != GL_TEXTURE_2D || source.subresourceCount() != 1 || f.kind == FormatKind::Compressed ||
        f.kind == FormatKind::Depth || f.kind == FormatKind::DepthStencil)
        return false;
    // A previous copy is completed first, so its data lands and its fence is not lost.
    finishCopy();
    const GLsizeiptr size = static_cast<GLsizeiptr>(cpu[0].size());
    // The pack buffer is created once with immutable storage sized to cpu[0], and later copies
    // reuse it.
    if (!packBuffer) {
        glCreateBuffers(1, &packBuffer);
        glNamedBufferStorage(packBuffer, size, nullptr, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    // With a pack buffer bound, the null pointer below means offset zero in that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glGetTextureSubImage(source.name, 0, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1,
                         f.uploadFormat, f.uploadType, static_cast<GLsizei>(size), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // The fence follows the read, so its signal means the buffer holds the image.
    pendingCopy = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the copy starts now, not when the next frame is flushed
    return true;
}

// Polls the fence without waiting or flushing. Any result other than a timeout counts as finished.
bool TextureBase::copyRunning() {
    if (!pendingCopy) return false;
    const GLenum state = glClientWaitSync(pendingCopy, 0, 0);
    return state == GL_TIMEOUT_EXPIRED;
}

void TextureBase::finishCopy() {
    if (!pendingCopy) return;
    // Waits in one-second slices with a flush until the result is no longer a timeout.
    while (glClientWaitSync(pendingCopy, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(pendingCopy);
    pendingCopy = nullptr;
    // cpu[0] is filled only after the fence, so it receives the complete image.
    glGetNamedBufferSubData(packBuffer, 0, static_cast<GLsizeiptr>(cpu[0].size()), cpu[0].data());
}

}  // namespace lv::gpu
