#pragma once
// The API half of the audio library's stand-ins, shared by the desktop player (SDL2 output,
// bass.cpp) and the browser's (Web Audio, web/bass_web.cpp): the stream handles, opening a
// stream's samples from a file or memory, the byte <-> frame <-> second conversions, and the
// level and spectrum answers at a frame. Where the output is, the clock it runs on, locking and
// the per-thread error are each player's own. Internal to the audio layer.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/audio/bass.h"
#include "platform/audio/pcm.h"
#include "platform/audio/playback.h"

namespace lv::audio {

constexpr DWORD kFailed = 0xFFFFFFFFu;
constexpr QWORD kFailedPosition = ~QWORD{0};

// The open streams by handle. A handle is never 0 and never one of a stream still open.
template <class Stream>
class StreamTable {
public:
    DWORD add(Stream stream) {
        DWORD handle = next_++;
        while (handle == 0 || streams_.count(handle)) handle = next_++;
        streams_.emplace(handle, std::move(stream));
        return handle;
    }
    Stream* find(DWORD handle) {
        auto it = streams_.find(handle);
        return it == streams_.end() ? nullptr : &it->second;
    }
    bool erase(DWORD handle) { return streams_.erase(handle) != 0; }
    void clear() { streams_.clear(); }
    auto begin() { return streams_.begin(); }
    auto end() { return streams_.end(); }

private:
    std::map<DWORD, Stream> streams_;
    DWORD next_ = 1;
};

// Reads (mem FALSE) or takes (mem TRUE) the bytes BASS_StreamCreateFile names and decodes them,
// saying on the debug output what went wrong. BASS_OK, or the call's error code.
int openStreamSamples(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                      std::shared_ptr<Pcm>* pcm);
// Bytes of one frame in the stream's byte positions: 16-bit samples, 32-bit with
// BASS_SAMPLE_FLOAT, all channels.
int bytesPerFrame(const Pcm& pcm, DWORD flags);

// The byte and second conversions of a channel whose frames take `bytesPerFrame` bytes.
QWORD lengthInBytes(const Channel& channel, int bytesPerFrame);
double bytesToSeconds(const Channel& channel, int bytesPerFrame, QWORD bytes);
// False for a negative, non-finite or absurdly large time.
bool secondsToBytes(const Channel& channel, int bytesPerFrame, double seconds, QWORD* bytes);

// BASS_ChannelGetLevelEx's arguments, and its answer at a frame (levels per `flags`).
bool levelRequestValid(const float* levels, float length);
void writeLevels(const Pcm& pcm, std::int64_t frame, float length, DWORD flags, float* levels);
// BASS_ChannelGetData's arguments (a plain FFT request), and its answer at a frame: the bytes
// written, or kFailed when the spectrum could not be computed.
bool spectrumRequestValid(const void* buffer, DWORD length);
DWORD writeSpectrum(const Pcm& pcm, std::int64_t frame, DWORD length, void* buffer);

}  // namespace lv::audio
