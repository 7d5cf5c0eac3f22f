#pragma once
// The demo's generated textures: what each file holds is described in content/README.md.

#include <string>
#include <vector>

#include "tools/texgen/image.h"

namespace texgen {

// Data textures read by the scene and post-process shaders.
Image makeNoise();     // "noise.png", 256 x 256, tileable
Image makeGrain();     // "OstrelGrain5.png", 512 x 512, tileable
Image makeLensDirt();  // "ZEB_lensdirt_proba.png", 1280 x 720
Image makeLut();       // "LUT2.png", 256 x 16: a 16³ colour cube, blue slices side by side

// The colour grade baked into the LUT, on display-space RGB in 0..1.
void gradeColor(const float in[3], float out[3]);
constexpr int kLutSize = 16;

// The fonts the sprites are set in (the Jura family).
struct Fonts;
struct FontSet {
    FontSet();
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;
    Fonts* fonts;
};
// Loads Jura-Light, Jura-Regular and Jura-Medium from `dir`; false with a message naming the file.
bool loadFonts(const std::string& dir, FontSet& set, std::string* error = nullptr);

// Sprites for the timeline.
Image makeTitle(const FontSet& fonts);    // "title.png"
Image makeCredits(const FontSet& fonts);  // "credits.png"
Image makeLogo();                         // "logo.png"
Image makeRing();                         // "ring.png"
Image makeSoftCircle();                   // "softcircle.png"
Image makeScanlines();                    // "scanlines.png"
Image makeHexagon();                      // "hexagon.png"
Image makeFlare();                        // "flare.png"

// Every file texgen writes, in order, with its generator.
struct TextureSpec {
    const char* fileName;
    int width;
    int height;
    Image (*make)(const FontSet& fonts);
};
const std::vector<TextureSpec>& textureList();

}  // namespace texgen
