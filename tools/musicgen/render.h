#pragma once
// Renders a parsed score to 44.1 kHz stereo: every note through its instrument's voice, the
// instrument buses (level, pan, sidechain ducking, effect sends), the shared delay and reverb,
// then the master chain (DC filter, saturation, look-ahead true-peak limiter, final fade).

#include <cstddef>
#include <string>
#include <vector>

#include "score.h"

namespace lv::music {

struct StereoBuffer {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

struct LimiterStats {
    double maxReductionDb = 0.0;    // deepest gain reduction
    double reducedFraction = 0.0;   // share of samples turned down by more than 0.1 dB
};

// Renders the whole score. The result depends only on the score (and its seed).
LimiterStats renderScore(const Score& score, StereoBuffer& out);

// Renders one note of an instrument alone: the raw voice, before the mixer and effects.
// The buffer covers the voice from its first to its last sample (gate plus release).
void renderNote(const Score& score, const Note& note, std::vector<double>& left, std::vector<double>& right);

// Number of samples the voice of a note lasts (gate plus release, or a drum's decay).
size_t voiceFrames(const Score& score, const Note& note);

// Applies the look-ahead limiter in place: afterwards no sample exceeds `ceiling` (linear), and
// the true peak (the waveform between the samples, 4x oversampled) stays within a few hundredths
// of a dB of it.
LimiterStats limit(std::vector<double>& left, std::vector<double>& right, double ceiling, double releaseSeconds);

}  // namespace lv::music
