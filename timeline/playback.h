#pragma once
// Timeline playback: once per frame, every command of every active scene in file order —
// parameters evaluated at the frame's time, the command's fade, then its action (sprite, text,
// scene renderer, post-process effect or colour flash) — and film grain at the end.

#include <cstdint>
#include <vector>

#include "timeline/timeline.h"

struct Renderer;
struct SceneContext;

// Draws the frame at the context's timeMs / timeSec from `scenes` into the target the
// post-processor has bound (scenes/scenes.h: the context names the renderer, the post-processor,
// the scene programs, the frame and the camera), then applies film grain (also when nothing plays).
void playTimeline(const std::vector<Scene>& scenes, const SceneContext& context);

// The command's alpha `alpha` after its fade-in and fade-out at `timeMs`. Time differences are
// unsigned 32-bit subtractions, so a fade whose end lies before its start still behaves as the
// rules say (a fade-out is then a cut at its end time).
float fadedAlpha(const SceneFunction& function, float alpha, std::uint32_t timeMs);

// Where a flash from `t0` to `t1` stands at `timeMs`: true with *fraction = (timeMs - t0) /
// (t1 - t0) when t0 < timeMs <= t1 (open start, closed end), else false.
bool stroboFraction(std::uint32_t t0, std::uint32_t t1, std::uint32_t timeMs, float* fraction);

// The colour flash at `timeMs`: inside its interval (see stroboFraction) adds from + (to - from) x
// fraction to the bound target, over the whole of it, with the renderer's colorProgram. Leaves
// depthOnState and blendOpaque set.
void drawStrobo(const Renderer& renderer, std::uint32_t timeMs, std::uint32_t t0, std::uint32_t t1,
                const float (&from)[4], const float (&to)[4]);

// The EffectId of a "PostProcess" name (exact, case-sensitive), or 0 when it names none.
int effectIdOfName(const char* name);

// One time in each stretch of [0, endMs) within which the same commands of `scenes` draw, in
// increasing order: the stretches are cut wherever a scene starts or ends and wherever a fade or
// flash of one of its commands begins or ends, and each is represented by its middle (rounded down).
std::vector<std::uint32_t> playbackSampleTimes(const std::vector<Scene>& scenes, std::uint32_t endMs);
