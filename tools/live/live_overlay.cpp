/*
 * Draws the live tool's overlay onto the back buffer in canvas coordinates, with the engine's 2D
 * rectangles and the font in slot kSmallFont. drawLiveOverlay is the only entry point that draws.
 * It returns when the renderer has no context; otherwise it draws the top line, then the strip if
 * OverlayState asks for it, then the problems panel, and the key help last so that it lies on top.
 * Every helper reads the shared engineState renderer and the session's transport, strip and
 * problems, and none of them keeps state between frames.
 */
#include "tools/live/live_overlay.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "platform/gpu/d3d11.h"
#include "render/draw2d.h"
#include "tools/live/live_session.h"

namespace {

// It must match the slot the session passes to loadFont; textWidth and text both read this slot.
constexpr int kSmallFont = 5;  // loaded by the session: the overlay face at 20 pixels
constexpr float kLineHeight = 22.0f;
constexpr float kMargin = 16.0f;

const char* const kHelp[] = {
    "Space      pause / play",
    "Left Right       back / on 1 s (with Shift: 5 s)",
    "Home       to the start",
    "Page Up / Down   previous / next scene start",
    "[  ]       loop start / end here",
    "Backspace        no loop",
    "R          reload everything now",
    "Tab        timeline strip",
    "F1         this help",
    "C          free camera (W S A D Q Z, Page Up/Down, Shift, Home)",
    "O          music display",
    "Escape     quit",
};

// The blend factor is unused by these states, and the full sample mask keeps every sample.
void blendAlpha(bool on) {
    const Renderer& r = engineState.renderer;
    static const float kNoFactor[4] = {0, 0, 0, 0};
    r.context->OMSetBlendState(on ? r.blendAlpha : r.blendOpaque, kNoFactor, 0xFFFFFFFFu);
}

// Alpha blending is on only for this one rectangle and is set back to opaque afterwards, so later
// draws start opaque.
void panel(float x, float y, float w, float h, float red, float green, float blue, float alpha) {
    const float colour[4] = {red, green, blue, alpha};
    blendAlpha(true);
    drawRect(engineState.renderer, x, y, w, h, colour);
    blendAlpha(false);
}

// Only printable ASCII (32 to 127) adds its glyph advance, with glyph index c - 32; any other byte
// adds nothing.
float textWidth(const std::string& text) {
    const FontSlot& font = engineState.renderer.fontSlots[kSmallFont];
    float width = 0.0f;
    for (unsigned char c : text)
        if (c >= 32 && c < 128) width += font.glyphs[c - 32].xadvance;
    return width;
}

// The text cut (with "...") to fit `width`.
std::string fitted(const std::string& text, float width) {
    // Characters are dropped from the end until the text plus "..." fits. If not even one
    // character fits, the result is empty, and the strip then draws no label for that block.
    if (textWidth(text) <= width) return text;
    std::string cut = text;
    while (!cut.empty() && textWidth(cut + "...") > width) cut.pop_back();
    return cut.empty() ? std::string() : cut + "...";
}

void text(const std::string& line, float x, float baseline, float alpha = 1.0f) {
    drawText(engineState.renderer, kSmallFont, line.c_str(), x, baseline, alpha, 0);
}

// This maps a time linearly across the canvas between the margins. For example, with showMs 60000
// and a width of 1280, 30000 ms gives 16 + 1248 * 0.5 = 640. The max keeps a zero-length show from
// dividing by zero.
float axisX(std::uint32_t ms, std::uint32_t showMs) {
    return kMargin + (canvasWidth - 2 * kMargin) * static_cast<float>(ms) / static_cast<float>(std::max(showMs, 1u));
}

void drawTopLine(const LiveSession& session, std::uint32_t timeMs, bool paused, const OverlayState& state) {
    panel(0, 0, canvasWidth, 30, 0, 0, 0, 0.6f);
    char head[160];
    const Transport& t = session.transport();
    std::string loop;
    if (t.loop().active()) {
        char range[64];
        std::snprintf(range, sizeof range, "   loop %s - %s", formatTime(t.loopFromMs()).c_str(),
                      formatTime(t.loopToMs()).c_str());
        loop = range;
    }
    // snprintf cuts the line at 159 characters if the loop text or the time strings are long.
    std::snprintf(head, sizeof head, "%s   %s%s   %.1f fps%s", formatTime(timeMs).c_str(),
                  paused ? "paused" : "playing", loop.c_str(), static_cast<double>(state.fps),
                  state.freeCamera ? "   free camera" : "");
    text(head, kMargin, 22);
    std::string scenes;
    for (const std::string& s : session.activeScenes(timeMs)) scenes += (scenes.empty() ? "" : ", ") + s;
    // The scene labels start 30 pixels after the head's measured width and are cut to the width
    // that is left.
    const float x = kMargin + textWidth(head) + 30;
    text(fitted(scenes, canvasWidth - kMargin - x), x, 22);
}

void drawStrip(const LiveSession& session, std::uint32_t timeMs, std::uint32_t showMs) {
    const auto& blocks = session.strip();
    // At least one row is laid out, so an empty strip still gets its axis and playhead.
    const int rows = std::max(session.stripRows(), 1);
    constexpr float kRowHeight = 18.0f;
    const float axisY = canvasHeight - 24.0f;
    const float top = axisY - rows * kRowHeight - 4.0f;

    // The commands of the scenes under the playhead, above the strip.
    std::vector<std::string> commands;
    // Commands are collected from every block under the playhead, using the half-open range
    // [start, end).
    for (const StripBlock& b : blocks)
        if (b.start <= timeMs && timeMs < b.end)
            for (const std::string& c : session.commandsOf(b.scene)) commands.push_back(c);
    const int shown = std::min<int>(static_cast<int>(commands.size()), 8);
    // With no commands, the panel starts right at the top of the strip, with no 6-pixel gap.
    const float commandsTop = top - shown * kLineHeight - (shown ? 6.0f : 0.0f);
    panel(0, commandsTop, canvasWidth, canvasHeight - commandsTop, 0, 0, 0, 0.6f);
    for (int i = 0; i < shown; ++i) {
        std::string line = commands[static_cast<std::size_t>(i)];
        // When there are more than 8 commands, the eighth line is replaced by a count. For 10
        // commands it reads "... and 3 more", which covers the replaced line and the two unshown
        // ones.
        if (i == shown - 1 && static_cast<int>(commands.size()) > shown)
            line = "... and " + std::to_string(commands.size() - static_cast<std::size_t>(shown) + 1) + " more";
        text(fitted(line, canvasWidth - 2 * kMargin), kMargin, commandsTop + (i + 1) * kLineHeight);
    }

    // The loop range, the scenes as blocks (a row each where they overlap), the seconds, the playhead.
    const Transport& t = session.transport();
    if (t.loop().active()) {
        const float x0 = axisX(t.loopFromMs(), showMs), x1 = axisX(t.loopToMs(), showMs);
        panel(x0, top, x1 - x0, axisY - top, 1.0f, 0.8f, 0.2f, 0.25f);
    }
    static const float kShades[4][3] = {{0.15f, 0.45f, 0.55f}, {0.55f, 0.35f, 0.15f}, {0.3f, 0.3f, 0.6f}, {0.2f, 0.5f, 0.3f}};
    for (const StripBlock& b : blocks) {
        // A block is at least 2 pixels wide, so that very short scenes stay visible.
        const float x0 = axisX(b.start, showMs), x1 = std::max(axisX(b.end, showMs), x0 + 2.0f);
        const float y = top + b.row * kRowHeight;
        const float* shade = kShades[b.row % 4];
        const bool playing = b.start <= timeMs && timeMs < b.end;
        panel(x0, y + 1, x1 - x0 - 1, kRowHeight - 2, shade[0], shade[1], shade[2], playing ? 0.95f : 0.7f);
        const std::string label = fitted(b.label, x1 - x0 - 6);
        if (!label.empty()) text(label, x0 + 3, y + kRowHeight - 4, playing ? 1.0f : 0.8f);
    }
    // A tick is drawn for each whole second up to the show's end. Every fifth second gets a taller
    // tick and its number in seconds.
    for (std::uint32_t s = 0; s <= showMs; s += 1000) {
        const float x = axisX(s, showMs);
        const bool labelled = s % 5000 == 0;
        panel(x, axisY, 1, labelled ? 8.0f : 4.0f, 1, 1, 1, 0.6f);
        if (labelled) text(std::to_string(s / 1000), x + 2, canvasHeight - 2, 0.8f);
    }
    const float x = axisX(timeMs, showMs);
    panel(x - 1, top - 2, 3, axisY - top + 10, 1, 1, 1, 1);
}

// The box is 640 pixels wide, centred, at y 60, and its height follows the number of help lines.
void drawHelp() {
    const int lines = static_cast<int>(sizeof kHelp / sizeof kHelp[0]);
    const float w = 640, h = lines * kLineHeight + 20;
    const float x = (canvasWidth - w) / 2, y = 60;
    panel(x, y, w, h, 0, 0, 0, 0.8f);
    for (int i = 0; i < lines; ++i) text(kHelp[i], x + 16, y + 10 + (i + 1) * kLineHeight - 4);
}

void drawProblems(const LiveSession& session) {
    std::vector<std::string> lines;
    for (const LiveProblem& p : session.problems()) {
        std::size_t start = 0;
        // Each problem is split on newlines. Empty text, or text that ends in a newline, adds one
        // empty line.
        while (start <= p.text.size()) {
            const std::size_t end = p.text.find('\n', start);
            lines.push_back(p.text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    if (lines.empty()) return;
    constexpr int kMaxLines = 12;
    // At most 12 lines are shown. With 15 lines, 11 are kept and the twelfth reads "... 4 more
    // lines on standard error".
    if (static_cast<int>(lines.size()) > kMaxLines) {
        const std::size_t more = lines.size() - kMaxLines + 1;
        lines.resize(kMaxLines - 1);
        lines.push_back("... " + std::to_string(more) + " more lines on standard error");
    }
    const float y = 36, h = static_cast<float>(lines.size()) * kLineHeight + 12;
    panel(kMargin, y, canvasWidth - 2 * kMargin, h, 0.45f, 0.05f, 0.05f, 0.85f);
    for (std::size_t i = 0; i < lines.size(); ++i)
        text(fitted(lines[i], canvasWidth - 4 * kMargin), 2 * kMargin, y + 6 + (static_cast<float>(i) + 1) * kLineHeight - 4);
}

}  // namespace

// `count` may be null, and it is then left alone.
const char* const* liveKeyHelp(int* count) {
    if (count) *count = static_cast<int>(sizeof kHelp / sizeof kHelp[0]);
    return kHelp;
}

void drawLiveOverlay(const LiveSession& session, std::uint32_t timeMs, bool paused, const OverlayState& state) {
    if (!engineState.renderer.context) return;
    const std::uint32_t showMs = session.transport().showMs();
    drawTopLine(session, timeMs, paused, state);
    if (state.strip) drawStrip(session, timeMs, showMs);
    drawProblems(session);
    if (state.help) drawHelp();
}
