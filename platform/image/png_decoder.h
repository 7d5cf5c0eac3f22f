#pragma once
// PNG decoding (libpng) into the pixel layouts that the Windows imaging component's PNG decoder
// reports, plus the imaging component's format conversion and Fant scaling over them.
//
// Layout reported for each kind of PNG (interlaced files alike):
//   grey 1/2/4/8/16 bits        -> BlackWhite / 2bppGray / 4bppGray / 8bppGray / 16bppGray
//   palette 1/2/4/8 bits        -> 1bppIndexed ... 8bppIndexed (palette alpha from tRNS)
//   RGB 8/16 bits               -> 24bppBGR / 48bppRGB
//   grey+alpha, RGBA 8/16 bits  -> 32bppBGRA / 64bppRGBA
//   grey or RGB with a tRNS chunk (a transparent colour) -> 32bppBGRA (up to 8 bits) or
//   64bppRGBA (16 bits), the transparent colour getting alpha 0 and every other pixel alpha max.
// Multi-byte samples are little-endian in memory, as on Windows. Sub-byte layouts pack pixels
// from the most significant bit. Gamma and colour chunks are not applied; the sRGB chunk is
// reported (hasSrgbChunk) for the texture loader's sRGB rule.
//
// Memory is bounded: a frame whose decoded pixels would exceed kMaxDecodedBytes is refused with
// WINCODEC_ERR_IMAGESIZEOUTOFRANGE after reading only the header, whatever size it declares, and
// one that declares more pixel bytes than its file could inflate to (deflate expands at most
// 1032:1) is refused as corrupt data (WINCODEC_ERR_BADSTREAMDATA) before pixel memory is taken.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/wic_pixel_format.h"
#include "platform/os/win_types.h"

// Imaging-component result codes (published values).
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
constexpr HRESULT WINCODEC_ERR_IMAGESIZEOUTOFRANGE = static_cast<HRESULT>(0x88982F51u);
constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60u);
constexpr HRESULT WINCODEC_ERR_BADHEADER = static_cast<HRESULT>(0x88982F61u);
constexpr HRESULT WINCODEC_ERR_BADSTREAMDATA = static_cast<HRESULT>(0x88982F70u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = static_cast<HRESULT>(0x88982F80u);
constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = static_cast<HRESULT>(0x88982F8Cu);

namespace lv {

// Largest decoded frame accepted (bytes of pixels in the reported layout).
constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;

// Pixels in one of the WIC layouts: rows top to bottom, `stride` bytes apart.
struct PixelView {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    std::uint32_t width = 0, height = 0;
    WicPixelFormat format = WicPixelFormat::Undefined;
    const std::uint32_t* palette = nullptr;  // indexed layouts: 0xAARRGGBB colours
    std::uint32_t paletteSize = 0;
};

struct DecodedImage {
    std::uint32_t width = 0, height = 0;
    WicPixelFormat format = WicPixelFormat::Undefined;
    std::size_t stride = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint32_t palette[256] = {};  // 0xAARRGGBB; entries past paletteSize are opaque black
    std::uint32_t paletteSize = 0;
    bool hasSrgbChunk = false;
    std::uint8_t srgbIntent = 0;
    std::string error;  // what went wrong, for diagnostics

    PixelView view() const { return {pixels.get(), stride, width, height, format, palette, paletteSize}; }
};

// Decodes a whole PNG file ("\" or "/" separators). The file is streamed, never held whole.
HRESULT decodePngFile(const wchar_t* path, DecodedImage* out);
HRESULT decodePngFile(const char* path, DecodedImage* out);
// Decodes PNG bytes in memory.
HRESULT decodePng(const std::uint8_t* data, std::size_t size, DecodedImage* out);

// Minimum bytes of one row of `width` pixels in `format` (0 when the format has no size).
std::size_t wicRowBytes(WicPixelFormat format, std::uint32_t width);

// Whether convertPixels can turn `from` into `to` (the format converter's CanConvert).
bool canConvertPixels(WicPixelFormat from, WicPixelFormat to);
// Writes `src` in layout `to` into dst, rows `dstStride` apart. E_INVALIDARG for a null or
// short buffer (WINCODEC_ERR_INSUFFICIENTBUFFER when dstSize cannot hold the rows),
// WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT when the pair cannot be converted.
HRESULT convertPixels(const PixelView& src, WicPixelFormat to, std::uint8_t* dst, std::size_t dstStride,
                      std::size_t dstSize);

// The layout the Fant scaler delivers for a source layout: the same for byte-aligned layouts,
// 8bppGray for sub-byte grey, 32bppBGRA for indexed layouts.
WicPixelFormat scalerOutputFormat(WicPixelFormat from);

struct ScaledImage {
    std::uint32_t width = 0, height = 0;
    WicPixelFormat format = WicPixelFormat::Undefined;
    std::size_t stride = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
    PixelView view() const { return {pixels.get(), stride, width, height, format, nullptr, 0}; }
};

// Resamples `src` to width x height with Fant (area-coverage) interpolation, in
// scalerOutputFormat(src.format).
HRESULT scalePixels(const PixelView& src, std::uint32_t width, std::uint32_t height, ScaledImage* out);

}  // namespace lv
