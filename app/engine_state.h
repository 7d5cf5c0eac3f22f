#pragma once
// The one record of engine state, alive for the whole process, assembled here from the records
// each layer defines in its own headers: the frame's values (render/frame_state.h: timeMs,
// timeSec, sceneId, bands, which are the engine state's own fields), the Renderer and the
// Camera (render/), the PostProcessor (post/), the ScenePrograms (scenes/), the scene list
// (timeline/), and the shell's own settings, window, music and clock (here). The lower layers
// never see this record: the shell hands each part what it needs (a Renderer&, a SceneContext).

#include <cstdint>
#include <vector>

#include "post/post_processor.h"
#include "render/camera.h"
#include "render/frame_state.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "scenes/scenes.h"
#include "timeline/timeline.h"

struct HWND__;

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

// The frame's values (timeMs, timeSec, sceneId, bands) come first, from FrameState.
struct EngineState : FrameState {
    DemoSettings settings;
    ResolutionList resolutions;
    HWND__* window = nullptr;
    std::uint32_t musicStream = 0;
    bool musicPlaying = false;
    std::uint32_t startTick = 0;
    std::int32_t frameCount = 0;
    float fpsWindowStart = 0.0f;
    float fps = 0.0f;
    float musicLevel = 0.0f;  // RMS of the last 0.05 s of the music, mono (app/music.h)
    bool testMode = false;
    bool showOverlay = false;
    bool freeCamera = false;
    Camera camera;

    Renderer renderer;
    PostProcessor postProcessor;
    std::vector<Scene> scenes;
    ScenePrograms scenePrograms;  // scenes/scenes.h
    Mesh* sphereMesh = nullptr;   // loadMesh (render/mesh.h); null when it failed to load
};

extern EngineState engineState;

// What the scene renderers and the timeline draw with, from the engine state.
inline SceneContext engineSceneContext() {
    return SceneContext{engineState.renderer, engineState.postProcessor, engineState.scenePrograms,
                        engineState.sphereMesh, engineState, engineState.camera};
}
