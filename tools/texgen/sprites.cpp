// Sprite textures for the timeline: the title logo, the credits card, the emblem and shapes.
// Text is set in the Jura family with stb_truetype and given a soft teal glow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/texgen/texgen.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace texgen {

// One font: the file's bytes and the stb_truetype state parsed from them.
struct Face {
    // stbtt_InitFont keeps a pointer into this buffer, so the buffer must stay unchanged for as
    // long as info is in use.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

struct Fonts {
    Face light, regular, medium;
};

// Owns its Fonts through a raw pointer, created here and deleted in the destructor.
FontSet::FontSet() : fonts(new Fonts) {}
FontSet::~FontSet() { delete fonts; }

namespace {

// Reads the whole file in 64 KiB chunks into face.data, which is cleared first, and then parses
// the first font in it.
bool loadFace(const std::string& path, Face& face, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = path + ": cannot open font file";
        return false;
    }
    face.data.clear();
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) face.data.insert(face.data.end(), buf, buf + n);
    std::fclose(f);
    // stb_truetype returns -1 when font index 0 is absent. Checking for an empty buffer first
    // keeps it from parsing no data.
    int offset = face.data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face.data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face.info, face.data.data(), offset)) {
        if (error) *error = path + ": not a TrueType/OpenType font";
        return false;
    }
    return true;
}

// Sets one line of text into a coverage plane. x is the left edge (align 0) or the centre (1).
struct TextStyle {
    const Face* face;
    float pixelHeight;
    float tracking;  // extra space between letters, in pixels
};

// Adds the scaled advance of every byte. Kerning and tracking are added only between pairs, never
// after the last character. Each byte is treated as one codepoint.
float textWidth(const TextStyle& s, const char* text) {
    float scale = stbtt_ScaleForPixelHeight(&s.face->info, s.pixelHeight);
    float w = 0.0f;
    std::size_t len = std::strlen(text);
    for (std::size_t i = 0; i < len; ++i) {
        int advance, lsb;
        stbtt_GetCodepointHMetrics(&s.face->info, (unsigned char)text[i], &advance, &lsb);
        w += float(advance) * scale;
        if (i + 1 < len) {
            w += float(stbtt_GetCodepointKernAdvance(&s.face->info, (unsigned char)text[i], (unsigned char)text[i + 1])) * scale;
            w += s.tracking;
        }
    }
    return w;
}

// Always centres the line on centreX. The pen position accumulates fractional pixels, and each
// glyph is rasterised with that fraction as its subpixel shift.
void drawText(Plane& plane, const TextStyle& s, const char* text, float centreX, float baseline) {
    float scale = stbtt_ScaleForPixelHeight(&s.face->info, s.pixelHeight);
    float x = centreX - textWidth(s, text) * 0.5f;
    std::size_t len = std::strlen(text);
    for (std::size_t i = 0; i < len; ++i) {
        int cp = (unsigned char)text[i];
        float fx = std::floor(x), fy = std::floor(baseline);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* bitmap = stbtt_GetCodepointBitmapSubpixel(&s.face->info, scale, scale, x - fx, baseline - fy, cp,
                                                                 &w, &h, &xoff, &yoff);
        if (bitmap) {
            for (int by = 0; by < h; ++by) {
                for (int bx = 0; bx < w; ++bx) {
                    int px = int(fx) + xoff + bx, py = int(fy) + yoff + by;
                    if (px < 0 || py < 0 || px >= plane.width || py >= plane.height) continue;
                    float a = float(bitmap[by * w + bx]) / 255.0f;
                    // Coverage adds and is capped at 1, so overlapping glyphs saturate rather than
                    // wrap.
                    plane.at(px, py) = std::min(1.0f, plane.at(px, py) + a);
                }
            }
            stbtt_FreeBitmap(bitmap, nullptr);
        }
        int advance, lsb;
        stbtt_GetCodepointHMetrics(&s.face->info, cp, &advance, &lsb);
        x += float(advance) * scale;
        // A space has no bitmap but still advances the pen.
        if (i + 1 < len) x += float(stbtt_GetCodepointKernAdvance(&s.face->info, cp, (unsigned char)text[i + 1])) * scale + s.tracking;
    }
}

// Largest pixel height up to `wanted` at which the line fits in `maxWidth`.
TextStyle fit(TextStyle s, const char* text, float maxWidth) {
    // Advance, kerning and tracking all scale linearly with the height, so multiplying both by k
    // brings the width to maxWidth. Example: width 1200 with a limit of 960 gives k = 0.8. A line
    // that already fits is left unchanged.
    float w = textWidth(s, text);
    if (w > maxWidth) {
        float k = maxWidth / w;
        s.pixelHeight *= k;
        s.tracking *= k;
    }
    return s;
}

// Light-emitting artwork: a white-hot core with a two-step coloured glow, unpremultiplied.
struct Glow {
    float core[3] = {1.0f, 1.0f, 1.0f};
    float inner[3] = {0.55f, 0.95f, 1.0f};
    float outer[3] = {0.1f, 0.55f, 0.85f};
    // The glow sigmas are in pixels. A strength multiplies the blurred mask before it is clamped.
    float innerSigma = 3.0f, innerStrength = 0.9f;
    float outerSigma = 14.0f, outerStrength = 0.55f;
};

// The mask is blurred twice, without wrap. Each pixel then layers the core over the combined glow,
// and the colour is divided by alpha to store it unpremultiplied.
Image composeGlow(const Plane& mask, const Glow& g) {
    Plane inner = mask, outer = mask;
    blur(inner, g.innerSigma, false);
    blur(outer, g.outerSigma, false);
    Image img(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float m = clamp01(mask.at(x, y));
            float gi = clamp01(inner.at(x, y) * g.innerStrength);
            float go = clamp01(outer.at(x, y) * g.outerStrength);
            // Combines the two glows as union coverage. Example: gi 0.5 and go 0.4 give 0.5 + 0.4
            // × 0.5 = 0.7.
            float glowA = clamp01(gi + go * (1.0f - gi));
            float a = m + glowA * (1.0f - m);
            float* p = img.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // This is the coverage-weighted average of the two glow colours. In the example
                // above it is (inner × 0.5 + outer × 0.2) / 0.7. At zero glow it falls back to the
                // outer colour to avoid dividing by zero.
                float glowC = glowA > 0.0f ? (g.inner[c] * gi + g.outer[c] * go * (1.0f - gi)) / glowA : g.outer[c];
                float premult = g.core[c] * m + glowC * glowA * (1.0f - m);
                // Where nothing shows, keep the glow colour so filtering never pulls in black.
                p[c] = a > 1e-4f ? clamp01(premult / a) : g.outer[c];
            }
            p[3] = a;
        }
    }
    return img;
}

// A horizontal rule that fades out at both ends.
void drawRule(Plane& plane, float cx, float y, float halfLength, float thickness) {
    // The rows span the line's thickness plus 2 pixels on each side, which covers every row where
    // cover is non-zero.
    for (int py = int(y - thickness - 2); py <= int(y + thickness + 2); ++py) {
        for (int px = int(cx - halfLength); px <= int(cx + halfLength); ++px) {
            if (px < 0 || py < 0 || px >= plane.width || py >= plane.height) continue;
            float d = std::fabs(float(py) + 0.5f - y);
            // For thickness 2, rows within 0.5 pixels of y are fully covered, and coverage falls
            // to 0 at 1.5 pixels.
            float cover = 1.0f - smoothstep(thickness * 0.5f - 0.5f, thickness * 0.5f + 0.5f, d);
            float t = std::fabs(float(px) + 0.5f - cx) / halfLength;
            // The rule is solid for the middle 30% of its half-length and fades to 0 at the ends.
            // max keeps any brighter mask already drawn.
            plane.at(px, py) = std::max(plane.at(px, py), cover * (1.0f - smoothstep(0.3f, 1.0f, t)));
        }
    }
}

// White shapes with an alpha mask, for the timeline to tint through the sprite colour.
Image whiteFromMask(const Plane& mask) {
    // Colour is white everywhere, so only alpha carries the shape, clamped to 0..1.
    Image img(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float* p = img.at(x, y);
            p[0] = p[1] = p[2] = 1.0f;
            p[3] = clamp01(mask.at(x, y));
        }
    }
    return img;
}

// Coverage of |d| < half width, antialiased over one pixel.
float band(float d, float halfWidth) { return 1.0f - smoothstep(halfWidth - 0.75f, halfWidth + 0.75f, std::fabs(d)); }

}  // namespace

// && stops at the first failing file, so error holds that file's message and the later faces stay
// unloaded.
bool loadFonts(const std::string& dir, FontSet& set, std::string* error) {
    return loadFace(dir + "/Jura-Light.otf", set.fonts->light, error) &&
           loadFace(dir + "/Jura-Regular.otf", set.fonts->regular, error) &&
           loadFace(dir + "/Jura-Medium.otf", set.fonts->medium, error);
}

Image makeTitle(const FontSet& fonts) {
    const int w = 1024, h = 320;
    Plane mask(w, h);
    // fit only shrinks a line, so each line keeps its requested size unless it is wider than its
    // limit. Both lines are centred on w/2.
    TextStyle group = fit({&fonts.fonts->regular, 40.0f, 22.0f}, "TANDREL", 600.0f);
    TextStyle name = fit({&fonts.fonts->medium, 156.0f, 14.0f}, "LUMIVANE", 940.0f);
    drawText(mask, group, "TANDREL", w * 0.5f, 78.0f);
    drawRule(mask, w * 0.5f, 104.0f, 300.0f, 2.0f);
    drawText(mask, name, "LUMIVANE", w * 0.5f, 258.0f);
    return composeGlow(mask, Glow{});
}

Image makeCredits(const FontSet& fonts) {
    const int w = 1024, h = 512;
    Plane mask(w, h);
    struct Line {
        const Face* face;
        float size, tracking, baseline;
        const char* text;
    };
    const Line lines[] = {
        {&fonts.fonts->light, 34.0f, 10.0f, 92.0f, "a real-time production by"},
        {&fonts.fonts->medium, 118.0f, 16.0f, 212.0f, "TANDREL"},
        {&fonts.fonts->regular, 34.0f, 6.0f, 318.0f, "code  -  shaders  -  music  -  synthesis"},
        {&fonts.fonts->light, 30.0f, 6.0f, 372.0f, "everything generated, nothing sampled"},
        {&fonts.fonts->regular, 40.0f, 20.0f, 456.0f, "THANK YOU"},
    };
    // Every line is fitted to 960 pixels of the 1024-pixel card and centred, with baselines taken
    // from the table.
    for (const Line& l : lines) {
        TextStyle s = fit({l.face, l.size, l.tracking}, l.text, 960.0f);
        drawText(mask, s, l.text, w * 0.5f, l.baseline);
    }
    // The rule at y 256 lies between the large second line, whose baseline is 212, and the third
    // line at 318.
    drawRule(mask, w * 0.5f, 256.0f, 320.0f, 2.0f);
    Glow g;
    // A weaker outer glow than the default 0.55.
    g.outerStrength = 0.45f;
    return composeGlow(mask, g);
}

Image makeLogo() {
    // The emblem: a thin ring, a four-pointed star of light inside it and six satellite points.
    const int n = 512;
    Plane mask(n, n);
    const float c = n * 0.5f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            float r = std::sqrt(dx * dx + dy * dy);
            // band with half-width 3 gives a ring about 6 pixels wide at radius 196. A fainter
            // 2-pixel ring at radius 176 is added at 0.6. The sum can exceed 1, and clamp01 below
            // caps it.
            float ring = band(r - 196.0f, 3.0f) + 0.6f * band(r - 176.0f, 1.0f);
            // Astroid star: |x|^(2/3) + |y|^(2/3) <= R^(2/3), a concave four-point shape.
            float ax = std::fabs(dx) / 150.0f, ay = std::fabs(dy) / 150.0f;
            // cbrt(a²) is |a|^(2/3), so astro is 1 on the outline, whose tips lie 150 pixels out.
            // The smoothstep antialiases across 0.97..1.03.
            float astro = std::cbrt(ax * ax) + std::cbrt(ay * ay);
            float star = 1.0f - smoothstep(0.97f, 1.03f, astro);
            // A second, smaller star turned by 45 degrees.
            float rx = std::fabs(dx + dy) * 0.70710678f / 80.0f, ry = std::fabs(dx - dy) * 0.70710678f / 80.0f;
            // rx and ry are the offsets along the diagonals, so this star's tips point diagonally
            // and lie 80 pixels out.
            float star2 = 1.0f - smoothstep(0.95f, 1.05f, std::cbrt(rx * rx) + std::cbrt(ry * ry));
            float hole = smoothstep(10.0f, 13.0f, r);  // dark centre point keeps the star readable
            // max merges the shapes without brightening where they overlap. The small star shows
            // at 0.55.
            float v = std::max(ring, std::max(star * hole, 0.55f * star2 * hole));
            mask.at(x, y) = clamp01(v);
        }
    }
    for (int i = 0; i < 6; ++i) {
        // The points are 60° apart, starting at 30°.
        float a = float(i) * 1.04719755f + 0.5235988f;
        float px = c + std::cos(a) * 218.0f, py = c + std::sin(a) * 218.0f;
        // The points lie 218 pixels from the centre at 256, and each box reaches 8 more, so every
        // pixel stays within 30..482 and no bounds test is needed.
        for (int y = int(py) - 8; y <= int(py) + 8; ++y) {
            for (int x = int(px) - 8; x <= int(px) + 8; ++x) {
                float d = std::hypot(float(x) + 0.5f - px, float(y) + 0.5f - py);
                // The dot is solid to radius 3.5 and gone by 5, and max keeps brighter mask
                // already drawn.
                mask.at(x, y) = std::max(mask.at(x, y), 1.0f - smoothstep(3.5f, 5.0f, d));
            }
        }
    }
    Glow g;
    g.outerSigma = 18.0f;
    return composeGlow(mask, g);
}

Image makeRing() {
    const int n = 512;
    Plane mask(n, n);
    const float c = n * 0.5f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float r = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c);
            float d = r - 200.0f;
            float core = band(d, 5.0f);
            // A Gaussian halo with sigma 18 pixels, peaking at 0.55 on the ring's centre line.
            float glow = std::exp(-d * d / (2.0f * 18.0f * 18.0f)) * 0.55f;
            // core + glow × (1 − core) lets the glow fill only what the core leaves, so the sum
            // never exceeds 1.
            mask.at(x, y) = clamp01(core + glow * (1.0f - core));
        }
    }
    return whiteFromMask(mask);
}

Image makeSoftCircle() {
    const int n = 256;
    Plane mask(n, n);
    const float c = n * 0.5f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // r reaches 1 at 126 pixels, 2 pixels inside the edge. There exp(-4) is still about
            // 0.018, and the smoothstep factor takes it to 0.
            float r = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / (c - 2.0f);
            // Gaussian core that reaches exactly zero at the edge, so the square never shows.
            float v = std::exp(-r * r * 4.0f) * (1.0f - smoothstep(0.8f, 1.0f, r));
            mask.at(x, y) = clamp01(v);
        }
    }
    return whiteFromMask(mask);
}

Image makeScanlines() {
    // Dark horizontal lines every 4 texels, soft-edged; tiles in both directions.
    const int n = 256;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        // The four row phases are 0.125, 0.375, 0.625 and 0.875, giving dark values of about
        // 0.146, 0.854, 0.854 and 0.146.
        float phase = (float(y % 4) + 0.5f) / 4.0f;
        float dark = 0.5f - 0.5f * std::cos(phase * 6.2831853f);  // 0 mid-gap, 1 on the line
        for (int x = 0; x < n; ++x) {
            float* p = img.at(x, y);
            p[0] = p[1] = p[2] = 0.0f;
            // Alpha is about 0.014 on the light rows and 0.474 on the dark rows. 256 is a multiple
            // of 4, so the pattern repeats across the tile edge.
            p[3] = 0.65f * dark * dark;
        }
    }
    return img;
}

Image makeHexagon() {
    const int n = 512;
    Plane mask(n, n);
    const float c = n * 0.5f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = std::fabs(float(x) + 0.5f - c), dy = std::fabs(float(y) + 0.5f - c);
            // Pointy-top hexagon of circumradius 190 (apothem 164.5): distance to its edge in pixels.
            float d = std::max(dx, dx * 0.5f + dy * 0.8660254f) - 164.545f;
            // A bright outline with half-width 4 pixels, centred where d is 0.
            float core = band(d, 4.0f);
            float glow = std::exp(-d * d / (2.0f * 14.0f * 14.0f)) * 0.5f;
            // A faint 0.08 fill inside the outline, beneath the core.
            float fill = d < 0.0f ? 0.08f : 0.0f;
            mask.at(x, y) = clamp01(core + (glow + fill) * (1.0f - core));
        }
    }
    return whiteFromMask(mask);
}

Image makeFlare() {
    // A star burst: bright core, four long spikes and four shorter diagonal ones.
    const int n = 512;
    Plane mask(n, n);
    const float c = n * 0.5f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            // r is 1 at the middle of each side. fadeOut is 0 from there outward, so the corners
            // are fully transparent.
            float r = std::hypot(dx, dy) / c;
            float core = std::exp(-r * r * 60.0f) + 0.35f * std::exp(-r * r * 9.0f);
            float fadeOut = 1.0f - smoothstep(0.6f, 1.0f, r);
            // Each spike is Gaussian across its width, with sigma √3 ≈ 1.7 pixels. Along its
            // length it decays exponentially over 0.35 × 256 ≈ 90 pixels.
            float spikeH = std::exp(-dy * dy / 6.0f) * std::exp(-std::fabs(dx) / (c * 0.35f));
            float spikeV = std::exp(-dx * dx / 6.0f) * std::exp(-std::fabs(dy) / (c * 0.35f));
            // u and v are the offsets rotated by 45°. The diagonal spikes are narrower, decay over
            // about 38 pixels and are halved.
            float u = (dx + dy) * 0.70710678f, v = (dx - dy) * 0.70710678f;
            float diag = (std::exp(-u * u / 3.0f) * std::exp(-std::fabs(v) / (c * 0.15f)) +
                          std::exp(-v * v / 3.0f) * std::exp(-std::fabs(u) / (c * 0.15f))) * 0.5f;
            mask.at(x, y) = clamp01((core + spikeH + spikeV + diag) * fadeOut);
        }
    }
    return whiteFromMask(mask);
}

const std::vector<TextureSpec>& textureList() {
    // Built on first call and kept. Each width and height matches the size its generator creates.
    // The lambdas adapt generators that take no fonts to the shared signature. main matches
    // command-line names against fileName.
    static const std::vector<TextureSpec> list = {
        {"noise.png", 256, 256, [](const FontSet&) { return makeNoise(); }},
        {"OstrelGrain5.png", 512, 512, [](const FontSet&) { return makeGrain(); }},
        {"ZEB_lensdirt_proba.png", 1280, 720, [](const FontSet&) { return makeLensDirt(); }},
        {"LUT2.png", kLutSize * kLutSize, kLutSize, [](const FontSet&) { return makeLut(); }},
        {"title.png", 1024, 320, &makeTitle},
        {"credits.png", 1024, 512, &makeCredits},
        {"logo.png", 512, 512, [](const FontSet&) { return makeLogo(); }},
        {"ring.png", 512, 512, [](const FontSet&) { return makeRing(); }},
        {"softcircle.png", 256, 256, [](const FontSet&) { return makeSoftCircle(); }},
        {"scanlines.png", 256, 256, [](const FontSet&) { return makeScanlines(); }},
        {"hexagon.png", 512, 512, [](const FontSet&) { return makeHexagon(); }},
        {"flare.png", 512, 512, [](const FontSet&) { return makeFlare(); }},
    };
    return list;
}

}  // namespace texgen
