/*
 * Checks letterboxViewport, which fits the largest centered 16:9 rectangle into a client area with
 * depth range 0 to 1, and gives an all-zero rectangle when either side is zero.
 */
#include <gtest/gtest.h>

#include "render/renderer.h"

TEST(Viewport, LetterboxesToSixteenByNine) {
    // Expected values follow from the aspect: 1920x1200 is taller than 16:9, so width stays 1920,
    // height is 1920*9/16 = 1080 and y is (1200-1080)/2 = 60; portrait 720x1280 gives 405 high at
    // y = 437.5.
    const struct {
        float w, h, x, y, width, height;
    } cases[] = {
        {1920, 1200, 0, 60, 1920, 1080},   // taller: bars above and below
        {2560, 1080, 320, 0, 1920, 1080},  // wider: bars left and right
        {1280, 720, 0, 0, 1280, 720},      // exactly 16:9
        {1024, 768, 0, 96, 1024, 576},     // 4:3
        {720, 1280, 0, 437.5f, 720, 405},  // portrait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        const Viewport v = letterboxViewport(c.w, c.h);
        EXPECT_NEAR(v.topLeftX, c.x, 1e-3f);
        EXPECT_NEAR(v.topLeftY, c.y, 1e-3f);
        EXPECT_NEAR(v.width, c.width, 1e-3f);
        EXPECT_NEAR(v.height, c.height, 1e-3f);
        EXPECT_EQ(v.minDepth, 0.0f);
        EXPECT_EQ(v.maxDepth, 1.0f);
    }
}

TEST(Viewport, EmptyClientAreaGivesAnEmptyViewportNotNaN) {
    for (auto [w, h] : {std::pair{0.0f, 0.0f}, {1280.0f, 0.0f}, {0.0f, 720.0f}}) {
        const Viewport v = letterboxViewport(w, h);
        EXPECT_EQ(v.width, 0.0f);
        EXPECT_EQ(v.height, 0.0f);
        EXPECT_EQ(v.topLeftX, 0.0f);
        EXPECT_EQ(v.topLeftY, 0.0f);
    }
}
