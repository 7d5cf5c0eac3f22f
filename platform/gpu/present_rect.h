#pragma once
// Where a back buffer lands in a window (or screen) of another size: as large as fits with its
// aspect kept, centred, the rest left to black bars. At a whole-number scale the copy takes whole
// pixels (nearest, no filtering); otherwise it filters linearly.

#include <cstdint>

namespace lv::gpu {

struct PresentRect {
    int x, y;           // top-left corner, from the window's top-left
    int width, height;  // the picture's size in the window
    bool wholePixels;   // width and height are the same whole multiple of the buffer's
};

inline PresentRect presentRect(int bufferWidth, int bufferHeight, int windowWidth, int windowHeight) {
    if (bufferWidth <= 0 || bufferHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {0, 0, 0, 0, false};
    const std::int64_t bw = bufferWidth, bh = bufferHeight, w = windowWidth, h = windowHeight;
    std::int64_t pw, ph;
    if (w * bh >= h * bw) {  // the window is as wide as the picture or wider: bars left and right
        ph = h;
        pw = (bw * h + bh / 2) / bh;
    } else {  // narrower: bars above and below
        pw = w;
        ph = (bh * w + bw / 2) / bw;
    }
    const bool whole = pw % bw == 0 && ph % bh == 0 && pw / bw == ph / bh;
    return {static_cast<int>((w - pw) / 2), static_cast<int>((h - ph) / 2), static_cast<int>(pw),
            static_cast<int>(ph), whole};
}

}  // namespace lv::gpu
