// How each DXGI format is held in WebGL2, and the CPU conversions for those it holds differently.

#include <algorithm>
#include <cstring>

#include "platform/gpu/webgl/webgl_device.h"

namespace lv::webgl {

using gpu::FormatKind;

namespace {

// Returns true for normalized and integer formats without conditions. The 16-bit and 32-bit float
// formats and R11F_G11F_B10F need ext.colorBufferFloat. Any other format, such as RGB32F or a
// depth format, returns false.
bool colorRenderable(GLenum f, const Extensions& ext) {
    switch (f) {
        case GL_R8: case GL_RG8: case GL_RGBA8: case GL_SRGB8_ALPHA8: case GL_RGB565: case GL_RGBA4: case GL_RGB5_A1:
        case GL_RGB10_A2: case GL_RGB10_A2UI:
        case GL_R8I: case GL_R8UI: case GL_R16I: case GL_R16UI: case GL_R32I: case GL_R32UI:
        case GL_RG8I: case GL_RG8UI: case GL_RG16I: case GL_RG16UI: case GL_RG32I: case GL_RG32UI:
        case GL_RGBA8I: case GL_RGBA8UI: case GL_RGBA16I: case GL_RGBA16UI: case GL_RGBA32I: case GL_RGBA32UI:
            return true;
        case GL_R16F: case GL_RG16F: case GL_RGBA16F: case GL_R32F: case GL_RG32F: case GL_RGBA32F:
        case GL_R11F_G11F_B10F:
            return ext.colorBufferFloat;
        default: return false;
    }
}

// esFormat uses this to keep 32-bit float formats unfilterable unless ext.floatLinear is set.
// Half-float formats are not listed, so they stay filterable.
bool isFloat32(GLenum f) { return f == GL_R32F || f == GL_RG32F || f == GL_RGB32F || f == GL_RGBA32F; }

// Internal formats of OpenGL 4.5 that WebGL2 does not have.
bool desktopOnly(GLenum f) {
    // esFormat checks this before it copies any field. A match returns with internalFormat 0 and a
    // reason in `missing`.
    switch (f) {
        case 0x822A /*R16*/: case 0x822C /*RG16*/: case 0x805B /*RGBA16*/:
        case 0x8F98 /*R16_SNORM*/: case 0x8F99 /*RG16_SNORM*/: case 0x8F9B /*RGBA16_SNORM*/:
            return true;
        default: return false;
    }
}

}  // namespace

// Starts from the shared GL table entry and copies its upload layout, then overrides it where
// WebGL2 lacks the format. BGRA, alpha-only and small packed formats become RGBA8 with a CPU
// Convert tag. Block formats either pass through when the matching extension is on, or become a
// CPU decode. A result with internalFormat 0 is unsupported, and `missing` says why.
EsFormat esFormat(DXGI_FORMAT format, const Extensions& ext) {
    EsFormat e;
    const gpu::GlFormat& g = gpu::glFormat(format);
    // A zero internal format in the table means there is no GL mapping at all. The early return
    // leaves every other field at its default.
    if (!g.internalFormat) {
        e.missing = "a format Direct3D 11 has and this layer does not";
        return e;
    }
    if (desktopOnly(g.internalFormat)) {
        e.missing = "16-bit normalized formats (not in WebGL2)";
        return e;
    }
    e.internalFormat = g.internalFormat;
    e.uploadFormat = g.uploadFormat;
    e.uploadType = g.uploadType;
    e.uploadBytes = g.bytes;
    e.integer = g.kind == FormatKind::Uint || g.kind == FormatKind::Sint;
    e.depth = g.kind == FormatKind::Depth || g.kind == FormatKind::DepthStencil;
    e.stencil = g.kind == FormatKind::DepthStencil;
    // Integer and depth formats are never filterable. For example, R16F is filterable, while R32F
    // is filterable only with OES_texture_float_linear.
    e.filterable = !e.integer && !e.depth && (!isFloat32(g.internalFormat) || ext.floatLinear);
    // Turns the upload into 4 bytes of RGBA per pixel and keeps the sRGB flag. For example,
    // B8G8R8A8_UNORM_SRGB becomes SRGB8_ALPHA8. The Convert tag tells convertRows how to produce
    // those bytes.
    auto toRgba8 = [&](Convert c) {
        e.convert = c;
        e.internalFormat = g.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
        e.uploadFormat = GL_RGBA;
        e.uploadType = GL_UNSIGNED_BYTE;
        e.uploadBytes = 4;
    };
    // The switch runs after the generic copy, so it overwrites the table's upload fields. TYPELESS
    // variants share the conversion of their UNORM forms.
    switch (format) {
        case DXGI_FORMAT_B8G8R8A8_UNORM: case DXGI_FORMAT_B8G8R8A8_TYPELESS: case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            toRgba8(Convert::SwapRB);
            break;
        case DXGI_FORMAT_B8G8R8X8_UNORM: case DXGI_FORMAT_B8G8R8X8_TYPELESS: case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
            toRgba8(Convert::SwapRBOpaque);
            break;
        case DXGI_FORMAT_A8_UNORM: toRgba8(Convert::AlphaOnly); break;
        case DXGI_FORMAT_B5G5R5A1_UNORM: toRgba8(Convert::B5G5R5A1); break;
        case DXGI_FORMAT_B4G4R4A4_UNORM: toRgba8(Convert::B4G4R4A4); break;
        default: break;
    }
    if (g.kind == FormatKind::Compressed) {
        const bool srgb = g.srgb;
        // BC1_TYPELESS through BC3_UNORM_SRGB are consecutive DXGI_FORMAT values, three per
        // family, so one range test covers them.
        if (format >= DXGI_FORMAT_BC1_TYPELESS && format <= DXGI_FORMAT_BC3_UNORM_SRGB) {
            // sRGB blocks also need the separate s3tc_srgb extension. Without it, even a browser
            // with s3tc decodes on the CPU, and BC1_UNORM_SRGB becomes SRGB8_ALPHA8.
            if (ext.s3tc && (!srgb || ext.s3tcSrgb)) {
                e.compressed = true;
            } else {
                // Picks the family by upper bound: values up to BC1_UNORM_SRGB are BC1, values up
                // to BC2_UNORM_SRGB are BC2, and the rest are BC3.
                const Convert c = format <= DXGI_FORMAT_BC1_UNORM_SRGB   ? Convert::DecodeBC1
                                  : format <= DXGI_FORMAT_BC2_UNORM_SRGB ? Convert::DecodeBC2
                                                                         : Convert::DecodeBC3;
                toRgba8(c);
            }
        } else if (format >= DXGI_FORMAT_BC4_TYPELESS && format <= DXGI_FORMAT_BC5_SNORM) {
            const bool isSigned = format == DXGI_FORMAT_BC4_SNORM || format == DXGI_FORMAT_BC5_SNORM;
            const bool bc4 = format <= DXGI_FORMAT_BC4_SNORM;
            if (ext.rgtc) {
                e.compressed = true;
            } else if (isSigned) {
                e.internalFormat = 0;
                e.missing = "signed BC4/BC5 textures (EXT_texture_compression_rgtc)";
            } else {
                // Unsigned BC4/BC5 decode into one or two byte channels rather than RGBA8. BC4
                // uploads 1 byte per pixel as RED and BC5 uploads 2 bytes as RG.
                e.convert = bc4 ? Convert::DecodeBC4 : Convert::DecodeBC5;
                e.internalFormat = bc4 ? GL_R8 : GL_RG8;
                e.uploadFormat = bc4 ? GL_RED : GL_RG;
                e.uploadType = GL_UNSIGNED_BYTE;
                e.uploadBytes = bc4 ? 1 : 2;
            }
        } else if (ext.bptc) {
            e.compressed = true;
        } else {
            e.internalFormat = 0;
            e.missing = "BC6H/BC7 textures (EXT_texture_compression_bptc)";
        }
        if (e.compressed) e.uploadBytes = g.bytes;
    }
    // This is only computed for supported results. Depth and pass-through compressed formats are
    // never renderable. CPU-converted formats are judged by their new internal format, so B8G8R8A8
    // counts as renderable because it is held as RGBA8.
    if (e.internalFormat) e.renderable = !e.depth && !e.compressed && colorRenderable(e.internalFormat, ext);
    return e;
}

// --- CPU conversions -------------------------------------------------------------------------------

namespace {

// Expands 5-bit and 6-bit fields onto 0..255. For example, r=31 gives (16337+23)>>6 = 255, g=63
// gives (16317+33)>>6 = 255, and 0 stays 0.
void rgb565(std::uint16_t c, unsigned char* out) {
    const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = static_cast<unsigned char>((r * 527 + 23) >> 6);
    out[1] = static_cast<unsigned char>((g * 259 + 33) >> 6);
    out[2] = static_cast<unsigned char>((b * 527 + 23) >> 6);
}

// The colour part of a BC1/BC2/BC3 block into 16 RGBA pixels (alpha from BC1's 3-colour mode only).
void decodeColorBlock(const unsigned char* b, bool bc1, unsigned char px[16][4]) {
    // The endpoints are little-endian 16-bit RGB565 words.
    const std::uint16_t c0 = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    const std::uint16_t c1 = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
    unsigned char pal[4][4];
    rgb565(c0, pal[0]);
    rgb565(c1, pal[1]);
    pal[0][3] = pal[1][3] = pal[2][3] = pal[3][3] = 255;
    // BC2 and BC3 colour always uses four colours. BC1 uses four only when c0 > c1 as raw words;
    // otherwise index 2 is the midpoint and index 3 is transparent black.
    if (!bc1 || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            // For example, with red endpoints 255 and 0, pal[2] is (510+0+1)/3 = 170 and pal[3] is
            // (255+0+1)/3 = 85.
            pal[2][k] = static_cast<unsigned char>((2 * pal[0][k] + pal[1][k] + 1) / 3);
            pal[3][k] = static_cast<unsigned char>((pal[0][k] + 2 * pal[1][k] + 1) / 3);
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            pal[2][k] = static_cast<unsigned char>((pal[0][k] + pal[1][k]) / 2);
            pal[3][k] = 0;
        }
        pal[3][3] = 0;
    }
    // Holds 16 two-bit indices. Pixel i, counted row by row from the top left, uses bits 2i and
    // 2i+1.
    const std::uint32_t bits = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<std::uint32_t>(b[7]) << 24);
    for (int i = 0; i < 16; ++i) std::memcpy(px[i], pal[(bits >> (2 * i)) & 3], 4);
}

// An 8-byte BC4-style block (two endpoints, 3-bit indices) into 16 values.
void decodeAlphaBlock(const unsigned char* b, unsigned char out[16]) {
    unsigned pal[8];
    pal[0] = b[0];
    pal[1] = b[1];
    // When e0 > e1 there are six interpolated values. For example, with e0=255 and e1=0, pal[2] is
    // (6*255+3)/7 = 219. Otherwise there are four interpolated values, plus 0 and 255 at indices 6
    // and 7.
    if (pal[0] > pal[1]) {
        for (unsigned i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * pal[0] + i * pal[1] + 3) / 7;
    } else {
        for (unsigned i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * pal[0] + i * pal[1] + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
    std::uint64_t bits = 0;
    // Assembles 48 bits of three-bit indices from bytes 2 to 7. Pixel i uses bits 3i to 3i+2.
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i] = static_cast<unsigned char>(pal[(bits >> (3 * i)) & 7]);
}

}  // namespace

// dst is tightly packed: width*4 bytes per row for per-pixel conversions and width*channels for
// block decodes. srcRowPitch is the source stride per pixel row, or per block row for block
// formats. Convert::None returns without touching dst.
void convertRows(Convert convert, const unsigned char* src, unsigned srcRowPitch, unsigned width, unsigned height,
                 unsigned char* dst) {
    switch (convert) {
        case Convert::None: return;
        case Convert::SwapRB:
        case Convert::SwapRBOpaque:
        case Convert::AlphaOnly:
        case Convert::B5G5R5A1:
        case Convert::B4G4R4A4:
            for (unsigned y = 0; y < height; ++y) {
                const unsigned char* s = src + static_cast<std::size_t>(y) * srcRowPitch;
                unsigned char* d = dst + static_cast<std::size_t>(y) * width * 4;
                for (unsigned x = 0; x < width; ++x, d += 4) {
                    switch (convert) {
                        case Convert::SwapRB:
                        case Convert::SwapRBOpaque:
                            d[0] = s[4 * x + 2];
                            d[1] = s[4 * x + 1];
                            d[2] = s[4 * x];
                            // SwapRBOpaque never reads the fourth source byte and writes opaque
                            // alpha.
                            d[3] = convert == Convert::SwapRB ? s[4 * x + 3] : 255;
                            break;
                        case Convert::AlphaOnly:
                            // A8 becomes black with the source alpha.
                            d[0] = d[1] = d[2] = 0;
                            d[3] = s[x];
                            break;
                        case Convert::B5G5R5A1: {
                            const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                            // The bit layout is blue in bits 0-4, green in 5-9, red in 10-14 and
                            // alpha in bit 15. Each 5-bit channel uses the same *527+23 >>6
                            // expansion as rgb565.
                            d[0] = static_cast<unsigned char>((((v >> 10) & 31) * 527 + 23) >> 6);
                            d[1] = static_cast<unsigned char>((((v >> 5) & 31) * 527 + 23) >> 6);
                            d[2] = static_cast<unsigned char>(((v & 31) * 527 + 23) >> 6);
                            d[3] = (v & 0x8000) ? 255 : 0;
                            break;
                        }
                        default: {  // B4G4R4A4: blue in the low nibble, alpha in the high one
                            const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                            // Multiplying by 17 maps 0..15 onto 0..255: 15 gives 255 and 8 gives
                            // 136.
                            d[0] = static_cast<unsigned char>(((v >> 8) & 15) * 17);
                            d[1] = static_cast<unsigned char>(((v >> 4) & 15) * 17);
                            d[2] = static_cast<unsigned char>((v & 15) * 17);
                            d[3] = static_cast<unsigned char>(((v >> 12) & 15) * 17);
                            break;
                        }
                    }
                }
            }
            return;
        default: break;
    }
    // Block formats: `height` counts pixel rows; the source holds (height + 3) / 4 block rows.
    const unsigned blockBytes = convert == Convert::DecodeBC1 || convert == Convert::DecodeBC4 ? 8 : 16;
    const unsigned channels = convert == Convert::DecodeBC4 ? 1 : convert == Convert::DecodeBC5 ? 2 : 4;
    // Partial edge blocks are rounded up. For example, a width of 6 needs 2 block columns, and the
    // extra pixels are skipped at the bounds check below.
    for (unsigned by = 0; by < (height + 3) / 4; ++by)
        for (unsigned bx = 0; bx < (width + 3) / 4; ++bx) {
            const unsigned char* b = src + static_cast<std::size_t>(by) * srcRowPitch + bx * blockBytes;
            // Zeroing leaves green, blue and alpha at 0 for BC4 and BC5, but only the first one or
            // two channels are copied out.
            unsigned char px[16][4] = {};
            switch (convert) {
                case Convert::DecodeBC1: decodeColorBlock(b, true, px); break;
                case Convert::DecodeBC2:
                    // For BC2 and BC3 the colour half is the second 8 bytes, and it is decoded in
                    // four-colour mode whatever the endpoint order.
                    decodeColorBlock(b + 8, false, px);
                    // BC2 alpha is explicit, with 4 bits per pixel and two pixels per byte, low
                    // nibble first. It is widened by 17.
                    for (int i = 0; i < 16; ++i) px[i][3] = static_cast<unsigned char>(((b[i / 2] >> (4 * (i & 1))) & 15) * 17);
                    break;
                case Convert::DecodeBC3: {
                    decodeColorBlock(b + 8, false, px);
                    unsigned char a[16];
                    decodeAlphaBlock(b, a);
                    for (int i = 0; i < 16; ++i) px[i][3] = a[i];
                    break;
                }
                case Convert::DecodeBC4: {
                    unsigned char r[16];
                    decodeAlphaBlock(b, r);
                    for (int i = 0; i < 16; ++i) px[i][0] = r[i];
                    break;
                }
                default: {  // BC5
                    unsigned char r[16], g[16];
                    decodeAlphaBlock(b, r);
                    decodeAlphaBlock(b + 8, g);
                    for (int i = 0; i < 16; ++i) {
                        px[i][0] = r[i];
                        px[i][1] = g[i];
                    }
                    break;
                }
            }
            // Scatters the 4x4 block into the packed destination and drops pixels past width or
            // height.
            for (unsigned py = 0; py < 4; ++py)
                for (unsigned pxi = 0; pxi < 4; ++pxi) {
                    const unsigned x = bx * 4 + pxi, y = by * 4 + py;
                    if (x >= width || y >= height) continue;
                    std::memcpy(dst + (static_cast<std::size_t>(y) * width + x) * channels, px[py * 4 + pxi], channels);
                }
        }
}

}  // namespace lv::webgl
