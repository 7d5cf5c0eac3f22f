// Data textures: noise, film grain, lens dirt and the colour-grading look-up table.
#include <algorithm>
#include <cmath>

#include "tools/texgen/texgen.h"

namespace texgen {

namespace {

// Stretches a plane to 0..1 by its own minimum and maximum.
void normalise(Plane& p) {
    auto [lo, hi] = std::minmax_element(p.v.begin(), p.v.end());
    float a = *lo, range = *hi - *lo;
    if (range <= 0.0f) return;
    for (float& v : p.v) v = (v - a) / range;
}

// Scales a zero-mean plane to unit deviation.
void standardise(Plane& p) {
    double mean = 0.0, sq = 0.0;
    for (float v : p.v) mean += v;
    mean /= double(p.v.size());
    for (float v : p.v) sq += (v - mean) * (v - mean);
    float dev = float(std::sqrt(sq / double(p.v.size())));
    if (dev <= 0.0f) return;
    for (float& v : p.v) v = float((v - mean) / dev);
}

Plane whiteNoise(int w, int h, std::uint32_t seed) {
    Plane p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Four uniforms summed: a bell-shaped distribution, centred on 0.
            float s = hashUnit(x, y, seed) + hashUnit(x, y, seed + 1) + hashUnit(x, y, seed + 2) +
                      hashUnit(x, y, seed + 3);
            p.at(x, y) = s - 2.0f;
        }
    }
    return p;
}

}  // namespace

Image makeNoise() {
    const int n = 256;
    Plane r(n, n), g(n, n), b(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = (float(x) + 0.5f) / float(n), v = (float(y) + 0.5f) / float(n);
            r.at(x, y) = fbmValue(u, v, 8, 5, 0x1234u);
            g.at(x, y) = fbmGradient(u, v, 4, 6, 0x9e37u);
            b.at(x, y) = cellNoise(u * 16.0f, v * 16.0f, 16, 0x51edu);
        }
    }
    normalise(r);
    normalise(g);
    normalise(b);
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float* p = img.at(x, y);
            p[0] = r.at(x, y);
            p[1] = g.at(x, y);
            p[2] = 1.0f - b.at(x, y);  // bright cell centres, dark cell borders
            p[3] = hashUnit(x, y, 0xa11ceu);
        }
    }
    return img;
}

Image makeGrain() {
    const int n = 512;
    // Two scales of grain: single silver grains and small clumps of them.
    Plane fine = whiteNoise(n, n, 0x0571u);
    Plane clump = whiteNoise(n, n, 0x6a1du);
    blur(clump, 0.9f, true);
    standardise(fine);
    standardise(clump);
    Plane alphaGrain = whiteNoise(n, n, 0x77e1u);
    Plane alphaClump = whiteNoise(n, n, 0x3c3cu);
    blur(alphaClump, 0.9f, true);
    standardise(alphaGrain);
    standardise(alphaClump);
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float lum = 0.55f * fine.at(x, y) + 0.8f * clump.at(x, y);
            float* p = img.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // A little dye-layer colour in the grain; each channel its own small offset.
                float chroma = (hashUnit(x, y, 0xc0u + std::uint32_t(c)) - 0.5f) * 0.12f;
                p[c] = clamp01(0.5f + 0.12f * lum + chroma);
            }
            p[3] = clamp01(0.5f + 0.12f * (0.55f * alphaGrain.at(x, y) + 0.8f * alphaClump.at(x, y)));
        }
    }
    return img;
}

namespace {

// Adds colour `c` times `a` into the image (light on black: dirt only ever brightens).
void addLight(Image& img, int x, int y, const float c[3], float a) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || a <= 0.0f) return;
    float* p = img.at(x, y);
    for (int i = 0; i < 3; ++i) p[i] += c[i] * a;
}

// Distance measure of a hexagon with flat top and bottom: 1 on the edge.
float hexDistance(float dx, float dy, float radius) {
    float ax = std::fabs(dx) / radius, ay = std::fabs(dy) / radius;
    return std::max(ax * 0.8660254f + ay * 0.5f, ay);
}

void tint(Rng& rng, float c[3]) {
    // Pale, slightly warm or cool whites, as real dirt scatters the light behind it.
    float t = rng.unit();
    float warm[3] = {1.0f, 0.86f, 0.7f}, cool[3] = {0.72f, 0.88f, 1.0f}, white[3] = {1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 3; ++i) c[i] = t < 0.5f ? mix(warm[i], white[i], t * 2.0f) : mix(white[i], cool[i], t * 2.0f - 1.0f);
}

}  // namespace

Image makeLensDirt() {
    const int w = 1280, h = 720;
    Image img(w, h);
    Rng rng(0x1e5d1u);

    // Greasy smudges: large soft patches, strongest away from the centre of the lens.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float u = float(x) / float(h), v = float(y) / float(h);
            float n = fbmValue(u * 0.8f, v * 0.8f, 4, 5, 0x5a5au);
            float streak = fbmValue(u * 0.3f + v * 0.9f, v * 0.25f, 3, 4, 0x7b7bu);
            float dx = (float(x) - w * 0.5f) / (w * 0.5f), dy = (float(y) - h * 0.5f) / (h * 0.5f);
            float edge = 0.35f + 0.65f * smoothstep(0.2f, 1.3f, std::sqrt(dx * dx + dy * dy));
            float smudge = smoothstep(0.52f, 0.78f, n) * 0.16f + smoothstep(0.55f, 0.8f, streak) * 0.07f;
            float* p = img.at(x, y);
            float a = smudge * edge;
            p[0] = a * 0.95f;
            p[1] = a * 0.9f;
            p[2] = a * 0.85f;
            p[3] = 1.0f;
        }
    }

    // Out-of-focus blobs: soft hexagons (the aperture) and rounder ones, with a brighter rim.
    for (int i = 0; i < 110; ++i) {
        bool hex = i % 3 != 2;
        float radius = rng.unit() < 0.2f ? rng.range(45.0f, 95.0f) : rng.range(9.0f, 40.0f);
        float cx = rng.range(-40.0f, float(w) + 40.0f), cy = rng.range(-40.0f, float(h) + 40.0f);
        float strength = rng.range(0.05f, 0.22f) * (radius > 45.0f ? 0.6f : 1.0f);
        float c[3];
        tint(rng, c);
        std::uint32_t seed = rng.next();
        int x0 = int(cx - radius - 2), x1 = int(cx + radius + 2), y0 = int(cy - radius - 2), y1 = int(cy + radius + 2);
        for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y) {
            for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x) {
                float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                float d = hex ? hexDistance(dx, dy, radius) : std::sqrt(dx * dx + dy * dy) / radius;
                if (d >= 1.0f) continue;
                float soft = 2.5f / radius;
                float body = 1.0f - smoothstep(1.0f - soft, 1.0f, d);
                float rim = smoothstep(0.7f, 0.97f, d) * body;
                float mottle = 0.75f + 0.5f * valueNoise(dx * 0.15f, dy * 0.15f, 1 << 20, seed);
                addLight(img, x, y, c, strength * (0.55f * body * mottle + 0.6f * rim));
            }
        }
    }

    // Dust specks: tiny bright points, a few with a faint halo.
    for (int i = 0; i < 1800; ++i) {
        float cx = rng.range(0.0f, float(w)), cy = rng.range(0.0f, float(h));
        float radius = rng.unit() < 0.9f ? rng.range(0.5f, 1.4f) : rng.range(1.4f, 3.2f);
        float strength = rng.range(0.15f, 0.75f);
        bool halo = rng.unit() < 0.15f;
        float c[3];
        tint(rng, c);
        int reach = int(radius * (halo ? 4.0f : 2.0f)) + 2;
        for (int y = int(cy) - reach; y <= int(cy) + reach; ++y) {
            for (int x = int(cx) - reach; x <= int(cx) + reach; ++x) {
                float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                float d = std::sqrt(dx * dx + dy * dy);
                float core = 1.0f - smoothstep(radius * 0.5f, radius, d);
                float glow = halo ? std::exp(-d * d / (radius * radius * 4.0f)) * 0.25f : 0.0f;
                addLight(img, x, y, c, strength * (core + glow));
            }
        }
    }

    // Hairs and scratches: thin, faint curves.
    for (int i = 0; i < 14; ++i) {
        float ax = rng.range(0.0f, float(w)), ay = rng.range(0.0f, float(h));
        float len = rng.range(40.0f, 160.0f), angle = rng.range(0.0f, 6.2831853f), bend = rng.range(-0.8f, 0.8f);
        float strength = rng.range(0.08f, 0.22f);
        float c[3];
        tint(rng, c);
        int steps = int(len * 3.0f);
        for (int s = 0; s <= steps; ++s) {
            float t = float(s) / float(steps);
            float a = angle + bend * t;
            float px = ax + std::cos(a) * len * t, py = ay + std::sin(a) * len * t;
            float fadeEnds = std::sin(t * 3.14159265f);
            int ix = int(std::floor(px)), iy = int(std::floor(py));
            float fx = px - float(ix), fy = py - float(iy);
            float k = strength * fadeEnds / 3.0f;
            addLight(img, ix, iy, c, k * (1 - fx) * (1 - fy));
            addLight(img, ix + 1, iy, c, k * fx * (1 - fy));
            addLight(img, ix, iy + 1, c, k * (1 - fx) * fy);
            addLight(img, ix + 1, iy + 1, c, k * fx * fy);
        }
    }

    for (float& v : img.px) v = clamp01(v);
    return img;
}

void gradeColor(const float in[3], float out[3]) {
    float c[3] = {clamp01(in[0]), clamp01(in[1]), clamp01(in[2])};
    float lum = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];

    // Split toning: teal into the shadows, warm orange into the highlights.
    // Warm colours (wood, skin, fire) resist the teal so they keep their warmth.
    const float teal[3] = {-0.03f, 0.012f, 0.045f};
    const float orange[3] = {0.06f, 0.015f, -0.05f};
    float warmKeep = smoothstep(0.02f, 0.2f, c[0] - c[2]);
    float shadows = smoothstep(0.0f, 0.18f, lum) * (1.0f - smoothstep(0.18f, 0.6f, lum)) * (1.0f - 0.7f * warmKeep);
    float highlights = smoothstep(0.4f, 0.85f, lum) * (1.0f - smoothstep(0.92f, 1.0f, lum) * 0.6f);
    for (int i = 0; i < 3; ++i) c[i] += teal[i] * shadows + orange[i] * highlights;

    // Pull warm hues toward orange and cool hues toward teal (the complementary pair).
    float warmth = (c[0] - c[2]);
    float pull = 0.18f * smoothstep(0.0f, 0.5f, std::fabs(warmth));
    if (warmth > 0.0f) {
        c[1] = mix(c[1], (c[0] + c[2]) * 0.5f + warmth * 0.15f, pull);
    } else {
        c[0] = mix(c[0], c[0] * 0.8f, pull);
        c[1] = mix(c[1], (c[1] + c[2]) * 0.5f, pull);
    }

    // A gentle filmic S-curve per channel, with a toe that keeps black nearly black.
    for (int i = 0; i < 3; ++i) {
        float x = clamp01(c[i]);
        float s = x * x * (3.0f - 2.0f * x);
        c[i] = mix(x, s, 0.35f);
    }

    // Slightly richer saturation around the new luminance.
    float l2 = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    for (int i = 0; i < 3; ++i) out[i] = clamp01(0.012f + 0.985f * (l2 + (c[i] - l2) * 1.12f));
}

Image makeLut() {
    const int n = kLutSize;
    Image img(n * n, n);
    for (int g = 0; g < n; ++g) {
        for (int b = 0; b < n; ++b) {
            for (int r = 0; r < n; ++r) {
                float in[3] = {float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1)};
                float* p = img.at(b * n + r, g);
                gradeColor(in, p);
                p[3] = 1.0f;
            }
        }
    }
    return img;
}

}  // namespace texgen
