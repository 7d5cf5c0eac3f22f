#include "platform/audio/analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <vector>

namespace lv::audio {
namespace {

constexpr int kMinFftLog2 = 8;
constexpr int kMaxFftLog2 = 15;
constexpr double kPi = 3.14159265358979323846;

// One FFT size: its plan and its window. Plans are made once, with FFTW_ESTIMATE so that every
// process computes with the same plan (bit-identical spectra run after run), and unaligned so
// any buffer will do. fftwf_execute_dft_r2c on an existing plan is safe from any thread; the
// planner is not, so making a plan is serialised.
struct FftSetup {
    fftwf_plan plan = nullptr;
    std::vector<float> window;
};

FftSetup g_setups[kMaxFftLog2 - kMinFftLog2 + 1];
std::once_flag g_setupOnce[kMaxFftLog2 - kMinFftLog2 + 1];
std::mutex g_plannerMutex;

const FftSetup* setupFor(int log2) {
    const int slot = log2 - kMinFftLog2;
    std::call_once(g_setupOnce[slot], [&] {
        const int n = 1 << log2;
        FftSetup& s = g_setups[slot];
        // Periodic Hann: a sine centred on a bin leaks into its two neighbours only.
        s.window.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) s.window[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * kPi * i / n));
        std::vector<float> in(static_cast<std::size_t>(n));
        std::vector<std::complex<float>> out(static_cast<std::size_t>(n / 2 + 1));
        std::lock_guard<std::mutex> lock(g_plannerMutex);
        s.plan = fftwf_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftwf_complex*>(out.data()),
                                    FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_DESTROY_INPUT);
    });
    return &g_setups[slot];
}

// Average of all channels of one frame; silence outside the buffer.
inline double monoSample(const PcmView& pcm, std::int64_t frame) {
    if (frame < 0 || frame >= pcm.frames) return 0.0;
    const float* f = pcm.samples + frame * pcm.channels;
    double sum = 0.0;
    for (int c = 0; c < pcm.channels; ++c) sum += f[c];
    return sum / pcm.channels;
}

}  // namespace

std::int64_t framesForSeconds(double seconds, int rate) {
    const double f = std::floor(seconds * rate + 0.5);
    if (!(f >= 1.0)) return 1;
    return f > 1e15 ? std::int64_t(1e15) : std::int64_t(f);
}

float levelAt(const PcmView& pcm, std::int64_t endFrame, std::int64_t count, int channel, bool rms) {
    if (count <= 0 || pcm.channels <= 0 || !pcm.samples || channel >= pcm.channels || channel < kMonoMix) return 0.0f;
    const std::int64_t from = std::max<std::int64_t>(endFrame - count, 0);
    const std::int64_t to = std::min(endFrame, pcm.frames);
    double sumSquares = 0.0;
    double peak = 0.0;
    for (std::int64_t f = from; f < to; ++f) {
        const double v = channel == kMonoMix ? monoSample(pcm, f) : double(pcm.samples[f * pcm.channels + channel]);
        sumSquares += v * v;
        peak = std::max(peak, std::fabs(v));
    }
    // Frames outside the buffer are silence: they count in the mean, with nothing in the sum.
    return rms ? float(std::sqrt(sumSquares / double(count))) : float(peak);
}

bool spectrumAt(const PcmView& pcm, std::int64_t endFrame, int fftSize, float* magnitudes) {
    int log2 = kMinFftLog2;
    while (log2 <= kMaxFftLog2 && (1 << log2) != fftSize) ++log2;
    if (log2 > kMaxFftLog2 || !magnitudes) return false;
    const FftSetup* setup = setupFor(log2);
    if (!setup->plan) return false;

    const int n = fftSize;
    thread_local std::vector<float> in;
    thread_local std::vector<std::complex<float>> out;
    if (in.size() < std::size_t(n)) in.resize(std::size_t(n));
    if (out.size() < std::size_t(n / 2 + 1)) out.resize(std::size_t(n / 2 + 1));

    const std::int64_t first = endFrame - n;
    const bool usable = pcm.samples && pcm.channels > 0;
    for (int i = 0; i < n; ++i)
        in[std::size_t(i)] = usable ? float(monoSample(pcm, first + i)) * setup->window[std::size_t(i)] : 0.0f;
    fftwf_execute_dft_r2c(setup->plan, in.data(), reinterpret_cast<fftwf_complex*>(out.data()));

    // The window's sum is n / 2: a sine of amplitude A gives |X[k]| = A * n / 4 in its bin, a
    // constant c gives |X[0]| = c * n / 2.
    const float sineScale = 4.0f / float(n);
    magnitudes[0] = std::abs(out[0]) * (2.0f / float(n));
    for (int k = 1; k < n / 2; ++k) magnitudes[k] = std::abs(out[std::size_t(k)]) * sineScale;
    return true;
}

}  // namespace lv::audio
