#pragma once
// Small helpers shared by the files of the OpenGL 4.5 device. Internal to the graphics layer.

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

using api::fullMipCount;

}  // namespace lv::gpu
