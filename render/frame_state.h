#pragma once
// The values of the frame being drawn: the clock the frame loop sets before anything else of the
// frame runs, the scene number the scene renderers set, and the music's band levels. Every
// drawing part reads them (the scene and frame constants, the effects, the timeline); the engine
// state carries them as its own fields (app/engine_state.h).

#include <cstdint>

struct FrameState {
    std::uint32_t timeMs = 0;  // demo time in milliseconds
    float timeSec = 0.0f;      // the same in seconds
    std::int32_t sceneId = 10;
    float bands[32] = {};      // -3/127 to 128/127 (app/music_bands.h)
};
