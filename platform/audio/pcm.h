#pragma once
// Decoded audio: interleaved 32-bit float frames, and the Ogg Vorbis decoder that makes them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lv::audio {

// A read-only view of interleaved float samples (`frames` frames of `channels` samples).
struct PcmView {
    const float* samples = nullptr;
    std::int64_t frames = 0;
    int channels = 0;
};

struct Pcm {
    std::vector<float> samples;  // interleaved
    int channels = 0;
    int rate = 0;  // frames per second
    std::int64_t frames() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
    PcmView view() const { return {samples.data(), frames(), channels}; }
};

enum class DecodeStatus {
    ok,
    notVorbis,  // not an Ogg Vorbis stream, or its headers are damaged
    tooLong,    // would decode to more than the limit
};

// The most samples (all channels) a stream may decode to: 256 MB of floats, about 12 minutes of
// 48 kHz 5.1 or 25 minutes of 44.1 kHz stereo.
constexpr std::size_t kMaxDecodedSamples = std::size_t{64} << 20;

// Decodes a whole Ogg Vorbis stream held in memory. Damage after the headers ends the stream
// early (what was decoded is kept, and `warning` says so); a chained stream ends where a link
// with another channel count or rate begins. With `mono` the channels are averaged into one.
DecodeStatus decodeOgg(const unsigned char* data, std::size_t size, Pcm& out, std::string* warning,
                       std::size_t maxSamples = kMaxDecodedSamples, bool mono = false);

}  // namespace lv::audio
