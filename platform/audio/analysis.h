#pragma once
// Level and spectrum of decoded audio at a position: the computations behind
// BASS_ChannelGetLevelEx and BASS_ChannelGetData, as pure functions of the samples and the
// frame position, so tests and off-screen rendering get exactly what playback gets.
//
// Both look at the frames just before `endFrame` (the frames [endFrame - count, endFrame)).
// Frames outside the buffer count as silence, so positions at the very start, or past the
// end, are fine.

#include <cstdint>

#include "platform/audio/pcm.h"

namespace lv::audio {

constexpr int kMonoMix = -1;

// Frames that `seconds` cover at `rate` (rounded to the nearest frame, at least 1).
std::int64_t framesForSeconds(double seconds, int rate);

// RMS (or peak, with rms false) of one channel, or of the mono mix (the average of all
// channels) with channel kMonoMix, over the `count` frames ending at `endFrame`. 1.0 is full
// scale: a full-scale sine has an RMS of about 0.707.
float levelAt(const PcmView& pcm, std::int64_t endFrame, std::int64_t count, int channel, bool rms);

// Magnitude spectrum of the mono mix over the `fftSize` frames ending at `endFrame`, after a
// Hann window: fftSize / 2 values, bins 0 (the constant component) to fftSize / 2 - 1. Scaled
// as amplitudes: a sine of amplitude A centred on bin k reads A in bin k (and A / 2 in the two
// bins beside it, the window's spread); a constant c reads |c| in bin 0. fftSize is a power of
// two from 256 to 32768, otherwise nothing is written and the result is false. Allocates
// nothing after the first call of a size on a thread.
bool spectrumAt(const PcmView& pcm, std::int64_t endFrame, int fftSize, float* magnitudes);

}  // namespace lv::audio
