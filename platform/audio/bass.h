#pragma once
// The music calls the engine makes, with the published BASS names, arguments and values,
// over our own player: libvorbisfile decodes a stream completely when it is opened, SDL2 audio
// plays it, FFTW computes spectra.
//
// Behaviour the engine relies on:
// - BASS_Init(-1, ...) opens the default output. When no sound device can be opened (or SDL's
//   only choice is its "dummy" or "disk" driver), it still succeeds with a silent output on
//   which streams "play" in real time from a monotonic clock, so the clock and the analysis
//   work. BASS_Init(0, ...) asks for that silent output directly.
// - Positions are what is being heard: on a sound device, the audio still queued between the
//   player and the loudspeaker (two device buffers) is not yet counted.
// - Byte positions are in the stream's own format: 16-bit samples (32-bit float with
//   BASS_SAMPLE_FLOAT), all channels of one frame together.
// - The level and the spectrum are computed from the decoded samples ending at the current
//   position, so the same position always gives the same values (platform/audio/analysis.h has
//   the same computations over any sample buffer).
// - Errors are per thread (BASS_ErrorGetCode); a failed call changes nothing.
// The engine calls these from its main thread; the device's mixing thread only reads what the
// player shares with it under a lock.

#include <cstdint>
#include <memory>

#include "platform/os/win_types.h"

namespace lv::audio {
struct Pcm;
}

using QWORD = std::uint64_t;
using HSTREAM = DWORD;
using HCHANNEL = DWORD;

// Error codes.
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_POSITION = 7;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_START = 9;
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_DEVICE = 23;
constexpr int BASS_ERROR_NOPLAY = 24;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_UNKNOWN = -1;

// Stream creation flags. Other flags are accepted and have no effect.
constexpr DWORD BASS_SAMPLE_LOOP = 4;       // reaching the end position goes on from the loop start
constexpr DWORD BASS_SAMPLE_MONO = 2;       // mix the channels down to one
constexpr DWORD BASS_SAMPLE_FLOAT = 256;    // byte positions count 32-bit float samples
constexpr DWORD BASS_UNICODE = 0x80000000;  // the file name is a wchar_t string

// Position modes. BASS_POS_END is where playback ends (the stream's length until set) and
// BASS_POS_LOOP where it goes on from when BASS_SAMPLE_LOOP is set (0 until set); both in bytes.
// The end applies to playback that reaches it: from a position set at or past it the stream
// plays on to its length. A loop start at or past the end loops nothing.
constexpr DWORD BASS_POS_BYTE = 0;
constexpr DWORD BASS_POS_END = 0x10;
constexpr DWORD BASS_POS_LOOP = 0x11;

// BASS_ChannelIsActive results.
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// BASS_ChannelGetLevelEx flags.
constexpr DWORD BASS_LEVEL_MONO = 1;    // one level, of the mono mix
constexpr DWORD BASS_LEVEL_STEREO = 2;  // two levels: left and right
constexpr DWORD BASS_LEVEL_RMS = 4;     // RMS instead of peak

// BASS_ChannelGetData requests: an FFT of 2^(8 + n) samples of the mono mix, Hann window,
// giving 2^(7 + n) magnitudes (bin 0 is the constant component).
constexpr DWORD BASS_DATA_FFT256 = 0x80000000;
constexpr DWORD BASS_DATA_FFT512 = 0x80000001;
constexpr DWORD BASS_DATA_FFT1024 = 0x80000002;
constexpr DWORD BASS_DATA_FFT2048 = 0x80000003;
constexpr DWORD BASS_DATA_FFT4096 = 0x80000004;
constexpr DWORD BASS_DATA_FFT8192 = 0x80000005;
constexpr DWORD BASS_DATA_FFT16384 = 0x80000006;
constexpr DWORD BASS_DATA_FFT32768 = 0x80000007;

// device: -1 the default output, 0 the silent output, n >= 1 the n-th output device of SDL's
// audio driver (fails with BASS_ERROR_DEVICE when it cannot be opened).
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* dsguid);
BOOL BASS_Free();
int BASS_ErrorGetCode();
BOOL BASS_Update(DWORD length);

// From a file (mem FALSE: `file` is a path, "\" allowed; offset and length in bytes, length 0
// for the rest of the file) or from memory (mem TRUE: `file` points at `length` bytes, which
// the call copies what it needs from). 0 on failure: BASS_ERROR_INIT, BASS_ERROR_FILEOPEN
// (missing or unreadable), BASS_ERROR_FILEFORM (not Ogg Vorbis), BASS_ERROR_MEM (longer than
// the player takes), BASS_ERROR_ILLPARAM.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);

// Play (restart: from the start; otherwise on from where it was paused or stopped, or from the
// start once it has played to its end), stop, and pause. Pausing stops the sound and the
// position together: the position holds at the frame being heard, and a later play(FALSE) goes
// on from exactly that frame. Pausing a channel that is not playing fails (BASS_ERROR_NOPLAY).
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelStop(DWORD handle);
BOOL BASS_ChannelPause(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
// Sets the flags of `mask` to those of `flags` (only BASS_SAMPLE_LOOP can be changed); returns
// the flags in force, (DWORD)-1 on failure. A mask of 0 only reads them.
DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
// Positions are exact to the sample frame: a byte position inside a frame means that frame.
// Setting BASS_POS_BYTE while playing: the frames mixed from then on start there, and the
// position holds there until they are heard.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);  // (QWORD)-1 on failure
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);  // negative on failure
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds);

// length in seconds, 0 < length <= 1. Writes one value (BASS_LEVEL_MONO), two
// (BASS_LEVEL_STEREO) or one per channel.
BOOL BASS_ChannelGetLevelEx(DWORD handle, float* levels, float length, DWORD flags);
// One of the BASS_DATA_FFT requests; returns the bytes written, (DWORD)-1 on failure (the
// buffer is then untouched).
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

namespace lv {
// A stream over samples already decoded (they are shared, not copied), for hosts that analyse
// the same samples themselves. `flags` as for BASS_StreamCreateFile (BASS_SAMPLE_FLOAT,
// BASS_SAMPLE_LOOP). 0 on failure: BASS_ERROR_INIT, BASS_ERROR_ILLPARAM (no samples, no rate).
HSTREAM createPcmStream(std::shared_ptr<const audio::Pcm> pcm, DWORD flags);
// True when BASS_Init chose (or was asked for) the silent output.
bool audioOutputSilent();
// Frames per buffer of the open sound device (0 on the silent output).
int audioDeviceBufferFrames();
}  // namespace lv
