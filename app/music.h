#pragma once
// Music analysis, once per frame: the level of the music and its spectrum reduced to the 32
// band levels every pixel shader receives.

#include <cstdint>

#include "platform/audio/pcm.h"

// Asks the player about `engineState.musicStream` at its current position: `musicLevel` (RMS
// of the last 0.05 s, mono; 0 when there is no stream), the spectrum (FFT of 2048 samples; kept
// as it was when the player has no stream) and `bands` from the spectrum. Without a stream the
// spectrum keeps its zeros and every band reads -3/127.
void analyseMusic();

// The same analysis of decoded samples at an exact frame (the frame being heard), for
// rendering at a chosen time without playing: writes `musicLevel`, the spectrum and `bands`.
void analyseMusicAt(const lv::audio::PcmView& pcm, int rate, std::int64_t frame);

// The spectrum of the last analysis: 1024 magnitudes, bin 0 the constant component.
const float* musicSpectrum();

// Back to the program-start state: spectrum, level and bands zero.
void resetMusicAnalysis();
