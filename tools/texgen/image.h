#pragma once
// Float RGBA images, deterministic noise and the PNG writer shared by the texture generators.
// Every generator is a pure function of its inputs: the same build writes the same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace texgen {

// Straight (not premultiplied) RGBA, 0..1, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> px;

    Image() = default;
    Image(int w, int h) : width(w), height(h), px(std::size_t(w) * std::size_t(h) * 4, 0.0f) {}
    float* at(int x, int y) { return &px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
    const float* at(int x, int y) const { return &px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

// One float channel, used for masks and glows.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> v;

    Plane() = default;
    Plane(int w, int h) : width(w), height(h), v(std::size_t(w) * std::size_t(h), 0.0f) {}
    float& at(int x, int y) { return v[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    float at(int x, int y) const { return v[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// 8-bit RGBA, clamped and rounded.
std::vector<std::uint8_t> toRgba8(const Image& image);

// An 8-bit RGBA PNG with no colour-space chunk: the engine's loader would turn an sRGB chunk into
// an sRGB texture format, and these textures hold data and display-ready colours alike.
std::vector<std::uint8_t> encodePng(const Image& image);

// Writes bytes to a file; on failure returns false with a message naming the file.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// Integer hashing (no library random generators, whose sequences differ between libraries).
std::uint32_t hash32(std::uint32_t x);
std::uint32_t hash3(int x, int y, std::uint32_t seed);
float hashUnit(int x, int y, std::uint32_t seed);  // 0..1

// A small sequential generator for placing things (dust, bokeh, stars).
struct Rng {
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(seed ? seed : 1u) {}
    std::uint32_t next();
    float unit();                     // 0..1
    float range(float lo, float hi);  // lo..hi
    float gauss();                    // approximately normal, mean 0, deviation 1
};

// Tileable noise: (x, y) in lattice units, the lattice repeats every `period` cells.
float valueNoise(float x, float y, int period, std::uint32_t seed);     // 0..1
float gradientNoise(float x, float y, int period, std::uint32_t seed);  // about -0.7..0.7
float cellNoise(float x, float y, int period, std::uint32_t seed);      // distance to nearest feature, 0..~1
// Octave sums over a unit square [0,1)² that tiles: base period `period`, doubling each octave.
float fbmValue(float u, float v, int period, int octaves, std::uint32_t seed);     // about 0..1
float fbmGradient(float u, float v, int period, int octaves, std::uint32_t seed);  // about -1..1

// Gaussian blur of one plane; `wrap` treats the plane as a tile, otherwise outside is zero.
void blur(Plane& plane, float sigma, bool wrap);

float clamp01(float v);
float smoothstep(float e0, float e1, float x);
float mix(float a, float b, float t);

}  // namespace texgen
