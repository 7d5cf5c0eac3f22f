#pragma once
// True peak: the largest magnitude of the waveform a digital-to-analogue converter (or a lossy
// codec's decoder) rebuilds from the samples, found by 4x oversampling as loudness meters do
// (ITU-R BS.1770). Between two samples the waveform can rise above both of them: a sine at a
// quarter of the sample rate, sampled 45 degrees off its crests, has samples at 0.707 of its
// true height.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "dsp.h"

namespace lv::music {

class TruePeakMeter {
public:
    static constexpr int kTaps = 32;  // per interpolated point: samples i - 15 .. i + 16

    TruePeakMeter() {
        // Windowed sinc (Kaiser, beta 8) for the points a quarter, half and three quarters of
        // the way from sample i to sample i + 1.
        auto besselI0 = [](double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k) {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        const double beta = 8.0, half = kTaps / 2.0;
        for (int p = 0; p < 3; ++p) {
            const double frac = (p + 1) / 4.0;
            for (int j = 0; j < kTaps; ++j) {
                const double t = frac - (j - (kTaps / 2 - 1));  // distance from sample i + j - 15
                const double sinc = std::fabs(t) < 1e-12 ? 1.0 : std::sin(kPi * t) / (kPi * t);
                const double r = t / half;
                const double window = std::fabs(r) < 1.0 ? besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta) : 0.0;
                kernel_[p][j] = sinc * window;
            }
        }
    }

    // The largest magnitude at sample i and at the three points after it, up to sample i + 1.
    // Samples outside 0 .. n - 1 count as silence.
    template <typename T>
    double at(const T* x, long n, long i) const {
        double peak = std::fabs(double(x[i]));
        const long first = i - (kTaps / 2 - 1);
        const bool inside = first >= 0 && first + kTaps <= n;
        for (int p = 0; p < 3; ++p) {
            double v = 0.0;
            if (inside) {
                for (int j = 0; j < kTaps; ++j) v += double(x[first + j]) * kernel_[p][j];
            } else {
                for (int j = 0; j < kTaps; ++j) {
                    const long k = first + j;
                    if (k >= 0 && k < n) v += double(x[k]) * kernel_[p][j];
                }
            }
            peak = std::max(peak, std::fabs(v));
        }
        return peak;
    }

    // The true peak of a whole channel, linear.
    template <typename T>
    double of(const T* x, long n) const {
        double peak = 0.0;
        for (long i = 0; i < n; ++i) peak = std::max(peak, at(x, n, i));
        return peak;
    }

private:
    std::array<std::array<double, kTaps>, 3> kernel_{};
};

}  // namespace lv::music
