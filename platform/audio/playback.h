#pragma once
// One playing stream: where it is, what has been heard of it, and mixing it into the output.
//
// The position reported is what is being heard. On the silent output (no sound device) it runs
// from the monotonic clock: frames = the start position + the seconds since play x the rate.
// On a sound device it follows the device: each time the device asks for a buffer, the frames
// it asks for follow `queuedBuffers` buffers that it has been given and not yet played, so at
// that moment the listener hears the frame `queuedBuffers` buffers before the new buffer's
// first frame. Between requests the position runs on in real time, never past the new buffer's
// first frame (a late device has nothing more to play), never backwards, and never before the
// frame where play began (the first buffers of a new start are still on their way).
//
// Not thread-safe: the owner holds one lock around every call, the device's mixing thread's
// included. Times are seconds on the monotonic clock (monotonicSeconds()).

#include <cstdint>
#include <memory>

#include "platform/audio/pcm.h"

namespace lv::audio {

double monotonicSeconds();

struct OutputConfig {
    bool silent = true;     // no device: the position follows the monotonic clock
    int rate = 44100;       // device frames per second
    int bufferFrames = 0;   // device frames per request
    int queuedBuffers = 2;  // buffers given to the device and not yet heard when it asks for one
};

class Channel {
public:
    Channel(std::shared_ptr<const Pcm> pcm, const OutputConfig& output);

    const std::shared_ptr<const Pcm>& pcm() const { return pcm_; }
    std::int64_t length() const { return length_; }

    // From the start with `restart`, or when the stream has played to its end; otherwise from
    // where it stopped. Playing on without `restart` when already playing changes nothing.
    void play(bool restart, double now);
    // Stops, keeping the position that was being heard.
    void stop(double now);
    // Moves to `frame` (0..length); false if it is past the end.
    bool setPosition(std::int64_t frame, double now);
    // The frame being heard now (fractional). A stream heard to its end stops there.
    double position(double now);
    bool playing(double now);

    // The output has gone (the sound device disappeared): from `now` on the position runs from
    // the monotonic clock, on from the frame being heard, as on the silent output.
    void continueSilently(double now);

    // Mixing thread: adds the next `frames` stereo frames of this stream into `out` (left and
    // right interleaved), resampled to the output rate by linear interpolation. A mono stream
    // goes to both sides; of more channels, the first two are played.
    void mix(float* out, int frames, double now);

private:
    double heard(double now) const;
    void updateEnded(double now);

    std::shared_ptr<const Pcm> pcm_;
    OutputConfig output_;
    std::int64_t length_ = 0;
    double rate_ = 44100.0;

    bool playing_ = false;
    double anchorFrame_ = 0.0;  // where play began (or where the stream stands when stopped)
    double anchorTime_ = 0.0;   // when play began
    double cursor_ = 0.0;       // next frame to mix
    bool haveRequest_ = false;  // the device has asked for a buffer since play began
    double requestFrame_ = 0.0; // first frame of the last buffer asked for
    double requestTime_ = 0.0;
    double lastHeard_ = 0.0;
};

}  // namespace lv::audio
