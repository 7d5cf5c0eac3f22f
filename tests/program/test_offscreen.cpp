// Frames of the demo rendered off-screen from the runnable folder: pictures at several times are
// not black, the same time gives the same picture (and the same music analysis) again, the
// picture is letterboxed inside a window that is not 16:9 and opaque, test mode draws its scene,
// and the overlay's music display draws the bands.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/engine_state.h"
#include "app/offscreen.h"
#include "tests/support/runnable_folder.h"

namespace {

// Pixels with some colour (any of red, green, blue above 8 of 255) in rows [top, bottom).
int colouredPixels(const OffscreenImage& image, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            count += (p[0] > 8 || p[1] > 8 || p[2] > 8);
        }
    return count;
}

class Offscreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run_.ok()) << LV_RUN_DIR;
        engineState.testMode = false;
        engineState.showOverlay = false;
        engineState.freeCamera = false;
    }
    void TearDown() override {
        stopOffscreen();
        engineState.testMode = false;
    }
    InFolder run_{LV_RUN_DIR};
};

TEST_F(Offscreen, FramesAtTheirTimesAreDrawnAndRepeatExactly) {
    std::string error;
    ASSERT_TRUE(startOffscreen(320, 180, &error)) << error;
    ASSERT_TRUE(offscreenHasMusic());
    ASSERT_FALSE(engineState.scenes.empty()) << "no timeline in " << LV_RUN_DIR;

    const std::uint32_t times[] = {3000, 15000, 30000, 42000};
    std::vector<OffscreenImage> first;
    std::vector<std::vector<float>> firstBands;
    for (std::uint32_t t : times) {
        OffscreenImage image;
        ASSERT_TRUE(renderOffscreenFrame(t, image)) << t;
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 180);
        ASSERT_EQ(image.rgba.size(), 320u * 180u * 4u);
        EXPECT_GT(colouredPixels(image, 0, 180), 320 * 180 / 20) << "nearly black at " << t << " ms";
        EXPECT_EQ(engineState.timeMs, t);
        // The analysis comes from the track at that time: not silence everywhere.
        const std::vector<float> bands(engineState.bands, engineState.bands + 32);
        EXPECT_GT(*std::max_element(bands.begin(), bands.end()), 0.0f) << t;
        first.push_back(std::move(image));
        firstBands.push_back(bands);
    }
    // The same times again, now in reverse order: the same pictures and bands, byte for byte.
    for (int i = 3; i >= 0; --i) {
        OffscreenImage again;
        ASSERT_TRUE(renderOffscreenFrame(times[i], again));
        EXPECT_TRUE(again.rgba == first[i].rgba) << "frame at " << times[i] << " ms changed";
        EXPECT_EQ(std::vector<float>(engineState.bands, engineState.bands + 32), firstBands[i]) << times[i];
    }
    EXPECT_FALSE(first[0].rgba == first[2].rgba) << "3 s and 30 s look the same";
}

TEST_F(Offscreen, TestModeSceneFillsTheLetterboxedAreaOfATallWindow) {
    std::string error;
    ASSERT_TRUE(startOffscreen(320, 320, &error)) << error;
    engineState.testMode = true;
    OffscreenImage image;
    ASSERT_TRUE(renderOffscreenFrame(5000, image));
    EXPECT_EQ(engineState.sceneId, 13);  // the Vuvevaredo scene drew
    // 320 x 320 holds a 320 x 180 picture with 70 rows of bars above and below.
    EXPECT_EQ(colouredPixels(image, 0, 68), 0) << "top bar";
    EXPECT_EQ(colouredPixels(image, 252, 320), 0) << "bottom bar";
    EXPECT_GT(colouredPixels(image, 72, 248), 320 * 176 / 2) << "the scene";
    // As the window shows it: opaque everywhere, bars included.
    int translucent = 0;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) translucent += image.rgba[i] != 255;
    EXPECT_EQ(translucent, 0);
}

// The overlay's music display: each band a bar standing on y 680 of the canvas, 200 units tall
// at level 1.0, in a near-white palette colour (canvas units are half pixels at 640 x 360).
TEST_F(Offscreen, OverlayDrawsABarPerBandAsTallAsItsLevel) {
    std::string error;
    ASSERT_TRUE(startOffscreen(640, 360, &error)) << error;
    engineState.showOverlay = true;
    OffscreenImage image;
    ASSERT_TRUE(renderOffscreenFrame(15000, image));
    engineState.showOverlay = false;
    int checked = 0;
    for (int i = 0; i < 32; ++i) {
        const float level = engineState.bands[i];
        if (level < 0.2f) continue;
        const int x = (40 * i + 20) / 2;
        const int top = static_cast<int>((680.0f - 200.0f * level) / 2.0f) + 2;
        for (int y = top; y < 330; ++y) {
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * 640 + x) * 4];
            ASSERT_TRUE(p[0] >= 225 && p[1] >= 225 && p[2] >= 225)
                << "band " << i << " (level " << level << ") at y " << y << ": " << int(p[0]) << " " << int(p[1])
                << " " << int(p[2]);
        }
        ++checked;
    }
    EXPECT_GE(checked, 4) << "too few loud bands at 15 s to check";
}

// What drawing a frame may change in the engine state, as bytes.
std::vector<unsigned char> frameState() {
    const EngineState& e = engineState;
    std::vector<unsigned char> bytes;
    auto add = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(&e.timeMs, sizeof e.timeMs);
    add(&e.timeSec, sizeof e.timeSec);
    add(&e.frameCount, sizeof e.frameCount);
    add(&e.fpsWindowStart, sizeof e.fpsWindowStart);
    add(&e.fps, sizeof e.fps);
    add(&e.sceneId, sizeof e.sceneId);
    add(e.bands, sizeof e.bands);
    add(&e.musicLevel, sizeof e.musicLevel);
    add(&e.camera, sizeof e.camera);
    add(&e.postProcessor.chainPos, sizeof e.postProcessor.chainPos);
    add(&e.postProcessor.chainActive, sizeof e.postProcessor.chainActive);
    add(&e.postProcessor.colorizeValue, sizeof e.postProcessor.colorizeValue);
    return bytes;
}

// The start warms the show up (every stretch of it drawn in a warm pass). Doing it again in the
// middle of a session draws nothing and changes nothing later frames depend on: the engine state
// stays as the last frame left it and the same times give the same pictures, byte for byte.
TEST_F(Offscreen, WarmingUpTheShowChangesNeitherStateNorPictures) {
    std::string error;
    ASSERT_TRUE(startOffscreen(160, 90, &error)) << error;
    // The intro (noise texture, Colorize, the title), the sphere scene (it moves the camera, and
    // DOF), the credits (sprites and text) and the black end.
    for (const std::uint32_t t : {3000u, 32500u, 40000u, 45500u}) {
        OffscreenImage before, after;
        ASSERT_TRUE(renderOffscreenFrame(t, before)) << t;
        const std::vector<unsigned char> state = frameState();
        warmUpShow();
        EXPECT_TRUE(frameState() == state) << "the warm-up changed the engine state after " << t << " ms";
        ASSERT_TRUE(renderOffscreenFrame(t, after)) << t;
        EXPECT_TRUE(after.rgba == before.rgba) << "the frame at " << t << " ms changed";
    }
}

TEST_F(Offscreen, OneSessionAtATimeAndNoneWithoutASize) {
    std::string error;
    EXPECT_FALSE(startOffscreen(0, 100, &error));
    EXPECT_NE(error.find("not positive"), std::string::npos) << error;
    OffscreenImage image;
    EXPECT_FALSE(renderOffscreenFrame(0, image));
    ASSERT_TRUE(startOffscreen(64, 36, &error)) << error;
    EXPECT_FALSE(startOffscreen(64, 36, &error));
    EXPECT_NE(error.find("already running"), std::string::npos) << error;
    stopOffscreen();
    EXPECT_EQ(engineState.renderer.device, nullptr);
    EXPECT_FALSE(renderOffscreenFrame(0, image, &error));
    EXPECT_EQ(error, "no off-screen session is running");
}

}  // namespace
