/*
 * Checks the byte layout of the scene, frame and effect constant blocks by reading values at fixed
 * byte offsets, so each expectation pins a field's position as well as its value. The transform
 * block is read as world at 0, view at 64, projection at 128 and inverse view at 192, then tint at
 * 256 and the eye at 272.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/scene_constants.h"
#include "post/effect_constants.h"
#include "render/scene_constants.h"

namespace {

// Copies four bytes at a byte offset into a float with memcpy, so no alignment or pointer cast is
// needed; the caller keeps offset + 4 within sizeof(T), because nothing here checks it.
template <typename T>
float floatAt(const T& block, std::size_t offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof v);
    return v;
}

}  // namespace

TEST(SceneConstants, TransformBlockOfTheSphereCamera) {
    const Matrix4 world = matrixRotationAxis({0, 1, 0}, 0.5f);
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const TransformConstants c =
        makeTransformConstants(world, tint, {0.0f, 3.0f, -6.0f}, {0.0f, -0.5f, 1.0f}, {0.0f, 1.0f, 0.0f});
    // Matrices are stored transposed: the first 16 bytes of a field hold the first column.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(floatAt(c, 16 * col + 4 * r), world.m[r][col]);
    // View: first column is (xaxis.x, xaxis.y, xaxis.z, -dot(xaxis, eye)); third column ends in 6.708204.
    EXPECT_NEAR(floatAt(c, 64 + 0), 1.0f, 1e-6f);
    // With columns stored first, byte 16 * col + 4 * row holds m[row][col]: 64 + 32 + 4 is
    // m[1][2], and 64 + 32 + 12 is m[3][2], which is -dot(zaxis, eye) = 0.447214 * 3 + 0.894427 *
    // 6.
    EXPECT_NEAR(floatAt(c, 64 + 32 + 4), -0.447214f, 1e-5f);
    EXPECT_NEAR(floatAt(c, 64 + 32 + 12), 6.708204f, 1e-5f);
    // Projection (pi/4, 16:9, 0.01..100): w, h, q on the diagonal, 1 and -q*near transposed.
    EXPECT_NEAR(floatAt(c, 128 + 0), 1.357995f, 1e-5f);
    // h = 1 / tan(pi / 8) = 2.414214 and w = h / (16 / 9) = 1.357995; q = 100 / (100 - 0.01) =
    // 1.0001 sits at m[2][2], and -q * 0.01 at m[3][2].
    EXPECT_NEAR(floatAt(c, 128 + 20), 2.414214f, 1e-5f);
    EXPECT_NEAR(floatAt(c, 128 + 40), 1.0001f, 1e-6f);
    EXPECT_NEAR(floatAt(c, 128 + 44), -0.010001f, 1e-7f);
    EXPECT_EQ(floatAt(c, 128 + 56), 1.0f);
    // Inverse view, transposed: the translation (the eye) is the fourth column.
    EXPECT_NEAR(floatAt(c, 192 + 28), 3.0f, 1e-5f);
    EXPECT_NEAR(floatAt(c, 192 + 44), -6.0f, 1e-5f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(floatAt(c, 256 + 4 * i), tint[i]);
    EXPECT_EQ(floatAt(c, 272), 0.0f);
    EXPECT_EQ(floatAt(c, 276), 3.0f);
    EXPECT_EQ(floatAt(c, 280), -6.0f);
    EXPECT_EQ(floatAt(c, 284), 0.0f);
}

TEST(SceneConstants, MaterialBlockHoldsTheFixedValues) {
    const MaterialConstants m = makeMaterialConstants();
    // Entries 17 to 23 are zero, so everything after the 128 in the 96-byte block is expected to
    // be cleared.
    const float want[24] = {0.5f, 0.5f, 0.5f, 0.0f, 0.8f, 0.8f, 0.8f, 0.0f, 1, 1, 1, 1,
                            0.0f, 0.0f, -1.0f, 0.0f, 128.0f, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(floatAt(m, 4 * i), want[i]) << "byte " << 4 * i;
}

TEST(FrameConstants, SceneIdAndOneBandPerRegister) {
    float bands[32];
    // The first band is slightly negative and all bands are compared exactly, so the frame block
    // copies them unclamped, each in the first float of its own 16-byte slot.
    for (int i = 0; i < 32; ++i) bands[i] = float(i) / 31.0f - 3.0f / 127.0f;
    const FrameConstants c = makeFrameConstants(13, bands);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
    std::int32_t id;
    std::memcpy(&id, bytes, 4);
    EXPECT_EQ(id, 13);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(floatAt(c, 16 + 16 * i), bands[i]) << i;
        for (int pad = 4; pad < 16; pad += 4) EXPECT_EQ(floatAt(c, 16 + 16 * i + pad), 0.0f);
    }
    for (int b = 4; b < 16; ++b) EXPECT_EQ(bytes[b], 0);
}

TEST(EffectConstants, TimeFieldsFromTheMillisecondClockLeaveTheRestAlone) {
    EffectConstants c;
    // Prefilling with 0xAB shows which bytes the fill leaves alone.
    std::memset(&c, 0xAB, sizeof c);
    fillEffectConstants(c, 0.75f, 23456u);
    EXPECT_EQ(c.bandLevel, 0.75f);
    EXPECT_FLOAT_EQ(c.time, 23.456f);
    EXPECT_FLOAT_EQ(c.timeCycle, 172.8f);  // 3456 / 10000 * 500
    EXPECT_EQ(c.one, 1.0f);
    EXPECT_EQ(c.half, 0.5f);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
    for (int b = 20; b < 32; ++b) EXPECT_EQ(bytes[b], 0xAB) << "byte " << b;  // colour value and after
    // The saw-tooth restarts every 10 s.
    fillEffectConstants(c, 0.0f, 30000u);
    EXPECT_EQ(c.timeCycle, 0.0f);
    fillEffectConstants(c, 0.0f, 39999u);
    // 39999 ms leaves 9999 in the 10000 ms cycle: 9999 / 10000 * 500 = 499.95, just under the wrap
    // back to 0.
    EXPECT_FLOAT_EQ(c.timeCycle, 499.95f);
}
