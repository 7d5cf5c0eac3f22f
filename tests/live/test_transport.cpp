// The playhead and the music following it, driven with a music player whose time the test moves.
#include <gtest/gtest.h>

#include <cstdint>

#include "tools/live/transport.h"

namespace {

constexpr int kRate = 44100;
constexpr std::uint32_t kShow = 46000;

// Plays at exactly kRate frames per second of the time the test lets pass; a loop wraps as the
// audio layer does (reached from before its end).
class FakeMusic : public MusicControl {
public:
    int rate() const override { return kRate; }
    std::int64_t position() override { return pos; }
    bool playing() override { return isPlaying; }
    void play() override { isPlaying = true; }
    void pause() override { isPlaying = false; }
    void seek(std::int64_t frame) override { pos = frame; }
    void loop(std::int64_t from, std::int64_t to) override {
        loopFrom = from;
        loopTo = to;
    }
    void advance(double seconds) {
        if (!isPlaying) return;
        const std::int64_t next = pos + static_cast<std::int64_t>(seconds * kRate);
        if (loopTo >= 0 && pos < loopTo && next >= loopTo)
            pos = loopFrom + (next - loopTo) % (loopTo - loopFrom);
        else
            pos = next;
        if (pos >= length) {
            pos = length;
            isPlaying = false;
        }
    }

    std::int64_t pos = 0;
    bool isPlaying = false;
    std::int64_t loopFrom = 0, loopTo = -1;
    std::int64_t length = std::int64_t(kShow) * kRate / 1000;
};

class LiveTransport : public ::testing::Test {
protected:
    LiveTransport() : transport(music, kShow) {
        transport.setSceneStarts({15000, 0, 13125, 18750, 13125, 41250, 7500});
    }
    FakeMusic music;
    Transport transport;
};

}  // namespace

TEST_F(LiveTransport, PausedTheTimeIsExactAndTheMusicStandsOnItsFrame) {
    transport.start(1001, true);
    EXPECT_TRUE(transport.paused());
    EXPECT_EQ(transport.now(), 1001u);
    EXPECT_EQ(music.pos, 44145);  // 1001 ms = frame 44144.1, the next whole frame
    EXPECT_EQ(transport.msOf(music.pos), 1001u);
    EXPECT_FALSE(music.isPlaying);

    transport.togglePause();
    EXPECT_TRUE(music.isPlaying);
    music.advance(0.5);
    EXPECT_EQ(transport.now(), 1501u);
    transport.togglePause();  // the shown millisecond is where it stands and goes on from
    EXPECT_FALSE(music.isPlaying);
    EXPECT_EQ(transport.now(), 1501u);
    EXPECT_EQ(music.pos, transport.frameOf(1501));
    music.advance(3.0);
    EXPECT_EQ(transport.now(), 1501u);

    // Every millisecond of the show survives the trip through the music's frames.
    for (std::uint32_t ms = 0; ms <= kShow; ms += 7) ASSERT_EQ(transport.msOf(transport.frameOf(ms)), ms);
}

TEST_F(LiveTransport, SeeksAndSceneJumps) {
    transport.start(20000, true);
    EXPECT_TRUE(transport.takeJump());
    EXPECT_FALSE(transport.takeJump());
    struct Step {
        const char* what;
        void (*act)(Transport&);
        std::uint32_t expected;
    };
    const Step steps[] = {
        {"Right", [](Transport& t) { t.seekBy(1000); }, 21000},
        {"Shift+Left", [](Transport& t) { t.seekBy(-5000); }, 16000},
        {"Page Up", [](Transport& t) { t.previousScene(); }, 15000},
        {"Page Up at a start", [](Transport& t) { t.previousScene(); }, 13125},
        {"Page Down", [](Transport& t) { t.nextScene(); }, 15000},
        {"Shift+Left past 0", [](Transport& t) { t.seekTo(3000), t.seekBy(-5000); }, 0},
        {"Page Up at 0", [](Transport& t) { t.previousScene(); }, 0},
        {"Page Down from 0", [](Transport& t) { t.nextScene(); }, 7500},
        {"Shift+Right past the end", [](Transport& t) { t.seekTo(43000), t.seekBy(5000); }, kShow},
        {"Page Down after the last start", [](Transport& t) { t.seekTo(42000), t.nextScene(); }, 42000},
        {"Home", [](Transport& t) { t.seekTo(0); }, 0},
    };
    for (const Step& s : steps) {
        s.act(transport);
        EXPECT_EQ(transport.now(), s.expected) << s.what;
        EXPECT_EQ(music.pos, transport.frameOf(s.expected)) << s.what;
        EXPECT_TRUE(transport.takeJump()) << s.what;
    }

    // Playing, Page Up just after a start goes to the one before it.
    transport.seekTo(15000);
    transport.togglePause();
    music.advance(0.2);
    transport.previousScene();
    EXPECT_EQ(transport.now(), 13125u);
    music.advance(1.0);
    transport.previousScene();
    EXPECT_EQ(transport.now(), 13125u);
}

TEST_F(LiveTransport, LoopMarksAndTheEndOfTheShow) {
    transport.start(10000, false);
    EXPECT_EQ(music.loopTo, -1);
    transport.markLoopStart();
    EXPECT_EQ(music.loopFrom, transport.frameOf(10000));
    EXPECT_EQ(music.loopTo, transport.frameOf(kShow));  // no end yet: the show's end
    music.advance(2.0);
    transport.markLoopEnd();  // at 12000: playback goes on from the start at once
    EXPECT_EQ(music.loopTo, transport.frameOf(12000));
    EXPECT_EQ(transport.now(), 10000u);
    music.advance(2.5);
    EXPECT_EQ(transport.now(), 10500u);  // wrapped by the music

    transport.togglePause();
    transport.seekTo(9000);
    transport.markLoopEnd();  // before the start: the start is dropped, the loop is 0 - 9000
    EXPECT_EQ(transport.loopFromMs(), 0u);
    EXPECT_EQ(music.loopFrom, 0);
    EXPECT_EQ(music.loopTo, transport.frameOf(9000));
    transport.togglePause();  // paused on the loop's end: play goes on from its start
    EXPECT_EQ(transport.now(), 0u);
    transport.clearLoop();
    EXPECT_FALSE(transport.loop().active());
    EXPECT_EQ(music.loopTo, -1);

    // Played to the end of the show, it pauses there; play then starts over.
    transport.seekTo(45800);
    music.advance(1.0);
    EXPECT_EQ(transport.now(), kShow);
    EXPECT_TRUE(transport.paused());
    transport.togglePause();
    EXPECT_EQ(transport.now(), 0u);
    EXPECT_FALSE(transport.paused());
}
