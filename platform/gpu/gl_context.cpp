/*
 * Creates the OpenGL 4.5 core context a device draws through: either one with no surface, on EGL's
 * Mesa surfaceless platform, or one on an SDL window. Both classes implement GlContext. Each
 * factory configures the native context, creates it, wraps it and makes it current before
 * returning, so a returned context is current on the calling thread. The surfaceless EGL display
 * is shared by the whole process: it is initialised once and never terminated, and the reason it
 * failed is kept and reported to every later caller. makeCurrent skips the native call when the
 * context is already current, and each destructor releases currency before deleting its context.
 */
#include "platform/gpu/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <cstring>
#include <mutex>

namespace lv::gpu {
namespace {

// One EGL display for the process, initialised once and kept.
EGLDisplay surfacelessDisplay(std::string* error) {
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string why;
    // call_once runs the set-up at most once, even across threads. A failure is remembered in
    // `why`, so later calls fail at once with the same reason instead of retrying.
    std::call_once(once, [] {
        // Asked with EGL_NO_DISPLAY, EGL returns the client extension string, which is where
        // platform extensions such as the surfaceless one are listed.
        const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!ext || !std::strstr(ext, "EGL_MESA_platform_surfaceless")) {
            why = "EGL_MESA_platform_surfaceless is not available";
            return;
        }
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            why = "eglGetPlatformDisplayEXT is missing";
            return;
        }
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
            why = "cannot initialise the surfaceless EGL display";
            return;
        }
        display = d;
    });
    // `error` is written only on failure; a successful call leaves the caller's string untouched.
    if (display == EGL_NO_DISPLAY && error) *error = why;
    return display;
}

class HeadlessContext final : public GlContext {
public:
    HeadlessContext(EGLDisplay d, EGLContext c) : display_(d), context_(c) {}
    ~HeadlessContext() override {
        // Unbinds the context from this thread first, so the thread is not left current on a
        // context whose wrapper is gone.
        if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    bool makeCurrent() override {
        // Returns early when already current, so repeated calls cost no native switch.
        if (eglGetCurrentContext() == context_) return true;
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    void swapBuffers() override {}
    void drawableSize(int& w, int& h) override { w = h = 0; }
    bool headless() const override { return true; }
    // There is no window to hide or minimise, so a headless context always counts as visible.
    bool visible() const override { return true; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

class WindowContext final : public GlContext {
public:
    WindowContext(SDL_Window* w, SDL_GLContext c) : window_(w), context_(c) {}
    ~WindowContext() override {
        if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    bool makeCurrent() override {
        if (SDL_GL_GetCurrentContext() == context_) return true;
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void swapBuffers() override { SDL_GL_SwapWindow(window_); }
    void drawableSize(int& w, int& h) override { SDL_GL_GetDrawableSize(window_, &w, &h); }
    bool headless() const override { return false; }
    bool visible() const override {
        const Uint32 flags = SDL_GetWindowFlags(window_);
        // Needs SHOWN and neither HIDDEN nor MINIMIZED. For example, a window that is shown but
        // minimised reports false.
        return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<GlContext> createHeadlessContext(std::string* error) {
    EGLDisplay display = surfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // EGL's current API is per thread and defaults to OpenGL ES, so it must be switched to desktop
    // OpenGL before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = "EGL cannot bind the OpenGL API";
        return nullptr;
    }
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    // Asks for at most one config that can render OpenGL. The call's result is not checked;
    // `count` says whether a config was found.
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // With no matching config, it falls back to EGL_NO_CONFIG_KHR, since no surface has to match
    // this context.
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT) {
        if (error) *error = "cannot create an OpenGL 4.5 core context through EGL";
        return nullptr;
    }
    auto result = std::make_unique<HeadlessContext>(display, context);
    // On failure, `result` goes out of scope and its destructor deletes the EGL context.
    if (!result->makeCurrent()) {
        if (error) *error = "cannot make the EGL context current";
        return nullptr;
    }
    return result;
}

std::unique_ptr<GlContext> createWindowContext(HWND window, std::string* error) {
    if (!window || !window->sdlWindow) {
        if (error) *error = "not a window";
        return nullptr;
    }
    // These attributes are global and are read by the next SDL_GL_CreateContext, so they must be
    // set before creation. They also stay set for any later context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window->sdlWindow);
    if (!context) {
        if (error) *error = std::string("cannot create an OpenGL 4.5 core context: ") + SDL_GetError();
        return nullptr;
    }
    // From here on the wrapper owns the context, so the failure path below deletes it through the
    // destructor.
    auto result = std::make_unique<WindowContext>(window->sdlWindow, context);
    if (!result->makeCurrent()) {
        if (error) *error = std::string("cannot make the GL context current: ") + SDL_GetError();
        return nullptr;
    }
    // The swap interval applies to the current context, which is why it is set after makeCurrent.
    SDL_GL_SetSwapInterval(0);  // Present(0, 0) never waits for the vertical blank
    return result;
}

}  // namespace lv::gpu
