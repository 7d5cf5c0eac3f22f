#pragma once
// The program's run: the settings dialog, the window, the loading sequence behind the loading
// bar, the frame loop that plays the piece for 46 seconds of wall time, and the shutdown.
//
// Everything happens on the calling thread in a fixed order. A frame is split from the loop
// (drawFrame) so that off-screen rendering (app/offscreen.h) draws exactly what the loop draws,
// with its own clock and music analysis.

#include <cstdint>

#include "platform/os/winuser.h"
#include "render/content_files.h"

inline constexpr char kWindowClassName[] = "D3D11Class";
inline constexpr char kWindowTitle[] = "Tandrel - Lumivane";
// The loop ends once more than this much wall time has passed since the music started.
constexpr std::uint32_t kDemoWallTimeMs = 46000;
// The full loading bar stays on screen this long before the music starts.
constexpr DWORD kLoadingPauseMs = 500;

// The whole program: returns its exit code. -1 when the settings dialog is cancelled (nothing
// else is created), E_FAIL when the window class, the window or the graphics device cannot be
// made (the device failure is shown in a message box naming the part that failed), otherwise
// the exit code of the WM_QUIT that ended the loop, or 0 when the wall-time limit ended it.
int demoMain(HINSTANCE instance, int showCommand);

// The demo window's procedure: WM_DESTROY and Escape post WM_QUIT with exit code 0; every other
// key is swallowed; everything else goes to DefWindowProcA.
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Starts translating the HLSL of every program the start-up builds (the 2D, post-process, scene
// and 3D programs) on a worker thread, so that creating them later finds the work done. Called
// before the device is made; loadDemoContent stops the worker when it is done.
void prepareDemoPrograms();

// The loading sequence after the device: the post-processor, the timeline, the sphere and its
// cube map, the two fonts, the 15 scene and 3D programs and the noise texture, with the loading
// bar at 0, 10, 20, 40, 50, 60, 70, 80, 90 and 100 per cent. First it takes the character type
// (LC_CTYPE) from the user's environment, for the timeline's file names.
void loadDemoContent();
// Makes every draw of the show find the driver ready. The driver generates the machine code of a
// program for each combination of state it is drawn with (targets, depth buffer and states,
// blending, the formats and samplers of its textures) at the first such draw: a stall of up to a
// few hundred milliseconds. Every stretch of the timeline is drawn once, in playback order, in a
// warm pass (platform/gpu/warm_pass.h): nothing is drawn, and the bindings and the engine state
// are left as they were. The program runs it during the pause with the full loading bar.
void warmUpShow();

// For benchmarks: when set, loadDemoContent and warmUpShow call it with the name of each step as
// the step begins, and with null when they are done.
extern void (*loadingStepHook)(const char* step);

// The same sequence in steps, in its order (loadDemoContent runs them all): a host that must not
// block between them (the browser's frame callback) runs one per turn, so each value of the
// loading bar is shown.
int loadingStepCount();
void runLoadingStep(int step);

// Start-up steps 3 to 6: the window class "D3D11Class", the window of the settings' size and
// kind, shown. Null when either cannot be made.
HWND createDemoWindow(HINSTANCE instance, int showCommand);

// Shutdown steps 1 to 5: the music stops, the 3D program, the post-processor and the device are
// released (the window and the audio output end with the process).
void shutdownDemo();

// Releases what loadDemoContent made that the program itself leaves to the end of the process
// (the 14 scene programs, the noise texture, the sphere, the timeline's textures and targets),
// then the 3D program and the post-processor, as the shutdown does. For hosts that start the
// engine more than once in one process (off-screen rendering, tests).
void releaseDemoContent();

// --- the clock and the frame-rate counter ---

// True once more than kDemoWallTimeMs have passed from startTick to now, counted in unsigned
// 32-bit arithmetic so that a wrap of the tick counter in between does no harm.
bool wallTimeUp(std::uint32_t now, std::uint32_t startTick);
// Milliseconds until the limit is reached (0 once it has been), in the same arithmetic.
std::uint32_t wallTimeLeft(std::uint32_t now, std::uint32_t startTick);
// The clock from the music position: timeSec = seconds as a float, timeMs = timeSec x 1000 in
// float arithmetic, truncated (0 for a negative position, the largest value for one too large).
void setClockFromSeconds(double seconds);
// The clock from the tick counter when there is no music: timeMs = now - startTick (unsigned),
// timeSec = that / 1000.
void setClockFromTicks(std::uint32_t now, std::uint32_t startTick);
// One frame for the frame-rate counter at tick `now`: fps is the frame count over the window
// once the window is longer than a second, and a new window starts.
void countFrame(std::uint32_t now);

// --- one frame ---

// Where a frame gets what the outside world supplies. The program's source reads the music
// player, the tick counter and the keyboard.
struct FrameSource {
    void (*setClock)();             // frame step 1: timeMs and timeSec
    SHORT (*keyState)(int key);     // the camera keys, GetAsyncKeyState's form
    void (*analyse)();              // frame step 5: musicLevel and bands
    double (*musicSeconds)();       // the music display's position (negative when unknown)
};
const FrameSource& playerFrameSource();

// Frame steps 1 to 11 into the back buffer: clock, camera, frame rate, music analysis, clear,
// frame constants, the chain, the timeline (or in test mode the "Vuvevaredo" scene), the final
// copy over the letterboxed viewport and, when showOverlay is set, the music display and the
// overlay text. The caller presents.
void drawFrame(const FrameSource& source);

// The overlay text lines (font slot 3 at x 780): the time and frame-rate line at y 30, and at
// y 50 "demo mode" or, in test mode, the scene number with the camera position at y 70.
void drawOverlayText();
