/*
 * Runs the live viewer. It checks the content folder, the Data/ folder and a display, opens a
 * window, starts a LiveSession and loops until WM_QUIT. Each pass drains window messages, then
 * turns the key presses that the window procedure queued in g_keys into transport, session and
 * overlay actions, then asks the session about saves. A frame is drawn only when the window is
 * visible and something changed, such as the time, the pause state, a jump, a save, a resize or a
 * flying free camera. Otherwise the loop waits on input for kIdleWaitMs, and FrameRate is told
 * about that idle spell so the overlay's fps leaves it out.
 */
#include "tools/live/live_app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "app/demo.h"
#include "app/engine_state.h"
#include "platform/gpu/dxgi.h"
#include "render/content_files.h"
#include "platform/os/win32.h"
#include "platform/os/winuser.h"
#include "tools/live/live_overlay.h"
#include "tools/live/live_session.h"

namespace fs = std::filesystem;

namespace {

// makeWindow registers the window class and creates the window under this name.
constexpr char kLiveClassName[] = "LumivaneLive";
constexpr char kLiveTitle[] = "Tandrel - Lumivane (live)";
// Paused with nothing to redraw, the loop looks for keys and saves this often.
constexpr DWORD kIdleWaitMs = 40;

// One key-down in arrival order. shift is sampled when the key message is handled, not when the
// loop reads it.
struct KeyPress {
    int key;
    bool shift;
};
// Filled by liveWindowProc during message dispatch and drained by runLive's loop. So every key
// action runs between frames, never inside the window procedure.
std::deque<KeyPress> g_keys;

// Only destroy and key-down are handled here. Destroying the window posts WM_QUIT, which the loop
// turns into its exit code. Everything else goes to the default procedure.
LRESULT liveWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN: {
            // GetAsyncKeyState sets the top bit, which makes the SHORT negative, while a key is
            // down. OR-ing both results keeps that sign if either shift key is held.
            const bool shift = (GetAsyncKeyState(VK_LSHIFT) | GetAsyncKeyState(VK_RSHIFT)) < 0;
            g_keys.push_back({static_cast<int>(wParam), shift});
            return 0;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Every check made before the window opens reports through here, so each of them exits with
// kLiveBadUsage.
int failUsage(const std::string& message) {
    std::fprintf(stderr, "lumivane-live: %s\n", message.c_str());
    return kLiveBadUsage;
}

// Used only to name the folder in the missing Data/ message. It falls back to "." when the current
// folder cannot be read.
std::string workingFolder() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string(".") : here.string();
}

// A variable counts only when it is set and non-empty, so DISPLAY set to an empty string means no
// display.
bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// width and height are the client area. AdjustWindowRect grows the rectangle by the frame and
// title bar, so a 1280x720 request still gives a 1280x720 picture. Returns null if either
// registration or creation fails.
HWND makeWindow(int width, int height) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &liveWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kLiveClassName;
    if (!RegisterClassExA(&windowClass)) return nullptr;
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, kLiveClassName, kLiveTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (window) ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// Frames per second over the last second of drawn frames. The tool draws nothing while it is
// paused and idle; a frame after such a spell starts a new count instead of averaging the
// spell in (a reload while paused would otherwise read as 0.1 fps).
class FrameRate {
public:
    // Records that a pass drew nothing. The next frame() then restarts the count instead of
    // counting across the gap.
    void idle() { idle_ = true; }
    // The first frame, and the first one after idle, only set the start time. Later frames are
    // counted, and once 1000 ms or more have passed, fps becomes frames times 1000 over the
    // elapsed time. For example, 61 frames in 1016 ms give about 60.0. That value holds until the
    // next full second.
    void frame(DWORD now) {
        if (start_ == 0 || idle_) {
            start_ = now;
            frames_ = 0;
            idle_ = false;
            return;
        }
        ++frames_;
        if (now - start_ >= 1000) {
            fps_ = static_cast<float>(frames_) * 1000.0f / static_cast<float>(now - start_);
            frames_ = 0;
            start_ = now;
        }
    }
    float fps() const { return fps_; }

private:
    int frames_ = 0;
    DWORD start_ = 0;
    bool idle_ = false;
    float fps_ = 0.0f;
};

}  // namespace

// --help returns before any check. The content folder is options.contentDir, falling back to
// defaultContentDir. The checks run in order, and the first failure returns before a window
// exists.
int runLive(const LiveOptions& options, const char* defaultContentDir) {
    if (options.help) {
        std::fputs(liveUsage(), stdout);
        return kLiveOk;
    }
    // What can be checked before anything starts.
    const std::string dir = options.contentDir.empty() ? std::string(defaultContentDir ? defaultContentDir : "") : options.contentDir;
    std::error_code ec;
    if (dir.empty())
        return failUsage("no content folder: --content DIR names the folder with timeline.json and shaders/");
    if (!fs::is_directory(dir, ec))
        return failUsage("no content folder " + dir + " (--content DIR names the folder with timeline.json and shaders/)");
    if (!fs::is_regular_file(fs::path(dir) / "timeline.json", ec))
        return failUsage("no timeline.json in " + dir + " (--content DIR names the folder with timeline.json and shaders/)");
    // The message names the working folder, because this is where the run expects to find the
    // Data/ folder.
    if (!fs::is_directory(kDataFolder, ec))
        return failUsage("no Data/ folder in " + workingFolder() + ": run lumivane-live in the runnable folder (build/run)");
    if (!haveDisplay())
        return failUsage("no display (neither DISPLAY nor WAYLAND_DISPLAY is set); lumivane-capture renders without one");

    HWND window = makeWindow(options.width, options.height);
    if (!window) {
        const char* display = std::getenv("DISPLAY");
        return failUsage(std::string("no window could be opened on the display") + (display ? std::string(" ") + display : "") +
                         "; lumivane-capture renders without one");
    }

    LiveSession session;
    LiveSession::Config config;
    config.contentDir = dir;
    config.width = options.width;
    config.height = options.height;
    config.window = window;
    config.showMs = kDemoWallTimeMs;
    std::string reason;
    // A failed start destroys the window before returning, and kLiveFailed keeps this case apart
    // from usage errors.
    if (!session.start(config, &reason)) {
        std::fprintf(stderr, "lumivane-live: cannot start: %s\n", reason.c_str());
        DestroyWindow(window);
        return kLiveFailed;
    }
    Transport& transport = session.transport();
    // Without --loop the loop bounds are passed as 0 and 0. parseLiveOptions has already moved
    // atMs to the loop's start unless --at was given.
    transport.start(options.atMs, options.paused, options.loop ? options.loopFromMs : 0,
                    options.loop ? options.loopToMs : 0);
    std::fprintf(stderr, "lumivane-live: playing %s from %s; F1 lists the keys\n", dir.c_str(),
                 formatTime(options.atMs).c_str());

    OverlayState overlay;
    FrameRate rate;
    // dirty forces a redraw for events that do not move the clock, such as keys, saves, resizes
    // and paints. lastMs, lastPaused and first describe the last drawn frame, so a paused,
    // unchanged picture is not drawn again.
    bool dirty = true;
    std::uint32_t lastMs = 0;
    bool lastPaused = false;
    bool first = true;
    MSG message = {};
    int exitCode = 0;
    for (;;) {
        bool quit = false;
        // All pending messages are drained before any drawing. WM_QUIT, posted on destroy or by
        // Escape, ends the loop with its wParam as the exit code.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                exitCode = static_cast<int>(message.wParam);
                quit = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (message.message == WM_SIZE || message.message == WM_PAINT) dirty = true;
        }
        if (quit) break;

        // Keys. While the free camera flies, the keys it shares with playback are its own.
        while (!g_keys.empty()) {
            const KeyPress k = g_keys.front();
            g_keys.pop_front();
            dirty = true;
            // Read per key, so a 'C' earlier in the same batch already changes how later Home,
            // Page Up and Page Down presses are handled.
            const bool flying = engineState.freeCamera;
            switch (k.key) {
                case VK_ESCAPE: PostQuitMessage(0); break;
                case VK_SPACE: transport.togglePause(); break;
                case VK_LEFT: transport.seekBy(k.shift ? -5000 : -1000); break;
                case VK_RIGHT: transport.seekBy(k.shift ? 5000 : 1000); break;
                case VK_HOME:
                    if (!flying) transport.seekTo(0);
                    break;
                case VK_PRIOR:
                    if (!flying) transport.previousScene();
                    break;
                case VK_NEXT:
                    if (!flying) transport.nextScene();
                    break;
                case 0xDB: transport.markLoopStart(); break;  // [
                case 0xDD: transport.markLoopEnd(); break;    // ]
                case VK_BACK: transport.clearLoop(); break;
                case 'R': session.reloadAll(); break;
                case VK_TAB: overlay.strip = !overlay.strip; break;
                case VK_F1: overlay.help = !overlay.help; break;
                case 'C':
                    engineState.freeCamera = !engineState.freeCamera;
                    overlay.freeCamera = engineState.freeCamera;
                    // Back on the ground: the show's own camera, as a seek to here gives it.
                    if (!engineState.freeCamera) transport.seekTo(transport.now());
                    break;
                case 'O': engineState.showOverlay = !engineState.showOverlay; break;
                default: break;
            }
        }
        // A true result from takeSaves forces a redraw even while paused, since a reload changes
        // the picture without moving the clock.
        if (session.takeSaves()) dirty = true;

        const bool visible = !IsIconic(window) && IsWindowVisible(window);
        const std::uint32_t now = transport.now();
        bool jumped = transport.takeJump();
        // If the show is playing and the time moved backwards with no reported jump, the loop
        // wrapped, and the frame is drawn as a jump. For example, a 22500-26250 loop might read
        // 26240 on one pass and 22510 on the next.
        if (!transport.paused() && !first && now < lastMs) jumped = true;  // the loop went round
        const bool changed = first || now != lastMs || transport.paused() != lastPaused;
        // A flying free camera redraws on every pass, because its view moves without the clock. A
        // minimized or hidden window never draws.
        const bool draw = visible && (changed || dirty || jumped || engineState.freeCamera);
        // The thread sleeps until input arrives or kIdleWaitMs passes, so a paused show uses
        // little CPU while keys and saves are still polled.
        if (!draw) {
            rate.idle();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleWaitMs, QS_ALLINPUT);
            continue;
        }
        // The second argument tells the session whether time was discontinuous: a seek, a loop
        // wrap or the very first frame.
        session.drawPicture(now, jumped || first);
        rate.frame(GetTickCount());
        overlay.fps = rate.fps();
        drawLiveOverlay(session, now, transport.paused(), overlay);
        // A sync interval of 0 presents without waiting for vertical blank. Nothing is presented
        // while no swap chain exists.
        if (IDXGISwapChain* chain = engineState.renderer.swapChain) chain->Present(0, 0);
        lastMs = now;
        lastPaused = transport.paused();
        first = false;
        dirty = false;
    }
    // The session is stopped before the window it draws into is destroyed.
    session.stop();
    DestroyWindow(window);
    return exitCode;
}
