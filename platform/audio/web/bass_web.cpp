// The audio-library calls of platform/audio/bass.h in the browser build, over Web Audio.
//
// A stream is decoded completely when it is opened (libvorbisfile, as on the desktop) and handed
// to the page's AudioContext as one AudioBuffer; playing it starts an AudioBufferSourceNode. The
// position is what is being heard: the AudioContext's output timestamp (the context time of the
// sample leaving the speakers now, run on by performance.now() between the browser's updates),
// so the clock follows the audio hardware as on the desktop. Without Web Audio (or with the
// page's context refused) the music plays silently on performance.now(), as the desktop does
// without a sound device. The level and spectrum calls are the desktop's own analysis.
//
// Single-threaded: the page runs everything on its main thread.

#include "platform/audio/bass.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/bass_channels.h"
#include "platform/audio/pcm.h"
#include "platform/audio/playback.h"
#include "platform/os/win32.h"

namespace {

using lv::audio::Channel;
using lv::audio::OutputConfig;
using lv::audio::kFailed;
using lv::audio::kFailedPosition;
using lv::audio::Pcm;

// The channel keeps the position and play state, while the page's AudioBuffer makes the sound. The
// calls below start and stop both together.
struct Stream {
    std::shared_ptr<Channel> channel;
    // Set from bytesPerFrame when the stream opens; the position calls use it to turn bytes into
    // frames.
    int bytesPerFrame = 4;
    int buffer = 0;  // the page's AudioBuffer for it (0: none, silent)
};

// Process-wide state, reached through player(). `initialised` guards every call that needs
// BASS_Init, and `output` is copied into each Channel as its stream opens.
struct Player {
    bool initialised = false;
    bool webAudio = false;
    OutputConfig output;
    lv::audio::StreamTable<Stream> streams;
};

Player& player() {
    static Player p;
    return p;
}

// The last call's code, set on success as well as failure; BASS_ErrorGetCode returns it.
int g_error = BASS_OK;

// Records the code and passes the result through, so each call sets its error and returns in one
// statement.
template <class T>
T fail(int code, T result) {
    g_error = code;
    return result;
}

// The clock the positions run on: the time being heard on the page's AudioContext, or
// performance.now() when the music plays silently.
double now() {
    // Both branches give seconds, so positions keep the same units whichever clock is running.
    if (player().webAudio) return EM_ASM_DOUBLE({ return Module.lvAudio.heardTime(); });
    return emscripten_get_now() / 1000.0;
}

// The time a source started now begins to be heard.
double startTime() {
    // play and setPosition are anchored at this time, not at now(). Until the source is actually
    // heard, the silent-clock position holds at the start frame, because heard() clamps a negative
    // elapsed time to 0.
    if (player().webAudio) return EM_ASM_DOUBLE({ return Module.lvAudio.startTime(); });
    return emscripten_get_now() / 1000.0;
}

std::shared_ptr<Channel> findChannel(DWORD handle, Stream** stream = nullptr) {
    Stream* found = player().streams.find(handle);
    if (!found) return nullptr;
    if (stream) *stream = found;
    return found->channel;
}

// A stream with no buffer (silent, or with no frames) has no source.
void stopSource(const Stream& s) {
    if (s.buffer) EM_ASM({ Module.lvAudio.stop($0); }, s.buffer);
}

void startSource(const Stream& s, double when, double offsetSeconds) {
    if (s.buffer) EM_ASM({ Module.lvAudio.play($0, $1, $2); }, s.buffer, when, offsetSeconds);
}

}  // namespace

namespace lv {
// Reports silent only after BASS_Init has run without Web Audio.
bool audioOutputSilent() { return player().initialised && !player().webAudio; }
int audioDeviceBufferFrames() { return 0; }
}  // namespace lv

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
    Player& p = player();
    if (p.initialised) return fail(BASS_ERROR_ALREADY, FALSE);
    // Only -1 and 0 pass; device 0 never tries Web Audio, so it plays silently without the warning
    // below.
    if (device < -1) return fail(BASS_ERROR_DEVICE, FALSE);
    if (device >= 1) return fail(BASS_ERROR_DEVICE, FALSE);  // the page has one output
    // A freq of 0 means 44100.
    if (freq == 0) freq = 44100;
    if (freq > 384000) return fail(BASS_ERROR_ILLPARAM, FALSE);
    p.output = OutputConfig{};
    p.output.rate = int(freq);
    p.webAudio = device != 0 && EM_ASM_INT({ return Module.lvAudio && Module.lvAudio.open() ? 1 : 0; }) != 0;
    if (device != 0 && !p.webAudio)
        OutputDebugStringA("audio: this page has no Web Audio output; the music plays silently\n");
    p.initialised = true;
    return fail(BASS_OK, TRUE);
}

BOOL BASS_Free() {
    Player& p = player();
    if (!p.initialised) return fail(BASS_ERROR_INIT, FALSE);
    // Each source is stopped and its AudioBuffer freed before the table drops the streams.
    for (auto& entry : p.streams) {
        stopSource(entry.second);
        if (entry.second.buffer) EM_ASM({ Module.lvAudio.free($0); }, entry.second.buffer);
    }
    p.streams.clear();
    p.initialised = false;
    p.webAudio = false;
    p.output = OutputConfig{};
    return fail(BASS_OK, TRUE);
}

int BASS_ErrorGetCode() { return g_error; }

BOOL BASS_Update(DWORD) { return player().initialised ? fail(BASS_OK, TRUE) : fail(BASS_ERROR_INIT, FALSE); }

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    Player& p = player();
    if (!p.initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
    std::shared_ptr<Pcm> pcm;
    const int error = lv::audio::openStreamSamples(mem, file, offset, length, flags, &pcm);
    if (error != BASS_OK) return fail(error, HSTREAM(0));

    Stream s;
    s.bytesPerFrame = lv::audio::bytesPerFrame(*pcm, flags);
    // A stream with no frames gets no AudioBuffer and stays silent. HEAPF32 is indexed in floats,
    // so the byte address is shifted right by 2, and the subarray spans frames × channels
    // interleaved samples.
    if (p.webAudio && pcm->frames() > 0)
        s.buffer = EM_ASM_INT({ return Module.lvAudio.load(HEAPF32.subarray($0 >> 2, ($0 >> 2) + $1 * $2), $1, $2, $3); },
                              pcm->samples.data(),
                              static_cast<int>(pcm->frames()), pcm->channels, pcm->rate);
    // p.output keeps OutputConfig's silent default, so every Channel runs on now()'s clock, which
    // is the AudioContext's heard time when Web Audio is on.
    s.channel = std::make_shared<Channel>(std::move(pcm), p.output);
    return fail(BASS_OK, p.streams.add(std::move(s)));
}

BOOL BASS_StreamFree(HSTREAM handle) {
    Stream* s = nullptr;
    if (!findChannel(handle, &s)) return fail(BASS_ERROR_HANDLE, FALSE);
    stopSource(*s);
    if (s->buffer) EM_ASM({ Module.lvAudio.free($0); }, s->buffer);
    // Erased last: s points into the table and is not used after this.
    player().streams.erase(handle);
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    // Already playing without restart leaves the running source untouched.
    const bool wasPlaying = channel->playing(now());
    if (wasPlaying && !restart) return fail(BASS_OK, TRUE);
    const double when = startTime();
    channel->play(restart != FALSE, when);
    // The running source is stopped before the new one starts, so no two overlap.
    stopSource(*s);
    // The channel's frame at the start time, in seconds: frame 88200 at 44100 Hz starts the buffer
    // 2 s in.
    startSource(*s, when, channel->position(when) / double(channel->pcm()->rate));
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelStop(DWORD handle) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    channel->stop(now());
    stopSource(*s);
    return fail(BASS_OK, TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    auto channel = findChannel(handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    g_error = BASS_OK;
    return channel->playing(now()) ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kFailedPosition);
    return fail(BASS_OK, lv::audio::lengthInBytes(*channel, s->bytesPerFrame));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kFailedPosition);
    // The heard frame is fractional and is truncated before scaling: frame 1000.7 with 4-byte
    // frames gives 4000.
    return fail(BASS_OK, QWORD(channel->position(now())) * QWORD(s->bytesPerFrame));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, FALSE);
    // Rounds down to a whole frame: 4003 bytes of 4-byte frames is frame 1000.
    const QWORD frame = pos / QWORD(s->bytesPerFrame);
    if (frame > QWORD(channel->length())) return fail(BASS_ERROR_POSITION, FALSE);
    const bool playing = channel->playing(now());
    // A playing stream restarts its source, so it is anchored at the source's start time; a
    // stopped one only moves its anchor.
    const double when = playing ? startTime() : now();
    channel->setPosition(std::int64_t(frame), when);
    if (playing) {
        stopSource(*s);
        startSource(*s, when, double(frame) / double(channel->pcm()->rate));
    }
    return fail(BASS_OK, TRUE);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, -1.0);
    return fail(BASS_OK, lv::audio::bytesToSeconds(*channel, s->bytesPerFrame, pos));
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    QWORD bytes = 0;
    if (!lv::audio::secondsToBytes(*channel, s->bytesPerFrame, seconds, &bytes))
        return fail(BASS_ERROR_ILLPARAM, kFailedPosition);
    return fail(BASS_OK, bytes);
}

BOOL BASS_ChannelGetLevelEx(DWORD handle, float* levels, float length, DWORD flags) {
    auto channel = findChannel(handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    if (!lv::audio::levelRequestValid(levels, length)) return fail(BASS_ERROR_ILLPARAM, FALSE);
    // Levels are read at the whole frame being heard now.
    const std::int64_t frame = std::int64_t(std::floor(channel->position(now())));
    lv::audio::writeLevels(*channel->pcm(), frame, length, flags, levels);
    return fail(BASS_OK, TRUE);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    auto channel = findChannel(handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailed);
    if (!lv::audio::spectrumRequestValid(buffer, length)) return fail(BASS_ERROR_ILLPARAM, kFailed);
    const std::int64_t frame = std::int64_t(std::floor(channel->position(now())));
    const DWORD written = lv::audio::writeSpectrum(*channel->pcm(), frame, length, buffer);
    // A spectrum that cannot be computed is reported as BASS_ERROR_UNKNOWN.
    if (written == kFailed) return fail(BASS_ERROR_UNKNOWN, kFailed);
    return fail(BASS_OK, written);
}
