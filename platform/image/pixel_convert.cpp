// Format conversion and Fant scaling over the imaging component's pixel layouts.
//
// Every supported layout is read into 16-bit RGBA (8-bit values widened by x257, sub-byte grey
// spread over the full range, palette colours looked up) and written back from it, so any
// readable layout converts to any writable one. Dithering and palette options of the imaging
// component only matter for palette targets, which are not written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image/png_decoder.h"

namespace lv {
namespace {

// These are the layouts readRow decodes. For any other layout, readRow leaves the buffer
// untouched, so callers check this first.
bool isReadable(WicPixelFormat f) {
    switch (f) {
        case WicPixelFormat::BlackWhite:
        case WicPixelFormat::Format2bppGray:
        case WicPixelFormat::Format4bppGray:
        case WicPixelFormat::Format8bppGray:
        case WicPixelFormat::Format16bppGray:
        case WicPixelFormat::Format1bppIndexed:
        case WicPixelFormat::Format2bppIndexed:
        case WicPixelFormat::Format4bppIndexed:
        case WicPixelFormat::Format8bppIndexed:
        case WicPixelFormat::Format24bppBGR:
        case WicPixelFormat::Format24bppRGB:
        case WicPixelFormat::Format32bppBGR:
        case WicPixelFormat::Format32bppBGRA:
        case WicPixelFormat::Format32bppRGBA:
        case WicPixelFormat::Format48bppRGB:
        case WicPixelFormat::Format64bppRGBA: return true;
        default: return false;
    }
}

// These are the layouts writeRow encodes. Sub-byte grey and indexed layouts are readable only.
bool isWritable(WicPixelFormat f) {
    switch (f) {
        case WicPixelFormat::Format8bppGray:
        case WicPixelFormat::Format16bppGray:
        case WicPixelFormat::Format24bppBGR:
        case WicPixelFormat::Format24bppRGB:
        case WicPixelFormat::Format32bppBGR:
        case WicPixelFormat::Format32bppBGRA:
        case WicPixelFormat::Format32bppRGBA:
        case WicPixelFormat::Format48bppRGB:
        case WicPixelFormat::Format64bppRGBA: return true;
        default: return false;
    }
}

// Multiplying by 257 maps 0..255 exactly onto 0..65535. narrow rounds back, so narrow(widen(x)) ==
// x. For example, 128 widens to 32896, and (32896*255+32767)/65535 gives 128.
inline std::uint16_t widen(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257u); }
inline std::uint8_t narrow(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); }
// Samples are little-endian whatever the host byte order.
inline std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Packed sub-byte sample x of a row, most significant bits first.
inline unsigned packedSample(const std::uint8_t* row, std::uint32_t x, unsigned bits) {
    // For example, with 2 bits and x=5: perByte is 4 and shift is 8-2*2 = 4, so the sample is bits
    // 5..4 of byte 1.
    const unsigned perByte = 8 / bits;
    const unsigned shift = 8 - bits * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// One source row into 16-bit RGBA.
void readRow(const PixelView& src, std::uint32_t y, std::uint16_t* rgba) {
    // rgba must hold 4*width entries. Every pixel is fully written for readable layouts.
    const std::uint8_t* row = src.data + static_cast<std::size_t>(y) * src.stride;
    const std::uint32_t w = src.width;
    auto gray = [&](std::uint32_t x, std::uint16_t g) {
        rgba[4 * x] = rgba[4 * x + 1] = rgba[4 * x + 2] = g;
        rgba[4 * x + 3] = 0xFFFF;
    };
    auto indexed = [&](std::uint32_t x, unsigned index) {
        // Palette entries are 0xAARRGGBB words. An index past the palette, past 256, or with no
        // palette gives opaque black.
        std::uint32_t c = index < 256 && index < src.paletteSize && src.palette ? src.palette[index] : 0xFF000000u;
        rgba[4 * x] = widen(static_cast<std::uint8_t>(c >> 16));
        rgba[4 * x + 1] = widen(static_cast<std::uint8_t>(c >> 8));
        rgba[4 * x + 2] = widen(static_cast<std::uint8_t>(c));
        rgba[4 * x + 3] = widen(static_cast<std::uint8_t>(c >> 24));
    };
    for (std::uint32_t x = 0; x < w; ++x) {
        switch (src.format) {
            case WicPixelFormat::BlackWhite: gray(x, packedSample(row, x, 1) ? 0xFFFF : 0); break;
            // Spreads grey over the full range: 3*0x5555 and 15*0x1111 both give 0xFFFF.
            case WicPixelFormat::Format2bppGray: gray(x, static_cast<std::uint16_t>(packedSample(row, x, 2) * 0x5555)); break;
            case WicPixelFormat::Format4bppGray: gray(x, static_cast<std::uint16_t>(packedSample(row, x, 4) * 0x1111)); break;
            case WicPixelFormat::Format8bppGray: gray(x, widen(row[x])); break;
            case WicPixelFormat::Format16bppGray: gray(x, load16(row + 2 * x)); break;
            case WicPixelFormat::Format1bppIndexed: indexed(x, packedSample(row, x, 1)); break;
            case WicPixelFormat::Format2bppIndexed: indexed(x, packedSample(row, x, 2)); break;
            case WicPixelFormat::Format4bppIndexed: indexed(x, packedSample(row, x, 4)); break;
            case WicPixelFormat::Format8bppIndexed: indexed(x, row[x]); break;
            case WicPixelFormat::Format24bppBGR:
            case WicPixelFormat::Format24bppRGB: {
                const std::uint8_t* p = row + 3 * x;
                const bool bgr = src.format == WicPixelFormat::Format24bppBGR;
                rgba[4 * x] = widen(p[bgr ? 2 : 0]);
                rgba[4 * x + 1] = widen(p[1]);
                rgba[4 * x + 2] = widen(p[bgr ? 0 : 2]);
                rgba[4 * x + 3] = 0xFFFF;
                break;
            }
            case WicPixelFormat::Format32bppBGR:
            case WicPixelFormat::Format32bppBGRA:
            case WicPixelFormat::Format32bppRGBA: {
                const std::uint8_t* p = row + 4 * x;
                // 32bppBGR stores blue first like BGRA, but its fourth byte is ignored and alpha
                // is forced opaque.
                const bool bgr = src.format != WicPixelFormat::Format32bppRGBA;
                rgba[4 * x] = widen(p[bgr ? 2 : 0]);
                rgba[4 * x + 1] = widen(p[1]);
                rgba[4 * x + 2] = widen(p[bgr ? 0 : 2]);
                rgba[4 * x + 3] = src.format == WicPixelFormat::Format32bppBGR ? 0xFFFF : widen(p[3]);
                break;
            }
            case WicPixelFormat::Format48bppRGB: {
                const std::uint8_t* p = row + 6 * x;
                rgba[4 * x] = load16(p);
                rgba[4 * x + 1] = load16(p + 2);
                rgba[4 * x + 2] = load16(p + 4);
                rgba[4 * x + 3] = 0xFFFF;
                break;
            }
            case WicPixelFormat::Format64bppRGBA: {
                const std::uint8_t* p = row + 8 * x;
                for (int c = 0; c < 4; ++c) rgba[4 * x + c] = load16(p + 2 * c);
                break;
            }
            default: break;
        }
    }
}

// 16-bit RGBA into one destination row.
void writeRow(WicPixelFormat to, const std::uint16_t* rgba, std::uint32_t w, std::uint8_t* row) {
    // Alpha is dropped for grey, 24-bit and 48-bit targets. 32bppBGR writes 0xFF in its fourth
    // byte. Unwritable layouts leave the row untouched.
    for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint16_t* s = rgba + 4 * x;
        switch (to) {
            case WicPixelFormat::Format8bppGray:
            case WicPixelFormat::Format16bppGray: {
                // Rec. 601 luma; equal channels give back the same grey exactly.
                std::uint32_t luma = (299u * s[0] + 587u * s[1] + 114u * s[2] + 500u) / 1000u;
                // The weights sum to 1000, so equal channels give back the same grey, and the
                // largest sum, about 65,535,500, fits in 32 bits. 8-bit grey narrows the 16-bit
                // luma.
                if (to == WicPixelFormat::Format8bppGray)
                    row[x] = narrow(static_cast<std::uint16_t>(luma));
                else
                    store16(row + 2 * x, static_cast<std::uint16_t>(luma));
                break;
            }
            case WicPixelFormat::Format24bppBGR:
            case WicPixelFormat::Format24bppRGB: {
                std::uint8_t* p = row + 3 * x;
                const bool bgr = to == WicPixelFormat::Format24bppBGR;
                p[bgr ? 2 : 0] = narrow(s[0]);
                p[1] = narrow(s[1]);
                p[bgr ? 0 : 2] = narrow(s[2]);
                break;
            }
            case WicPixelFormat::Format32bppBGR:
            case WicPixelFormat::Format32bppBGRA:
            case WicPixelFormat::Format32bppRGBA: {
                std::uint8_t* p = row + 4 * x;
                const bool bgr = to != WicPixelFormat::Format32bppRGBA;
                p[bgr ? 2 : 0] = narrow(s[0]);
                p[1] = narrow(s[1]);
                p[bgr ? 0 : 2] = narrow(s[2]);
                p[3] = to == WicPixelFormat::Format32bppBGR ? 0xFF : narrow(s[3]);
                break;
            }
            case WicPixelFormat::Format48bppRGB:
                for (int c = 0; c < 3; ++c) store16(row + 6 * x + 2 * c, s[c]);
                break;
            case WicPixelFormat::Format64bppRGBA:
                for (int c = 0; c < 4; ++c) store16(row + 8 * x + 2 * c, s[c]);
                break;
            default: break;
        }
    }
}

// Null data is allowed only for an empty image. The stride must cover one full packed row; for
// example, 4bppGray at width 5 needs 3 bytes.
bool viewIsSound(const PixelView& src) {
    if (!src.data && src.width && src.height) return false;
    return src.stride >= wicRowBytes(src.format, src.width);
}

}  // namespace

// Rounds up to whole bytes: BlackWhite at width 10 gives (10+7)/8 = 2. The 64-bit product keeps
// width*bits from overflowing.
std::size_t wicRowBytes(WicPixelFormat format, std::uint32_t width) {
    return (static_cast<std::uint64_t>(width) * wicFormatBits(format) + 7) / 8;
}

bool canConvertPixels(WicPixelFormat from, WicPixelFormat to) { return isReadable(from) && isWritable(to); }

HRESULT convertPixels(const PixelView& src, WicPixelFormat to, std::uint8_t* dst, std::size_t dstStride,
                      std::size_t dstSize) {
    if (!canConvertPixels(src.format, to)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    // A null dst is tolerated only when there are no rows.
    if (!viewIsSound(src) || (!dst && src.height)) return E_INVALIDARG;
    const std::size_t rowBytes = wicRowBytes(to, src.width);
    // An empty image succeeds after the argument checks and writes nothing.
    if (src.height == 0 || src.width == 0) return S_OK;
    if (dstStride < rowBytes) return E_INVALIDARG;
    // Requires dstStride*(height-1)+rowBytes <= dstSize, using division so nothing overflows. For
    // example, with height 3, stride 16 and 12-byte rows, 44 bytes pass because (44-12)/16 = 2,
    // while 43 fail because 31/16 = 1.
    if (dstSize < rowBytes || (dstSize - rowBytes) / dstStride < src.height - 1u) return WINCODEC_ERR_INSUFFICIENTBUFFER;

    // With the same layout, rows are copied raw, so palette indices and packed bits are kept
    // exactly.
    if (src.format == to) {
        for (std::uint32_t y = 0; y < src.height; ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * dstStride, src.data + static_cast<std::size_t>(y) * src.stride,
                        rowBytes);
        return S_OK;
    }
    // One scratch row of 16-bit RGBA is reused for every row.
    std::unique_ptr<std::uint16_t[]> rgba(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(src.width) * 4]);
    if (!rgba) return E_OUTOFMEMORY;
    for (std::uint32_t y = 0; y < src.height; ++y) {
        readRow(src, y, rgba.get());
        writeRow(to, rgba.get(), src.width, dst + static_cast<std::size_t>(y) * dstStride);
    }
    return S_OK;
}

// Sub-byte grey scales into 8bpp grey. Indexed layouts scale into 32bppBGRA because blended pixels
// are written as colours, not indices. Other layouts keep their own format only if they are both
// readable and writable, and otherwise give Undefined.
WicPixelFormat scalerOutputFormat(WicPixelFormat from) {
    switch (from) {
        case WicPixelFormat::BlackWhite:
        case WicPixelFormat::Format2bppGray:
        case WicPixelFormat::Format4bppGray: return WicPixelFormat::Format8bppGray;
        case WicPixelFormat::Format1bppIndexed:
        case WicPixelFormat::Format2bppIndexed:
        case WicPixelFormat::Format4bppIndexed:
        case WicPixelFormat::Format8bppIndexed: return WicPixelFormat::Format32bppBGRA;
        default: return isReadable(from) && isWritable(from) ? from : WicPixelFormat::Undefined;
    }
}

namespace {
// For each destination pixel along one axis, the source pixels it covers and their weights
// (fractions of the destination pixel's footprint, summing to 1).
struct Tap {
    std::uint32_t index;
    float weight;
};
// Destination d's taps are taps[first[d]] up to, but not including, taps[first[d+1]].
struct Footprints {
    std::vector<std::uint32_t> first;  // into taps, one more entry than destinations
    std::vector<Tap> taps;
};
bool buildFootprints(std::uint32_t srcSize, std::uint32_t dstSize, Footprints* out) {
    // An allocation failure returns false, and scalePixels reports that as E_OUTOFMEMORY.
    try {
        out->first.assign(static_cast<std::size_t>(dstSize) + 1, 0);
        out->taps.reserve(static_cast<std::size_t>(srcSize) + dstSize * 2u);
    } catch (...) {
        return false;
    }
    const double scale = static_cast<double>(srcSize) / dstSize;
    for (std::uint32_t d = 0; d < dstSize; ++d) {
        out->first[d] = static_cast<std::uint32_t>(out->taps.size());
        const double lo = d * scale, hi = (d + 1) * scale;
        auto s = static_cast<std::uint32_t>(std::floor(lo));
        // The s < srcSize test keeps floating error at hi from indexing past the last source
        // pixel. Zero or negative cover from rounding is dropped.
        for (; s < srcSize && s < hi; ++s) {
            double cover = std::fmin(hi, s + 1.0) - std::fmax(lo, static_cast<double>(s));
            if (cover > 0) out->taps.push_back({s, static_cast<float>(cover / scale)});
        }
    }
    out->first[dstSize] = static_cast<std::uint32_t>(out->taps.size());
    return true;
}
}  // namespace

// The result is in scalerOutputFormat(src.format), in a new buffer owned by out. Because out is
// reset first, any failure leaves an empty image.
HRESULT scalePixels(const PixelView& src, std::uint32_t width, std::uint32_t height, ScaledImage* out) {
    if (!out) return E_POINTER;
    *out = ScaledImage{};
    const WicPixelFormat format = scalerOutputFormat(src.format);
    if (format == WicPixelFormat::Undefined) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (!viewIsSound(src) || width == 0 || height == 0 || src.width == 0 || src.height == 0) return E_INVALIDARG;

    const std::size_t stride = wicRowBytes(format, width);
    // Keeps stride*height within kMaxDecodedBytes, using division so the check itself cannot
    // overflow.
    if (stride > kMaxDecodedBytes / height) return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[stride * height]);
    std::unique_ptr<std::uint16_t[]> srcRow(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(src.width) * 4]);
    std::unique_ptr<float[]> across(new (std::nothrow) float[static_cast<std::size_t>(width) * 4]);
    std::unique_ptr<float[]> sum(new (std::nothrow) float[static_cast<std::size_t>(width) * 4]);
    std::unique_ptr<std::uint16_t[]> outRow(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(width) * 4]);
    Footprints fx, fy;
    if (!pixels || !srcRow || !across || !sum || !outRow || !buildFootprints(src.width, width, &fx) ||
        !buildFootprints(src.height, height, &fy))
        return E_OUTOFMEMORY;

    // Rows are resampled across, then accumulated down; each source row is read once per
    // destination row that covers it (at most twice when shrinking).
    for (std::uint32_t dy = 0; dy < height; ++dy) {
        // The vertical accumulator restarts for each destination row.
        std::fill(sum.get(), sum.get() + static_cast<std::size_t>(width) * 4, 0.0f);
        for (std::uint32_t t = fy.first[dy]; t < fy.first[dy + 1]; ++t) {
            readRow(src, fy.taps[t].index, srcRow.get());
            for (std::uint32_t dx = 0; dx < width; ++dx) {
                float acc[4] = {0, 0, 0, 0};
                for (std::uint32_t k = fx.first[dx]; k < fx.first[dx + 1]; ++k) {
                    const std::uint16_t* p = srcRow.get() + 4 * static_cast<std::size_t>(fx.taps[k].index);
                    for (int c = 0; c < 4; ++c) acc[c] += fx.taps[k].weight * p[c];
                }
                for (int c = 0; c < 4; ++c) sum[4 * static_cast<std::size_t>(dx) + c] += fy.taps[t].weight * acc[c];
            }
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 4; ++i) {
            // Rounds to nearest and then clamps, since float weights may add up to slightly over
            // 1; for example, 65535.6 rounds to 65536 and is clamped to 65535.
            float v = std::nearbyint(sum[i]);
            outRow[i] = static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535.0f ? 65535.0f : v);
        }
        // Alpha is dropped here when the output format is 8bpp grey.
        writeRow(format, outRow.get(), width, pixels.get() + static_cast<std::size_t>(dy) * stride);
    }
    // out is filled only once every row has been written.
    out->width = width;
    out->height = height;
    out->format = format;
    out->stride = stride;
    out->pixels = std::move(pixels);
    return S_OK;
}

}  // namespace lv
