#pragma once
// The music of lumivane-live: the track decoded once, padded with silence to the show's length
// (so the clock, seeks and loops work the same in the show's last second, after the music), and
// played through the audio layer. The same samples feed the frames' music analysis, exactly as
// the capture analyses them.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/pcm.h"
#include "tools/live/transport.h"

class LiveMusic : public MusicControl {
public:
    ~LiveMusic() override;

    // Opens the audio output (`device` as BASS_Init takes it: -1 the default output, falling back
    // to the silent one; 0 the silent output) and the track from `file`. A missing or broken
    // track is no failure: the show then runs on silence (`warning` says why). False, with the
    // reason, only when no output at all can be opened.
    bool open(const char* file, std::uint32_t showMs, int device, std::string* warning, std::string* reason);
    void close();

    // The decoded samples (showMs long at least), for the analysis.
    const lv::audio::Pcm& track() const { return *pcm_; }
    bool hasMusic() const { return hasMusic_; }

    int rate() const override;
    std::int64_t position() override;
    bool playing() override;
    void play() override;
    void pause() override;
    void seek(std::int64_t frame) override;
    void loop(std::int64_t from, std::int64_t to) override;

private:
    std::shared_ptr<lv::audio::Pcm> pcm_ = std::make_shared<lv::audio::Pcm>();
    std::uint32_t stream_ = 0;
    bool initialised_ = false;
    bool hasMusic_ = false;
    int bytesPerFrame_ = 8;
};
