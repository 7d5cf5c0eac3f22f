#pragma once
// Small helpers shared by the files of the OpenGL 4.5 device. Internal to the graphics layer.

#include <algorithm>

#include "platform/gpu/gl_device.h"

namespace lv::gpu {

inline void clearGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Whether GL reported an error since the last clearGlErrors (and clears them).
inline bool glFailed() {
    bool failed = false;
    while (glGetError() != GL_NO_ERROR) failed = true;
    return failed;
}

// Levels of a full mip chain down to 1x1x1.
inline UINT fullMipCount(UINT w, UINT h, UINT d) {
    UINT m = std::max({w, h, d});
    UINT levels = 1;
    while (m > 1) {
        m >>= 1;
        ++levels;
    }
    return levels;
}

}  // namespace lv::gpu
