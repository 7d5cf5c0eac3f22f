/*
 * Tracks a Channel's position as the frame being heard, and mixes its samples into the device
 * buffer. updateEnded stores heard() in lastHeard_ and stops the channel once that reaches
 * length_, and most calls run it first, so a query can end playback. On a device output, mix
 * records each request's frame and time, and heard() works back from them. On the silent output
 * heard() runs from anchorFrame_ and anchorTime_ alone.
 */
#include "platform/audio/playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lv::audio {

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Channel::Channel(std::shared_ptr<const Pcm> pcm, const OutputConfig& output)
    : pcm_(std::move(pcm)), output_(output) {
    // A null pcm gives a zero-length channel; a rate of 0 falls back to 44100 so the clock still
    // advances.
    length_ = pcm_ ? pcm_->frames() : 0;
    rate_ = pcm_ && pcm_->rate > 0 ? double(pcm_->rate) : 44100.0;
}

void Channel::play(bool restart, double now) {
    updateEnded(now);
    if (playing_ && !restart) return;
    // A stream that stopped at its end starts again from 0 even without restart.
    if (restart || anchorFrame_ >= double(length_)) anchorFrame_ = 0.0;
    playing_ = true;
    anchorTime_ = now;
    cursor_ = anchorFrame_;
    // Until the device asks for the first buffer of this start, heard() holds at anchorFrame_.
    haveRequest_ = false;
    // heard() never reports below lastHeard_, so it is reset here; otherwise a start further back
    // would keep reporting the old, later frame.
    lastHeard_ = anchorFrame_;
    updateEnded(now);
}

void Channel::stop(double now) {
    if (!playing_) return;
    // Read while playing_ is still set, so the stored frame is the one heard, not the mix cursor.
    anchorFrame_ = position(now);
    playing_ = false;
}

bool Channel::setPosition(std::int64_t frame, double now) {
    // frame == length_ is accepted and leaves the stream at its end.
    if (frame < 0 || frame > length_) return false;
    anchorFrame_ = double(frame);
    if (playing_) {
        anchorTime_ = now;
        cursor_ = anchorFrame_;
        haveRequest_ = false;
        lastHeard_ = anchorFrame_;
        updateEnded(now);
    }
    return true;
}

double Channel::heard(double now) const {
    double h;
    if (output_.silent) {
        h = anchorFrame_ + std::max(0.0, now - anchorTime_) * rate_;
    } else if (!haveRequest_) {
        h = anchorFrame_;
    } else {
        // Stream frames per device buffer: 1024 device frames at 48000 Hz of a 44100 Hz stream are
        // 940.8 frames.
        const double perBuffer = double(output_.bufferFrames) * rate_ / double(output_.rate);
        // With 2 queued buffers of 940.8 frames and a request at frame 10000, the frame heard at
        // that moment is 10000 − 1881.6 = 8118.4, and it then advances at the stream rate.
        h = requestFrame_ - double(output_.queuedBuffers) * perBuffer + std::max(0.0, now - requestTime_) * rate_;
        h = std::min(h, requestFrame_);
        h = std::max(h, anchorFrame_);
    }
    h = std::max(h, lastHeard_);
    return std::min(h, double(length_));
}

void Channel::updateEnded(double now) {
    if (!playing_) return;
    lastHeard_ = heard(now);
    // Stopping at the end makes the next play start over from 0.
    if (lastHeard_ >= double(length_)) {
        playing_ = false;
        anchorFrame_ = double(length_);
    }
}

double Channel::position(double now) {
    updateEnded(now);
    return playing_ ? lastHeard_ : anchorFrame_;
}

bool Channel::playing(double now) {
    updateEnded(now);
    return playing_;
}

void Channel::continueSilently(double now) {
    if (output_.silent) return;
    updateEnded(now);
    if (playing_) {
        // Re-anchoring at the heard frame lets the silent clock go on from there without a jump.
        anchorFrame_ = lastHeard_;
        anchorTime_ = now;
    }
    output_.silent = true;
}

void Channel::mix(float* out, int frames, double now) {
    if (!playing_ || output_.silent || frames <= 0) return;
    haveRequest_ = true;
    requestFrame_ = cursor_;
    requestTime_ = now;
    const Pcm& pcm = *pcm_;
    const int channels = pcm.channels;
    const int right = channels > 1 ? 1 : 0;
    // Stream frames per device frame, e.g. 44100 / 48000 = 0.91875.
    const double step = rate_ / double(output_.rate);
    const std::int64_t last = length_ - 1;
    for (int j = 0; j < frames; ++j) {
        const double src = cursor_ + double(j) * step;
        if (src >= double(length_)) break;
        // src is below length_, so i0 is at most the last frame; frac is src's distance past it.
        const std::int64_t i0 = std::int64_t(src);
        const float frac = float(src - double(i0));
        const float* a = pcm.samples.data() + i0 * channels;
        // The frame after the last one is silence: the sound ends, it does not hold.
        const float* b = i0 < last ? a + channels : nullptr;
        const float l = a[0] + frac * ((b ? b[0] : 0.0f) - a[0]);
        // right is 0 for a mono stream, so both sides get channel 0.
        const float r = a[right] + frac * ((b ? b[right] : 0.0f) - a[right]);
        out[2 * j] += l;
        out[2 * j + 1] += r;
    }
    // Past the end the device is given silence, but the frames still count: they stand
    // between the last frames of the stream and the loudspeaker.
    cursor_ += double(frames) * step;
    // Once heard() reaches the end this stops the channel, and later mix calls add nothing.
    updateEnded(now);
}

}  // namespace lv::audio
