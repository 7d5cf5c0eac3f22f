#include "app/demo.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/camera.h"
#include "app/engine_state.h"
#include "app/music.h"
#include "app/music_display.h"
#include "app/settings_dialog.h"
#include "platform/audio/bass.h"
#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/warm_pass.h"
#include "platform/os/dialog.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "post/post_processor.h"
#include "render/content_files.h"
#include "render/device.h"
#include "render/draw2d.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "render/scene_resources.h"
#include "render/shader_program.h"
#include "scenes/scenes.h"
#include "textures/dds.h"
#include "timeline/playback.h"
#include "timeline/timeline.h"

namespace {

// The overlay and the music display draw with this font slot (segoeui.ttf, 32 pixels).
constexpr int kOverlayFontSlot = 3;

void setViewport(const Viewport& v) {
    const D3D11_VIEWPORT viewport = {v.topLeftX, v.topLeftY, v.width, v.height, v.minDepth, v.maxDepth};
    engineState.renderer.context->RSSetViewports(1, &viewport);
}

void loadingBar(float percent) { drawLoadingBar(engineState.renderer, engineState, percent); }

void loadingProgress(int percent) { loadingBar(static_cast<float>(percent)); }

// The sphere's environment: the cube map goes onto the sphere mesh. With no mesh to hold it
// the view is let go at once. False, with `why`, when the file does not load.
bool loadCubeMap(std::string* why) {
    if (!engineState.renderer.device) {
        if (why) *why = std::string(kCubeMapFile) + ": no graphics device";
        return false;
    }
    std::unique_ptr<std::uint8_t[]> data;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    ID3D11ShaderResourceView* view = nullptr;
    HRESULT hr = loadDdsFile(widePath(kCubeMapFile).c_str(), &data, &header, &bits, &bitSize);
    if (SUCCEEDED(hr)) hr = createTextureFromDds(engineState.renderer.device, header, bits, bitSize, &view);
    data.reset();
    if (engineState.sphereMesh) {
        if (engineState.sphereMesh->cubeMapTexture) engineState.sphereMesh->cubeMapTexture->Release();
        engineState.sphereMesh->cubeMapTexture = view;
    } else if (view) {
        view->Release();
    }
    if (FAILED(hr) && why) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        *why = std::string(kCubeMapFile) + ": does not load (" + code + ")";
    }
    return SUCCEEDED(hr);
}

// The 3D program leaves the registry before its record is freed, so nothing keeps a pointer to it.
void releaseMeshProgram() { destroyShaderProgram(engineState.renderer, engineState.scenePrograms.mesh); }

// --- the program's frame source: the music player, the tick counter, the keyboard ---

void playerClock() {
    const DWORD stream = engineState.musicStream;
    if (stream != 0) {
        const QWORD bytes = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        setClockFromSeconds(BASS_ChannelBytes2Seconds(stream, bytes));
    } else {
        setClockFromTicks(GetTickCount(), engineState.startTick);
    }
}

double playerMusicSeconds() {
    const DWORD stream = engineState.musicStream;
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
}

const FrameSource kPlayerSource = {&playerClock, &GetAsyncKeyState, &analyseMusic, &playerMusicSeconds};

}  // namespace

// ---------------------------------------------------------------------------------------------

// Start-up steps 3 to 6: the window class, the window, shown. Null when either cannot be made.
HWND createDemoWindow(HINSTANCE instance, int showCommand) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &windowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = kWindowClassName;
    if (!RegisterClassExA(&windowClass)) return nullptr;

    const DemoSettings& settings = engineState.settings;
    RECT rect = {0, 0, settings.width, settings.height};
    DWORD style = WS_POPUP;
    if (settings.windowed) {
        style = WS_OVERLAPPEDWINDOW;
        AdjustWindowRect(&rect, style, FALSE);
    } else {
        ShowCursor(FALSE);
    }
    HWND window = CreateWindowExA(0, kWindowClassName, kWindowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance,
                                  nullptr);
    if (!window) return nullptr;
    ShowWindow(window, showCommand);
    return window;
}

namespace {

// Frame step 12. A failing present is reported once; the loop goes on (the next one may work).
void presentFrame() {
    static bool reported = false;
    IDXGISwapChain* chain = engineState.renderer.swapChain;
    if (!chain) return;
    const HRESULT result = chain->Present(0, 0);
    if (FAILED(result) && !reported) {
        reported = true;
        char text[160];
        std::snprintf(text, sizeof text, "Present failed (0x%08X); the demo goes on and shows what it can\n",
                      static_cast<unsigned>(result));
        OutputDebugStringA(text);
    }
}

}  // namespace

// Shutdown steps 1 to 5 (the window and the audio output end with the process). First of all
// the desktop gets its display mode back, as DXGI asks of a full-screen swap chain before it is
// released: the viewer is not kept waiting on the rest.
void shutdownDemo() {
    if (engineState.renderer.swapChain) engineState.renderer.swapChain->SetFullscreenState(FALSE, nullptr);
    cancelShaderPreparation();
    BASS_ChannelStop(engineState.musicStream);
    engineState.musicPlaying = false;
    releaseMeshProgram();
    engineState.postProcessor.release(engineState.renderer);
    shutdownDevice(engineState.renderer);
}

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool wallTimeUp(std::uint32_t now, std::uint32_t startTick) {
    return static_cast<std::uint32_t>(now - startTick) > kDemoWallTimeMs;
}

std::uint32_t wallTimeLeft(std::uint32_t now, std::uint32_t startTick) {
    const std::uint32_t elapsed = now - startTick;
    return elapsed >= kDemoWallTimeMs ? 0 : kDemoWallTimeMs - elapsed;
}

void setClockFromSeconds(double seconds) {
    const float timeSec = static_cast<float>(seconds);
    engineState.timeSec = timeSec;
    const float ms = timeSec * 1000.0f;
    // A float outside the unsigned range has no defined conversion; a failed position query
    // (negative) reads as the start.
    if (!(ms > 0.0f))
        engineState.timeMs = 0;
    else if (ms >= 4294967296.0f)
        engineState.timeMs = 0xFFFFFFFFu;
    else
        engineState.timeMs = static_cast<std::uint32_t>(ms);
}

void setClockFromTicks(std::uint32_t now, std::uint32_t startTick) {
    const std::uint32_t elapsed = now - startTick;
    engineState.timeMs = elapsed;
    engineState.timeSec = static_cast<float>(elapsed) / 1000.0f;
}

void countFrame(std::uint32_t now) {
    engineState.frameCount += 1;
    const float nowSec = static_cast<float>(now) / 1000.0f;
    const float window = nowSec - engineState.fpsWindowStart;
    if (window > 1.0f) {
        engineState.fps = static_cast<float>(engineState.frameCount) / window;
        engineState.frameCount = 0;
        engineState.fpsWindowStart = nowSec;
    }
}

const FrameSource& playerFrameSource() { return kPlayerSource; }

void drawOverlayText() {
    char text[128];
    std::snprintf(text, sizeof text, "time: %.2f fps: %.2f ", static_cast<double>(engineState.timeMs / 1000.0f),
                  static_cast<double>(engineState.fps));
    const Renderer& r = engineState.renderer;
    drawText(r, kOverlayFontSlot, text, 780.0f, 30.0f, 1.0f, 0);
    if (engineState.testMode) {
        std::snprintf(text, sizeof text, "test mode: %d ", engineState.sceneId);
        drawText(r, kOverlayFontSlot, text, 780.0f, 50.0f, 1.0f, 0);
        const float* p = engineState.camera.position;
        std::snprintf(text, sizeof text, "cam pos: (%.2f, %.2f, %.2f)", static_cast<double>(p[0]),
                      static_cast<double>(p[1]), static_cast<double>(p[2]));
        drawText(r, kOverlayFontSlot, text, 780.0f, 70.0f, 1.0f, 0);
    } else {
        drawText(r, kOverlayFontSlot, "demo mode", 780.0f, 50.0f, 1.0f, 0);
    }
}

void drawFrame(const FrameSource& source) {
    source.setClock();
    pollCameraKeys(source.keyState);
    updateCamera();
    countFrame(GetTickCount());
    source.analyse();

    Renderer& r = engineState.renderer;
    if (!r.context) return;
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (r.backBufferView) r.context->ClearRenderTargetView(r.backBufferView, kBlack);
    if (r.depthStencilView) r.context->ClearDepthStencilView(r.depthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    uploadFrameConstants(r, engineState);

    PostProcessor& post = engineState.postProcessor;
    post.beginFrame(r);
    const SceneContext scenes = engineSceneContext();
    if (engineState.testMode)
        runSceneRenderer(scenes, "Vuvevaredo");
    else
        playTimeline(engineState.scenes, scenes);

    // The final copy: the current chain target over the letterboxed viewport of the back buffer.
    post.chainActive = false;
    r.context->OMSetRenderTargets(1, &r.backBufferView, r.depthStencilView);
    setViewport(r.viewport);
    drawQuad(r, post.copyProgram, post.chain[post.chainPos].shaderResourceView, 0.0f, 0.0f, canvasWidth, canvasHeight,
             0.0f, 0.0f, 1.0f, 1.0f);

    if (engineState.showOverlay) {
        drawMusicDisplay(static_cast<float>(source.musicSeconds()));
        drawOverlayText();
    }
}

void (*loadingStepHook)(const char* step) = nullptr;

namespace {

// What a loading step could not do goes to the debugger output (the show goes on without it).
std::string why;
void report(bool done, const std::string& reason) {
    if (!done && !reason.empty()) OutputDebugStringA(("loading: " + reason + "\n").c_str());
}

void loadingStep(const char* step) {
    if (loadingStepHook) loadingStepHook(step);
}

// The loading sequence after the device, in its order; the scene programs come between the
// head and the tail, one step per row. A named step begins a part of loading that the
// benchmarks time (loadingStepHook); a loading-bar step belongs to the part before it.
struct LoadingStep {
    const char* name;
    void (*run)();
};
const LoadingStep kLoadingHead[] = {
    {"post-processor",
     [] {
         // The timeline's file names are widened with the user's character set, so a UTF-8 sprite
         // name loads on a UTF-8 desktop: LC_CTYPE from the environment (numbers stay in the C
         // locale). It is taken here, once the window exists: SDL names a window in the locale it
         // is made in, and only a name made in the C locale is a plain STRING that every X tool
         // can read.
         std::setlocale(LC_CTYPE, "");
         report(engineState.postProcessor.init(engineState.renderer, &why), why);
     }},
    {nullptr, [] { loadingBar(0.0f); }},
    {"timeline", [] { loadTimeline(engineState.scenes, engineState.renderer.device, engineState.window); }},
    {"sphere mesh", [] { engineState.sphereMesh = loadMesh(engineState.renderer.device, kSphereMeshScale); }},
    {nullptr, [] { loadingBar(10.0f); }},
    {"cube map", [] { report(loadCubeMap(&why), why); }},
    {"fonts",
     [] {
         report(loadFont(engineState.renderer, kOverlayFontName, 32.0f, 3, &why), why);
         report(loadFont(engineState.renderer, kCaptionFontName, 64.0f, 4, &why), why);
     }},
    {nullptr, [] { loadingBar(20.0f); }},
};
const LoadingStep kLoadingTail[] = {
    {"noise texture",
     [] { report(loadSceneNoiseTexture(engineState.renderer, engineState.scenePrograms, &why), why); }},
    {nullptr, [] { loadingBar(100.0f); }},
};
constexpr int kLoadingHeadCount = static_cast<int>(sizeof kLoadingHead / sizeof kLoadingHead[0]);
constexpr int kLoadingTailCount = static_cast<int>(sizeof kLoadingTail / sizeof kLoadingTail[0]);

void runNamed(const LoadingStep& step) {
    if (step.name) loadingStep(step.name);
    step.run();
}

// --- frames drawn ahead, during loading ---

// The clock of a frame drawn ahead; no keys are held and the music bands stay as they are.
std::uint32_t aheadTimeMs = 0;
void aheadClock() { setClockFromTicks(aheadTimeMs, 0); }
SHORT noKeyHeld(int) { return 0; }
void keepBands() {}
double aheadMusicSeconds() { return static_cast<double>(aheadTimeMs) / 1000.0; }
const FrameSource kAheadSource = {&aheadClock, &noKeyHeld, &keepBands, &aheadMusicSeconds};

}  // namespace

int loadingStepCount() { return kLoadingHeadCount + kSceneProgramCount + kLoadingTailCount; }

void runLoadingStep(int step) {
    if (step < 0) return;
    if (step < kLoadingHeadCount) {
        runNamed(kLoadingHead[step]);
    } else if (step < kLoadingHeadCount + kSceneProgramCount) {
        if (step == kLoadingHeadCount) loadingStep("scene programs");
        // A program that does not build has been reported by its compiler's message box already.
        createSceneProgram(engineState.renderer, engineState.scenePrograms, step - kLoadingHeadCount, &loadingProgress);
    } else if (step < loadingStepCount()) {
        runNamed(kLoadingTail[step - kLoadingHeadCount - kSceneProgramCount]);
    }
}

void loadDemoContent() {
    for (int step = 0; step < loadingStepCount(); ++step) runLoadingStep(step);
    finishShaderPreparation();
    loadingStep(nullptr);
}

void warmUpShow() {
    ID3D11DeviceContext* context = engineState.renderer.context;
    loadingStep("show warm-up");
    if (context && lv::gpu::beginWarmPass(context)) {
        // The frames move the clock, the frame-rate counter, sceneId, the camera and the chain;
        // they make and release nothing, so the whole record goes back as it was.
        const EngineState saved = engineState;
        for (const std::uint32_t t : playbackSampleTimes(engineState.scenes, kDemoWallTimeMs)) {
            aheadTimeMs = t;
            drawFrame(kAheadSource);
        }
        engineState = saved;
        lv::gpu::endWarmPass(context);
    }
    loadingStep(nullptr);
}

void prepareDemoPrograms() {
    // The owners' own tables, in the order the loading creates them.
    std::vector<ShaderProgramSource> programs;
    for (const QuadProgramRow& row : quadProgramRows) programs.push_back({kShaders2DSource, row.pixelEntry, "VS"});
    for (const PostProgramRow& row : postProgramRows) programs.push_back({row.source, row.entry, "VS"});
    for (const SceneProgramSpec& spec : sceneProgramSpecs) programs.push_back({spec.sourcePath, spec.pixelEntry, "VS"});
    prepareShaderPrograms(std::move(programs));
}

void releaseDemoContent() {
    releaseTimeline(engineState.scenes);
    if (engineState.sphereMesh) {
        releaseMesh(engineState.sphereMesh);
        engineState.sphereMesh = nullptr;
    }
    releaseScenePrograms(engineState.renderer, engineState.scenePrograms);  // the 3D program with them
    engineState.postProcessor.release(engineState.renderer);
}

int demoMain(HINSTANCE instance, int showCommand) {
    // 1-2. Defaults, then the dialog; Cancel ends the program before anything exists.
    engineState.settings = DemoSettings{};
    settingsDialogTarget = &engineState.settings;
    if (DialogBoxParamA(instance, MAKEINTRESOURCEA(kSettingsDialogResource), nullptr, &settingsDialogProc, 0) == 0)
        return -1;

    // The shaders' translation starts on a worker thread while the window, the audio and the
    // device are made.
    prepareDemoPrograms();

    // 3-6. The window.
    HWND window = createDemoWindow(instance, showCommand);
    if (!window) {
        cancelShaderPreparation();
        return static_cast<int>(E_FAIL);
    }
    engineState.window = window;

    // 7. Audio output and the music; without the file the demo runs silently on the tick counter.
    BASS_Init(-1, 44100, 0, window, nullptr);
    engineState.musicStream = BASS_StreamCreateFile(FALSE, kMusicFile, 0, 0, 0);
    if (engineState.musicStream == 0) BASS_ErrorGetCode();

    // 8. The device. Without it nothing can be shown: say what failed and stop.
    std::string missing;
    if (!createDevice(engineState.renderer, window, engineState.settings.width, engineState.settings.height,
                      engineState.settings.windowed != 0, &missing)) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Tandrel - Lumivane cannot start: %s could not be created.\n"
                      "Nothing can be shown without it, so the demo ends here.",
                      missing.empty() ? "a part of the graphics device" : missing.c_str());
        OutputDebugStringA(text);
        OutputDebugStringA("\n");
        MessageBoxA(window, text, "Error", MB_OK | MB_ICONERROR);
        shutdownDemo();
        return static_cast<int>(E_FAIL);
    }

    // 9-19. Loading, then 20. the full bar for at least the pause, while the driver gets ready for
    // every draw of the show.
    loadDemoContent();
    const DWORD fullBarShown = GetTickCount();
    warmUpShow();
    const DWORD warmingUp = GetTickCount() - fullBarShown;
    if (warmingUp < kLoadingPauseMs) Sleep(kLoadingPauseMs - warmingUp);

    // 21-22. The music starts and with it the clock.
    BASS_ChannelPlay(engineState.musicStream, TRUE);
    engineState.musicPlaying = true;
    engineState.startTick = GetTickCount();

    // The frame loop: one pending message per turn, or else one frame. While the window cannot
    // be seen (minimised or hidden) no frame is drawn: the loop waits for the next message, or
    // for the end, and the clock goes on with the music.
    MSG message = {};
    int exitCode = 0;
    const FrameSource& source = playerFrameSource();
    for (;;) {
        if (wallTimeUp(GetTickCount(), engineState.startTick)) break;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (IsIconic(window) || !IsWindowVisible(window)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, wallTimeLeft(GetTickCount(), engineState.startTick) + 1,
                                      QS_ALLINPUT);
        } else {
            drawFrame(source);
            presentFrame();
        }
        if (message.message == WM_QUIT) {
            exitCode = static_cast<int>(message.wParam);
            break;
        }
    }

    shutdownDemo();
    return exitCode;
}
