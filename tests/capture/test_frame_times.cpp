// Off-screen frames at exact fractional times (renderOffscreenFrameAt): the clock and the music
// position between milliseconds, and a whole millisecond giving renderOffscreenFrame's picture.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/engine_state.h"
#include "app/music.h"
#include "app/offscreen.h"
#include "tests/support/runnable_folder.h"

namespace {

class FrameTimes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run_.ok()) << LV_RUN_DIR;
        engineState.testMode = false;
        engineState.showOverlay = false;
        std::string error;
        ASSERT_TRUE(startOffscreen(64, 36, &error)) << error;
    }
    void TearDown() override {
        stopOffscreen();
    }
    InFolder run_{LV_RUN_DIR};
};

TEST_F(FrameTimes, ClockBetweenMillisecondsAndTheSamePictureOnAWholeOne) {
    OffscreenImage image;
    // Frame 691 of 29.97 fps: 691 x 1001 / 30000 s = 23.056366... s.
    ASSERT_TRUE(renderOffscreenFrameAt(691 * 1001, 30000, image));
    EXPECT_EQ(engineState.timeMs, 23056u);
    EXPECT_EQ(engineState.timeSec, static_cast<float>(691.0 * 1001.0 / 30000.0));
    EXPECT_NE(engineState.timeSec, 23.056f) << "the clock was rounded to the millisecond";
    EXPECT_EQ(image.width, 64);

    // On a whole millisecond both ways of asking give the same clock, analysis and picture.
    OffscreenImage exact, plain;
    ASSERT_TRUE(renderOffscreenFrameAt(22100, 1000, exact));
    const float secondsExact = engineState.timeSec;
    const float band5 = engineState.bands[5];
    ASSERT_TRUE(renderOffscreenFrame(22100, plain));
    EXPECT_EQ(engineState.timeSec, secondsExact);
    EXPECT_EQ(engineState.bands[5], band5);
    EXPECT_TRUE(exact.rgba == plain.rgba);

    // The music is analysed where the frame is: half a frame of 60 fps later is another spectrum.
    ASSERT_TRUE(renderOffscreenFrameAt(22100 * 120 + 1000, 120000, exact));  // 22.108333 s
    const float later = engineState.musicLevel;
    ASSERT_TRUE(renderOffscreenFrame(22108, plain));
    const float floorLevel = engineState.musicLevel;
    EXPECT_NE(later, floorLevel) << "the music position was rounded to the millisecond";

    for (const auto& [num, den] : {std::pair<std::int64_t, std::int64_t>{1, 0}, {-1, 1000}}) {
        std::string why;
        EXPECT_FALSE(renderOffscreenFrameAt(num, den, image, &why)) << num << " / " << den;
        EXPECT_NE(why.find("negative or has no positive denominator"), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(finishOffscreenFrame(1, image, &why));
    EXPECT_EQ(why, "read-back slot 1 holds no frame");
}

}  // namespace
