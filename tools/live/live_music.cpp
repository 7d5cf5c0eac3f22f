/*
 * Implements the MusicControl that the transport drives, over BASS. open initialises the output,
 * decodes the Ogg track into a shared Pcm, pads it with silence to the show's length and streams
 * it as float samples. Positions, seeks and loop points are counted in sample frames and converted
 * to stream bytes with bytesPerFrame_, which is the channel count times four bytes per float.
 * close frees the stream before the output, and open calls close first, so reopening starts from
 * nothing.
 */
#include "tools/live/live_music.h"

#include <vector>

#include "platform/audio/bass.h"
#include "platform/os/files.h"

LiveMusic::~LiveMusic() { close(); }

bool LiveMusic::open(const char* file, std::uint32_t showMs, int device, std::string* warning, std::string* reason) {
    close();
    if (!BASS_Init(device, 44100, 0, nullptr, nullptr)) {
        if (reason) *reason = "no audio output could be opened (error " + std::to_string(BASS_ErrorGetCode()) + ")";
        return false;
    }
    initialised_ = true;

    auto pcm = std::make_shared<lv::audio::Pcm>();
    std::vector<unsigned char> bytes;
    std::string why;
    if (!lv::readWholeFile(file, bytes)) {
        why = std::string(file) + " cannot be read";
    } else if (lv::audio::decodeOgg(bytes.data(), bytes.size(), *pcm, &why) != lv::audio::DecodeStatus::ok) {
        why = std::string(file) + " is not an Ogg Vorbis track" + (why.empty() ? "" : " (" + why + ")");
        *pcm = lv::audio::Pcm{};
    }
    hasMusic_ = pcm->frames() > 0;
    // With no decoded frames the Pcm is empty, so it is given two channels at 44100 Hz to give the
    // silent padding a shape.
    if (!hasMusic_) {
        if (warning) *warning = why + "; the show plays on silence";
        pcm->channels = 2;
        pcm->rate = 44100;
    }
    // Silence up to the show's end.
    const std::int64_t showFrames = (static_cast<std::int64_t>(showMs) * pcm->rate + 999) / 1000;
    if (pcm->frames() < showFrames) pcm->samples.resize(static_cast<std::size_t>(showFrames * pcm->channels), 0.0f);
    pcm_ = pcm;
    bytesPerFrame_ = pcm->channels * 4;
    stream_ = lv::createPcmStream(pcm_, BASS_SAMPLE_FLOAT);
    if (!stream_) {
        if (reason) *reason = "the music stream could not be made (error " + std::to_string(BASS_ErrorGetCode()) + ")";
        close();
        return false;
    }
    return true;
}

void LiveMusic::close() {
    if (stream_) BASS_StreamFree(stream_);
    stream_ = 0;
    if (initialised_) BASS_Free();
    initialised_ = false;
}

int LiveMusic::rate() const { return pcm_->rate > 0 ? pcm_->rate : 44100; }

std::int64_t LiveMusic::position() {
    const QWORD bytes = BASS_ChannelGetPosition(stream_, BASS_POS_BYTE);
    // BASS reports an error as all bits set, which reads here as frame 0.
    return bytes == ~QWORD{0} ? 0 : static_cast<std::int64_t>(bytes / static_cast<QWORD>(bytesPerFrame_));
}

bool LiveMusic::playing() { return BASS_ChannelIsActive(stream_) == BASS_ACTIVE_PLAYING; }

void LiveMusic::play() { BASS_ChannelPlay(stream_, FALSE); }

void LiveMusic::pause() { BASS_ChannelPause(stream_); }

void LiveMusic::seek(std::int64_t frame) {
    if (frame < 0) frame = 0;
    BASS_ChannelSetPosition(stream_, static_cast<QWORD>(frame) * static_cast<QWORD>(bytesPerFrame_), BASS_POS_BYTE);
}

void LiveMusic::loop(std::int64_t from, std::int64_t to) {
    const std::int64_t length = pcm_->frames();
    // A negative end or an empty range turns looping off and moves the end back to the whole
    // track.
    if (to < 0 || from >= to) {
        BASS_ChannelFlags(stream_, 0, BASS_SAMPLE_LOOP);
        BASS_ChannelSetPosition(stream_, static_cast<QWORD>(length) * bytesPerFrame_, BASS_POS_END);
        return;
    }
    // The end is clamped to the padded track's length. The loop start is set as a byte position,
    // and the loop flag is turned on last.
    if (to > length) to = length;
    BASS_ChannelSetPosition(stream_, static_cast<QWORD>(from) * bytesPerFrame_, BASS_POS_LOOP);
    BASS_ChannelSetPosition(stream_, static_cast<QWORD>(to) * bytesPerFrame_, BASS_POS_END);
    BASS_ChannelFlags(stream_, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
}
