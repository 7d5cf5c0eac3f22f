/*
 * Measures a rendered stereo track: sample and true peak, RMS, K-weighted gated loudness, 32 band
 * levels from a windowed FFT of the mono mix, and how sharp the waveform is at each note boundary.
 * bandLevels windows the 2048 mono samples ending at a frame, runs the in-place FFT and reduces
 * its bins to bands. printAnalysis calls bandLevels every 1/30 s, per bar and per section. levels,
 * truePeak and integratedLoudness read both channels directly. checkBoundaries converts the
 * score's note starts and ends to frames with toFrames and scores each one with boundarySharpness.
 */
#include "analyse.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "dsp.h"
#include "truepeak.h"

namespace lv::music {

namespace {

// In-place iterative radix-2 forward FFT without normalisation: first the bit-reversal
// permutation, then butterflies over stages of length 2, 4, up to n. n must be a power of two
// (kFftSize is 2048), and the caller applies the amplitude scaling.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // j holds the bit-reversed index of i, advanced by adding one at the top bit and carrying
    // downwards; swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        // The negative angle makes this the forward transform; w is advanced by repeated
        // multiplication with wl instead of being recomputed for each k.
        const double ang = -2.0 * kPi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Averages the two channels, so a signal identical in both keeps its amplitude.
std::vector<float> monoMix(const StereoBuffer& audio) {
    std::vector<float> m(audio.frames());
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (audio.left[i] + audio.right[i]);
    return m;
}

double maxSecondDiff(const StereoBuffer& audio, long from, long to) {
    from = std::max<long>(from, 2);
    to = std::min<long>(to, static_cast<long>(audio.frames()));
    double m = 0.0;
    for (long i = from; i < to; ++i) {
        for (const std::vector<float>* ch : {&audio.left, &audio.right}) {
            const std::vector<float>& x = *ch;
            m = std::max(m, std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
        }
    }
    return m;
}

// Rounds seconds to the nearest frame, with negative times mapped to frame 0: 1.5 s gives 66150.
size_t toFrames(double s) { return static_cast<size_t>(std::max(0.0, s) * kSampleRate + 0.5); }

double db(double g) { return gainToDb(g); }

}  // namespace

void bandLevels(const std::vector<float>& mono, size_t end, float bands[kBandCount], float* uncapped) {
    std::vector<std::complex<double>> a(kFftSize);
    for (size_t i = 0; i < kFftSize; ++i) {
        // idx runs from end - 2048 to end - 1, so the window stops just before frame end;
        // positions outside the buffer read as silence.
        const long idx = static_cast<long>(end) - static_cast<long>(kFftSize) + static_cast<long>(i);
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFftSize);  // periodic Hann
        const double x = (idx >= 0 && idx < static_cast<long>(mono.size())) ? mono[idx] : 0.0;
        a[i] = x * w;
    }
    fft(a);
    // The window sums to n / 2, so a sine of amplitude A gives A * n / 4 in its bin.
    double spectrum[kFftSize / 2];
    for (size_t k = 0; k < kFftSize / 2; ++k) spectrum[k] = std::abs(a[k]) * (4.0 / kFftSize);
    // Bin cursor carried from band to band; bin 0 (the constant component) belongs to none.
    int b = 0;
    for (int i = 0; i < kBandCount; ++i) {
        double peak = 0.0;
        // The upper bin bound grows as 2^(i*10/31). Band 31 would reach 1024, so it is clamped to
        // 1023 to keep spectrum[b + 1] inside the 1024 bins. For low bands the bound is pushed to
        // b + 1, so each band gets at least one bin: band 0 takes bin 1, and band 1 (2^(10/31) ≈
        // 1.25, truncated to 1, raised to 2) takes bin 2.
        int e = static_cast<int>(std::pow(2.0, i * 10.0 / 31.0));
        if (e <= b) e = b + 1;
        if (e > 1023) e = 1023;
        for (; b < e; ++b) peak = std::max(peak, spectrum[b + 1]);
        // Square root of the peak bin on a 0..127 scale, truncated toward zero. Silence gives -4,
        // stored as -3/127. uncapped is written before the clamp at 127, which corresponds to
        // 128/127.
        int y = static_cast<int>(std::sqrt(peak) * 3.0 * 127.0 - 4.0);
        if (uncapped) uncapped[i] = static_cast<float>((y + 1) / 127.0);
        if (y > 127) y = 127;
        bands[i] = static_cast<float>((y + 1) / 127.0);
    }
}

// Peak and RMS over frames [from, to) of both channels. to is cut to the buffer length, and an
// empty range leaves both values at 0. RMS divides by twice the frame count, so it is the root of
// the mean square over every sample of both channels.
LevelStats levels(const StereoBuffer& audio, size_t from, size_t to) {
    LevelStats s;
    to = std::min(to, audio.frames());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double l = audio.left[i], r = audio.right[i];
        s.peak = std::max({s.peak, std::fabs(l), std::fabs(r)});
        sum += l * l + r * r;
    }
    if (to > from) s.rms = std::sqrt(sum / (2.0 * (to - from)));
    return s;
}

// One meter serves both channels; the result is the larger of the two per-channel readings.
double truePeak(const StereoBuffer& audio) {
    const TruePeakMeter meter;
    const long n = static_cast<long>(audio.frames());
    return std::max(meter.of(audio.left.data(), n), meter.of(audio.right.data(), n));
}

double integratedLoudness(const StereoBuffer& audio) {
    // K-weighting: a high shelf (+4 dB above about 1.7 kHz, the head's effect) then a
    // high-pass at 38 Hz, both as biquads designed for this sample rate.
    struct Biquad {
        // Transposed direct form II: z1 and z2 carry the state between samples, and a0 is already
        // divided out of every coefficient.
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double process(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    auto shelf = [] {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(kPi * f0 / kSampleRate), vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416), a0 = 1.0 + k / q + k * k;
        return Biquad{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    };
    auto highPass = [] {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / kSampleRate), a0 = 1.0 + k / q + k * k;
        return Biquad{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    };
    // Mean square of the weighted signal per 100 ms step, both channels summed.
    const size_t step = static_cast<size_t>(kSampleRate / 10.0);
    // Only whole 100 ms steps of 4410 frames are kept; a trailing partial step is dropped.
    std::vector<double> stepPower(audio.frames() / step, 0.0);
    for (const std::vector<float>* ch : {&audio.left, &audio.right}) {
        // Each channel gets fresh filters, so the left channel's filter state does not carry into
        // the right; each channel's mean square is added into the same step.
        Biquad s = shelf(), h = highPass();
        for (size_t i = 0; i < stepPower.size() * step; ++i) {
            const double y = h.process(s.process((*ch)[i]));
            stepPower[i / step] += y * y / static_cast<double>(step);
        }
    }
    // 400 ms blocks, every 100 ms; then the absolute and the relative gate.
    std::vector<double> blocks;
    // Each block averages four consecutive steps, giving 400 ms blocks at a 100 ms hop; fewer than
    // four steps give no blocks.
    for (size_t b = 0; b + 4 <= stepPower.size(); ++b)
        blocks.push_back((stepPower[b] + stepPower[b + 1] + stepPower[b + 2] + stepPower[b + 3]) / 4.0);
    // The floor of 1e-30 keeps log10 finite, so zero power reads about -300.7 LUFS.
    auto lufs = [](double power) { return -0.691 + 10.0 * std::log10(std::max(power, 1e-30)); };
    // Mean power of the blocks strictly louder than gate, or 0 when none pass.
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        size_t count = 0;
        for (double p : blocks)
            if (lufs(p) > gate) sum += p, ++count;
        return count ? sum / count : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    // When no block passes -70 LUFS (a track shorter than 400 ms included), this returns the floor
    // value instead of gating further.
    if (absolute <= 0.0) return lufs(0.0);
    // The relative gate sits 10 LU below the absolutely gated mean: if that mean is -20 LUFS, only
    // blocks above -30 LUFS enter the final average.
    return lufs(gatedMean(lufs(absolute) - 10.0));
}

// ms is 44 frames (44100 / 1000, truncated). edge covers [at - 44, at + 44), and beside takes the
// larger of the 440 frames before and the 440 after that. For example, edge 0.02 against beside
// 0.005 scores 4. Near the buffer start maxSecondDiff clips the ranges, and a beside below 1e-4 is
// raised to 1e-4 so the ratio stays finite.
double boundarySharpness(const StereoBuffer& audio, size_t at) {
    const long a = static_cast<long>(at);
    const long ms = static_cast<long>(kSampleRate / 1000.0);
    const double edge = maxSecondDiff(audio, a - ms, a + ms);
    const double beside = std::max(maxSecondDiff(audio, a - 11 * ms, a - ms), maxSecondDiff(audio, a + ms, a + 11 * ms));
    // Below -80 dB a jump is inaudible whatever the ratio.
    return edge < 1e-4 ? 0.0 : edge / std::max(beside, 1e-4);
}

// Checks the start and end frame of every note; positions at or past the end of the audio are
// skipped and not counted. A boundary shared by two notes is scored once per note, suspects counts
// scores strictly above threshold, and worstTime is in seconds.
ClickReport checkBoundaries(const Score& score, const StereoBuffer& audio, double threshold) {
    ClickReport r;
    auto check = [&](size_t at) {
        if (at >= audio.frames()) return;
        ++r.boundaries;
        const double s = boundarySharpness(audio, at);
        if (s > threshold) ++r.suspects;
        if (s > r.worst) {
            r.worst = s;
            r.worstTime = at / kSampleRate;
        }
    };
    for (const Note& n : score.notes) {
        const size_t start = toFrames(n.start);
        check(start);
        check(start + voiceFrames(score, n));
    }
    return r;
}

void printAnalysis(std::FILE* out, const Score& score, const StereoBuffer& audio, const char* label) {
    const size_t frames = audio.frames();
    const LevelStats all = levels(audio, 0, frames);
    std::fprintf(out, "== %s: %.3f s, %zu frames, 44100 Hz stereo\n", label, frames / kSampleRate, frames);
    std::fprintf(out, "peak %.4f (%.2f dBFS)   true peak %.2f dBTP   RMS %.2f dBFS   loudness %.1f LUFS\n", all.peak,
                 db(all.peak), db(truePeak(audio)), db(all.rms), integratedLoudness(audio));
    // Where the sound ends: the last sample above -60 dBFS.
    size_t last = 0;
    // Scans backwards from the last frame. The i-- > 0 form stops after frame 0 and also handles
    // an empty buffer; last stays 0 when no sample exceeds 0.001.
    for (size_t i = frames; i-- > 0;)
        if (std::fabs(audio.left[i]) > 0.001 || std::fabs(audio.right[i]) > 0.001) {
            last = i;
            break;
        }
    std::fprintf(out, "last sample above -60 dBFS at %.3f s\n\n", last / kSampleRate);

    std::fprintf(out, "%-10s %5s %9s %9s %9s %9s\n", "section", "bars", "start ms", "end ms", "RMS dBFS", "peak dBFS");
    for (const Section& s : score.sections) {
        const LevelStats st = levels(audio, toFrames(s.start), toFrames(s.end));
        std::fprintf(out, "%-10s %2d-%-2d %9.1f %9.1f %9.2f %9.2f\n", s.name.c_str(), s.firstBar + 1, s.firstBar + s.bars,
                     s.start * 1000.0, s.end * 1000.0, db(st.rms), db(st.peak));
    }

    // Band activity at 30 frames per second, as the demo sees it.
    const std::vector<float> mono = monoMix(audio);
    std::fprintf(out, "\nbands per bar (30 fps): mean and swing (max-min) of low = bands 0-3, mid = 8-20, high = 26-31\n");
    std::fprintf(out, "%4s %8s %8s %10s %10s %10s %10s %10s\n", "bar", "ms", "RMS dB", "low mean", "low swing", "mid mean",
                 "high mean", "high swing");
    const double bar = score.barSeconds();
    // The 1e-9 stops a length that is an exact multiple of the bar, up to rounding, from adding an
    // empty bar.
    const int bars = static_cast<int>(std::ceil(frames / kSampleRate / bar - 1e-9));
    for (int b = 0; b < bars; ++b) {
        double lowSum = 0, midSum = 0, highSum = 0;
        // The starting bounds of 9 and -9 lie outside the band range of -3/127 to 128/127, so the
        // first reading replaces them.
        double lowMin = 9, lowMax = -9, highMin = 9, highMax = -9;
        int count = 0;
        // Takes one bandLevels reading every 1/30 s from the bar start and stops at the bar end or
        // the last frame; count ends as the number of readings.
        for (double t = b * bar; t < (b + 1) * bar && toFrames(t) < frames; t += 1.0 / 30.0, ++count) {
            float bands[kBandCount];
            bandLevels(mono, toFrames(t), bands);
            double lo = 0, mid = 0, hi = 0;
            for (int i = 0; i <= 3; ++i) lo += bands[i] / 4.0;
            for (int i = 8; i <= 20; ++i) mid += bands[i] / 13.0;
            for (int i = 26; i <= 31; ++i) hi += bands[i] / 6.0;
            lowSum += lo;
            midSum += mid;
            highSum += hi;
            lowMin = std::min(lowMin, lo);
            lowMax = std::max(lowMax, lo);
            highMin = std::min(highMin, hi);
            highMax = std::max(highMax, hi);
        }
        // A bar that begins past the end of the audio has no readings, and every later bar starts
        // later still, so the loop stops here.
        if (count == 0) break;
        const LevelStats st = levels(audio, toFrames(b * bar), toFrames((b + 1) * bar));
        std::fprintf(out, "%4d %8.0f %8.2f %10.3f %10.3f %10.3f %10.3f %10.3f\n", b + 1, b * bar * 1000.0, db(st.rms),
                     lowSum / count, lowMax - lowMin, midSum / count, highSum / count, highMax - highMin);
    }

    // Every band per section, in per cent of full: mean, swing (max-min) and the share of the
    // frames that reach full (128/127), where a picture driven by the band stops moving.
    std::fprintf(out, "\nbands per section, bands 0..31, in per cent of 1.0: mean, swing (max - min), share of the frames\n"
                      "at full (128/127) and the loudest frame as it would read without the cap at full:\n");
    int allFull[kBandCount] = {}, allCount = 0;
    auto printRow = [&](const char* label, const char* what, const double* values) {
        std::fprintf(out, "%-8s %-5s", label, what);
        for (int i = 0; i < kBandCount; ++i) std::fprintf(out, "%4d", static_cast<int>(std::lround(values[i])));
        std::fprintf(out, "\n");
    };
    for (const Section& s : score.sections) {
        // loudest starts at 0, so a band whose uncapped level stays negative reads 0 on the loud
        // row.
        double sum[kBandCount] = {}, lo[kBandCount], hi[kBandCount], loudest[kBandCount] = {};
        int full[kBandCount] = {};
        std::fill(lo, lo + kBandCount, 9.0);
        std::fill(hi, hi + kBandCount, -9.0);
        int count = 0;
        for (double t = s.start; t < s.end && toFrames(t) < frames; t += 1.0 / 30.0, ++count) {
            float bands[kBandCount], uncapped[kBandCount];
            bandLevels(mono, toFrames(t), bands, uncapped);
            for (int i = 0; i < kBandCount; ++i) {
                loudest[i] = std::max(loudest[i], 100.0 * uncapped[i]);
                sum[i] += bands[i];
                lo[i] = std::min(lo[i], double(bands[i]));
                hi[i] = std::max(hi[i], double(bands[i]));
                // The comparison adds 1 for each frame where the capped band reaches full,
                // 128/127.
                full[i] += bands[i] >= kBandFull;
                allFull[i] += bands[i] >= kBandFull;
            }
        }
        // A section with no readings prints nothing and adds nothing to allCount or allFull.
        if (count == 0) continue;
        allCount += count;
        double mean[kBandCount], swing[kBandCount], fullShare[kBandCount];
        for (int i = 0; i < kBandCount; ++i) {
            mean[i] = 100.0 * sum[i] / count;
            swing[i] = 100.0 * (hi[i] - lo[i]);
            fullShare[i] = 100.0 * full[i] / count;
        }
        printRow(s.name.c_str(), "mean", mean);
        printRow("", "swing", swing);
        printRow("", "full", fullShare);
        printRow("", "loud", loudest);
    }
    if (allCount > 0) {
        double fullShare[kBandCount];
        for (int i = 0; i < kBandCount; ++i) fullShare[i] = 100.0 * allFull[i] / allCount;
        printRow("track", "full", fullShare);
        std::fprintf(out, "frames at full, whole track, bands 0-7 (per cent, one decimal):");
        for (int i = 0; i < 8; ++i) std::fprintf(out, " %.1f", fullShare[i]);
        std::fprintf(out, "\n");
    }

    // The threshold of 3 matches the "3x" in the line printed below.
    const ClickReport clicks = checkBoundaries(score, audio, 3.0);
    std::fprintf(out, "\nnote boundaries: %zu checked, %zu sharper than 3x the sound beside them; worst %.2f at %.3f s\n",
                 clicks.boundaries, clicks.suspects, clicks.worst, clicks.worstTime);
}

}  // namespace lv::music
