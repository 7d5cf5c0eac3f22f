#pragma once
// The post-process chain: 17 full-size float targets through which every frame passes. At the
// start of a frame chain target 0 becomes the drawing surface; each applied effect reads the
// current chain target and writes the next one, so effects stack in the order they are applied
// and anything drawn after an effect lands on the processed image. The frame loop copies the
// current target to the back buffer at the end of the frame (with copyProgram).

#include <cstdint>
#include <string>

#include "render/render_target.h"

struct FrameState;
struct Renderer;
struct ShaderProgram;
struct ID3D11ShaderResourceView;

// The effect numbers, with the names the timeline uses for them.
enum class EffectId : std::int32_t {
    ChromaticAberration = 1,  // "ChromaticAberration"
    Bokeh = 2,                // "Bokeh"
    RGB = 3,                  // "RGB"
    Glitch = 4,               // "Glitch" (lens dirt on slot 1)
    Pixelate = 5,             // "Pixelate"
    DOF = 6,                  // "DOF" (half-size blur, then the composite)
    MPEGArtifact = 7,         // "MPEGArtifact" (film grain texture on slot 1)
    LensDistort = 8,          // "LensDistort"
    Kaleidoscope = 9,         // "Kaleidoscope"
    Blur = 10,                // "Blur"
    Bloom = 11,               // "Bloom"
    FakeDOF = 12,             // "FakeDOF"
    VHS = 13,                 // "VHS"
    FilmGrain = 14,           // "FilmGrain"
    Grayscale = 15,           // "Grayscale"
    Colorize = 16,            // "Colorize" (LUT on slot 1, scaled by colorizeValue)
};

constexpr int kChainLength = 17;      // position 0 plus one per effect
constexpr int kMaxEffectsPerFrame = kChainLength - 1;
constexpr int kStarTargets = 5;
constexpr int kPostPrograms = 23;

struct PostProcessor;

// One of the post-processor's programs: source, pixel entry (vertex entry "VS", the quad layout),
// constant size, and the field that holds it.
struct PostProgramRow {
    const char* source;
    const char* entry;
    std::uint32_t constantSize;
    ShaderProgram* PostProcessor::*member;
};
// The programs init builds, in creation order.
extern const PostProgramRow postProgramRows[kPostPrograms];

// The 16 timeline names in EffectId order (entry 0 is EffectId 1); null for ids outside 1..16.
const char* effectName(EffectId id);

struct PostProcessor {
    // Programs, in creation order. copyProgram ("PS") is the plain copy of the final blit.
    ShaderProgram* copyProgram = nullptr;
    ShaderProgram* glitchProgram = nullptr;
    ShaderProgram* pixelateProgram = nullptr;
    ShaderProgram* chromaticAberrationProgram = nullptr;
    ShaderProgram* bokehProgram = nullptr;
    ShaderProgram* rgbProgram = nullptr;
    ShaderProgram* grayscaleProgram = nullptr;
    ShaderProgram* colorizeProgram = nullptr;
    ShaderProgram* dofBlurProgram = nullptr;
    ShaderProgram* dofProgram = nullptr;
    ShaderProgram* mpegArtifactProgram = nullptr;
    ShaderProgram* lensDistortProgram = nullptr;
    ShaderProgram* kaleidoscopeProgram = nullptr;
    ShaderProgram* hexablurProgram = nullptr;
    ShaderProgram* kvDofProgram = nullptr;
    ShaderProgram* vhsProgram = nullptr;
    ShaderProgram* filmGrainProgram = nullptr;
    ShaderProgram* downScale4x4Program = nullptr;
    ShaderProgram* brightPassProgram = nullptr;
    ShaderProgram* gaussBlur5x5Program = nullptr;
    ShaderProgram* gaussBlur15x1Program = nullptr;
    ShaderProgram* finalPassProgram = nullptr;
    ShaderProgram* starProgram = nullptr;

    // PNG textures; each stays empty when its file fails to load.
    ID3D11ShaderResourceView* grainTexture = nullptr;
    ID3D11ShaderResourceView* lensDirtTexture = nullptr;
    ID3D11ShaderResourceView* lutTexture = nullptr;

    // Render width x height, R32G32B32A32_FLOAT, exactly (no alignment).
    RenderTarget chain[kChainLength];

    // The render size, each rounded down to a multiple of 8; the reduced targets and the kernel
    // steps derive from these.
    std::uint32_t alignedWidth = 0;
    std::uint32_t alignedHeight = 0;

    RenderTarget downTarget;                // aligned / 4: Bloom's 4 x 4 down-sample
    RenderTarget brightTarget;              // aligned / 4: bright pass
    RenderTarget blurTarget;                // aligned / 4: 13-tap blur
    RenderTarget blurHTarget;               // aligned / 8: horizontal 15-tap Gaussian
    RenderTarget blurVTarget;               // aligned / 8: vertical 15-tap Gaussian
    RenderTarget hexTarget;                 // aligned / 4: hexagonal blur
    RenderTarget starTarget[kStarTargets];  // aligned / 4: the five star streaks
    RenderTarget dofTarget;                 // aligned / 2: DOF's blurred half-size image

    std::uint32_t chainPos = 0;   // the chain target that holds the current image
    bool chainActive = false;     // true from beginFrame until the final copy
    float colorizeValue = 1.0f;   // stored by the caller right before Colorize

    // Once at start-up, after the device: the 23 programs, the reduced targets, the chain and
    // the three textures, on the renderer's device and at its size (it releases what an earlier
    // init made first). A chain object that cannot be created ends it there. Returns false when
    // anything did not come about, with `why` (when given) naming each part, one per line; the
    // chain works with whatever it has.
    bool init(Renderer& renderer, std::string* why = nullptr);
    // Every frame before any drawing: chain target 0 (cleared to transparent black) with the
    // depth-stencil view becomes the drawing surface at the full render size.
    void beginFrame(const Renderer& renderer);
    // Reads chain[chainPos], writes chain[chainPos + 1] and moves chainPos on by one, with the
    // time and band 9 of `frame`. Does nothing while the chain is not active, for an id outside
    // 1..16, once the 16 effects a frame holds are used up, or when the next chain target was
    // never created.
    void apply(const Renderer& renderer, const FrameState& frame, EffectId id);
    // Releases the chain, the programs (out of the renderer's registry), the reduced targets and
    // the textures; safe to repeat.
    void release(Renderer& renderer);

    // Bloom's twelve passes from `source` into `destination` (bloom.cpp); step 9 of apply.
    void bloom(const Renderer& renderer, const RenderTarget& source, const RenderTarget& destination);
};
