/*
 * Shared helpers behind the audio calls of both players. openStreamSamples reads a file or takes
 * caller memory, decodes it with decodeOgg and hands back a shared Pcm or the call's error code,
 * logging the reason on the debug output. The conversions turn the byte positions callers use into
 * a Channel's frames and seconds, with the frame size from bytesPerFrame. A level or spectrum
 * request is checked with levelRequestValid or spectrumRequestValid first, because writeLevels and
 * writeSpectrum do no checks of their own.
 */
#include "platform/audio/bass_channels.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/analysis.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"

namespace lv::audio {

int openStreamSamples(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                      std::shared_ptr<Pcm>* out) {
    // Owns the file's contents in the file case; data points into it, so it must outlive the
    // decode below.
    std::vector<unsigned char> bytes;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::string name = "memory";
    if (mem) {
        // In memory a zero length is refused, while for a file zero means up to the end.
        if (!file || length == 0) return BASS_ERROR_ILLPARAM;
        data = static_cast<const unsigned char*>(file);
        size = std::size_t(length);
    } else {
        if (!file) return BASS_ERROR_FILEOPEN;
        name = (flags & BASS_UNICODE) ? lv::nativePath(static_cast<const wchar_t*>(file))
                                      : lv::nativePath(static_cast<const char*>(file));
        if (!lv::readWholeFile(name.c_str(), bytes)) {
            OutputDebugStringA(("audio: " + name + ": cannot read the file\n").c_str());
            return BASS_ERROR_FILEOPEN;
        }
        // An offset equal to the file size passes and leaves size 0, which decodeOgg then reports
        // as notVorbis.
        if (offset > bytes.size()) {
            OutputDebugStringA(("audio: " + name + ": the offset is past the end of the file\n").c_str());
            return BASS_ERROR_ILLPARAM;
        }
        data = bytes.data() + offset;
        size = bytes.size() - std::size_t(offset);
        // length caps the bytes taken after offset: a 1000-byte file with offset 100 and length
        // 300 gives 300 bytes, while length 0 or 2000 gives 900.
        if (length != 0 && length < size) size = std::size_t(length);
    }

    auto pcm = std::make_shared<Pcm>();
    std::string warning;
    const bool mono = (flags & BASS_SAMPLE_MONO) != 0;
    const auto status = decodeOgg(data, size, *pcm, &warning, kMaxDecodedSamples, mono);
    if (status == DecodeStatus::notVorbis) {
        OutputDebugStringA(("audio: " + name + ": not an Ogg Vorbis stream\n").c_str());
        return BASS_ERROR_FILEFORM;
    }
    if (status == DecodeStatus::tooLong) {
        OutputDebugStringA(("audio: " + name + ": the stream is too long to hold decoded\n").c_str());
        return BASS_ERROR_MEM;
    }
    if (!warning.empty()) OutputDebugStringA(("audio: " + name + ": " + warning + "\n").c_str());
    *out = std::move(pcm);
    return BASS_OK;
}

// Stereo 16-bit frames take 2 × 2 = 4 bytes, and stereo float frames take 8.
int bytesPerFrame(const Pcm& pcm, DWORD flags) { return pcm.channels * ((flags & BASS_SAMPLE_FLOAT) ? 4 : 2); }

QWORD lengthInBytes(const Channel& channel, int bytesPerFrame) {
    return QWORD(channel.length()) * QWORD(bytesPerFrame);
}

double bytesToSeconds(const Channel& channel, int bytesPerFrame, QWORD bytes) {
    return double(bytes) / double(bytesPerFrame) / double(channel.pcm()->rate);
}

bool secondsToBytes(const Channel& channel, int bytesPerFrame, double seconds, QWORD* bytes) {
    // Flooring counts 1.9 frames as 1. A NaN fails the >= test, so the negated comparison rejects
    // it along with negatives, and the 1e15 bound rejects infinities.
    const double frames = std::floor(seconds * double(channel.pcm()->rate));
    if (!(frames >= 0.0) || frames > 1e15) return false;
    *bytes = QWORD(frames) * QWORD(bytesPerFrame);
    return true;
}

bool levelRequestValid(const float* levels, float length) { return levels && length > 0.0f && length <= 1.0f; }

void writeLevels(const Pcm& pcm, std::int64_t frame, float length, DWORD flags, float* levels) {
    const auto view = pcm.view();
    // The window of `length` seconds becomes a frame count at the stream's rate; every level is
    // measured over that window from `frame`.
    const std::int64_t count = framesForSeconds(length, pcm.rate);
    const bool rms = (flags & BASS_LEVEL_RMS) != 0;
    if (flags & BASS_LEVEL_MONO) {
        levels[0] = levelAt(view, frame, count, kMonoMix, rms);
    } else if (flags & BASS_LEVEL_STEREO) {
        levels[0] = levelAt(view, frame, count, 0, rms);
        // A mono stream fills both entries from channel 0.
        levels[1] = levelAt(view, frame, count, view.channels > 1 ? 1 : 0, rms);
    } else {
        // Without a mode flag there is one level per channel, so `levels` must hold pcm.channels
        // floats.
        for (int c = 0; c < view.channels; ++c) levels[c] = levelAt(view, frame, count, c, rms);
    }
}

// Only the plain FFT requests are offered (no raw samples, no FFT options).
bool spectrumRequestValid(const void* buffer, DWORD length) {
    return buffer && length >= BASS_DATA_FFT256 && length <= BASS_DATA_FFT32768;
}

DWORD writeSpectrum(const Pcm& pcm, std::int64_t frame, DWORD length, void* buffer) {
    // The distance of `length` from BASS_DATA_FFT256 is used as a doubling count: 0 gives 256
    // points, 1 gives 512 and 2 gives 1024.
    const int fftSize = 256 << (length - BASS_DATA_FFT256);
    if (!spectrumAt(pcm.view(), frame, fftSize, static_cast<float*>(buffer))) return kFailed;
    // Half the FFT size in floats, so a 1024-point request reports 512 floats, or 2048 bytes.
    return DWORD(fftSize / 2 * sizeof(float));
}

}  // namespace lv::audio
