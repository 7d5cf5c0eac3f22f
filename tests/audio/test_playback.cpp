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

TEST(AudioClock, PauseHoldsTheSoundAndThePositionTogetherAndSeeksAreExactToTheFrame) {
    constexpr double B = 1024.0 / 44100.0;
    // Silent output: the position stops on the frame being heard and goes on from that frame.
    Channel quiet(rampPcm(10 * 44100, 2, 44100), OutputConfig{});
    quiet.play(true, 0.0);
    quiet.stop(0.5);
    EXPECT_DOUBLE_EQ(quiet.position(9.0), 22050.0);
    quiet.play(false, 10.0);
    EXPECT_DOUBLE_EQ(quiet.position(10.25), 22050.0 + 11025.0);
    ASSERT_TRUE(quiet.setPosition(44145, 11.0));  // 1001 ms, rounded up to a whole frame
    EXPECT_DOUBLE_EQ(quiet.position(11.0), 44145.0);
    quiet.stop(11.0);
    ASSERT_TRUE(quiet.setPosition(12345, 12.0));  // a paused stream moves and stays
    EXPECT_DOUBLE_EQ(quiet.position(20.0), 12345.0);

    // A device: nothing is mixed while paused, and after resuming the position holds until the
    // first frame mixed after the pause is heard, so picture and sound start again together.
    Channel ch(rampPcm(10 * 44100, 2, 44100), device());
    std::vector<float> out(2 * 1024);
    ch.play(true, 0.0);
    for (int k = 0; k < 4; ++k) ch.mix(out.data(), 1024, k * B);  // heard: buffers 0 and 1
    const double paused = ch.position(3.5 * B);
    EXPECT_NEAR(paused, 1536.0, 1e-6);
    ch.stop(3.5 * B);
    std::fill(out.begin(), out.end(), 0.0f);
    ch.mix(out.data(), 1024, 4 * B);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(ch.position(50 * B), paused);
    ch.play(false, 60 * B);
    ch.mix(out.data(), 1024, 60 * B);
    EXPECT_NEAR(out[0], paused / 1e5, 1e-6);  // the first frame mixed is the paused one
    ch.mix(out.data(), 1024, 61 * B);
    EXPECT_EQ(ch.position(61.5 * B), paused);
    ch.mix(out.data(), 1024, 62 * B);
    EXPECT_NEAR(ch.position(62.5 * B), paused + 512.0, 1e-6);
}

TEST(AudioLoop, TheEndPositionEndsPlaybackOrGoesOnFromTheLoopStartWithoutAGap) {
    // Silent output: the position wraps from the end to the loop start, again and again.
    Channel quiet(rampPcm(44100, 2, 44100), OutputConfig{});
    ASSERT_TRUE(quiet.setEnd(30000, 0.0));
    ASSERT_TRUE(quiet.setLoopStart(10000, 0.0));
    quiet.setLooping(true, 0.0);
    ASSERT_TRUE(quiet.setPosition(25000, 0.0));
    quiet.play(false, 1.0);
    EXPECT_NEAR(quiet.position(1.0 + 4000.0 / 44100), 29000.0, 1e-6);
    EXPECT_NEAR(quiet.position(1.0 + 6000.0 / 44100), 11000.0, 1e-6);
    EXPECT_NEAR(quiet.position(1.0 + 47000.0 / 44100), 12000.0, 1e-6);  // 5000 + 2 x 20000 + 2000
    EXPECT_TRUE(quiet.playing(1.0 + 60000.0 / 44100));
    quiet.stop(1.0 + 66000.0 / 44100);
    EXPECT_NEAR(quiet.position(50.0), 11000.0, 1e-6);  // a pause inside the loop holds there

    // Looping off: playback ends at the end position; from past it, it plays on to the length.
    quiet.setLooping(false, 60.0);
    quiet.play(false, 60.0);
    EXPECT_NEAR(quiet.position(60.0 + 19000.0 / 44100), 30000.0, 1e-6);
    EXPECT_FALSE(quiet.playing(61.0));
    ASSERT_TRUE(quiet.setPosition(35000, 62.0));
    quiet.play(false, 62.0);
    EXPECT_NEAR(quiet.position(62.0 + 5000.0 / 44100), 40000.0, 1e-6);
    EXPECT_EQ(quiet.position(70.0), 44100.0);

    // A device is given the loop's frames back to back, in one buffer: frame 29999 and then
    // frame 10000, no silence between them and nothing left out.
    Channel ch(rampPcm(44100, 2, 44100), device());
    ch.setEnd(30000, 0.0);
    ch.setLoopStart(10000, 0.0);
    ch.setLooping(true, 0.0);
    ch.setPosition(29500, 0.0);
    ch.play(false, 0.0);
    std::vector<float> out(2 * 1024, 0.0f);
    ch.mix(out.data(), 1024, 0.0);
    for (int j = 0; j < 1024; ++j) {
        const int expected = j < 500 ? 29500 + j : 10000 + (j - 500);
        ASSERT_NEAR(out[2 * j], expected / 1e5, 1e-6) << j;
    }
    constexpr double B = 1024.0 / 44100.0;
    ch.mix(out.data(), 1024, B);
    ch.mix(out.data(), 1024, 2 * B);
    EXPECT_NEAR(ch.position(2.75 * B), 29500.0 + 768.0 - 20000.0, 1e-6);  // heard in the loop too
}
