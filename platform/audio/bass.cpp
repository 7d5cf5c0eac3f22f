#include "platform/audio/bass.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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
constexpr int kDeviceBufferFrames = 1024;  // about 23 ms at 44.1 kHz

struct Stream {
    std::shared_ptr<Channel> channel;
    int bytesPerFrame = 4;
};

// Everything the player shares between the engine's thread and the device's mixing thread.
struct Player {
    std::mutex mutex;
    bool initialised = false;
    bool sdlAudio = false;
    SDL_AudioDeviceID device = 0;
    OutputConfig output;
    std::map<DWORD, Stream> streams;
    DWORD nextHandle = 1;
};

Player& player() {
    static Player* p = new Player;  // never destroyed: the mixing thread may outlive static teardown
    return *p;
}

thread_local int t_error = BASS_OK;

template <class T>
T fail(int code, T result) {
    t_error = code;
    return result;
}

void audioCallback(void*, Uint8* bytes, int len) {
    float* out = reinterpret_cast<float*>(bytes);
    const int frames = len / int(2 * sizeof(float));
    std::fill(out, out + 2 * frames, 0.0f);
    const double now = lv::audio::monotonicSeconds();
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (auto& entry : p.streams) entry.second.channel->mix(out, frames, now);
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void noteSilentOutput(const char* why) {
    std::string text = "audio: no sound device could be opened (";
    text += why;
    text += "); the music plays silently\n";
    OutputDebugStringA(text.c_str());
}

// Opens an SDL output device; 0 (with SDL's reason in `why`) if none could be opened. For the
// default output, SDL's "dummy" and "disk" drivers are not sound devices: they take buffers at
// roughly, not exactly, real time, so a clock following them would drift. A device asked for by
// number is opened whatever its driver.
SDL_AudioDeviceID openDevice(Player& p, int device, DWORD freq, std::string& why, bool& badDevice) {
    badDevice = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return 0;
    }
    p.sdlAudio = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (device == -1 && (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0)) {
        why = std::string("SDL audio driver \"") + (driver ? driver : "none") + "\" has no sound device";
        return 0;
    }
    const char* name = nullptr;
    if (device >= 1) {
        if (device > SDL_GetNumAudioDevices(0)) {
            badDevice = true;
            return 0;
        }
        name = SDL_GetAudioDeviceName(device - 1, 0);
    }
    SDL_AudioSpec want{};
    want.freq = int(freq);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDeviceBufferFrames;
    want.callback = audioCallback;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        name, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
        why = SDL_GetError();
        badDevice = device >= 1;
        return 0;
    }
    p.output.silent = false;
    p.output.rate = have.freq;
    p.output.bufferFrames = have.samples;
    return id;
}

// A sound device that goes away mid-run (unplugged, its server gone) takes no more buffers, and a
// clock following it would stop: the player goes over to the silent output, every stream on from
// the frame being heard, so the music's clock runs on. Checked, under the lock, whenever a
// stream is asked about.
void checkDevice(Player& p) {
    if (!p.device || p.output.silent || SDL_GetAudioDeviceStatus(p.device) != SDL_AUDIO_STOPPED) return;
    const double now = lv::audio::monotonicSeconds();
    p.output.silent = true;
    for (auto& entry : p.streams) entry.second.channel->continueSilently(now);
    OutputDebugStringA("audio: the sound device went away; the music plays on silently, on time\n");
}

std::shared_ptr<Channel> findChannel(Player& p, DWORD handle, int* bytesPerFrame = nullptr) {
    checkDevice(p);
    auto it = p.streams.find(handle);
    if (it == p.streams.end()) return nullptr;
    if (bytesPerFrame) *bytesPerFrame = it->second.bytesPerFrame;
    return it->second.channel;
}

// The stream's samples and the frame being heard, for the analysis calls (which then run
// without holding the lock: the samples never change once decoded).
bool snapshot(DWORD handle, std::shared_ptr<const Pcm>& pcm, std::int64_t& frame) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto channel = findChannel(p, handle);
    if (!channel) return false;
    pcm = channel->pcm();
    frame = std::int64_t(std::floor(channel->position(lv::audio::monotonicSeconds())));
    return true;
}

}  // namespace

namespace lv {
bool audioOutputSilent() {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.initialised && p.output.silent;
}

int audioDeviceBufferFrames() {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.initialised && !p.output.silent ? p.output.bufferFrames : 0;
}
}  // namespace lv

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
    Player& p = player();
    std::unique_lock<std::mutex> lock(p.mutex);
    if (p.initialised) return fail(BASS_ERROR_ALREADY, FALSE);
    if (device < -1) return fail(BASS_ERROR_DEVICE, FALSE);
    if (freq == 0) freq = 44100;
    if (freq > 384000) return fail(BASS_ERROR_ILLPARAM, FALSE);

    p.output = OutputConfig{};
    p.output.rate = int(freq);
    p.device = 0;
    p.sdlAudio = false;
    if (device != 0) {
        std::string why;
        bool badDevice = false;
        p.device = openDevice(p, device, freq, why, badDevice);
        if (!p.device) {
            if (p.sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            p.sdlAudio = false;
            p.output = OutputConfig{};
            p.output.rate = int(freq);
            // A device asked for by number must be there; the default output falls back.
            if (badDevice) return fail(BASS_ERROR_DEVICE, FALSE);
            noteSilentOutput(why.c_str());
        }
    }
    p.initialised = true;
    const SDL_AudioDeviceID id = p.device;
    lock.unlock();
    if (id) SDL_PauseAudioDevice(id, 0);
    return fail(BASS_OK, TRUE);
}

BOOL BASS_Free() {
    Player& p = player();
    SDL_AudioDeviceID id = 0;
    bool sdlAudio = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.initialised) return fail(BASS_ERROR_INIT, FALSE);
        id = p.device;
        sdlAudio = p.sdlAudio;
        p.device = 0;
        p.sdlAudio = false;
    }
    // Closing waits for the mixing thread, which takes the lock: so not while holding it.
    if (id) SDL_CloseAudioDevice(id);
    if (sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> lock(p.mutex);
    p.streams.clear();
    p.initialised = false;
    p.output = OutputConfig{};
    return fail(BASS_OK, TRUE);
}

int BASS_ErrorGetCode() { return t_error; }

BOOL BASS_Update(DWORD) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Streams are decoded completely when they are opened: there is nothing to refresh.
    return p.initialised ? fail(BASS_OK, TRUE) : fail(BASS_ERROR_INIT, FALSE);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    {
        Player& p = player();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
    }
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

    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));  // freed meanwhile by another thread
    Stream s;
    s.bytesPerFrame = pcm->channels * ((flags & BASS_SAMPLE_FLOAT) ? 4 : 2);
    s.channel = std::make_shared<Channel>(std::move(pcm), p.output);
    DWORD handle = p.nextHandle++;
    while (handle == 0 || p.streams.count(handle)) handle = p.nextHandle++;
    p.streams.emplace(handle, std::move(s));
    return fail(BASS_OK, handle);
}

BOOL BASS_StreamFree(HSTREAM handle) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.streams.erase(handle)) return fail(BASS_ERROR_HANDLE, FALSE);
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto channel = findChannel(p, handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    channel->play(restart != FALSE, lv::audio::monotonicSeconds());
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelStop(DWORD handle) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto channel = findChannel(p, handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    channel->stop(lv::audio::monotonicSeconds());
    return fail(BASS_OK, TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto channel = findChannel(p, handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    t_error = BASS_OK;
    return channel->playing(lv::audio::monotonicSeconds()) ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kFailedPosition);
    return fail(BASS_OK, QWORD(channel->length()) * QWORD(bpf));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kFailedPosition);
    const double frame = channel->position(lv::audio::monotonicSeconds());
    return fail(BASS_OK, QWORD(frame) * QWORD(bpf));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, FALSE);
    const QWORD frame = pos / QWORD(bpf);
    if (frame > QWORD(channel->length())) return fail(BASS_ERROR_POSITION, FALSE);
    channel->setPosition(std::int64_t(frame), lv::audio::monotonicSeconds());
    return fail(BASS_OK, TRUE);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, -1.0);
    return fail(BASS_OK, double(pos) / double(bpf) / double(channel->pcm()->rate));
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    const double frames = std::floor(seconds * double(channel->pcm()->rate));
    if (!(frames >= 0.0) || frames > 1e15) return fail(BASS_ERROR_ILLPARAM, kFailedPosition);
    return fail(BASS_OK, QWORD(frames) * QWORD(bpf));
}

BOOL BASS_ChannelGetLevelEx(DWORD handle, float* levels, float length, DWORD flags) {
    std::shared_ptr<const Pcm> pcm;
    std::int64_t frame = 0;
    if (!snapshot(handle, pcm, frame)) return fail(BASS_ERROR_HANDLE, FALSE);
    if (!levels || !(length > 0.0f && length <= 1.0f)) return fail(BASS_ERROR_ILLPARAM, FALSE);
    const auto view = pcm->view();
    const std::int64_t count = lv::audio::framesForSeconds(length, pcm->rate);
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
    std::shared_ptr<const Pcm> pcm;
    std::int64_t frame = 0;
    if (!snapshot(handle, pcm, frame)) return fail(BASS_ERROR_HANDLE, kFailed);
    // Only the plain FFT requests are offered (no raw samples, no FFT options).
    if (!buffer || length < BASS_DATA_FFT256 || length > BASS_DATA_FFT32768) return fail(BASS_ERROR_ILLPARAM, kFailed);
    const int fftSize = 256 << (length - BASS_DATA_FFT256);
    if (!lv::audio::spectrumAt(pcm->view(), frame, fftSize, static_cast<float*>(buffer)))
        return fail(BASS_ERROR_UNKNOWN, kFailed);
    return fail(BASS_OK, DWORD(fftSize / 2 * sizeof(float)));
}
