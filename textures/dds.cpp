// DDS file side: reading, header checks, format tables, surface sizes and the subresource table.
#include "textures/dds.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "platform/os/files.h"

namespace {
// Win32 error codes under their Win32 names, wrapped into the HRESULTs this file returns.
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_INVALID_NAME = 123;

// The Win32 error a failed file call would have left behind, from the C library's errno.
DWORD lastFileError(int err) {
    // Any errno without an entry here falls to ERROR_READ_FAULT, including 0 when the C library
    // set none.
    switch (err) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        // A folder opened for reading counts as access denied, the same result loadDdsFile gives
        // for a folder found by fstat.
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ETXTBSY:
        case EBUSY: return ERROR_SHARING_VIOLATION;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        default: return ERROR_READ_FAULT;
    }
}

// The magic number followed by the header. Pixel data starts here unless the DX10 extension
// follows.
constexpr std::size_t kHeaderEnd = sizeof(std::uint32_t) + sizeof(DdsHeader);  // 128
constexpr std::size_t kExtensionEnd = kHeaderEnd + sizeof(DdsHeaderDxt10);     // 148

// All four masks must match exactly, so a layout with an alpha mask of 0 is a different format
// from one with an alpha mask.
bool isBitMask(const DdsPixelFormat& pf, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return pf.rBitMask == r && pf.gBitMask == g && pf.bBitMask == b && pf.aBitMask == a;
}

// Multiplies two sizes; false when the product does not fit.
bool mulFits(std::size_t a, std::size_t b, std::size_t* out) {
    // For unsigned values, b <= max / a implies a * b <= max, so the product never wraps. An a of
    // 0 always fits and gives 0.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
    *out = a * b;
    return true;
}
}  // namespace

// True only when the FOURCC flag is set and the code is DX10; such files carry a DdsHeaderDxt10
// right after the header.
bool ddsHasExtension(const DdsHeader& header) {
    return (header.ddspf.flags & DDS_FOURCC) && header.ddspf.fourCC == makeFourCC('D', 'X', '1', '0');
}

HRESULT checkDdsData(const std::uint8_t* data, std::size_t size, const DdsHeader** header,
                     const std::uint8_t** bitData, std::size_t* bitSize) {
    // Outputs are cleared before any data check, so every later failure leaves them null or zero.
    // On success, header and bitData point into data itself, so data must outlive them.
    if (!header || !bitData || !bitSize) return E_POINTER;
    *header = nullptr;
    *bitData = nullptr;
    *bitSize = 0;
    // Fewer than 128 bytes cannot hold the magic and the header.
    if (!data || size < kHeaderEnd) return E_FAIL;

    std::uint32_t magic;
    static_assert(sizeof(magic) == 4);
    // memcpy reads the magic without assuming the byte buffer is aligned for a 32-bit load.
    std::memcpy(&magic, data, sizeof(magic));
    if (magic != DDS_MAGIC) return E_FAIL;

    // The header is viewed in place, not copied, so every read through it goes to the caller's
    // buffer.
    auto* hdr = reinterpret_cast<const DdsHeader*>(data + sizeof(std::uint32_t));
    // Both self-declared sizes must equal the struct sizes; any other value is treated as not a
    // DDS file.
    if (hdr->size != sizeof(DdsHeader) || hdr->ddspf.size != sizeof(DdsPixelFormat)) return E_FAIL;

    std::size_t offset = kHeaderEnd;
    if (ddsHasExtension(*hdr)) {
        // Checked before offset moves, so the size - offset below cannot wrap.
        if (size < kExtensionEnd) return E_FAIL;
        offset = kExtensionEnd;
    }
    *header = hdr;
    *bitData = data + offset;
    *bitSize = size - offset;
    return S_OK;
}

HRESULT loadDdsFile(const wchar_t* fileName, std::unique_ptr<std::uint8_t[]>* ddsData, const DdsHeader** header,
                    const std::uint8_t** bitData, std::size_t* bitSize) {
    // Reads the whole file and then validates it with checkDdsData. ddsData receives the buffer
    // only after validation passes, so on any failure the outputs stay cleared and the buffer is
    // freed.
    if (!ddsData || !header || !bitData || !bitSize) return E_POINTER;
    ddsData->reset();
    *header = nullptr;
    *bitData = nullptr;
    *bitSize = 0;
    if (!fileName) return E_INVALIDARG;

    // Cleared so that a stale errno from an earlier call is not mapped if openFile fails without
    // setting one.
    errno = 0;
    FILE* file = lv::openFile(fileName, "rb");
    if (!file) return HRESULT_FROM_WIN32(lastFileError(errno));

    // After the open, each failure is stored in hr instead of returning at once, so the single
    // fclose below runs on every path.
    HRESULT hr = S_OK;
    struct stat info {};
    // fstat gives the size up front so the buffer is allocated once. A folder, a size of 2^32
    // bytes or more, or a size below the 128-byte header all fail before any allocation.
    if (fstat(fileno(file), &info) != 0) {
        hr = HRESULT_FROM_WIN32(lastFileError(errno));
    } else if (S_ISDIR(info.st_mode)) {
        hr = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);  // as opening a folder for reading does on Windows
    } else if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) >> 32 != 0 ||
               static_cast<std::uint64_t>(info.st_size) < kHeaderEnd) {
        hr = E_FAIL;
    }

    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t size = SUCCEEDED(hr) ? static_cast<std::size_t>(info.st_size) : 0;
    if (SUCCEEDED(hr)) {
        // nothrow new turns a failed allocation into E_OUTOFMEMORY instead of an exception.
        buffer.reset(new (std::nothrow) std::uint8_t[size]);
        if (!buffer) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        errno = 0;
        std::size_t got = std::fread(buffer.get(), 1, size, file);
        // A short read with the stream's error flag set maps errno. A short read without it, such
        // as reaching end of file early, gives E_FAIL.
        if (got != size) hr = std::ferror(file) ? HRESULT_FROM_WIN32(lastFileError(errno)) : E_FAIL;
    }
    std::fclose(file);
    if (FAILED(hr)) return hr;

    // On success, header, bitData and bitSize point into buffer, and only then is buffer moved
    // into ddsData to keep them valid.
    hr = checkDdsData(buffer.get(), size, header, bitData, bitSize);
    if (FAILED(hr)) return hr;
    *ddsData = std::move(buffer);
    return S_OK;
}

// Flag groups are checked in the order RGB, luminance, alpha, FourCC, and only the first one set
// is used. Any layout without a match gives DXGI_FORMAT_UNKNOWN, which readDdsLayout refuses.
DXGI_FORMAT ddsToDxgiFormat(const DdsPixelFormat& pf) {
    if (pf.flags & DDS_RGB) {
        switch (pf.rgbBitCount) {
            case 32:
                // Example: red in the low byte with alpha in the top byte is R8G8B8A8, while red
                // in bits 16 to 23 is B8G8R8A8.
                if (isBitMask(pf, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)) return DXGI_FORMAT_R8G8B8A8_UNORM;
                if (isBitMask(pf, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)) return DXGI_FORMAT_B8G8R8A8_UNORM;
                if (isBitMask(pf, 0x00FF0000, 0x0000FF00, 0x000000FF, 0)) return DXGI_FORMAT_B8G8R8X8_UNORM;
                if (isBitMask(pf, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000))
                    return DXGI_FORMAT_R10G10B10A2_UNORM;
                if (isBitMask(pf, 0x0000FFFF, 0xFFFF0000, 0, 0)) return DXGI_FORMAT_R16G16_UNORM;
                if (isBitMask(pf, 0xFFFFFFFF, 0, 0, 0)) return DXGI_FORMAT_R32_FLOAT;
                break;
            case 16:
                if (isBitMask(pf, 0x7C00, 0x03E0, 0x001F, 0x8000)) return DXGI_FORMAT_B5G5R5A1_UNORM;
                if (isBitMask(pf, 0xF800, 0x07E0, 0x001F, 0)) return DXGI_FORMAT_B5G6R5_UNORM;
                if (isBitMask(pf, 0x0F00, 0x00F0, 0x000F, 0xF000)) return DXGI_FORMAT_B4G4R4A4_UNORM;
                break;
            default: break;  // 24-bit and every other count have no DXGI format
        }
    } else if (pf.flags & DDS_LUMINANCE) {
        if (pf.rgbBitCount == 8 && isBitMask(pf, 0xFF, 0, 0, 0)) return DXGI_FORMAT_R8_UNORM;
        if (pf.rgbBitCount == 16) {
            if (isBitMask(pf, 0xFFFF, 0, 0, 0)) return DXGI_FORMAT_R16_UNORM;
            if (isBitMask(pf, 0x00FF, 0, 0, 0xFF00)) return DXGI_FORMAT_R8G8_UNORM;
        }
    } else if (pf.flags & DDS_ALPHA) {
        // Alpha-only data needs only the bit count; its masks are not checked.
        if (pf.rgbBitCount == 8) return DXGI_FORMAT_A8_UNORM;
    } else if (pf.flags & DDS_FOURCC) {
        switch (pf.fourCC) {
            case makeFourCC('D', 'X', 'T', '1'): return DXGI_FORMAT_BC1_UNORM;
            // DXT2 and DXT4 map to the same formats as DXT3 and DXT5.
            case makeFourCC('D', 'X', 'T', '2'):
            case makeFourCC('D', 'X', 'T', '3'): return DXGI_FORMAT_BC2_UNORM;
            case makeFourCC('D', 'X', 'T', '4'):
            case makeFourCC('D', 'X', 'T', '5'): return DXGI_FORMAT_BC3_UNORM;
            case makeFourCC('A', 'T', 'I', '1'):
            case makeFourCC('B', 'C', '4', 'U'): return DXGI_FORMAT_BC4_UNORM;
            case makeFourCC('B', 'C', '4', 'S'): return DXGI_FORMAT_BC4_SNORM;
            case makeFourCC('A', 'T', 'I', '2'):
            case makeFourCC('B', 'C', '5', 'U'): return DXGI_FORMAT_BC5_UNORM;
            case makeFourCC('B', 'C', '5', 'S'): return DXGI_FORMAT_BC5_SNORM;
            case makeFourCC('R', 'G', 'B', 'G'): return DXGI_FORMAT_R8G8_B8G8_UNORM;
            case makeFourCC('G', 'R', 'G', 'B'): return DXGI_FORMAT_G8R8_G8B8_UNORM;
            case makeFourCC('Y', 'U', 'Y', '2'): return DXGI_FORMAT_YUY2;
            case 36: return DXGI_FORMAT_R16G16B16A16_UNORM;
            case 110: return DXGI_FORMAT_R16G16B16A16_SNORM;
            case 111: return DXGI_FORMAT_R16_FLOAT;
            case 112: return DXGI_FORMAT_R16G16_FLOAT;
            case 113: return DXGI_FORMAT_R16G16B16A16_FLOAT;
            case 114: return DXGI_FORMAT_R32_FLOAT;
            case 115: return DXGI_FORMAT_R32G32_FLOAT;
            case 116: return DXGI_FORMAT_R32G32B32A32_FLOAT;
            default: break;
        }
    }
    return DXGI_FORMAT_UNKNOWN;
}

std::size_t dxgiBitsPerPixel(DXGI_FORMAT format) {
    // Works mostly by ranges of the enum's numeric values, so it depends on DXGI_FORMAT's
    // numbering. 0 and values above 115 give 0, which readDdsLayout treats as unsupported. Block
    // formats give average bits per pixel, such as 4 for BC1.
    const unsigned f = format;
    if (f == 0 || f > 115) return 0;
    if (f <= 4) return 128;
    if (f <= 8) return 96;
    if (f <= 22) return 64;
    // These named cases come before the range tests. A value from 23 to 115 that neither they nor
    // the ranges catch gets 32 bits.
    switch (f) {
        case DXGI_FORMAT_Y416:
        case DXGI_FORMAT_Y210:
        case DXGI_FORMAT_Y216: return 64;
        case DXGI_FORMAT_P010:
        case DXGI_FORMAT_P016: return 24;
        case DXGI_FORMAT_B5G6R5_UNORM:
        case DXGI_FORMAT_B5G5R5A1_UNORM:
        case DXGI_FORMAT_A8P8:
        case DXGI_FORMAT_B4G4R4A4_UNORM: return 16;
        case DXGI_FORMAT_NV12:
        case DXGI_FORMAT_420_OPAQUE:
        case DXGI_FORMAT_NV11: return 12;
        case DXGI_FORMAT_AI44:
        case DXGI_FORMAT_IA44:
        case DXGI_FORMAT_P8: return 8;
        case DXGI_FORMAT_R1_UNORM: return 1;
        default: break;
    }
    if (f >= 48 && f <= 59) return 16;
    if (f >= 60 && f <= 65) return 8;
    if (f >= 70 && f <= 72) return 4;   // BC1
    if (f >= 79 && f <= 81) return 4;   // BC4
    if (f >= 73 && f <= 78) return 8;   // BC2, BC3
    if (f >= 82 && f <= 84) return 8;   // BC5
    if (f >= 94 && f <= 99) return 8;   // BC6H, BC7
    return 32;                          // 23-47, 67-69, 87-93, AYUV, Y410, YUY2
}

// Gives the bytes per row and per 2D surface of one mip level, and either output may be null. The
// format selects one of five rules: 4x4 blocks, packed pixel pairs, NV11, other two-plane formats,
// or plain bits per pixel.
HRESULT surfaceInfo(std::size_t width, std::size_t height, DXGI_FORMAT format, std::size_t* rowPitch,
                    std::size_t* surfaceBytes) {
    std::size_t pitch = 0, bytes = 0;
    std::size_t blockBytes = 0;
    std::size_t packedBytes = 0;
    std::size_t planarBytes = 0;
    switch (format) {
        case DXGI_FORMAT_BC1_TYPELESS:
        case DXGI_FORMAT_BC1_UNORM:
        case DXGI_FORMAT_BC1_UNORM_SRGB:
        case DXGI_FORMAT_BC4_TYPELESS:
        case DXGI_FORMAT_BC4_UNORM:
        case DXGI_FORMAT_BC4_SNORM: blockBytes = 8; break;
        case DXGI_FORMAT_BC2_TYPELESS:
        case DXGI_FORMAT_BC2_UNORM:
        case DXGI_FORMAT_BC2_UNORM_SRGB:
        case DXGI_FORMAT_BC3_TYPELESS:
        case DXGI_FORMAT_BC3_UNORM:
        case DXGI_FORMAT_BC3_UNORM_SRGB:
        case DXGI_FORMAT_BC5_TYPELESS:
        case DXGI_FORMAT_BC5_UNORM:
        case DXGI_FORMAT_BC5_SNORM:
        case DXGI_FORMAT_BC6H_TYPELESS:
        case DXGI_FORMAT_BC6H_UF16:
        case DXGI_FORMAT_BC6H_SF16:
        case DXGI_FORMAT_BC7_TYPELESS:
        case DXGI_FORMAT_BC7_UNORM:
        case DXGI_FORMAT_BC7_UNORM_SRGB: blockBytes = 16; break;
        case DXGI_FORMAT_R8G8_B8G8_UNORM:
        case DXGI_FORMAT_G8R8_G8B8_UNORM:
        case DXGI_FORMAT_YUY2: packedBytes = 4; break;
        case DXGI_FORMAT_Y210:
        case DXGI_FORMAT_Y216: packedBytes = 8; break;
        case DXGI_FORMAT_NV12:
        case DXGI_FORMAT_420_OPAQUE: planarBytes = 2; break;
        case DXGI_FORMAT_P010:
        case DXGI_FORMAT_P016: planarBytes = 4; break;
        default: break;
    }

    // Every step is checked: the sizes come from file headers.
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    bool ok = true;
    if (blockBytes) {
        // Rounds up to whole 4x4 blocks. Near the top of size_t, width + 3 would wrap, so max / 4
        // is used there instead. Example: BC1 at width 10 gives 3 blocks and a pitch of 24; height
        // 5 gives 2 block rows, so 48 bytes.
        std::size_t across = width > 0 ? (width > kMax - 3 ? kMax / 4 : (width + 3) / 4) : 0;
        std::size_t down = height > 0 ? (height > kMax - 3 ? kMax / 4 : (height + 3) / 4) : 0;
        if (width > 0 && across < 1) across = 1;
        if (height > 0 && down < 1) down = 1;
        ok = mulFits(across, blockBytes, &pitch) && mulFits(pitch, down, &bytes);
    } else if (packedBytes) {
        // Two pixels share one packed unit, so the width is rounded up to whole pairs. Example:
        // width 5 gives 3 units, a YUY2 pitch of 12 bytes.
        ok = mulFits(width / 2 + (width & 1), packedBytes, &pitch) && mulFits(pitch, height, &bytes);
    } else if (format == DXGI_FORMAT_NV11) {
        // The pitch is the width rounded up to a multiple of 4 (width 6 gives 8), and the surface
        // counts two planes of pitch * height.
        std::size_t twice = 0;
        ok = mulFits(width / 4 + ((width & 3) ? 1 : 0), 4, &pitch) && mulFits(pitch, height, &twice) &&
             mulFits(twice, 2, &bytes);
    } else if (planarBytes) {
        // A second plane half the size of the first is added. Example: NV12 at 4 x 3 gives pitch
        // 4, plane 12 and a total of 18. The check before the addition keeps plane + plane / 2
        // from wrapping.
        std::size_t plane = 0;
        ok = mulFits(width / 2 + (width & 1), planarBytes, &pitch) && mulFits(pitch, height, &plane) &&
             plane / 2 <= kMax - plane;
        bytes = ok ? plane + plane / 2 : 0;
    } else {
        // Bits per row are rounded up to whole bytes; R1_UNORM at width 10 gives a pitch of 2. A
        // format with 0 bits per pixel gets pitch 0 and 0 bytes, not an error.
        std::size_t bits = 0;
        ok = mulFits(width, dxgiBitsPerPixel(format), &bits) && bits <= kMax - 7;
        pitch = ok ? (bits + 7) / 8 : 0;
        ok = ok && mulFits(pitch, height, &bytes);
    }
    // On overflow both outputs are zeroed, so a caller never reads a partial size.
    if (!ok) {
        if (rowPitch) *rowPitch = 0;
        if (surfaceBytes) *surfaceBytes = 0;
        return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
    }
    if (rowPitch) *rowPitch = pitch;
    if (surfaceBytes) *surfaceBytes = bytes;
    return S_OK;
}

HRESULT readDdsLayout(const DdsHeader* header, DdsLayout* layout) {
    // Fills a local copy, taking the format from the DX10 extension when present and from the
    // legacy pixel format otherwise, then checks it against fixed limits. *layout stays zeroed on
    // every failure and receives the result only at the end.
    if (!header || !layout) return E_POINTER;
    *layout = DdsLayout{};
    DdsLayout out;
    out.width = header->width;
    out.height = header->height;
    out.depth = header->depth;
    // A mip count of 0 in the header means one level.
    out.mipCount = header->mipMapCount == 0 ? 1 : header->mipMapCount;
    out.arraySize = 1;

    if (ddsHasExtension(*header)) {
        // The extension sits right after the header; checkDdsData made sure the file holds it.
        auto* ext = reinterpret_cast<const DdsHeaderDxt10*>(reinterpret_cast<const std::uint8_t*>(header) +
                                                            sizeof(DdsHeader));
        out.arraySize = ext->arraySize;
        // A zero array size is invalid data, not a single element.
        if (out.arraySize == 0) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        out.format = static_cast<DXGI_FORMAT>(ext->dxgiFormat);
        // These four formats are refused by name. Any other format needs a nonzero bit size, which
        // rules out UNKNOWN and values past the table in dxgiBitsPerPixel.
        switch (ext->dxgiFormat) {
            case DXGI_FORMAT_AI44:
            case DXGI_FORMAT_IA44:
            case DXGI_FORMAT_P8:
            case DXGI_FORMAT_A8P8: return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            default:
                if (dxgiBitsPerPixel(out.format) == 0) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        }
        out.dimension = ext->resourceDimension;
        switch (ext->resourceDimension) {
            case DDS_DIMENSION_TEXTURE1D:
                // A 1D texture may declare a height only if it is 1; height and depth are then
                // forced to 1.
                if ((header->flags & DDS_HEADER_FLAGS_HEIGHT) && out.height != 1)
                    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
                out.height = out.depth = 1;
                break;
            case DDS_DIMENSION_TEXTURE2D:
                // A cube holds six faces per array element, so from here on arraySize counts
                // faces: 2 cubes become 12.
                if (ext->miscFlag & DDS_RESOURCE_MISC_TEXTURECUBE) {
                    out.arraySize *= 6;  // at most 0xFFFFFFFF * 6: fits in 64 bits
                    out.isCubeMap = true;
                }
                out.depth = 1;
                break;
            case DDS_DIMENSION_TEXTURE3D:
                if (!(header->flags & DDS_HEADER_FLAGS_VOLUME)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
                if (out.arraySize > 1) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
                break;
            default: return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        }
    } else {
        // Without the extension the format comes only from the pixel format, and the array size
        // stays 1 unless the file is a cube.
        out.format = ddsToDxgiFormat(header->ddspf);
        if (out.format == DXGI_FORMAT_UNKNOWN) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (header->flags & DDS_HEADER_FLAGS_VOLUME) {
            out.dimension = DDS_DIMENSION_TEXTURE3D;
        } else {
            if (header->caps2 & DDS_CUBEMAP) {
                // A cube file must contain all six faces; each face then becomes one array slice.
                if ((header->caps2 & DDS_CUBEMAP_ALLFACES) != DDS_CUBEMAP_ALLFACES)
                    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
                out.arraySize = 6;
                out.isCubeMap = true;
            }
            out.depth = 1;
            out.dimension = DDS_DIMENSION_TEXTURE2D;
        }
    }

    // Checked after the cube multiplication, so a DX10 cube array is limited by its face count:
    // 341 cubes (2046 faces) fit, 342 do not.
    constexpr std::size_t kMaxMips = 15, kMaxArray = 2048, kMax1D2D = 16384, kMax3D = 2048;
    if (out.mipCount > kMaxMips) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    switch (out.dimension) {
        case DDS_DIMENSION_TEXTURE1D:
            if (out.arraySize > kMaxArray || out.width > kMax1D2D) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            break;
        case DDS_DIMENSION_TEXTURE2D:
            if (out.arraySize > kMaxArray || out.width > kMax1D2D || out.height > kMax1D2D)
                return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            break;
        case DDS_DIMENSION_TEXTURE3D:
            if (out.arraySize > 1 || out.width > kMax3D || out.height > kMax3D || out.depth > kMax3D)
                return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            break;
        default: return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    *layout = out;
    return S_OK;
}

std::size_t ddsMaxSizeForFeatureLevel(unsigned featureLevel, std::uint32_t dimension, bool isCubeMap) {
    // Largest allowed edge per feature level and kind. Levels at or below kLevel9_2 get the
    // smallest limits, exactly kLevel9_3 gets the middle ones, and any other value gets the
    // largest. Example: a cube at kLevel9_3 allows 4096.
    constexpr unsigned kLevel9_2 = 0x9200, kLevel9_3 = 0x9300;
    const bool volume = dimension == DDS_DIMENSION_TEXTURE3D;
    if (featureLevel <= kLevel9_2) return isCubeMap ? 512 : volume ? 256 : 2048;
    if (featureLevel == kLevel9_3) return isCubeMap ? 4096 : volume ? 256 : 4096;
    return isCubeMap ? 8192 : volume ? 2048 : 8192;
}

HRESULT fillInitData(std::size_t width, std::size_t height, std::size_t depth, std::size_t mipCount,
                     std::size_t arraySize, DXGI_FORMAT format, std::size_t maxSize, std::size_t bitSize,
                     const std::uint8_t* bitData, std::size_t& twidth, std::size_t& theight, std::size_t& tdepth,
                     std::size_t& skipMip, DdsSubresource* initData) {
    // Walks the pixel data in file order, slice by slice and mip by mip within each slice, writing
    // one entry per kept level. initData must have room for arraySize * mipCount entries. Levels
    // larger than maxSize are not written, but their bytes are still stepped over.
    if (!bitData || !initData) return E_POINTER;
    skipMip = 0;
    twidth = theight = tdepth = 0;

    // Positions are kept as offsets from the start of the pixel data and compared with its
    // size, so no pointer is ever formed past the end, whatever the header claims.
    std::size_t offset = 0;
    std::size_t index = 0;
    for (std::size_t j = 0; j < arraySize; ++j) {
        std::size_t w = width, h = height, d = depth;
        for (std::size_t i = 0; i < mipCount; ++i) {
            std::size_t rowPitch = 0, surfaceBytes = 0;
            HRESULT hr = surfaceInfo(w, h, format, &rowPitch, &surfaceBytes);
            if (FAILED(hr)) return hr;

            // A level is kept when there is only one mip, no limit, or all three sizes fit.
            // Example: 4096x4096 with 13 mips and maxSize 2048 skips level 0 and keeps 2048 and
            // below.
            if (mipCount <= 1 || maxSize == 0 || (w <= maxSize && h <= maxSize && d <= maxSize)) {
                // twidth stays 0 until a level is kept, so the returned sizes are those of the
                // first kept level.
                if (twidth == 0) {
                    twidth = w;
                    theight = h;
                    tdepth = d;
                }
                initData[index].pSysMem = bitData + offset;  // offset <= bitSize always holds here
                initData[index].SysMemPitch = static_cast<UINT>(rowPitch);
                initData[index].SysMemSlicePitch = static_cast<UINT>(surfaceBytes);
                ++index;
            } else if (j == 0) {
                ++skipMip;
            }

            // This check also runs for skipped levels. A header claiming more levels than the data
            // holds therefore fails with ERROR_HANDLE_EOF before offset moves.
            std::size_t levelBytes = 0;
            if (!mulFits(surfaceBytes, d, &levelBytes) || levelBytes > bitSize - offset)
                return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
            offset += levelBytes;

            // Each size halves down to a floor of 1: 5 becomes 2, then 1, then stays 1.
            w = w > 1 ? w >> 1 : 1;
            h = h > 1 ? h >> 1 : 1;
            d = d > 1 ? d >> 1 : 1;
        }
    }
    // E_FAIL when nothing was kept, for example an arraySize or mipCount of 0, or every level
    // exceeding maxSize.
    return index > 0 ? S_OK : E_FAIL;
}
