/*
 * Builds DDS texture files in memory: box-filtered mip chains, BC1 compression of 4x4 blocks, and
 * the legacy header written ahead of the texel data. mipChain produces the levels, encodeBc1 cuts
 * each level into blocks for encodeBc1Block, and ddsBc1Texture2D or ddsRgba8Cube put a header in
 * front of every level's bytes, largest level first. Every multi-byte value is written
 * little-endian.
 */
#include "tools/ddsgen/dds_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ddsgen {

std::vector<Image> mipChain(const Image& top) {
    std::vector<Image> levels{top};
    while (levels.back().width > 1 || levels.back().height > 1) {
        const Image& src = levels.back();
        // Each side halves with a floor of 1, so a 4 x 1 image gives 2 x 1 and then 1 x 1; the
        // min() clamps below repeat the last row or column when a side is already 1 or is odd.
        int w = std::max(1, src.width / 2), h = std::max(1, src.height / 2);
        Image dst(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int x0 = std::min(src.width - 1, x * 2), x1 = std::min(src.width - 1, x * 2 + 1);
                int y0 = std::min(src.height - 1, y * 2), y1 = std::min(src.height - 1, y * 2 + 1);
                for (int c = 0; c < 4; ++c) {
                    dst.at(x, y)[c] = 0.25f * (src.at(x0, y0)[c] + src.at(x1, y0)[c] + src.at(x0, y1)[c] + src.at(x1, y1)[c]);
                }
            }
        }
        levels.push_back(std::move(dst));
    }
    return levels;
}

namespace {

std::uint16_t to565(const float c[3]) {
    // Rounds a 0..255 channel to maxv steps, e.g. 128 with maxv 31 gives lround(15.56) = 16; the
    // clamp keeps out-of-range input inside the field.
    auto q = [](float v, int maxv) { return std::uint16_t(std::clamp(int(std::lround(v / 255.0f * float(maxv))), 0, maxv)); };
    return std::uint16_t((q(c[0], 31) << 11) | (q(c[1], 63) << 5) | q(c[2], 31));
}

void from565(std::uint16_t v, int out[3]) {
    int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    // Bit replication widens to 8 bits so that 31 maps to 255 and 0 to 0; a red of 16 gives 128 |
    // 4 = 132.
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// The four palette colours of a block, as a decoder builds them.
void palette(std::uint16_t c0, std::uint16_t c1, int pal[4][3]) {
    from565(c0, pal[0]);
    from565(c1, pal[1]);
    for (int i = 0; i < 3; ++i) {
        // c0 > c1 selects four-colour mode; otherwise entry 2 is the midpoint and entry 3 is
        // black, which decodeBc1Block also makes transparent. The integer division truncates, as
        // the comparison of errors assumes.
        if (c0 > c1) {
            pal[2][i] = (2 * pal[0][i] + pal[1][i]) / 3;
            pal[3][i] = (pal[0][i] + 2 * pal[1][i]) / 3;
        } else {
            pal[2][i] = (pal[0][i] + pal[1][i]) / 2;
            pal[3][i] = 0;
        }
    }
}

// Chooses the nearest palette entry for every texel; returns the summed squared error.
int assignIndices(const std::uint8_t rgba[64], std::uint16_t c0, std::uint16_t c1, int idx[16]) {
    int pal[4][3];
    palette(c0, c1, pal);
    int limit = c0 > c1 ? 4 : 3;  // never pick the transparent entry of three-colour mode
    int total = 0;
    for (int t = 0; t < 16; ++t) {
        // The strict < below keeps the lowest index on ties, so equal end points always give index
        // 0.
        int best = 1 << 30, bestI = 0;
        for (int i = 0; i < limit; ++i) {
            int e = 0;
            for (int c = 0; c < 3; ++c) {
                int d = int(rgba[t * 4 + c]) - pal[i][c];
                e += d * d;
            }
            if (e < best) {
                best = e;
                bestI = i;
            }
        }
        idx[t] = bestI;
        total += best;
    }
    return total;
}

}  // namespace

std::array<std::uint8_t, 8> encodeBc1Block(const std::uint8_t rgba[64]) {
    // Principal axis of the colours (power iteration on the covariance), end points at the
    // extreme projections, then two least-squares refinements of the end points.
    float mean[3] = {0, 0, 0};
    // Only the three colour channels are read; the alpha byte of each texel plays no part in the
    // encoding.
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 3; ++c) mean[c] += float(rgba[t * 4 + c]) / 16.0f;
    float cov[3][3] = {};
    for (int t = 0; t < 16; ++t) {
        float d[3];
        for (int c = 0; c < 3; ++c) d[c] = float(rgba[t * 4 + c]) - mean[c];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] += d[i] * d[j];
    }
    float axis[3] = {0.577f, 0.577f, 0.577f};
    for (int it = 0; it < 8; ++it) {
        float n[3];
        for (int i = 0; i < 3; ++i) n[i] = cov[i][0] * axis[0] + cov[i][1] * axis[1] + cov[i][2] * axis[2];
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A block of one flat colour has a zero covariance, so the start axis is kept; lo and hi
        // then both come out 0 and both end points equal the mean.
        if (len < 1e-6f) break;
        for (int i = 0; i < 3; ++i) axis[i] = n[i] / len;
    }
    float lo = 1e9f, hi = -1e9f;
    for (int t = 0; t < 16; ++t) {
        float p = 0;
        for (int c = 0; c < 3; ++c) p += (float(rgba[t * 4 + c]) - mean[c]) * axis[c];
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    float e0[3], e1[3];
    for (int c = 0; c < 3; ++c) {
        e0[c] = mean[c] + axis[c] * hi;
        e1[c] = mean[c] + axis[c] * lo;
    }

    std::uint16_t bestC0 = to565(e0), bestC1 = to565(e1);
    // Keeping c0 >= c1 selects four-colour mode whenever the two quantised end points differ.
    if (bestC0 < bestC1) std::swap(bestC0, bestC1);
    int bestIdx[16];
    int bestErr = assignIndices(rgba, bestC0, bestC1, bestIdx);

    // The fit relies on the four-colour weights, which only hold while c0 > c1, so equal end
    // points skip it. A pass that does not lower the error stops the refinement.
    for (int iter = 0; iter < 2 && bestErr > 0 && bestC0 != bestC1; ++iter) {
        // Solve for the end points that best fit the current index choice.
        static const float w0[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
        float aa = 0, bb = 0, ab = 0, ax[3] = {}, bx[3] = {};
        for (int t = 0; t < 16; ++t) {
            float a = w0[bestIdx[t]], b = 1.0f - a;
            aa += a * a;
            bb += b * b;
            ab += a * b;
            for (int c = 0; c < 3; ++c) {
                ax[c] += a * float(rgba[t * 4 + c]);
                bx[c] += b * float(rgba[t * 4 + c]);
            }
        }
        // Normal equations [aa ab; ab bb][c0; c1] = [ax; bx], solved per channel by Cramer's rule
        // below; the determinant is zero when every texel has the same weight, for example all on
        // index 0.
        float det = aa * bb - ab * ab;
        if (std::fabs(det) < 1e-6f) break;
        float n0[3], n1[3];
        for (int c = 0; c < 3; ++c) {
            n0[c] = std::clamp((ax[c] * bb - bx[c] * ab) / det, 0.0f, 255.0f);
            n1[c] = std::clamp((bx[c] * aa - ax[c] * ab) / det, 0.0f, 255.0f);
        }
        std::uint16_t c0 = to565(n0), c1 = to565(n1);
        if (c0 < c1) std::swap(c0, c1);
        int idx[16];
        int err = assignIndices(rgba, c0, c1, idx);
        if (err >= bestErr) break;
        bestErr = err;
        bestC0 = c0;
        bestC1 = c1;
        std::memcpy(bestIdx, idx, sizeof idx);
    }

    std::uint32_t bits = 0;
    // Texel t = x + 4y sits at bits 2t, so texel 0 is the lowest pair. Equal end points write
    // index 0 everywhere, which never lands on the transparent entry 3.
    for (int t = 0; t < 16; ++t) bits |= std::uint32_t(bestC0 == bestC1 ? 0 : bestIdx[t]) << (2 * t);
    // Both end points, then the index word, each little-endian.
    return {std::uint8_t(bestC0), std::uint8_t(bestC0 >> 8), std::uint8_t(bestC1), std::uint8_t(bestC1 >> 8),
            std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
}

void decodeBc1Block(const std::uint8_t block[8], std::uint8_t rgba[64]) {
    std::uint16_t c0 = std::uint16_t(block[0] | (block[1] << 8)), c1 = std::uint16_t(block[2] | (block[3] << 8));
    std::uint32_t bits = std::uint32_t(block[4]) | (std::uint32_t(block[5]) << 8) | (std::uint32_t(block[6]) << 16) |
                         (std::uint32_t(block[7]) << 24);
    int pal[4][3];
    palette(c0, c1, pal);
    for (int t = 0; t < 16; ++t) {
        int i = (bits >> (2 * t)) & 3;
        for (int c = 0; c < 3; ++c) rgba[t * 4 + c] = std::uint8_t(pal[i][c]);
        // Alpha is 0 only for index 3 in three-colour mode; four-colour blocks decode fully
        // opaque.
        rgba[t * 4 + 3] = (c0 <= c1 && i == 3) ? 0 : 255;
    }
}

std::vector<std::uint8_t> encodeBc1(const Image& level) {
    // Blocks per side are rounded up: a 5 x 3 level gives 2 x 1 blocks, 16 bytes.
    int bw = std::max(1, (level.width + 3) / 4), bh = std::max(1, (level.height + 3) / 4);
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(bw) * std::size_t(bh) * 8);
    std::uint8_t block[64];
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            for (int t = 0; t < 16; ++t) {
                // Texels beyond the level's edge repeat the last column or row, so partial blocks
                // are filled with real colours.
                int x = std::min(level.width - 1, bx * 4 + t % 4), y = std::min(level.height - 1, by * 4 + t / 4);
                for (int c = 0; c < 4; ++c) block[t * 4 + c] = std::uint8_t(std::lround(texgen::clamp01(level.at(x, y)[c]) * 255.0f));
            }
            auto enc = encodeBc1Block(block);
            out.insert(out.end(), enc.begin(), enc.end());
        }
    }
    return out;
}

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

struct PixelFormat {
    std::uint32_t flags, fourCc, bitCount, masks[4];
};

std::vector<std::uint8_t> header(std::uint32_t width, std::uint32_t height, std::uint32_t mips, bool compressed,
                                 std::uint32_t pitchOrLinearSize, const PixelFormat& pf, std::uint32_t caps2) {
    std::vector<std::uint8_t> out;
    put32(out, kDdsMagic);
    // 124 is the header's size without the 4-byte magic, so the texel data starts at byte 128.
    put32(out, 124);
    put32(out, kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | kFlagMipMapCount |
                   (compressed ? kFlagLinearSize : kFlagPitch));
    put32(out, height);
    put32(out, width);
    put32(out, pitchOrLinearSize);
    put32(out, 0);  // depth
    put32(out, mips);
    // Eleven reserved words, then the 32-byte pixel format block that follows.
    for (int i = 0; i < 11; ++i) put32(out, 0);
    put32(out, 32);
    put32(out, pf.flags);
    put32(out, pf.fourCc);
    put32(out, pf.bitCount);
    for (std::uint32_t m : pf.masks) put32(out, m);
    // The complex bit is set for mip chains and for cube maps, which pass a non-zero caps2.
    put32(out, kCapsTexture | (mips > 1 ? kCapsMipMap | kCapsComplex : 0) | (caps2 ? kCapsComplex : 0));
    put32(out, caps2);
    put32(out, 0);  // caps3
    put32(out, 0);  // caps4
    put32(out, 0);  // reserved
    return out;
}

void appendRgba8(std::vector<std::uint8_t>& out, const Image& level) {
    for (float v : level.px) out.push_back(std::uint8_t(std::lround(texgen::clamp01(v) * 255.0f)));
}

}  // namespace

std::vector<std::uint8_t> ddsBc1Texture2D(const std::vector<Image>& mips) {
    const Image& top = mips.front();
    // The linear size is the top level's byte count alone, e.g. 256 x 256 gives 64 * 64 * 8 =
    // 32768. mips must not be empty, since front() is read.
    std::uint32_t linear = std::uint32_t(std::max(1, (top.width + 3) / 4) * std::max(1, (top.height + 3) / 4) * 8);
    std::vector<std::uint8_t> out = header(std::uint32_t(top.width), std::uint32_t(top.height), std::uint32_t(mips.size()),
                                           true, linear, {kPfFourCc, kFourCcDxt1, 0, {0, 0, 0, 0}}, 0);
    for (const Image& level : mips) {
        std::vector<std::uint8_t> blocks = encodeBc1(level);
        out.insert(out.end(), blocks.begin(), blocks.end());
    }
    return out;
}

std::vector<std::uint8_t> ddsRgba8Cube(const std::array<std::vector<Image>, 6>& faceMips) {
    const Image& top = faceMips[0].front();
    std::vector<std::uint8_t> out =
        header(std::uint32_t(top.width), std::uint32_t(top.height), std::uint32_t(faceMips[0].size()), false,
               std::uint32_t(top.width) * 4, {kPfRgb | kPfAlphaPixels, 0, 32, {0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u}},
               kCaps2CubeAllFaces);
    // Every face's whole mip chain is written before the next face, in the array's face order; all
    // six chains are taken to share the first face's size and level count, as the header records.
    for (const auto& face : faceMips)
        for (const Image& level : face) appendRgba8(out, level);
    return out;
}

}  // namespace ddsgen
