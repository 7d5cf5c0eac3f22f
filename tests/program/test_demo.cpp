// The frame loop's rules that need no display: the wall-time limit and the clock across a wrap
// of the tick counter, the clock from the music position, the frame-rate window, and what the
// window procedure does with keys and with the window's end.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "app/demo.h"
#include "app/engine_state.h"

namespace {

// The limit, and the time left to it (how long the loop may wait while nobody sees the window).
TEST(DemoClock, WallTimeLimitCountsAcrossATickWrap) {
    struct Case {
        std::uint32_t start, now;
        bool up;
        std::uint32_t left;
    };
    const Case cases[] = {
        {1000, 1000, false, 46000},
        {1000, 47000, false, 0},  // exactly 46000 ms: not yet, and nothing left to wait
        {1000, 47001, true, 0},
        {0xFFFFF000u, 0xFFFFF000u + 46000u, false, 0},  // wraps to a small number
        {0xFFFFF000u, 0xFFFFF000u + 45000u, false, 1000},
        {0xFFFFF000u, 0xFFFFF000u + 46001u, true, 0},
        {0xFFFFFFFFu, 46000u, true, 0},  // 46001 ms past the wrap
        {5000, 4000, true, 0},           // a tick before the start reads as a huge time: the loop ends
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wallTimeUp(c.now, c.start), c.up) << c.start << " -> " << c.now;
        EXPECT_EQ(wallTimeLeft(c.now, c.start), c.left) << c.start << " -> " << c.now;
    }
}

TEST(DemoClock, TickClockIsUnsignedElapsedTime) {
    setClockFromTicks(0x00000100u, 0xFFFFFF00u);
    EXPECT_EQ(engineState.timeMs, 512u);
    EXPECT_FLOAT_EQ(engineState.timeSec, 0.512f);
    setClockFromTicks(123456u, 123456u);
    EXPECT_EQ(engineState.timeMs, 0u);
    EXPECT_EQ(engineState.timeSec, 0.0f);
}

TEST(DemoClock, MusicClockTruncatesTheFloatTime) {
    struct Case {
        double seconds;
        std::uint32_t timeMs;
    };
    const Case cases[] = {
        {0.0, 0},       {1.5, 1500},         {45.25, 45250},
        {0.0009, 0},    // under a millisecond
        {-1.0, 0},      // a failed position query reads as the start
        {1.0e10, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        setClockFromSeconds(c.seconds);
        EXPECT_EQ(engineState.timeMs, c.timeMs) << c.seconds;
        EXPECT_EQ(engineState.timeSec, static_cast<float>(c.seconds)) << c.seconds;
    }
}

TEST(DemoClock, FrameRateWindowEndsOnTheFirstFrameThenAfterEachSecond) {
    engineState.frameCount = 0;
    engineState.fpsWindowStart = 0.0f;
    engineState.fps = 0.0f;
    // The first window starts at 0, so the first frame closes it with a near-zero rate.
    countFrame(100000);
    EXPECT_FLOAT_EQ(engineState.fps, 1.0f / 100.0f);
    EXPECT_EQ(engineState.frameCount, 0);
    EXPECT_FLOAT_EQ(engineState.fpsWindowStart, 100.0f);
    // Ten frames 100 ms apart: at exactly one second the window is still open.
    for (int k = 1; k <= 10; ++k) countFrame(100000 + 100 * k);
    EXPECT_EQ(engineState.frameCount, 10);
    EXPECT_FLOAT_EQ(engineState.fps, 0.01f);
    countFrame(101100);
    EXPECT_NEAR(engineState.fps, 11.0f / 1.1f, 1e-3f);
    EXPECT_EQ(engineState.frameCount, 0);
    EXPECT_FLOAT_EQ(engineState.fpsWindowStart, 101.1f);
}

// Drains the thread's queue; the messages' (code, wParam) in order.
std::vector<std::pair<UINT, WPARAM>> drain() {
    std::vector<std::pair<UINT, WPARAM>> out;
    MSG msg = {};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) out.push_back({msg.message, msg.wParam});
    return out;
}

TEST(DemoWindowProcedure, EscapeAndTheWindowsEndQuitWithZeroOtherKeysDoNothing) {
    drain();
    EXPECT_EQ(windowProc(nullptr, WM_KEYDOWN, 'W', 0), 0);
    EXPECT_EQ(windowProc(nullptr, WM_KEYDOWN, VK_RETURN, 0), 0);
    EXPECT_TRUE(drain().empty());

    EXPECT_EQ(windowProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, WM_QUIT);
    EXPECT_EQ(got[0].second, 0u);

    EXPECT_EQ(windowProc(nullptr, WM_DESTROY, 0, 0), 0);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, WM_QUIT);
    EXPECT_EQ(got[0].second, 0u);
}

}  // namespace
