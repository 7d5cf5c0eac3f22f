/*
 * Implements the BASS calls over one shared Player, whose mutex every call takes; the device's
 * mixing thread takes the same lock in audioCallback to mix every stream. Each call looks its
 * stream up by handle, which first checks whether the sound device has gone away, then hands the
 * work to the stream's Channel and records a per-thread error code through fail. Level and
 * spectrum calls copy the samples and the current frame under the lock, then compute without it.
 * BASS_Init must come before any stream call. BASS_Free closes the device outside the lock, then
 * drops every stream.
 */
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
// Only a request: SDL may choose another size (SDL_AUDIO_ALLOW_SAMPLES_CHANGE), and the size it
// gives is kept in output.bufferFrames. 1024 / 44100 ≈ 23.2 ms.
constexpr int kDeviceBufferFrames = 1024;  // about 23 ms at 44.1 kHz

struct Stream {
    std::shared_ptr<Channel> channel;
    // Turns byte positions into frames and back; addStream sets it from the samples and the flags.
    // For two 16-bit channels it is 2 * 2 = 4.
    int bytesPerFrame = 4;
    // Needed because pausing and stopping both stop the Channel; only this flag tells
    // BASS_ACTIVE_PAUSED from BASS_ACTIVE_STOPPED.
    bool paused = false;  // stopped by BASS_ChannelPause (until played, stopped or freed)
};

// Everything the player shares between the engine's thread and the device's mixing thread.
struct Player {
    // Guards every field below, for the engine's calls and for audioCallback alike.
    std::mutex mutex;
    bool initialised = false;
    // Set once SDL_InitSubSystem succeeds, so that a failed open and BASS_Free each quit the
    // subsystem exactly once.
    bool sdlAudio = false;
    // 0 means the silent output, either chosen or fallen back to.
    SDL_AudioDeviceID device = 0;
    // Handed to each new Channel; checkDevice sets silent when the device stops.
    OutputConfig output;
    lv::audio::StreamTable<Stream> streams;
};

Player& player() {
    static Player* p = new Player;  // never destroyed: the mixing thread may outlive static teardown
    return *p;
}

// Per thread, so one thread's failure never overwrites the code another thread is about to read
// with BASS_ErrorGetCode.
thread_local int t_error = BASS_OK;

template <class T>
T fail(int code, T result) {
    // Successful calls also go through here with BASS_OK, so a success clears an earlier error
    // code.
    t_error = code;
    return result;
}

// Runs on SDL's mixing thread. The buffer holds interleaved stereo floats, so a frame is 8 bytes:
// len 8192 gives 1024 frames.
void audioCallback(void*, Uint8* bytes, int len) {
    float* out = reinterpret_cast<float*>(bytes);
    const int frames = len / int(2 * sizeof(float));
    // Zeroed first, so the device plays silence when there are no streams.
    std::fill(out, out + 2 * frames, 0.0f);
    // Read once, before taking the lock, so every stream mixes against the same instant.
    const double now = lv::audio::monotonicSeconds();
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (auto& entry : p.streams) entry.second.channel->mix(out, frames, now);
    // Several streams mixed together can exceed full scale; clamping keeps every sample within
    // [-1, 1].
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
    // Set only when a device asked for by number is out of range or fails to open; BASS_Init then
    // fails instead of falling back.
    badDevice = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return 0;
    }
    // Set as soon as the subsystem is up, so the caller quits it even when a later step fails.
    p.sdlAudio = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (device == -1 && (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0)) {
        why = std::string("SDL audio driver \"") + (driver ? driver : "none") + "\" has no sound device";
        return 0;
    }
    const char* name = nullptr;
    // The number counts from 1 and SDL's indices from 0: device 1 opens index 0. With -1, name
    // stays null and SDL opens its default output.
    if (device >= 1) {
        // With three devices, asking for device 4 fails here.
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
    // The device may run at a rate other than the one asked for; have.freq records the rate it
    // actually uses.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        name, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
        why = SDL_GetError();
        badDevice = device >= 1;
        return 0;
    }
    // Written only on success, so a failed open leaves output as BASS_Init set it.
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
    // Returns at once on the silent output, after a switch has already happened, or while the
    // device is playing or paused.
    if (!p.device || p.output.silent || SDL_GetAudioDeviceStatus(p.device) != SDL_AUDIO_STOPPED) return;
    const double now = lv::audio::monotonicSeconds();
    p.output.silent = true;
    for (auto& entry : p.streams) entry.second.channel->continueSilently(now);
    OutputDebugStringA("audio: the sound device went away; the music plays on silently, on time\n");
}

Stream* findStream(Player& p, DWORD handle) {
    // Checking here means every per-handle call notices a lost device before it reads a position.
    checkDevice(p);
    return p.streams.find(handle);
}

std::shared_ptr<Channel> findChannel(Player& p, DWORD handle, int* bytesPerFrame = nullptr) {
    Stream* s = findStream(p, handle);
    if (!s) return nullptr;
    if (bytesPerFrame) *bytesPerFrame = s->bytesPerFrame;
    return s->channel;
}

// Adds a stream over decoded samples; the caller holds the lock and has checked initialisation.
HSTREAM addStream(Player& p, std::shared_ptr<const Pcm> pcm, DWORD flags) {
    Stream s;
    // Read before the next line moves pcm into the Channel; the two lines cannot be swapped.
    s.bytesPerFrame = lv::audio::bytesPerFrame(*pcm, flags);
    s.channel = std::make_shared<Channel>(std::move(pcm), p.output);
    s.channel->setLooping((flags & BASS_SAMPLE_LOOP) != 0, lv::audio::monotonicSeconds());
    return p.streams.add(std::move(s));
}

// The stream's samples and the frame being heard, for the analysis calls (which then run
// without holding the lock: the samples never change once decoded).
bool snapshot(DWORD handle, std::shared_ptr<const Pcm>& pcm, std::int64_t& frame) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto channel = findChannel(p, handle);
    if (!channel) return false;
    pcm = channel->pcm();
    // The Channel position can fall between frames; flooring picks the frame being heard, so
    // 1234.7 becomes 1234.
    frame = std::int64_t(std::floor(channel->position(lv::audio::monotonicSeconds())));
    return true;
}

}  // namespace

namespace lv {
bool audioOutputSilent() {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    // False before BASS_Init, even though output.silent may then hold any value.
    return p.initialised && p.output.silent;
}

int audioDeviceBufferFrames() {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    // 0 when nothing is initialised, just like on the silent output.
    return p.initialised && !p.output.silent ? p.output.bufferFrames : 0;
}
}  // namespace lv

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
    Player& p = player();
    std::unique_lock<std::mutex> lock(p.mutex);
    if (p.initialised) return fail(BASS_ERROR_ALREADY, FALSE);
    // -1 is the default output, 0 the silent output and n >= 1 a numbered device; anything below
    // -1 is rejected before any state changes.
    if (device < -1) return fail(BASS_ERROR_DEVICE, FALSE);
    if (freq == 0) freq = 44100;
    if (freq > 384000) return fail(BASS_ERROR_ILLPARAM, FALSE);

    // Cleared to defaults at the requested rate; openDevice replaces the rate with the device's
    // own if one opens.
    p.output = OutputConfig{};
    p.output.rate = int(freq);
    p.device = 0;
    p.sdlAudio = false;
    // Device 0 never touches SDL and goes straight to the silent output.
    if (device != 0) {
        std::string why;
        bool badDevice = false;
        p.device = openDevice(p, device, freq, why, badDevice);
        if (!p.device) {
            // Undoes everything openDevice did, so the silent output starts from the same state as
            // device 0.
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
    // The device is unpaused after the lock is released, because the mixing thread it starts takes
    // that same lock.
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
        // Cleared while the lock is held, so checkDevice and other threads stop using the device
        // before it is closed.
        p.device = 0;
        p.sdlAudio = false;
    }
    // Closing waits for the mixing thread, which takes the lock: so not while holding it.
    if (id) SDL_CloseAudioDevice(id);
    if (sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> lock(p.mutex);
    // The device is closed by now, so no mix can be running while the streams are dropped.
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
        // Checked before the slow decode; the decode itself runs without the lock, so mixing goes
        // on meanwhile.
        if (!p.initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
    }
    std::shared_ptr<Pcm> pcm;
    const int error = lv::audio::openStreamSamples(mem, file, offset, length, flags, &pcm);
    if (error != BASS_OK) return fail(error, HSTREAM(0));

    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));  // freed meanwhile by another thread
    return fail(BASS_OK, addStream(p, std::move(pcm), flags));
}

namespace lv {
HSTREAM createPcmStream(std::shared_ptr<const audio::Pcm> pcm, DWORD flags) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.initialised) return fail(BASS_ERROR_INIT, HSTREAM(0));
    // Rejects streams with no samples, no channels or no rate before any Channel is built.
    if (!pcm || pcm->channels <= 0 || pcm->rate <= 0 || pcm->frames() <= 0) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
    return fail(BASS_OK, addStream(p, std::move(pcm), flags));
}
}  // namespace lv

BOOL BASS_StreamFree(HSTREAM handle) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    // An unknown or already freed handle fails here and changes nothing.
    if (!p.streams.erase(handle)) return fail(BASS_ERROR_HANDLE, FALSE);
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    Stream* s = findStream(p, handle);
    if (!s) return fail(BASS_ERROR_HANDLE, FALSE);
    s->channel->play(restart != FALSE, lv::audio::monotonicSeconds());
    // Any play clears the paused state, whether or not restart was asked for.
    s->paused = false;
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelStop(DWORD handle) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    Stream* s = findStream(p, handle);
    if (!s) return fail(BASS_ERROR_HANDLE, FALSE);
    s->channel->stop(lv::audio::monotonicSeconds());
    s->paused = false;
    return fail(BASS_OK, TRUE);
}

BOOL BASS_ChannelPause(DWORD handle) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    Stream* s = findStream(p, handle);
    if (!s) return fail(BASS_ERROR_HANDLE, FALSE);
    const double now = lv::audio::monotonicSeconds();
    // A stream that is not playing fails and keeps its state, paused flag included.
    if (!s->channel->playing(now)) return fail(BASS_ERROR_NOPLAY, FALSE);
    s->channel->stop(now);
    s->paused = true;
    return fail(BASS_OK, TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    Stream* s = findStream(p, handle);
    if (!s) return fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    // Set directly because the success paths below return without going through fail.
    t_error = BASS_OK;
    if (s->channel->playing(lv::audio::monotonicSeconds())) return BASS_ACTIVE_PLAYING;
    return s->paused ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_STOPPED;
}

DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto channel = findChannel(p, handle);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailed);
    // Only the loop bit is acted on; a mask without it just reads the flags.
    if (mask & BASS_SAMPLE_LOOP) channel->setLooping((flags & BASS_SAMPLE_LOOP) != 0, lv::audio::monotonicSeconds());
    return fail(BASS_OK, channel->looping() ? BASS_SAMPLE_LOOP : DWORD(0));
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    // Only byte lengths are offered.
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, kFailedPosition);
    return fail(BASS_OK, lv::audio::lengthInBytes(*channel, bpf));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    switch (mode) {
        case BASS_POS_BYTE: {
            const double frame = channel->position(lv::audio::monotonicSeconds());
            // The fractional frame is cut to a whole frame before it is scaled: frame 100.6 with 4
            // bytes per frame gives byte 400.
            return fail(BASS_OK, QWORD(frame) * QWORD(bpf));
        }
        case BASS_POS_END: return fail(BASS_OK, QWORD(channel->end()) * QWORD(bpf));
        case BASS_POS_LOOP: return fail(BASS_OK, QWORD(channel->loopStart()) * QWORD(bpf));
        default: return fail(BASS_ERROR_NOTAVAIL, kFailedPosition);
    }
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, FALSE);
    if (mode != BASS_POS_BYTE && mode != BASS_POS_END && mode != BASS_POS_LOOP) return fail(BASS_ERROR_NOTAVAIL, FALSE);
    // Integer division maps a byte inside a frame to that frame: byte 401 with 4 bytes per frame
    // is frame 100. The stream's length itself is allowed; anything past it fails.
    const QWORD frame = pos / QWORD(bpf);
    if (frame > QWORD(channel->length())) return fail(BASS_ERROR_POSITION, FALSE);
    const double now = lv::audio::monotonicSeconds();
    // The frame has been checked against the length once, whichever mode then receives it.
    if (mode == BASS_POS_END)
        channel->setEnd(std::int64_t(frame), now);
    else if (mode == BASS_POS_LOOP)
        channel->setLoopStart(std::int64_t(frame), now);
    else
        channel->setPosition(std::int64_t(frame), now);
    return fail(BASS_OK, TRUE);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, -1.0);
    return fail(BASS_OK, lv::audio::bytesToSeconds(*channel, bpf, pos));
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds) {
    Player& p = player();
    std::lock_guard<std::mutex> lock(p.mutex);
    int bpf = 0;
    auto channel = findChannel(p, handle, &bpf);
    if (!channel) return fail(BASS_ERROR_HANDLE, kFailedPosition);
    QWORD bytes = 0;
    // A failed conversion reports BASS_ERROR_ILLPARAM and returns (QWORD)-1.
    if (!lv::audio::secondsToBytes(*channel, bpf, seconds, &bytes)) return fail(BASS_ERROR_ILLPARAM, kFailedPosition);
    return fail(BASS_OK, bytes);
}

BOOL BASS_ChannelGetLevelEx(DWORD handle, float* levels, float length, DWORD flags) {
    std::shared_ptr<const Pcm> pcm;
    std::int64_t frame = 0;
    // The handle is checked before the arguments, so a bad handle reports BASS_ERROR_HANDLE even
    // when the arguments are also wrong.
    if (!snapshot(handle, pcm, frame)) return fail(BASS_ERROR_HANDLE, FALSE);
    if (!lv::audio::levelRequestValid(levels, length)) return fail(BASS_ERROR_ILLPARAM, FALSE);
    // Runs without the lock, on the samples and frame that snapshot copied.
    lv::audio::writeLevels(*pcm, frame, length, flags, levels);
    return fail(BASS_OK, TRUE);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    std::shared_ptr<const Pcm> pcm;
    std::int64_t frame = 0;
    if (!snapshot(handle, pcm, frame)) return fail(BASS_ERROR_HANDLE, kFailed);
    if (!lv::audio::spectrumRequestValid(buffer, length)) return fail(BASS_ERROR_ILLPARAM, kFailed);
    const DWORD written = lv::audio::writeSpectrum(*pcm, frame, length, buffer);
    // A request that passed validation can still fail while the spectrum is written; that case
    // reports BASS_ERROR_UNKNOWN.
    if (written == kFailed) return fail(BASS_ERROR_UNKNOWN, kFailed);
    return fail(BASS_OK, written);
}
