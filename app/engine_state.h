#pragma once
// The one record of engine state, alive for the whole process. Each subsystem owns its
// fields; everything else reads them.

#include <cstdint>

struct HWND__;
#include <vector>

#include "post/post_processor.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "timeline/scenes.h"
#include "timeline/timeline.h"

struct DemoSettings {
    std::int32_t width = 1280;
    std::int32_t height = 720;
    std::int32_t bitsPerPixel = 32;
    std::int32_t windowed = 0;
    std::int32_t multisampling = 0;
};

// The resolutions the settings dialog offers (app/settings_dialog.h): entry k is item k of its
// drop-down list. Holds 4097 pairs: the list stops growing once it has more than 4096.
struct ResolutionList {
    static constexpr int kCapacity = 4097;
    struct Entry {
        std::int32_t width;
        std::int32_t height;
    };
    Entry entries[kCapacity] = {};
    std::int32_t count = 0;
};

// The free camera (app/camera.h): a position, three axis vectors, and the flight state that
// the development keys drive. Zero at program start.
struct Camera {
    float position[4] = {};  // w is never changed by the camera update
    float forward[4] = {};
    float right[4] = {};
    float up[4] = {};
    // Speeds in world units per frame, each between 0 and the speed limit (0.005 + boost).
    float forwardSpeed = 0.0f;
    float backwardSpeed = 0.0f;
    float leftSpeed = 0.0f;
    float rightSpeed = 0.0f;
    float upSpeed = 0.0f;
    float downSpeed = 0.0f;
    float boost = 0.0f;  // 0 to about 0.01, raises the speed limit
    // Held-key flags in the order of cameraKeys (app/camera.h): W, S, A, D, Q, Z, Page Up,
    // Page Down, Left Shift, Home.
    std::int32_t keyHeld[10] = {};
};

struct EngineState {
    DemoSettings settings;
    ResolutionList resolutions;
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
    float musicLevel = 0.0f;  // RMS of the last 0.05 s of the music, mono (app/music.h)
    bool testMode = false;
    bool showOverlay = false;
    bool freeCamera = false;
    Camera camera;

    Renderer renderer;
    PostProcessor postProcessor;
    std::vector<Scene> scenes;
    ScenePrograms scenePrograms;  // timeline/scenes.h
    Mesh* sphereMesh = nullptr;   // loadMesh (render/mesh.h); null when it failed to load
};

extern EngineState engineState;
