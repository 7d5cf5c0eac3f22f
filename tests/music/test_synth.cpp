// The synthesiser on short snippets: same score gives the same samples, nothing clips (true
// peak included), notes start and end without clicks, the spectrum lands in the display bands it
// should and reads as the player reads it, loudness is measured as meters do, and the Ogg file
// round-trips.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "analyse.h"
#include "app/music_bands.h"
#include "dsp.h"
#include "ogg_io.h"
#include "platform/audio/analysis.h"
#include "render.h"
#include "score.h"

using namespace lv::music;

namespace {

// Two bars at 128 BPM with every instrument kind, sends, sidechain and automation.
const std::string kSnippet =
    "tempo 128\n"
    "seed 7\n"
    "length 3.75\n"
    "master gain=0 ceiling=-1.0\n"
    "instrument kick  kick  level=-3 sidechain=1\n"
    "instrument snare snare level=-12 reverb=0.3\n"
    "instrument clap  clap  level=-10\n"
    "instrument hat   hat   level=-18 pan=0.3\n"
    "instrument bass  bass  level=-10 duck=0.5\n"
    "instrument lead  lead  level=-12 delay=0.3 reverb=0.3\n"
    "instrument pad   pad   level=-14 reverb=0.4 attack=0.05 release=0.3 duck=0.4\n"
    "instrument wind  noise level=-18 attack=0.2 release=0.2\n"
    "instrument riser riser level=-18\n"
    "pattern k kick\n| x... x... x... x.x. |\n"
    "pattern s snare\n| .... x... .... rrrr |\n"
    "pattern c clap\n| .... x... .... x... |\n"
    "pattern h hat\n| xoxo xoxo Xoxo xoxo |\n"
    "pattern b bass\n| . A2 A2 A3  . A2 A2 A2  . F2 F2 F3  . G2 G2 G2 |\n"
    "pattern l lead\n| A4 - - C5  - - E5 -  D5 - C5 -  B4 - C5 - |\n"
    "pattern p pad\n| A3+C4+E4 --- ---- ---- -- .. |\n"
    "pattern w wind\n| C4 --- ---- -- .. .... |\n"
    "pattern r riser\n| A2 --- ---- ---- --- . |\n"
    "section a bars=2\n"
    "  play k\n  play s\n  play c\n  play h\n  play b\n  play l\n  play p\n  play w\n  play r\n"
    "  ramp pad.cutoff 400 3000\n"
    "  ramp wind.cutoff 300 6000\n";

Score snippet(const std::string& text = kSnippet) {
    Score s;
    std::string error;
    EXPECT_TRUE(parseScore(text, "snippet", s, &error)) << error;
    return s;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

StereoBuffer toStereo(const std::vector<double>& l, const std::vector<double>& r) {
    StereoBuffer b;
    b.left.assign(l.begin(), l.end());
    b.right.assign(r.begin(), r.end());
    return b;
}

}  // namespace

TEST(Synth, SameScoreSameSamplesAndTheSeedReachesTheNoise) {
    const Score s = snippet();
    StereoBuffer a, b;
    renderScore(s, a);
    renderScore(s, b);
    ASSERT_EQ(a.frames(), static_cast<size_t>(3.75 * 44100 + 0.5));
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(levels(a, 0, a.frames()).rms, 0.05);  // it is not silence that matches

    StereoBuffer c;
    renderScore(snippet(replaced(kSnippet, "seed 7", "seed 8")), c);
    EXPECT_NE(a.left, c.left);
}

TEST(Synth, TheLimiterKeepsEveryMixUnderTheCeiling) {
    // Far too hot on purpose: +18 dB into the saturation and limiter.
    StereoBuffer hot;
    const LimiterStats stats = renderScore(snippet(replaced(kSnippet, "master gain=0", "master gain=18")), hot);
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    const LevelStats l = levels(hot, 0, hot.frames());
    EXPECT_LE(l.peak, ceiling + 1e-6);
    EXPECT_GT(l.peak, ceiling * 0.97);  // and it is actually driven against it
    EXPECT_GT(stats.maxReductionDb, 1.0);

    // Below the ceiling the limiter leaves the signal alone; above it, it turns the gain down
    // without a sample-level step (no gain change of more than 1% from one sample to the next).
    std::vector<double> quietL(4410), quietR(4410), loudL(44100), loudR(44100);
    for (size_t i = 0; i < quietL.size(); ++i) quietL[i] = quietR[i] = 0.5 * std::sin(i * 0.05);
    const std::vector<double> quietCopy = quietL;
    EXPECT_EQ(limit(quietL, quietR, 0.9, 0.1).maxReductionDb, 0.0);
    EXPECT_EQ(quietL, quietCopy);
    for (size_t i = 0; i < loudL.size(); ++i) {
        const double burst = (i >= 20000 && i < 20100) ? 4.0 : 0.5;  // a 2 ms spike to 4.0
        loudL[i] = burst * std::sin(i * 0.05);
        loudR[i] = -loudL[i];
    }
    std::vector<double> ref = loudL;
    limit(loudL, loudR, 0.9, 0.1);
    double prevGain = 1.0, maxStep = 0.0, peak = 0.0;
    for (size_t i = 0; i < loudL.size(); ++i) {
        peak = std::max({peak, std::fabs(loudL[i]), std::fabs(loudR[i])});
        if (std::fabs(ref[i]) > 0.05) {
            const double g = loudL[i] / ref[i];
            if (i > 0 && std::fabs(ref[i - 1]) > 0.05) maxStep = std::max(maxStep, std::fabs(g - prevGain));
            prevGain = g;
        }
    }
    EXPECT_LE(peak, 0.9);
    EXPECT_LT(maxStep, 0.01);
}

// A sine at a quarter of the sample rate, sampled 45 degrees off its crests: every sample is
// at 0.707 of the wave's height. The meter finds the height; the limiter holds the height, not
// the samples, under the ceiling.
TEST(Synth, TruePeakIsTheWaveformBetweenTheSamples) {
    // Faded in and out over 50 ms: a wave cut off dead would ring above its height (as it does
    // in a converter too).
    const size_t n = 44100, fade = 2205;
    std::vector<double> l(n), r(n);
    for (size_t i = 0; i < n; ++i) {
        const double edge = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
        l[i] = r[i] = 0.9 * (0.5 - 0.5 * std::cos(kPi * edge)) * std::sin(kPi / 2.0 * double(i) + kPi / 4.0);
    }
    const StereoBuffer wave = toStereo(l, r);
    EXPECT_NEAR(levels(wave, 0, n).peak, 0.9 * std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(20.0 * std::log10(truePeak(wave)), 20.0 * std::log10(0.9), 0.01);

    const double ceiling = 0.5;
    limit(l, r, ceiling, 0.1);
    const StereoBuffer limited = toStereo(l, r);
    EXPECT_LE(truePeak(limited), ceiling * 1.005);
    EXPECT_GT(truePeak(limited), ceiling * 0.97);
}

// Integrated loudness as ITU-R BS.1770 defines it: a 1 kHz sine of amplitude A in both channels
// reads 20 log10(A) LUFS (the K-weighting gives 1 kHz +0.69 dB, which the -0.691 offset takes
// back, and two channels add 3 dB to the 0.5 mean square); 40 Hz is weighted -5.56 dB and 6 kHz
// +4.03 dB (the standard's filter responses). Silence after the tone is gated out; only the
// three blocks that straddle its end count, as the standard has them (-0.13 dB).
TEST(Synth, LoudnessIsKWeightedAndGated) {
    auto tone = [](double amplitude, double hz, double seconds, double silenceAfter) {
        const size_t n = static_cast<size_t>(seconds * 44100), quiet = static_cast<size_t>(silenceAfter * 44100);
        std::vector<double> x(n + quiet, 0.0);
        for (size_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0 * kPi * hz * double(i) / 44100.0);
        return toStereo(x, x);
    };
    const struct {
        double amplitude, hz, seconds, silenceAfter, lufs, tolerance;
    } cases[] = {
        {0.1, 997.0, 5.0, 0.0, -20.0, 0.03},    // -20 dBFS at 1 kHz
        {0.1, 997.0, 5.0, 10.0, -20.13, 0.03},  // the same, then silence
        {0.1, 40.0, 5.0, 0.0, -26.25, 0.05},    // a low sine weighs less (38 Hz high-pass)
        {0.1, 6000.0, 5.0, 0.0, -16.66, 0.05},  // a high one more (the head's shelf)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_NEAR(integratedLoudness(tone(c.amplitude, c.hz, c.seconds, c.silenceAfter)), c.lufs, c.tolerance);
    }
    EXPECT_LE(integratedLoudness(tone(0.0, 997.0, 2.0, 0.0)), -70.0);
}

// musicgen's band figures are the player's: the same mix read by the player's spectrum and band
// reduction gives the same levels, frame after frame.
TEST(Synth, BandsReadAsThePlayerReadsThem) {
    StereoBuffer out;
    renderScore(snippet(), out);
    std::vector<float> interleaved(out.frames() * 2), mono(out.frames());
    for (size_t i = 0; i < out.frames(); ++i) {
        interleaved[2 * i] = out.left[i];
        interleaved[2 * i + 1] = out.right[i];
        mono[i] = 0.5f * (out.left[i] + out.right[i]);
    }
    const lv::audio::PcmView pcm{interleaved.data(), static_cast<std::int64_t>(out.frames()), 2};
    int compared = 0, differing = 0, full = 0;
    for (size_t end = 1470; end < out.frames(); end += 1470) {  // 30 frames a second
        float ours[kBandCount], spectrum[kSpectrumBins], player[kMusicBands];
        bandLevels(mono, end, ours);
        ASSERT_TRUE(lv::audio::spectrumAt(pcm, static_cast<std::int64_t>(end), 2 * kSpectrumBins, spectrum));
        reduceSpectrumToBands(spectrum, player);
        for (int b = 0; b < kBandCount; ++b) {
            ++compared;
            full += player[b] >= kBandFull;
            // Float against double can move a level across a step of the integer scale.
            EXPECT_NEAR(ours[b], player[b], 1.01f / 127.0f) << "band " << b << " at frame " << end;
            differing += ours[b] != player[b];
        }
    }
    EXPECT_LT(differing, compared / 100);
    EXPECT_GT(full, 0);  // the snippet is loud enough to reach the top somewhere
}

// Every kind's voice, alone: it starts from silence and ends in silence, and the waveform is no
// sharper at its first and last millisecond than in the sound right beside them.
TEST(Synth, EveryVoiceStartsAndEndsWithoutAClick) {
    const Score s = snippet();
    for (size_t i = 0; i < s.instruments.size(); ++i) {
        const Note* note = nullptr;
        for (const Note& n : s.notes)
            if (n.instrument == static_cast<int>(i)) {
                note = &n;
                break;
            }
        ASSERT_NE(note, nullptr);
        std::vector<double> l, r;
        renderNote(s, *note, l, r);
        SCOPED_TRACE(s.instruments[i].name);
        ASSERT_GT(l.size(), 441u);
        double peak = 0.0;
        for (size_t k = 0; k < l.size(); ++k) peak = std::max({peak, std::fabs(l[k]), std::fabs(r[k])});
        ASSERT_GT(peak, 0.01);
        EXPECT_LT(std::fabs(l.front()) + std::fabs(r.front()), peak * 0.01);
        EXPECT_LT(std::fabs(l.back()) + std::fabs(r.back()), peak * 0.01);
        // Pad the voice with silence so the boundaries sit inside the buffer.
        std::vector<double> pl(441, 0.0), pr(441, 0.0);
        pl.insert(pl.end(), l.begin(), l.end());
        pr.insert(pr.end(), r.begin(), r.end());
        pl.insert(pl.end(), 441, 0.0);
        pr.insert(pr.end(), 441, 0.0);
        const StereoBuffer b = toStereo(pl, pr);
        EXPECT_LT(boundarySharpness(b, 441), 2.0);
        EXPECT_LT(boundarySharpness(b, 441 + l.size()), 2.0);
    }
}

// The detector itself: a tone that starts or stops dead is caught.
TEST(Synth, TheClickDetectorCatchesAHardCut) {
    std::vector<double> l(4410, 0.0);
    for (size_t i = 1000; i < 3000; ++i) l[i] = 0.5 * std::sin(2.0 * 3.14159265 * 220.0 * (i - 1000) / 44100.0 + 1.0);
    const StereoBuffer b = toStereo(l, l);
    EXPECT_GT(boundarySharpness(b, 1000), 10.0);
    EXPECT_GT(boundarySharpness(b, 3000), 10.0);
}

TEST(Synth, TheMixHasNoClicksAtNoteBoundaries) {
    const Score s = snippet();
    StereoBuffer out;
    renderScore(s, out);
    const ClickReport r = checkBoundaries(s, out, 3.0);
    EXPECT_GT(r.boundaries, 100u);
    EXPECT_EQ(r.suspects, 0u) << "worst " << r.worst << " at " << r.worstTime << " s";
}

TEST(Synth, KickMovesTheLowBandsAndHatsTheTopOnes) {
    // Silence and a full-scale tone exactly on bin 10 (band 9): the extremes of the scale.
    std::vector<float> mono(4096, 0.0f);
    float bands[kBandCount];
    bandLevels(mono, 4096, bands);
    for (float v : bands) EXPECT_FLOAT_EQ(v, -3.0f / 127.0f);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * 10.0 * i / 2048.0));
    bandLevels(mono, 4096, bands);
    EXPECT_FLOAT_EQ(bands[9], 128.0f / 127.0f);
    EXPECT_LT(bands[20], 0.0f);

    auto soloBands = [](const char* name, double at, double& low, double& high) {
        const std::string text = std::string("tempo 128\nlength 1\ninstrument kick kick level=-3\n") +
                                 "instrument hat hat level=-18\n" + "pattern p " + name + "\n| x... .... .... .... |\n" +
                                 "section a bars=1\n  play p\n";
        Score s = snippet(text);
        StereoBuffer out;
        renderScore(s, out);
        std::vector<float> m(out.frames());
        for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (out.left[i] + out.right[i]);
        float b[kBandCount];
        bandLevels(m, static_cast<size_t>(at * 44100), b);
        low = (b[0] + b[1] + b[2] + b[3]) / 4.0;
        high = (b[26] + b[27] + b[28] + b[29] + b[30] + b[31]) / 6.0;
    };
    // Band means 40 ms after a kick and 30 ms after a hat (default settings of each kind).
    double low, high;
    soloBands("kick", 0.04, low, high);
    EXPECT_GT(low, 0.45);
    EXPECT_LT(high, 0.05);  // at most a trace of the click up there
    soloBands("hat", 0.03, low, high);
    EXPECT_GT(high, 0.1);
    EXPECT_LT(low, 0.0);
}

TEST(Synth, OggRoundTripIsStereo44kAndReproducible) {
    Score s = snippet(replaced(kSnippet, "length 3.75", "length 1.0"));
    StereoBuffer audio;
    renderScore(s, audio);
    const std::string dir = ::testing::TempDir() + std::to_string(::getpid()) + "_";
    const std::string a = dir + "musicgen_a.ogg", b = dir + "musicgen_b.ogg";
    std::string error;
    ASSERT_TRUE(encodeOgg(audio, a, 0.5f, &error)) << error;
    ASSERT_TRUE(encodeOgg(audio, b, 0.5f, &error)) << error;
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(a), bytes(b));
    EXPECT_FALSE(std::ifstream(a + ".part").good());  // the temporary was renamed away

    StereoBuffer decoded;
    long rate = 0;
    ASSERT_TRUE(decodeOgg(a, decoded, rate, &error)) << error;
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(decoded.frames(), audio.frames());
    const double inPeak = levels(audio, 0, audio.frames()).peak, outPeak = levels(decoded, 0, decoded.frames()).peak;
    EXPECT_NEAR(outPeak, inPeak, 0.1);
    const double inRms = levels(audio, 0, audio.frames()).rms, outRms = levels(decoded, 0, decoded.frames()).rms;
    EXPECT_NEAR(20.0 * std::log10(outRms), 20.0 * std::log10(inRms), 0.5);

    // Errors name the file; nothing half-written is left behind.
    EXPECT_FALSE(encodeOgg(audio, "/nonexistent/dir/x.ogg", 0.5f, &error));
    EXPECT_NE(error.find("/nonexistent/dir/x.ogg.part"), std::string::npos) << error;
    const std::string junk = dir + "musicgen_junk.ogg";
    std::ofstream(junk) << "not an ogg file";
    EXPECT_FALSE(decodeOgg(junk, decoded, rate, &error));
    EXPECT_NE(error.find(junk), std::string::npos) << error;
    std::remove(a.c_str());
    std::remove(b.c_str());
    std::remove(junk.c_str());
}
