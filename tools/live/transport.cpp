#include "tools/live/transport.h"

#include <algorithm>

namespace {
// While playing, Page Up within this much of a scene start goes to the one before, so that
// pressing it again goes further back instead of to the same start.
constexpr std::uint32_t kPreviousSceneGraceMs = 500;
}  // namespace

Transport::Transport(MusicControl& music, std::uint32_t showMs) : music_(music), showMs_(showMs) {}

void Transport::setSceneStarts(std::vector<std::uint32_t> starts) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    starts_ = std::move(starts);
}

std::int64_t Transport::frameOf(std::uint32_t ms) const {
    const std::int64_t rate = music_.rate();
    return (static_cast<std::int64_t>(ms) * rate + 999) / 1000;
}

std::uint32_t Transport::msOf(std::int64_t frame) const {
    const std::int64_t rate = music_.rate();
    if (frame <= 0 || rate <= 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(frame * 1000 / rate, showMs_));
}

void Transport::start(std::uint32_t atMs, bool paused, std::uint32_t loopFromMs, std::uint32_t loopToMs) {
    loop_ = Loop{};
    if (loopFromMs < loopToMs) {
        loop_.haveFrom = loop_.haveTo = true;
        loop_.fromMs = loopFromMs;
        loop_.toMs = std::min(loopToMs, showMs_);
    }
    applyLoop();
    paused_ = true;
    music_.pause();
    seekTo(atMs);
    if (!paused) togglePause();
}

std::uint32_t Transport::now() {
    if (paused_) return pausedMs_;
    const bool playing = music_.playing();
    const std::uint32_t ms = msOf(music_.position());
    if (playing && ms < showMs_) return ms;
    // The end of the show (or of the music): playback stops there.
    paused_ = true;
    music_.pause();
    pausedMs_ = ms;
    music_.seek(frameOf(ms));
    return ms;
}

void Transport::togglePause() {
    if (paused_) {
        if (pausedMs_ >= showMs_) seekTo(0);  // from the end, play starts over
        // From the end of a loop, play goes on from its start, as playback reaching it does.
        else if (loop_.active() && pausedMs_ == loopToMs()) seekTo(loopFromMs());
        paused_ = false;
        music_.play();
    } else {
        const std::uint32_t ms = now();
        paused_ = true;
        music_.pause();
        pausedMs_ = ms;
        music_.seek(frameOf(ms));  // resumes on exactly the millisecond shown
    }
}

void Transport::seekTo(std::uint32_t ms) {
    ms = std::min(ms, showMs_);
    pausedMs_ = ms;
    music_.seek(frameOf(ms));
    jumped_ = true;
}

void Transport::seekBy(std::int64_t deltaMs) {
    const std::int64_t target = static_cast<std::int64_t>(now()) + deltaMs;
    seekTo(static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, showMs_)));
}

void Transport::previousScene() {
    const std::uint32_t t = now();
    const std::uint32_t before = paused_ ? t : (t > kPreviousSceneGraceMs ? t - kPreviousSceneGraceMs : 0);
    auto it = std::lower_bound(starts_.begin(), starts_.end(), before);
    seekTo(it == starts_.begin() ? 0 : *(it - 1));
}

void Transport::nextScene() {
    const std::uint32_t t = now();
    auto it = std::upper_bound(starts_.begin(), starts_.end(), t);
    if (it != starts_.end()) seekTo(*it);
}

void Transport::markLoopStart() {
    const std::uint32_t t = now();
    loop_.haveFrom = true;
    loop_.fromMs = t;
    if (loop_.haveTo && loop_.toMs <= t) loop_.haveTo = false;
    applyLoop();
}

void Transport::markLoopEnd() {
    const std::uint32_t t = now();
    if (t == 0) return;  // a loop ending at 0 holds nothing
    loop_.haveTo = true;
    loop_.toMs = t;
    if (loop_.haveFrom && loop_.fromMs >= t) loop_.haveFrom = false;
    applyLoop();
    // Marked at the playhead: playback there is at the loop's end, so it goes on from the start.
    if (!paused_) seekTo(loopFromMs());
}

void Transport::clearLoop() {
    loop_ = Loop{};
    applyLoop();
}

void Transport::applyLoop() {
    if (loop_.active())
        music_.loop(frameOf(loopFromMs()), frameOf(loopToMs()));
    else
        music_.loop(0, -1);
}

bool Transport::takeJump() {
    const bool jumped = jumped_;
    jumped_ = false;
    return jumped;
}
