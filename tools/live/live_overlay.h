#pragma once
// What lumivane-live draws over the picture, after the frame (so never into what the capture
// would see), with the engine's own 2D drawing and fonts: the top line (time, state, frames per
// second, the scenes playing), the timeline strip, the key help and the problems panel.

#include <cstdint>

class LiveSession;

struct OverlayState {
    bool strip = true;    // Tab
    bool help = false;    // F1
    bool freeCamera = false;
    float fps = 0.0f;
};

// Draws onto the bound back buffer (the canvas covers the letterboxed picture).
void drawLiveOverlay(const LiveSession& session, std::uint32_t timeMs, bool paused, const OverlayState& state);

// The key help, one line per key.
const char* const* liveKeyHelp(int* count);
