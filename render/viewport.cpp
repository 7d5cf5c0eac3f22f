// The 16:9 letterboxed viewport of the back buffer.
#include "render/renderer.h"

Viewport letterboxViewport(float w, float h) {
    Viewport v;
    v.minDepth = 0.0f;
    v.maxDepth = 1.0f;
    // An empty client area (a minimised window) has no picture to fit: an empty viewport
    // instead of the infinities and NaNs the ratio would give.
    if (!(w > 0.0f) || !(h > 0.0f)) return v;
    const float q = 1.7777778f / (w / h);
    const float r = 1.0f / q;
    if (r > 1.0f) {  // wider than 16:9: bars left and right
        v.width = w / r;
        v.height = h;
    } else {  // 16:9 or taller: bars above and below
        v.width = w;
        v.height = h * r;
    }
    v.topLeftX = (w - v.width) * 0.5f;
    v.topLeftY = (h - v.height) * 0.5f;
    return v;
}
