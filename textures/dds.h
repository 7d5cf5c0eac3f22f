#pragma once
// DirectDraw Surface files: reading and checking the file, the legacy pixel-format mapping,
// surface sizes, the subresource table, and the texture creation on the device.
//
// Loading is two steps run back to back: loadDdsFile reads and checks the file, then
// createTextureFromDds makes the texture and its view from the header and pixel data; the
// caller frees the file buffer afterwards. The file side (everything up to the device call)
// works without a device, so tools and tests can run it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gpu/dxgiformat.h"
#include "platform/os/win_types.h"

struct ID3D11Device;
struct ID3D11ShaderResourceView;

// File layout (all fields 32-bit little-endian). The header follows the 4-byte magic.
constexpr std::uint32_t DDS_MAGIC = 0x20534444;  // "DDS "

constexpr std::uint32_t DDS_HEADER_FLAGS_HEIGHT = 0x2;
constexpr std::uint32_t DDS_HEADER_FLAGS_VOLUME = 0x800000;
constexpr std::uint32_t DDS_ALPHA = 0x2;
constexpr std::uint32_t DDS_FOURCC = 0x4;
constexpr std::uint32_t DDS_RGB = 0x40;
constexpr std::uint32_t DDS_LUMINANCE = 0x20000;
constexpr std::uint32_t DDS_CUBEMAP = 0x200;
constexpr std::uint32_t DDS_CUBEMAP_ALLFACES = 0xFE00;
constexpr std::uint32_t DDS_RESOURCE_MISC_TEXTURECUBE = 0x4;

enum DdsDimension : std::uint32_t {
    DDS_DIMENSION_UNKNOWN = 0,
    DDS_DIMENSION_TEXTURE1D = 2,
    DDS_DIMENSION_TEXTURE2D = 3,
    DDS_DIMENSION_TEXTURE3D = 4,
};

constexpr std::uint32_t makeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

struct DdsPixelFormat {
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t fourCC;
    std::uint32_t rgbBitCount;
    std::uint32_t rBitMask;
    std::uint32_t gBitMask;
    std::uint32_t bBitMask;
    std::uint32_t aBitMask;
};

struct DdsHeader {
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t height;
    std::uint32_t width;
    std::uint32_t pitchOrLinearSize;
    std::uint32_t depth;
    std::uint32_t mipMapCount;
    std::uint32_t reserved1[11];
    DdsPixelFormat ddspf;
    std::uint32_t caps;
    std::uint32_t caps2;
    std::uint32_t caps3;
    std::uint32_t caps4;
    std::uint32_t reserved2;
};

// The extension header, present when the four-character code is "DX10".
struct DdsHeaderDxt10 {
    std::uint32_t dxgiFormat;
    std::uint32_t resourceDimension;
    std::uint32_t miscFlag;
    std::uint32_t arraySize;
    std::uint32_t miscFlags2;
};

static_assert(sizeof(DdsPixelFormat) == 32);
static_assert(sizeof(DdsHeader) == 124);
static_assert(sizeof(DdsHeaderDxt10) == 20);

// True when the header announces the extension header (four-character-code flag and "DX10").
bool ddsHasExtension(const DdsHeader& header);

// One entry of the subresource table: where a surface starts and its pitches, in the layout of
// the device's initial-data record.
struct DdsSubresource {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

// Reads the whole file (UTF-16 name, "\" or "/" separators) into one buffer and checks its
// headers. On success *ddsData owns the buffer, *header points at byte 4 of it, *bitData at the
// pixel data and *bitSize is the pixel data's size. On failure the outputs are empty.
HRESULT loadDdsFile(const wchar_t* fileName, std::unique_ptr<std::uint8_t[]>* ddsData, const DdsHeader** header,
                    const std::uint8_t** bitData, std::size_t* bitSize);

// The header checks of loadDdsFile over bytes already in memory (the whole file, magic first).
HRESULT checkDdsData(const std::uint8_t* data, std::size_t size, const DdsHeader** header,
                     const std::uint8_t** bitData, std::size_t* bitSize);

// Legacy pixel format to DXGI format; DXGI_FORMAT_UNKNOWN when there is none.
DXGI_FORMAT ddsToDxgiFormat(const DdsPixelFormat& ddpf);

// Bits per pixel of a DXGI format; 0 for no format and for every value above 115.
std::size_t dxgiBitsPerPixel(DXGI_FORMAT format);

// Row pitch and byte size of one surface of width x height. Fails (arithmetic overflow) only
// when the sizes do not fit in 64 bits, which no checked header can ask for.
HRESULT surfaceInfo(std::size_t width, std::size_t height, DXGI_FORMAT format, std::size_t* rowPitch,
                    std::size_t* surfaceBytes);

// What a checked header describes: the texture to create before any mip is dropped.
struct DdsLayout {
    std::uint32_t dimension = DDS_DIMENSION_UNKNOWN;  // DdsDimension
    std::size_t width = 0, height = 0, depth = 0;
    std::size_t mipCount = 0, arraySize = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    bool isCubeMap = false;
};

// The header checks and limits of createTextureFromDds, up to the point where the device is
// called. S_OK with *layout filled, or the failure code.
HRESULT readDdsLayout(const DdsHeader* header, DdsLayout* layout);

// Largest mip level kept by the retry on a device of the given feature level (the numeric
// D3D_FEATURE_LEVEL value, e.g. 0xb000 for 11_0).
std::size_t ddsMaxSizeForFeatureLevel(unsigned featureLevel, std::uint32_t dimension, bool isCubeMap);

// Fills the subresource table (room for mipCount x arraySize entries) from the pixel data,
// dropping mips larger than maxSize when maxSize is not 0 and there is more than one mip.
// Reports the size of the first used level and how many mips were skipped.
HRESULT fillInitData(std::size_t width, std::size_t height, std::size_t depth, std::size_t mipCount,
                     std::size_t arraySize, DXGI_FORMAT format, std::size_t maxSize, std::size_t bitSize,
                     const std::uint8_t* bitData, std::size_t& twidth, std::size_t& theight, std::size_t& tdepth,
                     std::size_t& skipMip, DdsSubresource* initData);

// Creates the texture and its shader-resource view from a header and pixel data checked by
// loadDdsFile. *textureView is set to null first and holds the view on success.
HRESULT createTextureFromDds(ID3D11Device* device, const DdsHeader* header, const std::uint8_t* bitData,
                             std::size_t bitSize, ID3D11ShaderResourceView** textureView);

// Creates the texture of the given dimension and its view from a filled subresource table.
HRESULT createDdsResources(ID3D11Device* device, std::uint32_t dimension, std::size_t width, std::size_t height,
                           std::size_t depth, std::size_t mipCount, std::size_t arraySize, DXGI_FORMAT format,
                           bool isCubeMap, const DdsSubresource* initData, ID3D11ShaderResourceView** textureView);
