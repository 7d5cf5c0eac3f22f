/*
 * Checks the post-processing kernel builders, which fill a SampleKernel's table of four-float
 * offsets and weights and return how many taps they wrote. Each test starts from a kernel filled
 * with a sentinel, so it can tell which entries and which components a builder writes and which it
 * leaves as they were. Offsets are in texture coordinates: a tap n texels out at width W lands at
 * n / W.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "post/kernels.h"

namespace {

// None of these builders writes this value for the inputs used, so finding it means the entry was
// not touched.
constexpr float kSentinel = -12345.0f;

SampleKernel sentinelKernel() {
    SampleKernel k;
    for (auto& e : k.offsets)
        for (float& v : e) v = kSentinel;
    for (auto& e : k.weights)
        for (float& v : e) v = kSentinel;
    return k;
}

void expectEntryUntouched(const SampleKernel& k, int i) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(k.offsets[i][c], kSentinel) << "entry " << i;
        EXPECT_EQ(k.weights[i][c], kSentinel) << "entry " << i;
    }
}

}  // namespace

TEST(Kernels, DiamondHasThirteenTapsInOrderWithEqualWeights) {
    SampleKernel k = sentinelKernel();
    ASSERT_EQ(buildDiamondKernel(k, 1.0f / 640.0f, 1.0f / 360.0f), 13);
    // The taps are every (x, y) with |x| + |y| <= 2, ordered by x and then y; every weight
    // component is 1 / 13, and entries 13 to 15 keep the sentinel.
    const int taps[13][2] = {{-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0},
                             {0, 1},  {0, 2},   {1, -1}, {1, 0},  {1, 1},  {2, 0}};
    for (int i = 0; i < 13; ++i) {
        EXPECT_FLOAT_EQ(k.offsets[i][0], taps[i][0] / 640.0f) << i;
        EXPECT_FLOAT_EQ(k.offsets[i][1], taps[i][1] / 360.0f) << i;
        EXPECT_EQ(k.offsets[i][2], 0.0f);
        EXPECT_EQ(k.offsets[i][3], 0.0f);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(k.weights[i][c], 1.0f / 13.0f);
    }
    for (int i = 13; i < 16; ++i) expectEntryUntouched(k, i);
}

TEST(Kernels, DownSampleOffsetsAtQuarterOf1280x720) {
    SampleKernel k = sentinelKernel();
    ASSERT_EQ(buildDownSampleKernel(k, 320, 180), 16);
    // A 4 x 4 grid half a texel and a texel and a half either side of the centre; entry 4 * row +
    // col takes x from the column and y from the row.
    const float steps[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int i = 4 * row + col;
            EXPECT_FLOAT_EQ(k.offsets[i][0], steps[col] / 320.0f) << i;
            EXPECT_FLOAT_EQ(k.offsets[i][1], steps[row] / 180.0f) << i;
            EXPECT_EQ(k.offsets[i][2], kSentinel);  // only x and y are written
            EXPECT_EQ(k.offsets[i][3], kSentinel);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(k.weights[i][c], kSentinel);
        }
    }
}

TEST(Kernels, GaussianFifteenTapsBothDirections) {
    EXPECT_NEAR(gaussianWeight(0.0f), 0.26596155f, 1e-7f);
    EXPECT_NEAR(gaussianWeight(7.0f), 0.01748f, 1e-5f);
    EXPECT_EQ(gaussianWeight(-3.0f), gaussianWeight(3.0f));

    SampleKernel h = sentinelKernel(), v = sentinelKernel();
    // Tap k sits at 7 - k texels, so the first is +7 and the last -7; only the first weight
    // component carries the Gaussian, and the horizontal and vertical kernels get the same
    // weights.
    ASSERT_EQ(buildGaussianKernel(h, 160, true), 15);
    ASSERT_EQ(buildGaussianKernel(v, 90, false), 15);
    double sum = 0.0;
    for (int k = 0; k < 15; ++k) {
        const float x = float(7 - k);
        const float want[4] = {gaussianWeight(x), 0.0f, 0.0f, 0.0f};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(h.weights[k][c], want[c]);
            EXPECT_EQ(v.weights[k][c], want[c]);
        }
        EXPECT_FLOAT_EQ(h.offsets[k][0], x / 160.0f);
        EXPECT_EQ(h.offsets[k][1], 0.0f);
        EXPECT_EQ(v.offsets[k][0], 0.0f);
        EXPECT_FLOAT_EQ(v.offsets[k][1], x / 90.0f);
        EXPECT_EQ(h.offsets[k][2], 0.0f);
        EXPECT_EQ(v.offsets[k][3], 0.0f);
        sum += h.weights[k][0];
    }
    EXPECT_FLOAT_EQ(h.offsets[0][0], 7.0f / 160.0f);  // first tap at +7, last at -7
    EXPECT_FLOAT_EQ(h.offsets[14][0], -7.0f / 160.0f);
    // The 15 weights sum to about 1.976, not 1, so the builder does not normalise them.
    EXPECT_NEAR(sum, 1.976, 0.001);
    expectEntryUntouched(h, 15);
}

TEST(Kernels, StarStreaksAt1280x720) {
    EXPECT_NEAR(starDecayScale(320, 180), 0.31866f, 1e-5f);
    EXPECT_NEAR(starDecayScale(320, 180) * 500.0f / 1.2f, 132.77505f, 1e-3f);

    const float weights[8] = {1.0f, 0.9871f, 0.9743f, 0.9617f, 0.9493f, 0.9370f, 0.9249f, 0.9130f};
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(::testing::Message() << "streak " << s);
        SampleKernel k = sentinelKernel();
        ASSERT_EQ(buildStarKernel(k, s, 320, 180), 8);
        // Streak s points s * 60 degrees from the vertical axis and steps 4.5 texels per tap: for
        // streak 0, dy = 4.5 / 180 = 0.025 per tap.
        const float angle = float(s) * 60.0f * 3.141592f / 180.0f;
        const float dx = std::sin(angle) * 4.5f / 320.0f, dy = std::cos(angle) * 4.5f / 180.0f;
        for (int i = 0; i < 8; ++i) {  // nothing is cut at this size
            EXPECT_NEAR(k.offsets[i][0], dx * i, 1e-7f) << i;
            EXPECT_NEAR(k.offsets[i][1], dy * i, 1e-7f) << i;
            EXPECT_EQ(k.offsets[i][2], 0.0f);
            EXPECT_EQ(k.offsets[i][3], 0.0f);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(k.weights[i][c], weights[i], 1e-4f) << i;
        }
        for (int i = 8; i < 16; ++i) expectEntryUntouched(k, i);
    }
    SampleKernel first;
    buildStarKernel(first, 0, 320, 180);
    EXPECT_EQ(first.offsets[1][0], 0.0f);  // streak 0 runs straight along the vertical axis
    EXPECT_FLOAT_EQ(first.offsets[1][1], 0.025f);
    EXPECT_EQ(first.weights[0][0], 1.0f);
}

TEST(Kernels, StarTapsReachingPointNineAreZeroed) {
    // qH = 20: streak 0 steps 0.225 in y, so tap 4 sits exactly on the 0.9 limit and is cut.
    SampleKernel k = sentinelKernel();
    // At 20 x 20 a step is 4.5 / 20 = 0.225, so tap 4 reaches 0.9 exactly; a cut tap gets zero in
    // all four offset and weight components, replacing the sentinel.
    buildStarKernel(k, 0, 20, 20);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(k.offsets[i][1], 0.225f * i) << i;
        EXPECT_GT(k.weights[i][0], 0.0f) << i;
    }
    for (int i = 4; i < 8; ++i)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(k.offsets[i][c], 0.0f) << i;
            EXPECT_EQ(k.weights[i][c], 0.0f) << i;
        }
    // Streak 1 (60 degrees) steps about 0.195 in x: taps 5..7 are cut by x alone.
    buildStarKernel(k, 1, 20, 20);
    // Tap 4 sits near x = 0.779, y = 0.45 and keeps its weight; tap 5 reaches x = 0.974 while its
    // y is only 0.5625.
    EXPECT_GT(k.weights[4][0], 0.0f);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(k.weights[i][0], 0.0f) << i;
}
