#pragma once
// The one record of engine state, alive for the whole process. Each subsystem owns its
// fields; everything else reads them.

#include <cstdint>

struct HWND__;
#include <vector>

#include "render/renderer.h"
#include "timeline/timeline.h"

struct DemoSettings {
    std::int32_t width = 1280;
    std::int32_t height = 720;
    std::int32_t bitsPerPixel = 32;
    std::int32_t windowed = 0;
    std::int32_t multisampling = 0;
};

struct Camera {
    float position[4] = {};
    float forward[4] = {};
    float right[4] = {};
    float up[4] = {};
};

struct EngineState {
    DemoSettings settings;
    HWND__* window = nullptr;
    std::uint32_t musicStream = 0;
    bool musicPlaying = false;
    std::uint32_t startTick = 0;
    std::uint32_t timeMs = 0;
    float timeSec = 0.0f;
    std::int32_t frameCount = 0;
    float fpsWindowStart = 0.0f;
    float fps = 0.0f;
    std::int32_t sceneId = 10;
    float bands[32] = {};
    bool testMode = false;
    bool showOverlay = false;
    bool freeCamera = false;
    Camera camera;

    Renderer renderer;
    std::vector<Scene> scenes;
};

extern EngineState engineState;
