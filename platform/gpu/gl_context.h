#pragma once
// The OpenGL 4.5 core context behind a device: headless (EGL surfaceless) or an SDL window's.
// Internal to the graphics layer.

#include <memory>
#include <string>

#include "platform/os/window.h"

namespace lv::gpu {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool makeCurrent() = 0;
    // Shows the window's default framebuffer (no-op when headless).
    virtual void swapBuffers() = 0;
    // Size of the window's drawable (0 x 0 when headless).
    virtual void drawableSize(int& width, int& height) = 0;
    virtual bool headless() const = 0;
    // The window can be seen: shown and not minimised (always true when headless).
    virtual bool visible() const = 0;
};

// A GL 4.5 core context with no surface at all. Null (reason in `error`) when unavailable.
std::unique_ptr<GlContext> createHeadlessContext(std::string* error = nullptr);
// A GL 4.5 core context on an SDL window made with OpenGL support; never waits for vblank.
std::unique_ptr<GlContext> createWindowContext(HWND window, std::string* error = nullptr);

}  // namespace lv::gpu
