/*
 * Makes and frees the two kinds of window handle: an off-screen surface that carries only a size,
 * and a bare SDL window with an OpenGL surface. SDL's video subsystem is started here when it is
 * not already up. Handles from these makers get no window procedure. destroyWindow is the release
 * for these handles and for windows from CreateWindowExA, so it leaves full screen and drops
 * queued messages before freeing.
 */
#include "platform/os/window.h"

#include "platform/os/display_mode.h"
#include "platform/os/winuser.h"

#include <SDL.h>

#include <cstdio>

namespace lv {

HWND createOffscreenWindow(int width, int height) {
    // Zero or negative sizes give null; any positive size gives a handle.
    if (width <= 0 || height <= 0) return nullptr;
    HWND w = new HWND__;
    w->width = width;
    w->height = height;
    return w;
}

HWND createSdlWindow(const char* title, int width, int height, bool fullscreen) {
    // Video is started on demand, so an off-screen-only run never needs it.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    // Always centred; the flags carry no resizing or border choices, unlike CreateWindowExA's
    // windows.
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                       height, flags);
    if (!sdl) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return nullptr;
    }
    HWND w = new HWND__;
    w->sdlWindow = sdl;
    SDL_SetWindowData(sdl, "lv.hwnd", w);  // lets the message queue find the handle of an event's window
    // The size asked for; GetClientRect reports the drawable size instead whenever an SDL window
    // is attached.
    w->width = width;
    w->height = height;
    return w;
}

void destroyWindow(HWND window) {
    if (!window) return;
    // Full screen is left while the SDL window still exists, so the desktop's mode comes back
    // first.
    leaveFullscreen(window);
    dropWindowMessages(window);  // no queued message may point at the freed handle
    if (window->sdlWindow) SDL_DestroyWindow(window->sdlWindow);
    delete window;
}

}  // namespace lv

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!window || !rect) return FALSE;
    int w = window->width, h = window->height;
    // The drawable can be larger than the window on a high-DPI screen: an 800 x 600 window at
    // scale 2 reports 1600 x 1200.
    if (window->sdlWindow) SDL_GL_GetDrawableSize(window->sdlWindow, &w, &h);
    rect->left = 0;
    rect->top = 0;
    rect->right = w;
    rect->bottom = h;
    return TRUE;
}
