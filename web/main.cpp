// The program in a web page: the page (index.html) stands in for the settings dialog and calls
// one of the two entries below. A page cannot block: the browser shows the canvas only when its
// frame callback returns. So the program's run is a state machine driven by the browser's
// animation frames (emscripten_set_main_loop), in the order of the desktop program: window, audio
// output and music, device, the loading sequence one step per frame (each loading-bar value is
// shown), the 500 ms pause with the full bar, the music and the clock, then the frame loop — each
// frame first handles the pending window messages, one at a time, then draws one frame — until
// more than 46 s of wall time have passed or the quit message arrives; then the shutdown, and
// the page shows its start screen again.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/demo.h"
#include "app/engine_state.h"
#include "app/music.h"
#include "app/offscreen.h"
#include "platform/audio/bass.h"
#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/webgl/webgl.h"
#include "platform/os/web/page.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "render/renderer.h"
#include "timeline/timeline.h"

namespace {

enum class Phase { Idle, Loading, Pause, Playing };

struct Run {
    Phase phase = Phase::Idle;
    bool looping = false;  // the browser's frames call tick()
    int step = 0;
    DWORD pauseStart = 0;
    MSG message = {};
    int exitCode = 0;
};
Run g_run;

// Everything a run leaves in the engine state goes back to how a new process starts.
void resetEngineState() {
    const EngineState fresh{};
    engineState.window = nullptr;
    engineState.musicStream = 0;
    engineState.musicPlaying = false;
    engineState.startTick = 0;
    engineState.timeMs = 0;
    engineState.timeSec = 0.0f;
    engineState.frameCount = 0;
    engineState.fpsWindowStart = 0.0f;
    engineState.fps = 0.0f;
    engineState.sceneId = fresh.sceneId;
    std::fill(std::begin(engineState.bands), std::end(engineState.bands), 0.0f);
    engineState.musicLevel = 0.0f;
    engineState.camera = Camera{};
    resetMusicAnalysis();
    lv::resetWindowMessages();
}

void tellPage(const char* event, int value, const std::string& text) {
    EM_ASM({ if (Module.lvEvent) Module.lvEvent(UTF8ToString($0), $1, UTF8ToString($2)); }, event, value, text.c_str());
}

// After the loop, for any reason: the desktop's shutdown, then what the process's end does
// there (the content, the window, the audio output), so the page can run the show again.
void endRun() {
    if (g_run.looping) emscripten_cancel_main_loop();
    shutdownDemo();
    releaseDemoContent();
    HWND window = engineState.window;
    if (window) {
        DestroyWindow(window);
        lv::destroyWindow(window);
    }
    UnregisterClassA(kWindowClassName, GetModuleHandleA(nullptr));
    BASS_Free();
    const int code = g_run.exitCode;
    g_run = Run{};
    resetEngineState();
    tellPage("ended", code, "");
}

// One turn of the desktop loop per message, then one frame. False once the loop ends.
bool playTurns() {
    for (;;) {
        if (wallTimeUp(GetTickCount(), engineState.startTick)) return false;
        if (!PeekMessageA(&g_run.message, nullptr, 0, 0, PM_REMOVE)) break;
        TranslateMessage(&g_run.message);
        DispatchMessageA(&g_run.message);
        if (g_run.message.message == WM_QUIT) {
            g_run.exitCode = static_cast<int>(g_run.message.wParam);
            return false;
        }
    }
    // As the desktop loop: no frame while the window cannot be seen (a hidden tab, where the
    // browser holds back its frames anyway); the clock goes on with the music.
    if (IsIconic(engineState.window)) return true;
    drawFrame(playerFrameSource());
    if (engineState.renderer.swapChain) engineState.renderer.swapChain->Present(0, 0);
    EM_ASM({ if (window.lvStats) { lvStats.frames++; lvStats.timeMs = $0; } }, engineState.timeMs);
    return true;
}

void tick() {
    switch (g_run.phase) {
        case Phase::Idle: return;
        case Phase::Loading:
            runLoadingStep(g_run.step++);
            if (g_run.step >= loadingStepCount()) {
                g_run.phase = Phase::Pause;
                g_run.pauseStart = GetTickCount();
            }
            return;
        case Phase::Pause:
            // The full bar stays on screen for the pause; the page keeps showing it.
            if (GetTickCount() - g_run.pauseStart < kLoadingPauseMs) return;
            BASS_ChannelPlay(engineState.musicStream, TRUE);
            engineState.musicPlaying = true;
            engineState.startTick = GetTickCount();
            g_run.phase = Phase::Playing;
            tellPage("playing", 0, "");
            [[fallthrough]];
        case Phase::Playing:
            if (!playTurns()) endRun();
            return;
    }
}

}  // namespace

extern "C" {

// "Run": the show at width x height, windowed or full screen (the page has asked the browser
// for full screen already, in the click). Returns 0 when started, else the desktop program's
// exit code (E_FAIL) after saying why on the page.
EMSCRIPTEN_KEEPALIVE int lv_run(int width, int height, int windowed) {
    if (g_run.phase != Phase::Idle) return 0;
    resetEngineState();
    engineState.settings = DemoSettings{};
    engineState.settings.width = width;
    engineState.settings.height = height;
    engineState.settings.windowed = windowed ? 1 : 0;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND window = createDemoWindow(instance, SW_SHOWDEFAULT);
    if (!window) {
        tellPage("failed", static_cast<int>(E_FAIL), "the window could not be made");
        return static_cast<int>(E_FAIL);
    }
    engineState.window = window;
    BASS_Init(-1, 44100, 0, window, nullptr);
    engineState.musicStream = BASS_StreamCreateFile(FALSE, kMusicFile, 0, 0, 0);
    if (engineState.musicStream == 0) BASS_ErrorGetCode();
    if (!createDevice(engineState.renderer, window, width, height, windowed != 0)) {
        const std::string why = *lv::webgl::lastDeviceError() ? lv::webgl::lastDeviceError()
                                                               : "the graphics device could not be created";
        char text[512];
        std::snprintf(text, sizeof text,
                      "Tandrel - Lumivane cannot start: %s.\nNothing can be shown without it, so the demo ends here.",
                      why.c_str());
        OutputDebugStringA(text);
        OutputDebugStringA("\n");
        MessageBoxA(window, text, "Error", MB_OK | MB_ICONERROR);
        g_run.exitCode = static_cast<int>(E_FAIL);
        g_run.phase = Phase::Playing;  // so endRun's bookkeeping runs once
        endRun();
        return static_cast<int>(E_FAIL);
    }
    g_run = Run{};
    g_run.phase = Phase::Loading;
    g_run.looping = true;
    emscripten_set_main_loop(&tick, 0, 0);
    return 0;
}

// "?frame=MS&size=WxH": the capture tool's frame rule (load, draw unseen a frame at the start
// of every scene before MS, then the frame at MS) into a width x height canvas. The page's title
// becomes "frame ready", or "frame failed: REASON".
EMSCRIPTEN_KEEPALIVE void lv_frame(int ms, int width, int height) {
    auto done = [](const std::string& title) { EM_ASM({ document.title = UTF8ToString($0); }, title.c_str()); };
    if (ms < 0) return done("frame failed: the time is negative");
    std::string error;
    if (!startOffscreen(width, height, &error)) {
        if (*lv::webgl::lastDeviceError()) error = lv::webgl::lastDeviceError();
        return done("frame failed: " + error);
    }
    std::vector<std::uint32_t> starts;
    for (const Scene& scene : engineState.scenes)
        if (scene.start < static_cast<std::uint32_t>(ms)) starts.push_back(scene.start);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    OffscreenImage image;
    for (std::uint32_t t : starts) renderOffscreenFrame(t, image);
    std::string why;
    if (!renderOffscreenFrameAt(ms, 1000, image, &why)) {
        stopOffscreen();
        return done("frame failed: the frame could not be drawn: " + why);
    }
    // The picture stays in the canvas; the engine is let go.
    stopOffscreen();
    done("frame ready");
}

}  // extern "C"

int main() {
    EM_ASM({ if (Module.lvEvent) Module.lvEvent("ready", 0, ""); });
    return 0;
}
