#pragma once
// Flat drawing on the fixed 1280 x 720 canvas: textured quads, solid rectangles, sprites, text
// from baked fonts and the loading screen; and the font baker that fills the font slots.
//
// The canvas has its origin at the top-left corner, x to the right and y downward, and always
// covers the whole bound viewport, whatever its size in pixels. Every operation draws into the
// render target and viewport bound at the time of the call and never binds a target itself.
// Each quad is drawn with depthOffState and leaves depthOnState set; none of them sets a blend
// state except drawText, which draws with blendAlpha and leaves blendOpaque. All of them draw
// with the renderer they are given: its context, quad buffer, programs, states and fonts.

#include <string>

struct FrameState;
struct Renderer;
struct ShaderProgram;
struct ID3D11ShaderResourceView;

inline constexpr float canvasWidth = 1280.0f;
inline constexpr float canvasHeight = 720.0f;

// The canvas point (x, y) in clip space: (x / 640 - 1, -(y / 360 - 1)).
inline float canvasToClipX(float x) { return x / 640.0f - 1.0f; }
inline float canvasToClipY(float y) { return -(y / 360.0f - 1.0f); }

// The four corners of a quad in canvas units, in the order every 2D draw writes them:
// left-bottom, left-top, right-bottom, right-top.
struct QuadCorners {
    float x[4];
    float y[4];
};

// The corners drawSprite draws: the width x height rectangle scaled by `scale` and turned by
// `rotation` degrees about its centre (clockwise on screen for positive angles). (x, y) is the
// centre when `centred`, else the top-left corner of the unturned, scaled rectangle.
QuadCorners spriteCorners(float scale, bool centred, float x, float y, float width, float height, float rotation);

// The rectangle with top-left corner (x, y) drawn with `program`, sampling `view` (bound to
// pixel-shader resource slot 0) from (uLeft, vTop) at the top-left to (uRight, vBottom) at the
// bottom-right. Writes no constants and binds no sampler.
void drawQuad(const Renderer& renderer, ShaderProgram* program, ID3D11ShaderResourceView* view, float x, float y,
              float width, float height, float uLeft, float vTop, float uRight, float vBottom);

// A solid rectangle in `colour` (red, green, blue, alpha) with colorProgram; no texture bound.
void drawRect(const Renderer& renderer, float x, float y, float width, float height, const float (&colour)[4]);

// A textured width x height rectangle, scaled and turned (see spriteCorners), sampled with
// samplerWrap. With no program, texture2DProgram draws it in white; a given program keeps the
// constants its caller wrote.
void drawSprite(const Renderer& renderer, ShaderProgram* program, ID3D11ShaderResourceView* view, float scale,
                bool centred, float uLeft, float vTop, float uRight, float vBottom, float x, float y, float width,
                float height, float rotation);

// A zero-terminated line of 8-bit text in the font of `slot` (0 to 10), in white with `alpha`,
// pen starting at x on the baseline y; alignment 2 centres the text's total advance on x, any
// other value starts it at x. One quad per character, at whole canvas units. Characters outside
// 32 to 127 have no glyph: they draw nothing and take no room. The glyphs are sampled with the
// sampler bound at slot 0.
void drawText(const Renderer& renderer, int slot, const char* text, float x, float y, float alpha, int alignment);

// The loading screen: clears the back buffer and depth, uploads the frame constants of `frame`,
// draws the white frame, its black inside and the white fill for `percent` (0 to 100), and
// presents.
void drawLoadingBar(const Renderer& renderer, const FrameState& frame, float percent);

// The fill of the loading bar for `percent`: percent x 1176 / 100 - 104 canvas units wide
// (negative below about 8.84 per cent, and then not drawn: the mirrored quad faces away).
float loadingBarFillWidth(float percent);

// loadFont flags: the low 8 bits are the slot number; this bit takes the file from the system
// font folder instead of "Data\".
inline constexpr unsigned fontFromSystemFolder = 0x100;

// Bakes the characters 32 to 127 of a TrueType font at `pixelHeight` (ascent minus descent)
// into a 2048 x 2048 single-channel atlas and the glyph records of the renderer's font slot
// (flags & 0xFF).
// The file is read from Data/ (or, with fontFromSystemFolder, from the system font folder:
// see systemFontPath). A slot above 10, a file that cannot be opened, or a file that is not a
// sound TrueType font (or whose glyphs cannot fit the atlas) leaves the slot empty and returns
// false, with `why` (when given) naming the file and the problem. Only the first 1048576 bytes
// of a file are read.
bool loadFont(Renderer& renderer, const char* fileName, float pixelHeight, unsigned flags,
              std::string* why = nullptr);

// The system font folder's file for `fileName`. The system's fonts live in a tree rather than
// one folder here: the file is looked for in /usr/local/share/fonts, then /usr/share/fonts, with
// their subfolders, its name compared without regard to case (as the Windows font folder
// does); of several matches in one tree the first in path order wins. Empty when there is none
// or the name is empty or has a folder part.
std::string systemFontPath(const char* fileName);
