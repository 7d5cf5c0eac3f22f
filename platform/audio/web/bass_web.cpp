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

#include "platform/audio/analysis.h"
#include "platform/audio/pcm.h"
#include "platform/audio/playback.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"

namespace {

using lv::audio::Channel;
using lv::audio::OutputConfig;
using lv::audio::Pcm;

constexpr DWORD kFailed = 0xFFFFFFFFu;
constexpr QWORD kFailedPosition = ~QWORD{0};

struct Stream {
    std::shared_ptr<Channel> channel;
    int bytesPerFrame = 4;
    int buffer = 0;  // the page's AudioBuffer for it (0: none, silent)
};

struct Player {
    bool initialised = false;
    bool webAudio = false;
    OutputConfig output;
    std::map<DWORD, Stream> streams;
    DWORD nextHandle = 1;
};

Player& player() {
    static Player p;
    return p;
}

int g_error = BASS_OK;

template <class T>
T fail(int code, T result) {
    g_error = code;
    return result;
}

// The clock the positions run on: the time being heard on the page's AudioContext, or
// performance.now() when the music plays silently.
double now() {
    if (player().webAudio) return EM_ASM_DOUBLE({ return Module.lvAudio.heardTime(); });
    return emscripten_get_now() / 1000.0;
}

// The time a source started now begins to be heard.
double startTime() {
    if (player().webAudio) return EM_ASM_DOUBLE({ return Module.lvAudio.startTime(); });
    return emscripten_get_now() / 1000.0;
}

std::shared_ptr<Channel> findChannel(DWORD handle, Stream** stream = nullptr) {
    auto it = player().streams.find(handle);
    if (it == player().streams.end()) return nullptr;
    if (stream) *stream = &it->second;
    return it->second.channel;
}

void stopSource(const Stream& s) {
    if (s.buffer) EM_ASM({ Module.lvAudio.stop($0); }, s.buffer);
}

void startSource(const Stream& s, double when, double offsetSeconds) {
    if (s.buffer) EM_ASM({ Module.lvAudio.play($0, $1, $2); }, s.buffer, when, offsetSeconds);
}

}  // namespace

namespace lv {
bool audioOutputSilent() { return player().initialised && !player().webAudio; }
int audioDeviceBufferFrames() { return 0; }
}  // namespace lv

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
    Player& p = player();
    if (p.initialised) return fail(BASS_ERROR_ALREADY, FALSE);
    if (device < -1) return fail(BASS_ERROR_DEVICE, FALSE);
    if (device >= 1) return fail(BASS_ERROR_DEVICE, FALSE);  // the page has one output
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
    std::vector<unsigned char> bytes;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::string name = "memory";
    if (mem) {
        if (!file || length == 0) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
        data = static_cast<const unsigned char*>(file);
        size = std::size_t(length);
    } else {
        if (!file) return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
        name = (flags & BASS_UNICODE) ? lv::nativePath(static_cast<const wchar_t*>(file))
                                      : lv::nativePath(static_cast<const char*>(file));
        if (!lv::readWholeFile(name.c_str(), bytes)) {
            OutputDebugStringA(("audio: " + name + ": cannot read the file\n").c_str());
            return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
        }
        if (offset > bytes.size()) {
            OutputDebugStringA(("audio: " + name + ": the offset is past the end of the file\n").c_str());
            return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
        }
        data = bytes.data() + offset;
        size = bytes.size() - std::size_t(offset);
        if (length != 0 && length < size) size = std::size_t(length);
    }
    auto pcm = std::make_shared<Pcm>();
    std::string warning;
    const bool mono = (flags & BASS_SAMPLE_MONO) != 0;
    const auto status = lv::audio::decodeOgg(data, size, *pcm, &warning, lv::audio::kMaxDecodedSamples, mono);
    if (status == lv::audio::DecodeStatus::notVorbis) {
        OutputDebugStringA(("audio: " + name + ": not an Ogg Vorbis stream\n").c_str());
        return fail(BASS_ERROR_FILEFORM, HSTREAM(0));
    }
    if (status == lv::audio::DecodeStatus::tooLong) {
        OutputDebugStringA(("audio: " + name + ": the stream is too long to hold decoded\n").c_str());
        return fail(BASS_ERROR_MEM, HSTREAM(0));
    }
    if (!warning.empty()) OutputDebugStringA(("audio: " + name + ": " + warning + "\n").c_str());

    Stream s;
    s.bytesPerFrame = pcm->channels * ((flags & BASS_SAMPLE_FLOAT) ? 4 : 2);
    if (p.webAudio && pcm->frames() > 0)
        s.buffer = EM_ASM_INT({ return Module.lvAudio.load(HEAPF32.subarray($0 >> 2, ($0 >> 2) + $1 * $2), $1, $2, $3); },
                              pcm->samples.data(),
                              static_cast<int>(pcm->frames()), pcm->channels, pcm->rate);
    s.channel = std::make_shared<Channel>(std::move(pcm), p.output);
    DWORD handle = p.nextHandle++;
    while (handle == 0 || p.streams.count(handle)) handle = p.nextHandle++;
    p.streams.emplace(handle, std::move(s));
    return fail(BASS_OK, handle);
}

BOOL BASS_StreamFree(HSTREAM handle) {
    Stream* s = nullptr;
    if (!findChannel(handle, &s)) return fail(BASS_ERROR_HANDLE, FALSE);
    stopSource(*s);
    if (s->buffer) EM_ASM({ Module.lvAudio.free($0); }, s->buffer);
    player().streams.erase(handle);
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    const bool wasPlaying = channel->playing(now());
    if (wasPlaying && !restart) return fail(BASS_OK, TRUE);
    const double when = startTime();
    channel->play(restart != FALSE, when);
    stopSource(*s);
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
    return fail(BASS_OK, QWORD(channel->length()) * QWORD(s->bytesPerFrame));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kFailedPosition);
    return fail(BASS_OK, QWORD(channel->position(now())) * QWORD(s->bytesPerFrame));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, FALSE);
    const QWORD frame = pos / QWORD(s->bytesPerFrame);
    if (frame > QWORD(channel->length())) return fail(BASS_ERROR_POSITION, FALSE);
    const bool playing = channel->playing(now());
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
    return fail(BASS_OK, double(pos) / double(s->bytesPerFrame) / double(channel->pcm()->rate));
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds) {
    Stream* s = nullptr;
    auto channel = findChannel(handle, &s);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    const double frames = std::floor(seconds * double(channel->pcm()->rate));
    if (!(frames >= 0.0) || frames > 1e15) return fail(BASS_ERROR_ILLPARAM, kFailedPosition);
    return fail(BASS_OK, QWORD(frames) * QWORD(s->bytesPerFrame));
}

BOOL BASS_ChannelGetLevelEx(DWORD handle, float* levels, float length, DWORD flags) {
    auto channel = findChannel(handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    if (!levels || !(length > 0.0f && length <= 1.0f)) return fail(BASS_ERROR_ILLPARAM, FALSE);
    const std::int64_t frame = std::int64_t(std::floor(channel->position(now())));
    const auto view = channel->pcm()->view();
    const std::int64_t count = lv::audio::framesForSeconds(length, channel->pcm()->rate);
    const bool rms = (flags & BASS_LEVEL_RMS) != 0;
    if (flags & BASS_LEVEL_MONO) {
        levels[0] = lv::audio::levelAt(view, frame, count, lv::audio::kMonoMix, rms);
    } else if (flags & BASS_LEVEL_STEREO) {
        levels[0] = lv::audio::levelAt(view, frame, count, 0, rms);
        levels[1] = lv::audio::levelAt(view, frame, count, view.channels > 1 ? 1 : 0, rms);
    } else {
        for (int c = 0; c < view.channels; ++c) levels[c] = lv::audio::levelAt(view, frame, count, c, rms);
    }
    return fail(BASS_OK, TRUE);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    auto channel = findChannel(handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailed);
    if (!buffer || length < BASS_DATA_FFT256 || length > BASS_DATA_FFT32768) return fail(BASS_ERROR_ILLPARAM, kFailed);
    const std::int64_t frame = std::int64_t(std::floor(channel->position(now())));
    const int fftSize = 256 << (length - BASS_DATA_FFT256);
    if (!lv::audio::spectrumAt(channel->pcm()->view(), frame, fftSize, static_cast<float*>(buffer)))
        return fail(BASS_ERROR_UNKNOWN, kFailed);
    return fail(BASS_OK, DWORD(fftSize / 2 * sizeof(float)));
}
