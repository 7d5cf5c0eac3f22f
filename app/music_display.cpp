/*
 * Draws the debug overlay's music readout: a line with the music position and level, then 32 bars
 * with each band's level and index beneath, read from the levels the music analysis left in
 * engineState.bands. The one-argument form asks the player for the stream position; the other
 * takes the position ready-made.
 */
#include "app/music_display.h"

#include <cstdio>

#include "app/engine_state.h"
#include "platform/audio/bass.h"
#include "platform/gpu/d3d11.h"
#include "render/draw2d.h"

namespace {

constexpr int kFontSlot = 3;
constexpr float kBarWidth = 40.0f;
constexpr float kBaseLine = 680.0f;
constexpr float kFullHeight = 200.0f;

// Alpha 0 does not hide the bars: the blend state is opaque when they are drawn (drawText
// leaves it so).
constexpr float kPalette[4][4] = {
    {1.0f, 0.9f, 0.9f, 0.0f},
    {0.9f, 1.0f, 0.9f, 0.0f},
    {0.9f, 0.9f, 1.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 0.0f},
};

// Does nothing without a device context, so the display can be called before the device exists.
void setDepthState(ID3D11DepthStencilState* state) {
    if (engineState.renderer.context) engineState.renderer.context->OMSetDepthStencilState(state, 1);
}

}  // namespace

void drawMusicDisplay() {
    const DWORD stream = engineState.musicStream;
    const double seconds = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    drawMusicDisplay(static_cast<float>(seconds));
}

void drawMusicDisplay(float musicSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "music time: %.2f level: %.2f", static_cast<double>(musicSeconds),
                  static_cast<double>(engineState.musicLevel));
    drawText(engineState.renderer, kFontSlot, text, 0.0f, 50.0f, 1.0f, 0);

    setDepthState(engineState.renderer.depthOffState);
    for (int i = 0; i < 32; ++i) {
        const float band = engineState.bands[i];
        const float left = kBarWidth * static_cast<float>(i);
        // Example: a band of 0.5 gives a top of 680 - 100 = 580 and a height of 100; a silent band
        // at -3/127 gives a top just below the base line and a negative height.
        const float top = kBaseLine - kFullHeight * band;
        drawRect(engineState.renderer, left, top, kBarWidth * static_cast<float>(i + 1) - left, kBaseLine - top, kPalette[i % 4]);
        std::snprintf(text, sizeof text, "%3d", static_cast<int>(band * 100.0f));
        drawText(engineState.renderer, kFontSlot, text, left, 700.0f, 1.0f, 0);
        std::snprintf(text, sizeof text, "%3d", i);
        drawText(engineState.renderer, kFontSlot, text, left, 720.0f, 1.0f, 0);
    }
    setDepthState(engineState.renderer.depthOnState);
}
