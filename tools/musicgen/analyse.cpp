#include "analyse.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "dsp.h"

namespace lv::music {

namespace {

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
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

size_t toFrames(double s) { return static_cast<size_t>(std::max(0.0, s) * kSampleRate + 0.5); }

double db(double g) { return gainToDb(g); }

}  // namespace

void bandLevels(const std::vector<float>& mono, size_t end, float bands[kBandCount]) {
    std::vector<std::complex<double>> a(kFftSize);
    for (size_t i = 0; i < kFftSize; ++i) {
        const long idx = static_cast<long>(end) - static_cast<long>(kFftSize) + static_cast<long>(i);
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (kFftSize - 1));
        const double x = (idx >= 0 && idx < static_cast<long>(mono.size())) ? mono[idx] : 0.0;
        a[i] = x * w;
    }
    fft(a);
    double spectrum[kFftSize / 2];
    for (size_t k = 0; k < kFftSize / 2; ++k) spectrum[k] = std::abs(a[k]) / (kFftSize / 2.0);
    // Bin cursor carried from band to band; bin 0 (the constant component) belongs to none.
    int b = 0;
    for (int i = 0; i < kBandCount; ++i) {
        double peak = 0.0;
        int e = static_cast<int>(std::pow(2.0, i * 10.0 / 31.0));
        if (e <= b) e = b + 1;
        if (e > 1023) e = 1023;
        for (; b < e; ++b) peak = std::max(peak, spectrum[b + 1]);
        int y = static_cast<int>(std::sqrt(peak) * 3.0 * 127.0 - 4.0);
        if (y > 127) y = 127;
        bands[i] = static_cast<float>((y + 1) / 127.0);
    }
}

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

double boundarySharpness(const StereoBuffer& audio, size_t at) {
    const long a = static_cast<long>(at);
    const long ms = static_cast<long>(kSampleRate / 1000.0);
    const double edge = maxSecondDiff(audio, a - ms, a + ms);
    const double beside = std::max(maxSecondDiff(audio, a - 11 * ms, a - ms), maxSecondDiff(audio, a + ms, a + 11 * ms));
    // Below -80 dB a jump is inaudible whatever the ratio.
    return edge < 1e-4 ? 0.0 : edge / std::max(beside, 1e-4);
}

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
    std::fprintf(out, "peak %.4f (%.2f dBFS)   RMS %.2f dBFS\n", all.peak, db(all.peak), db(all.rms));
    // Where the sound ends: the last sample above -60 dBFS.
    size_t last = 0;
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
    const int bars = static_cast<int>(std::ceil(frames / kSampleRate / bar - 1e-9));
    for (int b = 0; b < bars; ++b) {
        double lowSum = 0, midSum = 0, highSum = 0;
        double lowMin = 9, lowMax = -9, highMin = 9, highMax = -9;
        int count = 0;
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
        if (count == 0) break;
        const LevelStats st = levels(audio, toFrames(b * bar), toFrames((b + 1) * bar));
        std::fprintf(out, "%4d %8.0f %8.2f %10.3f %10.3f %10.3f %10.3f %10.3f\n", b + 1, b * bar * 1000.0, db(st.rms),
                     lowSum / count, lowMax - lowMin, midSum / count, highSum / count, highMax - highMin);
    }

    // Every band per section, in per cent of full: mean and swing (max-min) over the frames.
    std::fprintf(out, "\nbands per section (per cent; mean / swing), bands 0..31:\n");
    for (const Section& s : score.sections) {
        double sum[kBandCount] = {}, lo[kBandCount], hi[kBandCount];
        std::fill(lo, lo + kBandCount, 9.0);
        std::fill(hi, hi + kBandCount, -9.0);
        int count = 0;
        for (double t = s.start; t < s.end && toFrames(t) < frames; t += 1.0 / 30.0, ++count) {
            float bands[kBandCount];
            bandLevels(mono, toFrames(t), bands);
            for (int i = 0; i < kBandCount; ++i) {
                sum[i] += bands[i];
                lo[i] = std::min(lo[i], double(bands[i]));
                hi[i] = std::max(hi[i], double(bands[i]));
            }
        }
        if (count == 0) continue;
        std::fprintf(out, "%-8s mean ", s.name.c_str());
        for (int i = 0; i < kBandCount; ++i) std::fprintf(out, "%4d", static_cast<int>(std::lround(100.0 * sum[i] / count)));
        std::fprintf(out, "\n%-8s swing", "");
        for (int i = 0; i < kBandCount; ++i) std::fprintf(out, "%4d", static_cast<int>(std::lround(100.0 * (hi[i] - lo[i]))));
        std::fprintf(out, "\n");
    }

    const ClickReport clicks = checkBoundaries(score, audio, 3.0);
    std::fprintf(out, "\nnote boundaries: %zu checked, %zu sharper than 3x the sound beside them; worst %.2f at %.3f s\n",
                 clicks.boundaries, clicks.suspects, clicks.worst, clicks.worstTime);
}

}  // namespace lv::music
