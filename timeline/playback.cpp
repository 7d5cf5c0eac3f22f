// Timeline playback: activity, parameter evaluation, fades and the dispatch of each command.
#include "timeline/playback.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/d3d11.h"
#include "post/post_processor.h"
#include "render/draw2d.h"
#include "render/frame_state.h"
#include "render/renderer.h"
#include "render/shader_program.h"
#include "scenes/scenes.h"
#include "timeline/eval_param.h"

namespace {

constexpr int kTextFontSlot = 4;
constexpr int kCentreAlignment = 2;
constexpr FLOAT kNoBlendFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// All bits set, so no sample is masked out by the blend state.
constexpr UINT kAllSamples = 0xFFFFFFFFu;

// Names of "PostProcess" commands in the order they are compared, with their effects.
constexpr struct {
    const char* name;
    EffectId id;
} kEffectsByName[] = {
    {"ChromaticAberration", EffectId::ChromaticAberration},
    {"Bokeh", EffectId::Bokeh},
    {"RGB", EffectId::RGB},
    {"Glitch", EffectId::Glitch},
    {"Pixelate", EffectId::Pixelate},
    {"DOF", EffectId::DOF},
    {"MPEGArtifact", EffectId::MPEGArtifact},
    {"LensDistort", EffectId::LensDistort},
    {"Kaleidoscope", EffectId::Kaleidoscope},
    {"Blur", EffectId::Blur},
    {"Bloom", EffectId::Bloom},
    {"FakeDOF", EffectId::FakeDOF},
    {"Grayscale", EffectId::Grayscale},
    {"Colorize", EffectId::Colorize},
    {"VHS", EffectId::VHS},
    {"FilmGrain", EffectId::FilmGrain},
};

// A NaN fails both comparisons and comes back unchanged.
float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// (timeMs - start) / (end - start), both differences taken in unsigned 32-bit arithmetic.
float progress(std::uint32_t timeMs, std::uint32_t start, std::uint32_t end) {
    // Example: start 1000, end 3000 and timeMs 1500 give 500 / 2000 = 0.25. A timeMs below start
    // wraps to a huge unsigned difference, so callers test the interval first.
    return static_cast<float>(timeMs - start) / static_cast<float>(end - start);
}

// Replaces the whole constant buffer of a 2D program with one colour. The 2D programs hold
// exactly one colour; a program with another buffer size gets the colour followed by zeros.
void writeColour(const Renderer& r, ShaderProgram* program, const float (&colour)[4]) {
    ID3D11DeviceContext* context = r.context;
    if (!context || !program || !program->constantBuffer) return;
    // Zero-filled so that everything after the 16 colour bytes reaches the buffer as zeros.
    // UpdateSubresource with no box reads the buffer's full size from this block, so the block
    // must be at least that large.
    unsigned char block[256] = {};
    // A buffer smaller than the colour cannot hold it, and one larger than the block would read
    // past it, so neither gets written.
    if (program->constantSize < sizeof colour || program->constantSize > sizeof block) return;
    std::memcpy(block, colour, sizeof colour);
    context->UpdateSubresource(program->constantBuffer, 0, nullptr, block, 0, 0);
}

void setBlend(const Renderer& r, ID3D11BlendState* state) {
    if (ID3D11DeviceContext* context = r.context)
        context->OMSetBlendState(state, kNoBlendFactor, kAllSamples);
}

void setDepth(const Renderer& r, ID3D11DepthStencilState* state) {
    if (ID3D11DeviceContext* context = r.context) context->OMSetDepthStencilState(state, 1);
}

// The values of one command at the frame's time, in the order they are evaluated.
struct Evaluated {
    float su, sv, x, y, w, h, r, g, b, a, scale, rotation;
    float uLeft, vTop, uRight, vBottom;
};

// Each parameter goes through evalParam at timeSec, in field order. The texture window then starts
// at speed × time and is always one unit wide and tall: su = 0.5 at 4 s gives u from 2 to 3.
Evaluated evaluate(const SceneFunction& f, float timeSec) {
    Evaluated e;
    e.su = evalParam(f.uvSpeedU, timeSec);
    e.sv = evalParam(f.uvSpeedV, timeSec);
    e.x = evalParam(f.x, timeSec);
    e.y = evalParam(f.y, timeSec);
    e.w = evalParam(f.w, timeSec);
    e.h = evalParam(f.h, timeSec);
    // The colour is held as four numbers plus four texts rather than ExprParams, so each component
    // is rebuilt as a temporary ExprParam to reach the same evaluation.
    float* colour[4] = {&e.r, &e.g, &e.b, &e.a};
    for (int i = 0; i < 4; ++i) {
        ExprParam component;
        component.value = f.color[i];
        std::memcpy(component.text, f.colorText[i], kTextFieldSize);
        *colour[i] = evalParam(component, timeSec);
    }
    e.scale = evalParam(f.scale, timeSec);
    e.rotation = evalParam(f.rotation, timeSec);
    e.uLeft = e.su * timeSec;
    e.vTop = e.sv * timeSec;
    e.uRight = e.uLeft + 1.0f;
    e.vBottom = e.vTop + 1.0f;
    return e;
}

void playSprite(const Renderer& r, const SceneFunction& f, const Evaluated& e, float alpha) {
    if (!(alpha > 0.0f)) return;  // also hides a NaN alpha
    // The faded alpha replaces the evaluated a; only red, green and blue come from the evaluation.
    const float colour[4] = {e.r, e.g, e.b, alpha};
    writeColour(r, r.texture2DProgram, colour);
    // Alpha blending is set for this draw only, and the opaque state is set afterwards whatever
    // was set before.
    setBlend(r, r.blendAlpha);
    drawSprite(r, r.texture2DProgram, f.texture, e.scale, f.centered != 0, e.uLeft, e.vTop, e.uRight, e.vBottom, e.x, e.y,
               e.w, e.h, e.rotation);
    setBlend(r, r.blendOpaque);
}

void playStrobo(const Renderer& r, std::uint32_t timeMs, const SceneFunction& f) {
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The flash uses the stored colour numbers as they are; the colorText expressions are not
    // evaluated here.
    const float(&colour)[4] = f.color;
    // The fade-in interval ramps from zero to the colour and the fade-out interval from the colour
    // to zero. When both intervals contain timeMs, both passes are added.
    if (f.hasFadeIn) drawStrobo(r, timeMs, f.fadeInStart, f.fadeInEnd, none, colour);
    if (f.hasFadeOut) drawStrobo(r, timeMs, f.fadeOutStart, f.fadeOutEnd, colour, none);
}

void playPostProcess(const SceneContext& c, const SceneFunction& f) {
    const int id = effectIdOfName(f.message);
    // 0 means the name is not in kEffectsByName, and such a command does nothing.
    if (id == 0) return;
    PostProcessor& post = c.postProcessor;
    // Colorize takes the multiplier's plain value; an expression in multiplier.text is not
    // evaluated.
    if (static_cast<EffectId>(id) == EffectId::Colorize) post.colorizeValue = f.multiplier.value;
    post.apply(c.renderer, c.frame, static_cast<EffectId>(id));
}

void playCommand(const SceneContext& c, const SceneFunction& f, std::uint32_t timeMs, float timeSec) {
    // Parameters and the fade are worked out for every command, whatever its kind, before the kind
    // picks the action.
    const Evaluated e = evaluate(f, timeSec);
    const float alpha = fadedAlpha(f, e.a, timeMs);
    switch (f.kind) {
        case FunctionDrawSprite: playSprite(c.renderer, f, e, alpha); break;
        case FunctionNotify: runSceneRenderer(c, f.message); break;
        case FunctionPostProcess: playPostProcess(c, f); break;
        case FunctionDrawText:
            // Text is placed by the stored numbers of x and y, not their evaluated values, but it
            // fades like a sprite.
            drawText(c.renderer, kTextFontSlot, f.message, f.x.value, f.y.value, alpha, kCentreAlignment);
            break;
        case FunctionStrobo: playStrobo(c.renderer, timeMs, f); break;
        default: break;  // "DrawSpriteAnim", "DrawShader" and unknown kinds draw nothing
    }
}

}  // namespace

int effectIdOfName(const char* name) {
    if (!name) return 0;
    // The search runs in table order, and the first exact match wins.
    for (const auto& entry : kEffectsByName)
        if (std::strcmp(name, entry.name) == 0) return static_cast<int>(entry.id);
    return 0;
}

float fadedAlpha(const SceneFunction& f, float alpha, std::uint32_t timeMs) {
    // Before a fade-in starts, alpha is 0. During it, alpha is scaled up linearly from 0, and from
    // its end on it is left alone. Example: a fade-in of 1000..2000 at 1250 ms multiplies alpha by
    // 0.25.
    if (f.hasFadeIn) {
        const std::uint32_t s = f.fadeInStart, e = f.fadeInEnd;
        if (timeMs < s) alpha = 0.0f;
        else if (timeMs < e) alpha *= clamp01(progress(timeMs, s, e));
    }
    if (f.hasFadeOut) {
        const std::uint32_t s = f.fadeOutStart, e = f.fadeOutEnd;
        // Before the fade-out's start, alpha is cut only when the end is at or before timeMs,
        // which happens only when the end lies before the start.
        if (timeMs < s) {
            if (!(timeMs < e)) alpha = 0.0f;
        } else if (timeMs < e) {
            // Example: a fade-out of 4000..5000 at 4750 ms multiplies alpha by 1 - 0.75 = 0.25.
            alpha *= 1.0f - clamp01(progress(timeMs, s, e));
        } else {
            alpha = 0.0f;
        }
    }
    return alpha;
}

bool stroboFraction(std::uint32_t t0, std::uint32_t t1, std::uint32_t timeMs, float* fraction) {
    // The interval test also rejects t1 <= t0, so progress never divides by zero here. At timeMs
    // == t1 the fraction is exactly 1.
    if (!(t0 < timeMs && timeMs <= t1)) return false;
    *fraction = progress(timeMs, t0, t1);
    return true;
}

void drawStrobo(const Renderer& r, std::uint32_t timeMs, std::uint32_t t0, std::uint32_t t1, const float (&from)[4],
                const float (&to)[4]) {
    float f = 0.0f;
    if (!stroboFraction(t0, t1, timeMs, &f)) return;
    // Depth is off so the full-screen pass covers everything drawn before it. Both states are set
    // back to on and opaque at the end, not to what they were before.
    setDepth(r, r.depthOffState);
    setBlend(r, r.blendAdditive);
    float colour[4];
    // Each channel, alpha included, is blended linearly: from 0 to 1 at fraction 0.25 gives 0.25.
    for (int i = 0; i < 4; ++i) colour[i] = from[i] + (to[i] - from[i]) * f;
    writeColour(r, r.colorProgram, colour);
    if (r.colorProgram) drawFullScreen(r, r.colorProgram);
    setDepth(r, r.depthOnState);
    setBlend(r, r.blendOpaque);
}

void playTimeline(const std::vector<Scene>& scenes, const SceneContext& c) {
    const std::uint32_t timeMs = c.frame.timeMs;
    const float timeSec = c.frame.timeSec;
    for (const Scene& scene : scenes) {
        // A scene plays for start <= timeMs < end, and its commands run in stored order, so each
        // acts on what the earlier ones drew.
        if (!(scene.start <= timeMs && timeMs < scene.end)) continue;
        for (const SceneFunction& function : scene.functions) playCommand(c, function, timeMs, timeSec);
    }
    // Film grain runs once per frame after all scenes, even when no scene is active.
    c.postProcessor.apply(c.renderer, c.frame, EffectId::FilmGrain);
}

std::vector<std::uint32_t> playbackSampleTimes(const std::vector<Scene>& scenes, std::uint32_t endMs) {
    // 0 and endMs bound the stretches; any other cut counts only when it lies below endMs.
    std::vector<std::uint32_t> cuts = {0, endMs};
    auto cut = [&](std::uint32_t t) {
        if (t < endMs) cuts.push_back(t);
    };
    for (const Scene& scene : scenes) {
        cut(scene.start);
        cut(scene.end);
        for (const SceneFunction& f : scene.functions) {
            if (f.hasFadeIn) {
                cut(f.fadeInStart);
                cut(f.fadeInEnd);
            }
            if (f.hasFadeOut) {
                cut(f.fadeOutStart);
                cut(f.fadeOutEnd);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    // Sorting and then dropping duplicates leaves each boundary once, so every stretch is at least
    // 1 ms long.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::uint32_t> times;
    // a + (b - a) / 2 rounds down and cannot overflow where (a + b) / 2 could. Example: endMs 1000
    // and one scene of 200..600 give cuts 0, 200, 600, 1000 and times 100, 400, 800.
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) times.push_back(cuts[i] + (cuts[i + 1] - cuts[i]) / 2);
    return times;
}
