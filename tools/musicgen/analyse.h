#pragma once
// Checks on a rendered or decoded track: levels, the 32 band levels the demo derives from the
// spectrum (same reduction as the player's music analysis), and a click detector for note
// boundaries.

#include <cstdio>
#include <string>
#include <vector>

#include "render.h"
#include "score.h"

namespace lv::music {

constexpr int kBandCount = 32;
constexpr size_t kFftSize = 2048;

// The 32 band levels for the 2048 samples of mono audio ending at `end` (fewer at the very
// start: missing samples count as silence), on the player's scale: a periodic Hann window and
// bins scaled as amplitudes, so a sine of amplitude A centred on a bin reads A there. Values
// -3/127 (silence) to 128/127 (full: a bin of about 0.1182 or more). `uncapped`, when given,
// receives the levels the same bins would have without the cap at full.
void bandLevels(const std::vector<float>& mono, size_t end, float bands[kBandCount], float* uncapped = nullptr);
constexpr float kBandFull = 128.0f / 127.0f;

struct LevelStats {
    double peak = 0.0;    // linear, both channels
    double rms = 0.0;     // linear, both channels together
};
LevelStats levels(const StereoBuffer& audio, size_t from, size_t to);

// The true peak of both channels (4x oversampled, see truepeak.h), linear.
double truePeak(const StereoBuffer& audio);

// Integrated loudness in LUFS (ITU-R BS.1770-4: K-weighted, 400 ms blocks overlapping by 75 %,
// gated at -70 LUFS and 10 LU below the mean). Silence gives -70 or lower.
double integratedLoudness(const StereoBuffer& audio);

// How much sharper the waveform is right at a boundary (within 1 ms) than in the 10 ms of
// sound on either side, by the largest second difference. A sound that starts or stops under
// an envelope scores about 1 or less; a step in the waveform (a click) scores far more.
double boundarySharpness(const StereoBuffer& audio, size_t at);

struct ClickReport {
    size_t boundaries = 0;
    size_t suspects = 0;           // boundaries with sharpness above the threshold
    double worst = 0.0;
    double worstTime = 0.0;
};
ClickReport checkBoundaries(const Score& score, const StereoBuffer& audio, double threshold);

// Prints the full report: peak, true peak and loudness, per-section levels, per-bar band
// activity, per-section band means, swings and shares of frames at full, boundaries.
void printAnalysis(std::FILE* out, const Score& score, const StereoBuffer& audio, const char* label);

}  // namespace lv::music
