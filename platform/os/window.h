#pragma once
// What a window handle is on this platform, and how windows are made.
//
// An HWND points at an HWND__: either an SDL window (made with OpenGL support, so that the
// graphics layer can present into it) or an off-screen surface of a fixed size, which has no
// window on any display. The graphics layer reads the handle to decide which kind of swap
// chain it makes: a window gets one that shows the back buffer in it, an off-screen surface a
// headless one (no X server needed).

#include <cstdint>

#include "platform/os/win_types.h"

struct SDL_Window;

struct HWND__ {
    SDL_Window* sdlWindow = nullptr;  // null for an off-screen surface
    LONG width = 0;                   // client-area size of an off-screen surface
    LONG height = 0;
    // Set for windows made by CreateWindowExA (platform/os/winuser.h) and dialogs.
    std::intptr_t (*procedure)(HWND__*, unsigned, std::uintptr_t, std::intptr_t) = nullptr;
    std::uint32_t style = 0;
    bool destroyed = false;  // DestroyWindow ran: hidden, no more messages
    struct DialogWindow* dialog = nullptr;  // dialog boxes (platform/os/dialog.h)
};

namespace lv {
// An off-screen surface of width x height pixels; never null for positive sizes.
HWND createOffscreenWindow(int width, int height);
// A visible SDL window with an OpenGL-capable surface; null (SDL's error on stderr) on failure.
HWND createSdlWindow(const char* title, int width, int height, bool fullscreen);
// Destroys a window made by either function above; null is ignored.
void destroyWindow(HWND window);
}  // namespace lv

// Client-area size in pixels as (0, 0, width, height). FALSE for a null window.
BOOL GetClientRect(HWND window, RECT* rect);
