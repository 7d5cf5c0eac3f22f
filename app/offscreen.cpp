/*
 * Runs the demo's frame loop without a visible window. startOffscreen builds an off-screen
 * surface, the device, staging read-back slots, the content and the decoded track, all tied to the
 * file-static g_session; stopOffscreen releases them and resets it. Each frame sets the session
 * clock in whole milliseconds or as an exact fraction, calls drawFrame with kOffscreenSource so
 * that clock, keys and music analysis follow that clock, then copies the back buffer into a slot
 * that finishOffscreenFrame maps into an OffscreenImage.
 */
#include "app/offscreen.h"

#include <algorithm>
#include <cstring>

#include "app/demo.h"
#include "app/engine_state.h"
#include "app/music.h"
#include "app/music_display.h"
#include "platform/audio/pcm.h"
#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"
#include "platform/os/files.h"
#include "platform/os/window.h"
#include "render/renderer.h"
#include "render/shader_program.h"

namespace {

// A staging texture the back buffer is copied into, and whether it holds a frame not yet taken.
struct ReadBackSlot {
    ID3D11Texture2D* staging = nullptr;
    // Set only after the copy is queued; finishOffscreenFrame clears it, so each queued frame is
    // taken at most once.
    bool holdsFrame = false;
};

struct Session {
    bool running = false;
    HWND window = nullptr;
    lv::audio::Pcm track;  // empty when the music file is missing or not Ogg Vorbis
    std::uint32_t timeMs = 0;
    // The exact time secondsNum / secondsDen of renderOffscreenFrameAt; secondsDen 0 otherwise.
    std::int64_t secondsNum = 0;
    std::int64_t secondsDen = 0;
    ReadBackSlot slots[kOffscreenReadBackSlots];
};
Session g_session;

// The frame position heard at timeMs: timeMs x rate / 1000, truncated.
std::int64_t framePosition(std::uint32_t timeMs, int rate) {
    // Widened to 64 bits before multiplying, so a large timeMs times the rate does not overflow;
    // for example, 1500 ms at 44100 Hz gives 66150.
    return static_cast<std::int64_t>(timeMs) * rate / 1000;
}

// True when the frame's time is not a whole millisecond (renderOffscreenFrameAt between two).
bool betweenMilliseconds() {
    // Example: 1001 / 30000 s gives 1001000 % 30000 = 11000, so the fraction is used; 3 / 2 s
    // gives 3000 % 2 = 0, so the millisecond path runs and the result matches
    // renderOffscreenFrame.
    return g_session.secondsDen > 0 && (g_session.secondsNum * 1000) % g_session.secondsDen != 0;
}

// Clock hook of kOffscreenSource: it puts the session time into engineState, and uses the exact
// fraction for timeSec only when that time lies between milliseconds.
void offscreenClock() {
    engineState.timeMs = g_session.timeMs;
    engineState.timeSec = betweenMilliseconds()
                              ? static_cast<float>(static_cast<double>(g_session.secondsNum) /
                                                   static_cast<double>(g_session.secondsDen))
                              : static_cast<float>(g_session.timeMs) / 1000.0f;
}

SHORT noKeyHeld(int) { return 0; }

void offscreenAnalysis() {
    // Falls back to 44100 when the track reports no positive rate, so a position can still be
    // computed for the silent analysis.
    const int rate = g_session.track.rate > 0 ? g_session.track.rate : 44100;
    // Between milliseconds the position comes from the fraction: 1001 / 30000 s at 44100 Hz gives
    // 1001 x 44100 / 30000 = 1471, truncated.
    const std::int64_t position = betweenMilliseconds() ? g_session.secondsNum * rate / g_session.secondsDen
                                                        : framePosition(g_session.timeMs, rate);
    analyseMusicAt(g_session.track.view(), rate, position);
}

double offscreenMusicSeconds() {
    return betweenMilliseconds()
               ? static_cast<double>(g_session.secondsNum) / static_cast<double>(g_session.secondsDen)
               : static_cast<double>(g_session.timeMs) / 1000.0;
}

const FrameSource kOffscreenSource = {&offscreenClock, &noKeyHeld, &offscreenAnalysis, &offscreenMusicSeconds};

void decodeTrack() {
    // Cleared first, so a missing file or a failed decode leaves the track empty, and
    // offscreenHasMusic then reports no music.
    g_session.track = {};
    std::vector<unsigned char> bytes;
    if (!lv::readWholeFile(kMusicFile, bytes)) return;
    std::string warning;
    if (lv::audio::decodeOgg(bytes.data(), bytes.size(), g_session.track, &warning) != lv::audio::DecodeStatus::ok)
        g_session.track = {};
}

// Says why, when asked, and fails.
bool refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// The staging textures the back buffer is copied into, one per read-back slot, made once with
// the session. False when the back buffer is not 8-bit RGBA (the only layout read back).
bool makeReadBackSlots(std::string* why) {
    Renderer& r = engineState.renderer;
    ID3D11Texture2D* backBuffer = nullptr;
    if (FAILED(r.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer))) ||
        !backBuffer)
        return refuse(why, "no back buffer");
    D3D11_TEXTURE2D_DESC desc = {};
    backBuffer->GetDesc(&desc);
    backBuffer->Release();
    // The staging textures copy the back buffer's description, so their size and format match for
    // CopyResource; only this format is turned into RGBA bytes.
    if (desc.Format != DXGI_FORMAT_R8G8B8A8_UNORM) return refuse(why, "the back buffer is not 8-bit RGBA");
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    for (ReadBackSlot& slot : g_session.slots)
        if (FAILED(r.device->CreateTexture2D(&desc, nullptr, &slot.staging)) || !slot.staging)
            return refuse(why, "no read-back texture");
    return true;
}

void releaseReadBackSlots() {
    for (ReadBackSlot& slot : g_session.slots) {
        if (slot.staging) slot.staging->Release();
        slot = ReadBackSlot{};
    }
}

// Draws the frame at the session's clock, presents it and starts copying it into `slot`.
bool drawAndStartReadBack(int slot, std::string* why) {
    drawFrame(kOffscreenSource);
    Renderer& r = engineState.renderer;
    r.swapChain->Present(0, 0);
    ReadBackSlot& s = g_session.slots[slot];
    // Cleared before anything can fail, so a failed begin leaves the slot reporting no frame
    // rather than an older one.
    s.holdsFrame = false;
    ID3D11Texture2D* backBuffer = nullptr;
    if (FAILED(r.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer))) ||
        !backBuffer)
        return refuse(why, "no back buffer");
    r.context->CopyResource(s.staging, backBuffer);  // runs on the GPU; Map waits for it
    backBuffer->Release();
    s.holdsFrame = true;
    return true;
}

// A session runs and `slot` is a read-back slot.
bool canUseSlot(int slot, std::string* why) {
    if (!g_session.running) return refuse(why, "no off-screen session is running");
    if (slot < 0 || slot >= kOffscreenReadBackSlots)
        return refuse(why, "there is no read-back slot " + std::to_string(slot));
    return true;
}

// Sets the session's clock to exactly secondsNum / secondsDen seconds.
bool setClock(std::int64_t secondsNum, std::int64_t secondsDen, std::string* why) {
    const std::string time = std::to_string(secondsNum) + " / " + std::to_string(secondsDen) + " s";
    if (secondsDen <= 0 || secondsNum < 0)
        return refuse(why, "the time " + time + " is negative or has no positive denominator");
    // Example: 1001 / 30000 s gives 1001000 / 30000 = 33 ms, and 2 / 3 s gives 666 ms.
    const std::int64_t ms = secondsNum * 1000 / secondsDen;
    // timeMs is 32-bit, so a time past UINT32_MAX milliseconds is refused rather than wrapped.
    if (ms > static_cast<std::int64_t>(UINT32_MAX)) return refuse(why, "the time " + time + " is out of range");
    // The fields are written only after both checks pass, so a refused time leaves the clock as it
    // was.
    g_session.timeMs = static_cast<std::uint32_t>(ms);
    g_session.secondsNum = secondsNum;
    g_session.secondsDen = secondsDen;
    return true;
}

}  // namespace

bool startOffscreen(int width, int height, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (g_session.running) return fail("an off-screen session is already running");
    if (width <= 0 || height <= 0)
        return fail("the size " + std::to_string(width) + " x " + std::to_string(height) + " is not positive");
    // Shader preparation begins first; the window and device failures below cancel it before
    // returning.
    prepareDemoPrograms();
    HWND window = lv::createOffscreenWindow(width, height);
    if (!window) {
        cancelShaderPreparation();
        return fail("no off-screen surface of that size");
    }

    engineState.window = window;
    engineState.musicStream = 0;
    engineState.musicPlaying = false;
    resetMusicAnalysis();
    std::string missing;
    // `missing` names the part that could not be created; a generic phrase is used when it comes
    // back empty.
    if (!createDevice(engineState.renderer, window, width, height, true, &missing)) {
        cancelShaderPreparation();
        shutdownDevice(engineState.renderer);
        engineState.window = nullptr;
        lv::destroyWindow(window);
        return fail((missing.empty() ? std::string("a part of the graphics device") : missing) +
                    " could not be created");
    }
    std::string readBack;
    if (!makeReadBackSlots(&readBack)) {
        releaseReadBackSlots();
        shutdownDevice(engineState.renderer);
        engineState.window = nullptr;
        lv::destroyWindow(window);
        return fail("the frame read-back could not be created: " + readBack);
    }
    // Content, warm-up and the track load only once the device and the slots exist; their results
    // are not checked, so they cannot fail the start.
    loadDemoContent();
    warmUpShow();
    decodeTrack();
    // running is set last, so the frame calls refuse until the whole start has succeeded.
    g_session.window = window;
    g_session.running = true;
    return true;
}

bool offscreenHasMusic() { return g_session.running && g_session.track.frames() > 0; }

bool renderOffscreenFrame(std::uint32_t timeMs, OffscreenImage& image, std::string* why) {
    if (!canUseSlot(0, why)) return false;
    g_session.timeMs = timeMs;
    // Zeroing secondsDen makes betweenMilliseconds false, so the clock, the analysis and the music
    // position all use timeMs.
    g_session.secondsNum = 0;
    g_session.secondsDen = 0;
    // Uses slot 0, the slot renderOffscreenFrameAt also uses, so a frame begun there and not yet
    // finished is dropped.
    return drawAndStartReadBack(0, why) && finishOffscreenFrame(0, image, why);
}

bool renderOffscreenFrameAt(std::int64_t secondsNum, std::int64_t secondsDen, OffscreenImage& image, std::string* why) {
    return beginOffscreenFrameAt(secondsNum, secondsDen, 0, why) && finishOffscreenFrame(0, image, why);
}

bool beginOffscreenFrameAt(std::int64_t secondsNum, std::int64_t secondsDen, int slot, std::string* why) {
    // setClock runs only after the slot is checked, so a bad slot leaves the clock untouched.
    if (!canUseSlot(slot, why) || !setClock(secondsNum, secondsDen, why)) return false;
    return drawAndStartReadBack(slot, why);
}

namespace {

// The picture in a staging texture, as the window shows it.
bool mapPicture(ID3D11Texture2D* staging, OffscreenImage& image) {
    Renderer& r = engineState.renderer;
    D3D11_TEXTURE2D_DESC desc = {};
    staging->GetDesc(&desc);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(r.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)) || !mapped.pData) return false;
    image.width = static_cast<int>(desc.Width);
    image.height = static_cast<int>(desc.Height);
    const std::size_t rowBytes = static_cast<std::size_t>(desc.Width) * 4;
    image.rgba.resize(rowBytes * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y) {
        std::uint8_t* row = &image.rgba[y * rowBytes];
        // Copied row by row because RowPitch can be wider than width x 4.
        std::memcpy(row, static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch, rowBytes);
        // The window shows colour only; what the frame left in alpha is no part of the picture.
        for (std::size_t x = 3; x < rowBytes; x += 4) row[x] = 255;
    }
    r.context->Unmap(staging, 0);
    return true;
}

}  // namespace

bool finishOffscreenFrame(int slot, OffscreenImage& image, std::string* why) {
    if (!canUseSlot(slot, why)) return false;
    ReadBackSlot& s = g_session.slots[slot];
    if (!s.holdsFrame) return refuse(why, "read-back slot " + std::to_string(slot) + " holds no frame");
    // Cleared before mapping, so even a failed read leaves the slot empty for the next begin.
    s.holdsFrame = false;
    return mapPicture(s.staging, image) || refuse(why, "the picture could not be read back");
}

std::vector<std::uint32_t> catchUpTimes(const std::vector<Scene>& scenes, std::uint32_t timeMs) {
    std::vector<std::uint32_t> starts;
    // Only starts strictly before timeMs count. Example: starts of 0, 5000, 5000 and 9000 with
    // timeMs 6000 give {0, 5000}.
    for (const Scene& scene : scenes)
        if (scene.start < timeMs) starts.push_back(scene.start);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// Builds a one-off staging texture instead of using the session's slots, so it works with whatever
// device the renderer holds.
bool readBackBuffer(OffscreenImage& image, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    Renderer& r = engineState.renderer;
    if (!r.device || !r.context || !r.swapChain) return fail("no graphics device");
    ID3D11Texture2D* backBuffer = nullptr;
    if (FAILED(r.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer))) ||
        !backBuffer)
        return fail("no back buffer");
    D3D11_TEXTURE2D_DESC desc = {};
    backBuffer->GetDesc(&desc);
    if (desc.Format != DXGI_FORMAT_R8G8B8A8_UNORM) {
        backBuffer->Release();
        return fail("the back buffer is not 8-bit RGBA");
    }
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(r.device->CreateTexture2D(&desc, nullptr, &staging)) || !staging) {
        backBuffer->Release();
        return fail("no read-back texture");
    }
    r.context->CopyResource(staging, backBuffer);
    backBuffer->Release();
    const bool ok = mapPicture(staging, image);
    staging->Release();
    return ok || fail("the picture could not be read back");
}

void stopOffscreen() {
    if (!g_session.running) return;
    releaseReadBackSlots();
    releaseDemoContent();
    shutdownDevice(engineState.renderer);
    engineState.window = nullptr;
    lv::destroyWindow(g_session.window);
    // Resets the whole session, including the decoded track, the clock and the slot pointers
    // released above.
    g_session = Session{};
    resetMusicAnalysis();
}
