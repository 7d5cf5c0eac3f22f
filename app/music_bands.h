#pragma once
// Reduction of the music spectrum to the 32 band levels every pixel shader receives.

constexpr int kSpectrumBins = 1024;  // FFT of 2048 samples; bin 0 is the constant component
constexpr int kMusicBands = 32;

// Bins 1..1023 are split into 32 bands that start with single bins and widen toward the top
// (band i ends before bin 2^(i * 10 / 31) + 1); each band takes the largest magnitude of its
// bins, lifted by a square root onto -4..127 and stored as (y + 1) / 127: silence gives
// -3/127, a magnitude of about 0.1182 or more gives 128/127.
void reduceSpectrumToBands(const float spectrum[kSpectrumBins], float bands[kMusicBands]);

// The first and last bin of band `band` (0..31).
void bandBinRange(int band, int* firstBin, int* lastBin);
