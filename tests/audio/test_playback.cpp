// The playback clock (what is being heard) and the mixing of one stream, driven with chosen
// times instead of a device.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/playback.h"

using lv::audio::Channel;
using lv::audio::OutputConfig;
using lv::audio::Pcm;

namespace {

// A stream whose samples say where they are: left = frame / 1e5, right = -frame / 1e5.
std::shared_ptr<Pcm> rampPcm(long frames, int channels, int rate) {
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = channels;
    pcm->rate = rate;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) pcm->samples.push_back(float(c == 1 ? -i : i) / 1e5f);
    return pcm;
}

OutputConfig device(int rate = 44100, int buffer = 1024) {
    OutputConfig o;
    o.silent = false;
    o.rate = rate;
    o.bufferFrames = buffer;
    o.queuedBuffers = 2;
    return o;
}

}  // namespace

TEST(AudioClock, SilentOutputRunsInRealTime) {
    Channel ch(rampPcm(44100, 2, 44100), OutputConfig{});  // one second
    EXPECT_EQ(ch.position(5.0), 0.0);
    ch.play(true, 10.0);
    EXPECT_NEAR(ch.position(10.25), 0.25 * 44100, 1e-6);
    ch.stop(10.5);
    EXPECT_NEAR(ch.position(12.0), 0.5 * 44100, 1e-6);  // frozen while stopped
    EXPECT_FALSE(ch.playing(12.0));
    ch.play(false, 20.0);  // on from where it stopped
    EXPECT_NEAR(ch.position(20.1), 0.6 * 44100, 1e-6);
    ch.play(false, 20.2);  // already playing: no change
    EXPECT_NEAR(ch.position(20.3), 0.8 * 44100, 1e-6);
    EXPECT_EQ(ch.position(25.0), 44100.0);  // heard to the end: stops there
    EXPECT_FALSE(ch.playing(25.0));
    ch.play(false, 30.0);  // an ended stream starts again from the beginning
    EXPECT_NEAR(ch.position(30.5), 0.5 * 44100, 1e-6);
    ch.play(true, 31.0);
    EXPECT_NEAR(ch.position(31.0), 0.0, 1e-6);
    EXPECT_TRUE(ch.setPosition(1000, 31.0));
    EXPECT_NEAR(ch.position(31.5), 1000 + 0.5 * 44100, 1e-6);
    EXPECT_FALSE(ch.setPosition(44101, 31.5));
}

TEST(AudioClock, DeviceOutputCountsOnlyWhatHasBeenHeard) {
    constexpr double B = 1024.0 / 44100.0;  // seconds per device buffer
    Channel ch(rampPcm(10 * 44100, 2, 44100), device());
    std::vector<float> out(2 * 1024);
    ch.play(true, 1.0);
    EXPECT_EQ(ch.position(1.5), 0.0);  // nothing asked for yet: nothing heard
    // Requests at t0, t0 + B, t0 + 2B: the first buffer is heard from t0 + 2B on.
    const double t0 = 2.0;
    for (int k = 0; k < 3; ++k) ch.mix(out.data(), 1024, t0 + k * B);
    struct Step {
        double time;
        double expected;
    };
    const Step steps[] = {
        {t0 + 2 * B, 0.0},
        {t0 + 2.5 * B, 512.0},
        {t0 + 2.99 * B, 0.99 * 1024},
        // The device is late: the position stops at the last buffer asked for, not beyond.
        {t0 + 20 * B, 2048.0},
    };
    for (const Step& s : steps) EXPECT_NEAR(ch.position(s.time), s.expected, 1e-6) << s.time;
    // A late request would put the position back (3072 - 2048 = 1024): it holds instead.
    ch.mix(out.data(), 1024, t0 + 20 * B);
    EXPECT_NEAR(ch.position(t0 + 20 * B), 2048.0, 1e-6);
    EXPECT_NEAR(ch.position(t0 + 21.5 * B), 2048.0 + 512.0, 1e-6);
}

TEST(AudioClock, DeviceOutputStartsFromThePlayPositionAndEndsWhenTheLastFrameIsHeard) {
    constexpr double B = 1024.0 / 44100.0;
    Channel ch(rampPcm(3000, 2, 44100), device());
    std::vector<float> out(2 * 1024);
    ch.play(true, 0.0);
    ASSERT_TRUE(ch.setPosition(1500, 0.0));
    for (int k = 0; k < 2; ++k) ch.mix(out.data(), 1024, k * B);
    EXPECT_EQ(ch.position(1.5 * B), 1500.0);  // still on its way to the loudspeaker
    EXPECT_TRUE(ch.playing(1.5 * B));
    ch.mix(out.data(), 1024, 2 * B);
    EXPECT_NEAR(ch.position(2.5 * B), 2012.0, 1e-6);
    EXPECT_EQ(ch.position(4 * B), 3000.0);
    EXPECT_FALSE(ch.playing(4 * B));
}

TEST(AudioMix, WritesTheStreamsFramesAtTheOutputRate) {
    struct Case {
        const char* what;
        int channels, rate;
        double step;  // stream frames per output frame
    };
    const Case cases[] = {
        {"stereo, same rate", 2, 44100, 1.0},
        {"mono to both sides", 1, 44100, 1.0},
        {"half rate, interpolated", 2, 22050, 0.5},
        {"double rate", 2, 88200, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch(rampPcm(100000, c.channels, c.rate), device());
        ch.play(true, 0.0);
        std::vector<float> out(2 * 512, 0.25f);  // mixing adds to what is there
        ch.mix(out.data(), 512, 0.0);
        ch.mix(out.data(), 512, 0.01);  // continues where the first buffer stopped
        for (int j = 0; j < 512; ++j) {
            const double frame = (512 + j) * c.step;
            ASSERT_NEAR(out[2 * j], 0.25 + (j * c.step + frame) / 1e5, 1e-5) << j;
            const double right = c.channels == 1 ? (j * c.step + frame) / 1e5 : -(j * c.step + frame) / 1e5;
            ASSERT_NEAR(out[2 * j + 1], 0.25 + right, 1e-5) << j;
        }
    }
}

TEST(AudioMix, StopsAtTheEndAndMixesNothingWhenStoppedOrSilent) {
    Channel ch(rampPcm(100, 2, 44100), device());
    std::vector<float> out(2 * 256, 0.0f);
    ch.mix(out.data(), 256, 0.0);  // not playing
    for (float v : out) ASSERT_EQ(v, 0.0f);
    ch.play(true, 0.0);
    ch.mix(out.data(), 256, 0.0);
    EXPECT_NEAR(out[2 * 99], 99 / 1e5, 1e-7);
    for (int j = 100; j < 256; ++j) ASSERT_EQ(out[2 * j], 0.0f) << j;

    Channel quiet(rampPcm(100, 2, 44100), OutputConfig{});
    quiet.play(true, 0.0);
    std::vector<float> none(2 * 64, 0.0f);
    quiet.mix(none.data(), 64, 0.0);
    for (float v : none) ASSERT_EQ(v, 0.0f);
}
