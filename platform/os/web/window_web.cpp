// Window handles in the browser build: the canvas's windows and off-screen surfaces.

#include <cstdio>

#include "platform/os/window.h"
#include "platform/os/winuser.h"

namespace lv {

HWND createOffscreenWindow(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    HWND w = new HWND__;
    w->width = width;
    w->height = height;
    return w;
}

// The page has one canvas and no other windows to open.
HWND createSdlWindow(const char*, int, int, bool) {
    std::fprintf(stderr, "the browser build has no windows besides the page's canvas\n");
    return nullptr;
}

void destroyWindow(HWND window) {
    if (!window) return;
    dropWindowMessages(window);
    delete window;
}

}  // namespace lv

// The client area is the size the window was made with: the back buffer the graphics layer
// gives the canvas.
BOOL GetClientRect(HWND window, RECT* rect) {
    if (!window || !rect) return FALSE;
    *rect = RECT{0, 0, window->width, window->height};
    return TRUE;
}
