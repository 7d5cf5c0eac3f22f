// Level and spectrum of sample buffers at a position (the pure computations behind the
// player's analysis calls).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "ogg_fixture.h"
#include "platform/audio/analysis.h"

using lv::audio::kMonoMix;
using lv::audio::levelAt;
using lv::audio::PcmView;
using lv::audio::spectrumAt;

namespace {

// The frequency is `bin` cycles per 2048 frames, so a whole bin falls exactly on a bin of a
// 2048-point transform and a whole number of cycles fills the window.
std::vector<float> sineFrames(long frames, int channels, double bin, double amplitude, double phase = 0.0,
                              std::vector<float> gain = {}) {
    if (gain.empty()) gain.assign(std::size_t(channels), 1.0f);
    std::vector<float> s(std::size_t(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[std::size_t(i * channels + c)] =
                float(gain[std::size_t(c)] * amplitude * std::sin(2.0 * audiotest::kPi * bin * double(i) / 2048.0 + phase));
    return s;
}

// The frame count is the sample count divided by the channel count.
PcmView view(const std::vector<float>& s, int channels) { return {s.data(), long(s.size()) / channels, channels}; }

}  // namespace

TEST(AudioSpectrum, SineCentredOnABinReadsItsAmplitudeThere) {
    struct Case {
        int bin;
        double amplitude;
        double phase;
    };
    // Each case reads the last 2048 of 6000 frames. The tolerance on the centre bin is 0.1% of the
    // amplitude.
    const Case cases[] = {{1, 1.0, 0.0}, {5, 0.5, 1.0}, {93, 0.25, 2.5}, {512, 1.0, 0.3}, {1000, 0.125, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        const auto s = sineFrames(6000, 2, c.bin, c.amplitude, c.phase);
        float mags[1024];
        ASSERT_TRUE(spectrumAt(view(s, 2), 6000, 2048, mags));
        EXPECT_NEAR(mags[c.bin], c.amplitude, 1e-3 * c.amplitude);
        // The Hann window spreads a centred sine into its two neighbours only, at half height.
        if (c.bin > 1) {
            EXPECT_NEAR(mags[c.bin - 1], c.amplitude / 2, 1e-3);
        }
        EXPECT_NEAR(mags[c.bin + 1], c.amplitude / 2, 1e-3);
        // Bins more than one away from the centre must stay below 1e-4, which shows no leakage for
        // whole-cycle sines.
        for (int k = 0; k < 1024; ++k)
            if (std::abs(k - c.bin) > 1) {
                ASSERT_LT(mags[k], 1e-4) << "bin " << k;
            }
    }
}

TEST(AudioSpectrum, ConstantReadsInBinZeroOnly) {
    // The sign does not matter: a constant −0.3 reads 0.3 in bin 0 and in its neighbour.
    const std::vector<float> s(4096, -0.3f);
    float mags[1024];
    ASSERT_TRUE(spectrumAt(view(s, 1), 4096, 2048, mags));
    EXPECT_NEAR(mags[0], 0.3f, 1e-5);
    EXPECT_NEAR(mags[1], 0.3f, 1e-5);  // the window's spread, on the sine scale
    for (int k = 2; k < 1024; ++k) ASSERT_LT(mags[k], 1e-5) << k;
}

TEST(AudioSpectrum, MonoMixAveragesTheChannels) {
    // Opposite channels cancel; one silent channel halves the amplitude.
    struct Case {
        std::vector<float> gain;
        double expected;
    };
    // The mono mix averages the channels: gains (1, −1) cancel, and (1, 0) halves the result. The
    // level check expects the sine's RMS of amplitude/√2, within 1e-3, over 2205 frames.
    const Case cases[] = {{{1.0f, -1.0f}, 0.0}, {{1.0f, 0.0f}, 0.5}, {{0.0f, 1.0f}, 0.5}, {{1.0f, 1.0f}, 1.0}};
    for (const Case& c : cases) {
        const auto s = sineFrames(4096, 2, 40, 1.0, 0.0, c.gain);
        float mags[1024];
        ASSERT_TRUE(spectrumAt(view(s, 2), 4096, 2048, mags));
        EXPECT_NEAR(mags[40], c.expected, 1e-3);
        EXPECT_NEAR(levelAt(view(s, 2), 4096, 2205, kMonoMix, true), c.expected / std::sqrt(2.0), 1e-3);
    }
}

// Windows ending at 10000 and at 14096 fall just before and just after the burst at [10000,
// 12048). Positions at 0, below 0 and past the buffer read exactly zero too.
TEST(AudioSpectrum, LooksAtTheSamplesEndingAtThePosition) {
    // Silence, a 2048-frame burst at [10000, 12048), silence.
    std::vector<float> s(20000, 0.0f);
    const auto burst = sineFrames(2048, 1, 10, 1.0);
    std::copy(burst.begin(), burst.end(), s.begin() + 10000);
    float mags[1024];
    ASSERT_TRUE(spectrumAt(view(s, 1), 12048, 2048, mags));
    EXPECT_NEAR(mags[10], 1.0f, 1e-3);
    for (long end : {10000L, 14096L, 0L, -5000L, 30000L}) {
        SCOPED_TRACE(end);
        ASSERT_TRUE(spectrumAt(view(s, 1), end, 2048, mags));
        for (int k = 0; k < 1024; ++k) ASSERT_EQ(mags[k], 0.0f) << k;  // exactly: silence is silence
    }
    // Half the window before the start of the buffer: silence there, half the energy.
    const auto full = sineFrames(4096, 1, 10, 1.0);
    // Ending at 1024 means the window covers [−1024, 1024), so half of it holds real samples.
    ASSERT_TRUE(spectrumAt(view(full, 1), 1024, 2048, mags));
    EXPECT_GT(mags[10], 0.2f);
    EXPECT_LT(mags[10], 0.8f);
}

// The result is compared bit for bit across two calls and another thread, so it depends only on
// the samples and the position.
TEST(AudioSpectrum, SameSamplesAndPositionGiveIdenticalSpectraOnAnyThread) {
    const auto s = sineFrames(50000, 2, 77.3, 0.6);
    float a[1024], b[1024], c[1024];
    ASSERT_TRUE(spectrumAt(view(s, 2), 33333, 2048, a));
    ASSERT_TRUE(spectrumAt(view(s, 2), 33333, 2048, b));
    std::thread t([&] { spectrumAt(view(s, 2), 33333, 2048, c); });
    t.join();
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
}

TEST(AudioSpectrum, OtherSizesAndBadRequests) {
    // Both 256 and 32768 are accepted, and each writes size / 2 values. The rejected 128 and 65536
    // show the range ends at those sizes. Zero, negative sizes and non-powers of two are refused
    // without writing anything.
    const auto s = sineFrames(40000, 1, 8, 1.0);  // bin 8 of 2048 is bin 1 of 256, bin 128 of 32768
    std::vector<float> mags(16384, -7.0f);
    ASSERT_TRUE(spectrumAt(view(s, 1), 40000, 256, mags.data()));
    EXPECT_NEAR(mags[1], 1.0f, 1e-3);
    EXPECT_EQ(mags[128], -7.0f);  // 128 values written, no more
    ASSERT_TRUE(spectrumAt(view(s, 1), 40000, 32768, mags.data()));
    EXPECT_NEAR(mags[128], 1.0f, 1e-3);
    for (int bad : {0, 100, 128, 2047, 65536, -2048}) {
        std::vector<float> untouched(1024, -7.0f);
        EXPECT_FALSE(spectrumAt(view(s, 1), 40000, bad, untouched.data())) << bad;
        EXPECT_EQ(untouched[0], -7.0f);
    }
    float m[1024];
    // An empty view reads as silence at any position and still returns true.
    EXPECT_TRUE(spectrumAt(PcmView{}, 100, 2048, m));  // an empty buffer is silence
    EXPECT_EQ(m[0], 0.0f);
}

TEST(AudioLevel, RmsAndPeakOverTheFramesEndingAtThePosition) {
    // The right channel has half the gain, so its RMS is 0.5·√0.5, and the mono mix averages to
    // 0.75 amplitude.
    const auto sine = sineFrames(44100, 2, 93, 1.0, 0.0, {1.0f, 0.5f});
    const std::vector<float> ones(4410, 1.0f);
    struct Case {
        const char* what;
        PcmView pcm;
        long end, count;
        int channel;
        bool rms;
        double expected;
    };
    // Frames outside the buffer count as zero, but the divisor is still the full count. Ending at
    // 1102 leaves 1102 real frames of 2205, hence √(1102/2205).
    const Case cases[] = {
        {"full-scale sine, left", view(sine, 2), 30000, 2205, 0, true, std::sqrt(0.5)},
        {"half-scale sine, right", view(sine, 2), 30000, 2205, 1, true, 0.5 * std::sqrt(0.5)},
        {"mono mix", view(sine, 2), 30000, 2205, kMonoMix, true, 0.75 * std::sqrt(0.5)},
        {"peak of the left", view(sine, 2), 30000, 2205, 0, false, 1.0},
        {"window half before the start", view(ones, 1), 1102, 2205, kMonoMix, true, std::sqrt(1102.0 / 2205.0)},
        {"window half past the end", view(ones, 1), 4410 + 1103, 2205, kMonoMix, true, std::sqrt(1102.0 / 2205.0)},
        {"past the end", view(ones, 1), 9000, 2205, kMonoMix, true, 0.0},
        {"no frames", view(ones, 1), 2000, 0, kMonoMix, true, 0.0},
        {"no such channel", view(ones, 1), 2000, 100, 1, true, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(levelAt(c.pcm, c.end, c.count, c.channel, c.rms), c.expected, 2e-3) << c.what;
    // At 22050 Hz, 0.05 s is 1102.5 frames, which comes out as 1103.
    EXPECT_EQ(lv::audio::framesForSeconds(0.05, 44100), 2205);
    EXPECT_EQ(lv::audio::framesForSeconds(0.05, 22050), 1103);
}
