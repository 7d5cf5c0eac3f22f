/*
 * Supplies the helpers shared by the texture generators: scalar easing and blending, float-to-byte
 * conversion, in-memory PNG encoding, file writing through a temporary name, integer hashing, a
 * xorshift generator, tileable lattice noise and a separable Gaussian blur. A generator fills an
 * Image or Plane from the seeded hash and noise functions, so its output depends only on its
 * arguments. toRgba8 and encodePng then turn the image into PNG bytes, which writeFile stores. All
 * the noise functions read hashUnit at lattice indices passed through wrapIndex, which is how they
 * tile. encodePng returns an empty vector on failure, and writeFile refuses empty input.
 */
#include "tools/texgen/image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace texgen {

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Returns 0 at or below e0 and 1 at or above e1, with zero slope at both ends. Example:
// smoothstep(0, 1, 0.25) gives 0.0625 × 2.5 = 0.15625.
float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

// Each float channel becomes one byte in the same RGBA, top-to-bottom order, rounded to the
// nearest value: 0.5 × 255 = 127.5 becomes 128.
std::vector<std::uint8_t> toRgba8(const Image& image) {
    std::vector<std::uint8_t> out(image.px.size());
    for (std::size_t i = 0; i < image.px.size(); ++i) {
        out[i] = std::uint8_t(std::lround(clamp01(image.px[i]) * 255.0f));
    }
    return out;
}

namespace {
// libpng write callback. The io pointer is the vector given to png_set_write_fn, and each chunk
// libpng emits is appended to it, so the PNG is built in memory.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}
}  // namespace

std::vector<std::uint8_t> encodePng(const Image& image) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rgba = toRgba8(image);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 on the first call. A later libpng error jumps back here with a non-zero
    // value, and the structures are then freed and an empty vector is returned.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, &appendBytes, &noFlush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Each row is width × 4 bytes long. Doing the offset in size_t keeps large images from
        // overflowing int.
        png_write_row(png, rgba.data() + std::size_t(y) * std::size_t(image.width) * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    // encodePng reports failure with an empty vector, so empty input is refused here rather than
    // written as a zero-length file.
    if (bytes.empty()) {
        if (error) *error = path + ": nothing to write (encoding failed)";
        return false;
    }
    // Write beside the target and rename, so an interrupted build never leaves half a file.
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        if (error) *error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved before fclose, which may change errno, so the message describes the write itself.
    int writeErrno = errno;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::remove(temp.c_str());
        if (error) *error = path + ": write failed: " + std::strerror(writeErrno);
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = path + ": cannot rename from " + temp + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Alternates xor-shifts with odd multiplies, so each input bit spreads across the output. Every
// step can be inverted, so distinct inputs give distinct outputs.
std::uint32_t hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

std::uint32_t hash3(int x, int y, std::uint32_t seed) {
    return hash32(std::uint32_t(x) * 0x8da6b343u ^ hash32(std::uint32_t(y) * 0xd8163841u ^ hash32(seed)));
}

// Uses the top 24 bits, which a float holds exactly. The result therefore lies in [0, 1) and never
// reaches 1.
float hashUnit(int x, int y, std::uint32_t seed) { return float(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f); }

// With xorshift a non-zero state never becomes zero, which is why the constructor turns seed 0
// into 1.
std::uint32_t Rng::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
float Rng::unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }
float Rng::range(float lo, float hi) { return lo + (hi - lo) * unit(); }
// Six uniforms sum to a mean of 3 with variance 6/12 = 1/2. Subtracting 3 and scaling by √2 gives
// variance 1, with results bounded at about ±4.24.
float Rng::gauss() {
    float s = 0.0f;
    for (int i = 0; i < 6; ++i) s += unit();
    return (s - 3.0f) * 1.41421356f;  // six uniforms: variance 1/2
}

namespace {
// C++ % keeps the sign of the dividend, so -1 % 4 is -1, and adding the period gives 3. The period
// must be positive.
int wrapIndex(int i, int period) {
    int r = i % period;
    return r < 0 ? r + period : r;
}
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
}  // namespace

// Blends the hashed values at the four surrounding corners with faded weights. The result is a
// convex mix of hashUnit values, so it stays in [0, 1).
float valueNoise(float x, float y, int period, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = fade(x - fx), ty = fade(y - fy);
    int x0 = wrapIndex(ix, period), x1 = wrapIndex(ix + 1, period);
    int y0 = wrapIndex(iy, period), y1 = wrapIndex(iy + 1, period);
    float a = hashUnit(x0, y0, seed), b = hashUnit(x1, y0, seed);
    float c = hashUnit(x0, y1, seed), d = hashUnit(x1, y1, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

namespace {
float gradDot(int cx, int cy, float dx, float dy, std::uint32_t seed) {
    float angle = hashUnit(cx, cy, seed) * 6.28318531f;
    return std::cos(angle) * dx + std::sin(angle) * dy;
}
}  // namespace

// Each corner contributes its gradient dotted with the offset to the point, so the noise is zero
// on every lattice point.
float gradientNoise(float x, float y, int period, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float rx = x - fx, ry = y - fy;
    int x0 = wrapIndex(ix, period), x1 = wrapIndex(ix + 1, period);
    int y0 = wrapIndex(iy, period), y1 = wrapIndex(iy + 1, period);
    float a = gradDot(x0, y0, rx, ry, seed), b = gradDot(x1, y0, rx - 1.0f, ry, seed);
    float c = gradDot(x0, y1, rx, ry - 1.0f, seed), d = gradDot(x1, y1, rx - 1.0f, ry - 1.0f, seed);
    float tx = fade(rx), ty = fade(ry);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

// Uses one feature point per cell, jittered by two hashes. Points are hashed by wrapped index but
// placed at unwrapped positions, so distances stay continuous across the tile seam.
float cellNoise(float x, float y, int period, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    // The centre cell's own point lies within √2, so the squared minimum is at most 2 and this
    // starting value is always replaced.
    float best = 4.0f;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            int cx = wrapIndex(ix + i, period), cy = wrapIndex(iy + j, period);
            float px = float(ix + i) + hashUnit(cx, cy, seed);
            float py = float(iy + j) + hashUnit(cx, cy, seed ^ 0x5bd1e995u);
            float dx = px - x, dy = py - y;
            best = std::min(best, dx * dx + dy * dy);
        }
    }
    return std::sqrt(best);
}

// Octave o has period << o cells across the unit square, with a lattice period of the same count,
// so every octave tiles at 1. Example: three octaves weigh 0.5, 0.25 and 0.125, and the sum is
// divided by 0.875.
float fbmValue(float u, float v, int period, int octaves, std::uint32_t seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        int p = period << o;
        sum += amp * valueNoise(u * float(p), v * float(p), p, seed + std::uint32_t(o) * 101u);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

float fbmGradient(float u, float v, int period, int octaves, std::uint32_t seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        int p = period << o;
        sum += amp * gradientNoise(u * float(p), v * float(p), p, seed + std::uint32_t(o) * 211u);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm * 1.4f;
}

void blur(Plane& plane, float sigma, bool wrap) {
    if (sigma <= 0.0f || plane.width == 0 || plane.height == 0) return;
    int radius = int(std::ceil(sigma * 3.0f));
    std::vector<float> kernel(std::size_t(radius) * 2 + 1);
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        float k = std::exp(-float(i * i) / (2.0f * sigma * sigma));
        kernel[std::size_t(i + radius)] = k;
        sum += k;
    }
    // The kernel sums to 1. Without wrap, taps that fall outside are skipped, so pixels near the
    // edges lose weight and darken.
    for (float& k : kernel) k /= sum;

    auto pass = [&](int length, int lines, auto get, auto set) {
        std::vector<float> line(static_cast<std::size_t>(length)), out(static_cast<std::size_t>(length));
        for (int l = 0; l < lines; ++l) {
            // The line is copied first so every output is computed from unblurred inputs.
            for (int i = 0; i < length; ++i) line[std::size_t(i)] = get(l, i);
            for (int i = 0; i < length; ++i) {
                float acc = 0.0f;
                for (int k = -radius; k <= radius; ++k) {
                    int j = i + k;
                    if (wrap) {
                        j = wrapIndex(j, length);
                    } else if (j < 0 || j >= length) {
                        continue;
                    }
                    acc += kernel[std::size_t(k + radius)] * line[std::size_t(j)];
                }
                out[std::size_t(i)] = acc;
            }
            for (int i = 0; i < length; ++i) set(l, i, out[std::size_t(i)]);
        }
    };
    pass(plane.width, plane.height, [&](int y, int x) { return plane.at(x, y); },
         [&](int y, int x, float v) { plane.at(x, y) = v; });
    pass(plane.height, plane.width, [&](int x, int y) { return plane.at(x, y); },
         [&](int x, int y, float v) { plane.at(x, y) = v; });
}

}  // namespace texgen
