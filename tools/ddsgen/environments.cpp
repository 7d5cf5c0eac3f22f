// The sea-floor texture and the lobby cube map.
#include <algorithm>
#include <cmath>

#include "tools/ddsgen/dds_writer.h"

namespace ddsgen {

using texgen::clamp01;
using texgen::mix;
using texgen::smoothstep;

Image makeSeafloor() {
    const int n = kSeafloorSize;
    const float twoPi = 6.28318531f;
    // Height of the sand: wind-blown ripples (whole periods across the tile, so it repeats),
    // bent by low-frequency noise, over gentle dunes.
    texgen::Plane height(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = (float(x) + 0.5f) / float(n), v = (float(y) + 0.5f) / float(n);
            float warp = texgen::fbmGradient(u, v, 3, 4, 0xd00du) * 1.6f;
            float phase = twoPi * (14.0f * u + 5.0f * v) + warp * 4.0f;
            float s = 0.5f + 0.5f * std::sin(phase);
            float ripple = std::pow(s, 1.6f);  // sharper crests, wider troughs
            float dunes = texgen::fbmValue(u, v, 2, 3, 0xd1e5u);
            float fine = texgen::fbmValue(u, v, 32, 2, 0xf1e5u);
            height.at(x, y) = 0.55f * ripple * (0.6f + 0.6f * dunes) + 0.8f * dunes + 0.08f * fine;
        }
    }
    Image img(n, n);
    const float light[3] = {-0.55f, -0.45f, 0.7f};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = (float(x) + 0.5f) / float(n), v = (float(y) + 0.5f) / float(n);
            auto h = [&](int xx, int yy) { return height.at((xx + n) % n, (yy + n) % n); };
            float dx = (h(x + 1, y) - h(x - 1, y)) * 18.0f, dy = (h(x, y + 1) - h(x, y - 1)) * 18.0f;
            float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            float shade = (-dx * light[0] - dy * light[1] + light[2]) / len;
            shade = 0.55f + 0.55f * shade;

            // Sand colour with darker, slightly green patches of weed and silt.
            float patch = smoothstep(0.5f, 0.75f, texgen::fbmValue(u, v, 4, 4, 0x5117u));
            float sand[3] = {0.80f, 0.70f, 0.52f};
            float silt[3] = {0.50f, 0.52f, 0.40f};
            float grain = (texgen::hashUnit(x, y, 0x5a9du) - 0.5f) * 0.10f;

            // Pebbles and shell fragments: a few small cells.
            float cell = texgen::cellNoise(u * 48.0f, v * 48.0f, 48, 0xbeb1u);
            float pick = texgen::hashUnit(int(u * 48.0f), int(v * 48.0f), 0x0b0bu);
            float pebble = (pick > 0.85f) ? 1.0f - smoothstep(0.12f, 0.2f, cell) : 0.0f;
            float pebbleTone = pick > 0.93f ? 1.15f : 0.55f;

            // Caustics: the bright net of light that waves focus onto the bottom.
            float r1 = 1.0f - std::fabs(texgen::gradientNoise(u * 10.0f, v * 10.0f, 10, 0xca05u) * 2.2f);
            float r2 = 1.0f - std::fabs(texgen::gradientNoise(u * 14.0f + 0.3f, v * 14.0f, 14, 0xca06u) * 2.2f);
            float caustic = std::pow(clamp01(r1), 10.0f) + std::pow(clamp01(r2), 10.0f) * 0.7f;

            float* p = img.at(x, y);
            for (int c = 0; c < 3; ++c) {
                float base = mix(sand[c], silt[c], patch * 0.7f) + grain;
                base = mix(base, base * pebbleTone, pebble);
                p[c] = clamp01(base * shade + caustic * 0.22f * (c == 2 ? 0.9f : 1.0f));
            }
            p[3] = 1.0f;
        }
    }
    return img;
}

namespace {

struct Vec {
    float x, y, z;
};

// The lobby: a box room around the origin with a polished tiled floor, lit ceiling strips, two
// walls of tall windows onto a bright sky, a wood-panelled wall with soft-box panels and a
// concrete wall. Radiance is in display units; windows and lights go above 1 before the shoulder.
constexpr float kHalfX = 7.0f, kHalfZ = 9.0f, kFloorY = -1.6f, kCeilY = 4.0f;

Vec sky(Vec d) {
    float up = std::max(0.0f, d.y);
    Vec horizon{1.45f, 1.5f, 1.55f}, zenith{0.35f, 0.6f, 1.15f};
    float t = std::pow(up, 0.6f);
    Vec c{mix(horizon.x, zenith.x, t), mix(horizon.y, zenith.y, t), mix(horizon.z, zenith.z, t)};
    // The sun, low over the +Z side.
    Vec sun{0.3f, 0.35f, 0.887f};
    float s = std::max(0.0f, d.x * sun.x + d.y * sun.y + d.z * sun.z);
    float glow = std::pow(s, 40.0f) * 2.5f + std::pow(s, 600.0f) * 8.0f;
    // A distant skyline below the horizon line of the glass.
    if (d.y < 0.04f) {
        float bx = std::atan2(d.x, d.z) * 9.0f;
        float top = 0.04f - 0.05f * texgen::hashUnit(int(std::floor(bx)), 0, 0x51c7u);
        if (d.y < top) return {0.25f, 0.28f, 0.33f};
    }
    return {c.x + glow * 1.0f, c.y + glow * 0.85f, c.z + glow * 0.6f};
}

float frameMask(float a, float spacing, float width) {
    float f = a / spacing - std::floor(a / spacing);
    float d = std::min(f, 1.0f - f) * spacing;
    return 1.0f - smoothstep(width * 0.5f, width * 0.5f + 0.02f, d);
}

Vec trace(Vec o, Vec d, int depth);

// Darkening toward the room's edges and corners.
float occlusion(Vec p) {
    float dFloor = p.y - kFloorY, dCeil = kCeilY - p.y;
    float dx = kHalfX - std::fabs(p.x), dz = kHalfZ - std::fabs(p.z);
    float m = std::min(std::min(dFloor, dCeil), std::min(dx, dz) * 1.2f);
    return 1.0f - 0.4f * std::exp(-m / 0.5f);
}

Vec window(Vec p, Vec d, float along) {
    // Glass from knee height to near the ceiling, mullions every 1.6 m and a transom.
    bool inGlass = p.y > kFloorY + 0.5f && p.y < kCeilY - 0.35f;
    if (!inGlass) return {0.3f, 0.3f, 0.32f};
    float frame = std::max(frameMask(along, 1.6f, 0.09f), frameMask(p.y - 2.3f, 100.0f, 0.07f));
    Vec outside = sky(d);
    Vec metal{0.12f, 0.12f, 0.13f};
    return {mix(outside.x, metal.x, frame), mix(outside.y, metal.y, frame), mix(outside.z, metal.z, frame)};
}

Vec surface(Vec p, Vec d, int axis, int depth) {
    if (axis == 1 && p.y < 0.0f) {
        // Floor: large stone tiles in two tones with thin joints, polished enough to mirror.
        int tx = int(std::floor(p.x / 1.2f)), tz = int(std::floor(p.z / 1.2f));
        bool dark = ((tx + tz) & 1) != 0;
        float tone = 0.9f + 0.2f * texgen::hashUnit(tx, tz, 0xf100u);
        Vec tile = dark ? Vec{0.28f * tone, 0.27f * tone, 0.26f * tone} : Vec{0.62f * tone, 0.58f * tone, 0.52f * tone};
        float joint = std::max(frameMask(p.x, 1.2f, 0.03f), frameMask(p.z, 1.2f, 0.03f));
        tile = {mix(tile.x, 0.08f, joint), mix(tile.y, 0.08f, joint), mix(tile.z, 0.08f, joint)};
        float ao = occlusion(p);
        Vec c{tile.x * ao, tile.y * ao, tile.z * ao};
        if (depth == 0) {
            Vec r = trace(p, {d.x, -d.y, d.z}, 1);
            float fresnel = 0.25f + 0.35f * std::pow(1.0f - std::fabs(d.y), 4.0f);
            c = {mix(c.x, r.x, fresnel), mix(c.y, r.y, fresnel), mix(c.z, r.z, fresnel)};
        }
        return c;
    }
    if (axis == 1) {
        // Ceiling: dark panels with rows of warm light strips.
        float strip = 1.0f - smoothstep(0.12f, 0.16f, std::fabs(std::fmod(std::fabs(p.z) + 1.0f, 2.0f) - 1.0f));
        strip *= 1.0f - smoothstep(kHalfX - 1.2f, kHalfX - 1.0f, std::fabs(p.x));
        float ao = occlusion(p);
        float panel = 0.16f * ao;
        return {panel + strip * 2.6f, panel + strip * 2.4f, panel + strip * 2.1f};
    }
    if (axis == 2 && p.z > 0.0f) return window(p, d, p.x);   // +Z: windows toward the sun
    if (axis == 0 && p.x < 0.0f) return window(p, d, p.z);   // -X: more windows
    float ao = occlusion(p);
    if (axis == 2) {
        // -Z: wood panelling with two tall soft-box light panels.
        float plank = texgen::hashUnit(int(std::floor(p.x / 0.3f)), 0, 0x600du);
        float grain = texgen::valueNoise(p.x * 30.0f, p.y * 1.5f, 1 << 16, 0x6a1au);
        Vec wood{(0.36f + 0.08f * plank) * (0.85f + 0.3f * grain), (0.22f + 0.05f * plank) * (0.85f + 0.3f * grain),
                 (0.12f + 0.03f * plank) * (0.85f + 0.3f * grain)};
        for (float cx : {-3.2f, 3.2f}) {
            if (std::fabs(p.x - cx) < 0.55f && p.y > -0.6f && p.y < 3.2f) {
                float edge = smoothstep(0.55f, 0.45f, std::fabs(p.x - cx));
                return {mix(wood.x, 2.2f, edge), mix(wood.y, 2.2f, edge), mix(wood.z, 2.1f, edge)};
            }
        }
        return {wood.x * ao, wood.y * ao, wood.z * ao};
    }
    // +X: light concrete with a vertical light slot in the middle.
    float speck = texgen::valueNoise(p.z * 6.0f, p.y * 6.0f, 1 << 16, 0xc0c0u);
    float base = (0.42f + 0.08f * speck) * ao;
    float slot = (std::fabs(p.z) < 0.25f && p.y > kFloorY + 0.2f && p.y < kCeilY - 0.2f) ? 1.0f : 0.0f;
    return {base + slot * 2.0f, base * 1.02f + slot * 2.0f, base * 1.06f + slot * 2.1f};
}

Vec trace(Vec o, Vec d, int depth) {
    float best = 1e9f;
    int axis = 1;
    auto test = [&](float t, int a) {
        if (t > 1e-4f && t < best) {
            best = t;
            axis = a;
        }
    };
    if (d.x != 0.0f) test(((d.x > 0 ? kHalfX : -kHalfX) - o.x) / d.x, 0);
    if (d.y != 0.0f) test(((d.y > 0 ? kCeilY : kFloorY) - o.y) / d.y, 1);
    if (d.z != 0.0f) test(((d.z > 0 ? kHalfZ : -kHalfZ) - o.z) / d.z, 2);
    Vec p{o.x + d.x * best, o.y + d.y * best, o.z + d.z * best};
    return surface(p, d, axis, depth);
}

float shoulder(float v) { return v < 0.8f ? std::max(0.0f, v) : 0.8f + 0.2f * (1.0f - std::exp(-(v - 0.8f) / 0.2f)); }

}  // namespace

std::array<Image, 6> makeLobbyCube() {
    const int n = kLobbyFaceSize;
    std::array<Image, 6> faces;
    for (int f = 0; f < 6; ++f) {
        faces[std::size_t(f)] = Image(n, n);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                float acc[3] = {0, 0, 0};
                for (int s = 0; s < 4; ++s) {
                    // Face coordinates in -1..1, s to the right and t downward.
                    float sx = 2.0f * (float(x) + 0.25f + 0.5f * float(s & 1)) / float(n) - 1.0f;
                    float ty = 2.0f * (float(y) + 0.25f + 0.5f * float(s >> 1)) / float(n) - 1.0f;
                    Vec d;
                    switch (f) {
                        case 0: d = {1.0f, -ty, -sx}; break;   // +X
                        case 1: d = {-1.0f, -ty, sx}; break;   // -X
                        case 2: d = {sx, 1.0f, ty}; break;     // +Y
                        case 3: d = {sx, -1.0f, -ty}; break;   // -Y
                        case 4: d = {sx, -ty, 1.0f}; break;    // +Z
                        default: d = {-sx, -ty, -1.0f}; break; // -Z
                    }
                    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    d = {d.x / len, d.y / len, d.z / len};
                    Vec c = trace({0.0f, 0.0f, 0.0f}, d, 0);
                    acc[0] += shoulder(c.x);
                    acc[1] += shoulder(c.y);
                    acc[2] += shoulder(c.z);
                }
                float* p = faces[std::size_t(f)].at(x, y);
                for (int c = 0; c < 3; ++c) p[c] = clamp01(acc[c] * 0.25f);
                p[3] = 1.0f;
            }
        }
    }
    return faces;
}

}  // namespace ddsgen
