#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "app/camera.h"
#include "app/engine_state.h"

namespace {

// A fake keyboard: the keys in `held` read as down (most significant bit set).
std::map<int, bool> held;
int keyReads = 0;

std::int16_t fakeKeyState(int virtualKey) {
    ++keyReads;
    auto it = held.find(virtualKey);
    return it != held.end() && it->second ? std::int16_t(0x8001) : std::int16_t(0);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        held.clear();
        keyReads = 0;
        cam = Camera{};
        updateCamera(cam);  // the first update gives the standard axes
    }
    // One frame of the loop: keys, then the update.
    void frame(int count = 1) {
        for (int i = 0; i < count; ++i) {
            pollCameraKeys(cam, true, &fakeKeyState);
            updateCamera(cam);
        }
    }
    Camera cam;
};

}  // namespace

TEST_F(CameraTest, KeysAreIgnoredUnlessTheFreeCameraIsOn) {
    held = {{kKeyW, true}, {kKeyHome, true}, {kKeyLeftShift, true}};
    cam.position[2] = 5.0f;
    for (int i = 0; i < 10; ++i) {
        pollCameraKeys(cam, false, &fakeKeyState);
        updateCamera(cam);
    }
    EXPECT_EQ(keyReads, 0);
    EXPECT_EQ(cam.forwardSpeed, 0.0f);
    EXPECT_EQ(cam.boost, 0.0f);
    EXPECT_EQ(cam.position[2], 5.0f);  // no reset either
    for (int flag : cam.keyHeld) EXPECT_EQ(flag, 0);
}

TEST_F(CameraTest, HoldingWAcceleratesTo0051In34FramesAndReleaseStopsIn52) {
    held[kKeyW] = true;
    int frames = 0;
    while (cam.forwardSpeed < 0.005f && frames < 100) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 34);
    EXPECT_NEAR(cam.forwardSpeed, 0.0051f, 1e-6f);
    const float top = cam.forwardSpeed;
    frame(20);
    EXPECT_EQ(cam.forwardSpeed, top);  // stops growing at the limit
    EXPECT_GT(cam.position[2], 0.0f);  // flies along +z
    EXPECT_EQ(cam.position[0], 0.0f);
    EXPECT_EQ(cam.position[1], 0.0f);

    held[kKeyW] = false;
    frames = 0;
    while (cam.forwardSpeed > 0.0f && frames < 100) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 52);
    EXPECT_EQ(cam.forwardSpeed, 0.0f);
}

TEST_F(CameraTest, BoostRaisesTheLimitAndDecaysQuickly) {
    held = {{kKeyW, true}, {kKeyLeftShift, true}};
    frame(120);
    EXPECT_GE(cam.boost, 0.01f);
    EXPECT_LT(cam.boost, 0.01f + 0.00015f + 1e-6f);  // at most one step above the limit
    EXPECT_GT(cam.forwardSpeed, 0.014f);
    EXPECT_LT(cam.forwardSpeed, 0.0153f);
    const float speed = cam.forwardSpeed;

    // The last step takes the boost to about 0.01005; two decays of 0.005 leave 0.00005, and
    // the third clamps at 0.
    held[kKeyLeftShift] = false;
    frame(2);
    EXPECT_NEAR(cam.boost, 0.00005f, 1e-6f);
    frame();
    EXPECT_EQ(cam.boost, 0.0f);
    EXPECT_EQ(cam.forwardSpeed, speed);  // above the fallen limit, but W is still held
}

TEST_F(CameraTest, OppositeKeysCancelAndPageKeysActLikeQAndZ) {
    held = {{kKeyW, true}, {kKeyS, true}, {kKeyA, true}, {kKeyD, true}};
    frame(40);
    EXPECT_GT(cam.forwardSpeed, 0.0f);
    EXPECT_EQ(cam.forwardSpeed, cam.backwardSpeed);
    EXPECT_EQ(cam.position[0], 0.0f);
    EXPECT_EQ(cam.position[2], 0.0f);

    held = {{kKeyPageUp, true}};
    frame(10);
    const float pageUp = cam.upSpeed;
    EXPECT_NEAR(pageUp, 10 * 0.00015f, 1e-6f);
    EXPECT_GT(cam.position[1], 0.0f);
    cam = Camera{};
    held = {{kKeyQ, true}, {kKeyPageUp, true}};  // both: still one step per frame
    frame(10);
    EXPECT_EQ(cam.upSpeed, pageUp);
    held = {{kKeyPageDown, true}};
    frame(10);
    EXPECT_EQ(cam.downSpeed, pageUp);
    held = {{kKeyZ, true}};
    frame(1);
    EXPECT_GT(cam.downSpeed, pageUp);
}

TEST_F(CameraTest, HomeResetsOncePerPressAndKeepsTheSpeeds) {
    held = {{kKeyD, true}};
    frame(30);
    held = {{kKeyD, true}, {kKeyHome, true}};
    pollCameraKeys(cam, true, &fakeKeyState);
    EXPECT_EQ(cam.position[0], 0.0f);  // reset on the frame Home goes down
    const float speed = cam.rightSpeed;
    EXPECT_GT(speed, 0.0f);
    updateCamera(cam);
    EXPECT_GT(cam.position[0], 0.0f);  // still drifting: the speeds were kept
    const float drifted = cam.position[0];
    frame(3);  // Home still held: no further reset
    EXPECT_GT(cam.position[0], drifted);
    held[kKeyHome] = false;
    frame();
    EXPECT_EQ(cam.keyHeld[CameraKeyHome], 0);
    held[kKeyHome] = true;
    pollCameraKeys(cam, true, &fakeKeyState);  // a new press resets again
    EXPECT_EQ(cam.position[0], 0.0f);
    EXPECT_EQ(cam.forward[2], 1.0f);
    EXPECT_EQ(cam.up[1], 1.0f);
    EXPECT_EQ(cam.right[0], 1.0f);
}

TEST_F(CameraTest, MovesAlongTheLastFrameAxesThenRebuildsThem) {
    held = {{kKeyW, true}};
    frame();
    // A scene points the camera elsewhere for its frame; the next update moves along it.
    const float fwd[4] = {0.0f, -0.5f, 1.0f, 0.0f};
    std::memcpy(cam.forward, fwd, sizeof fwd);
    cam.position[3] = -4.0f;
    const float before[3] = {cam.position[0], cam.position[1], cam.position[2]};
    frame();
    const float speed = cam.forwardSpeed;
    EXPECT_FLOAT_EQ(cam.position[1], before[1] - 0.5f * speed);
    EXPECT_FLOAT_EQ(cam.position[2], before[2] + speed);
    EXPECT_EQ(cam.position[3], -4.0f);  // w is never changed
    const float axes[3][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    EXPECT_EQ(std::memcmp(cam.forward, axes[0], 16), 0);
    EXPECT_EQ(std::memcmp(cam.right, axes[1], 16), 0);
    EXPECT_EQ(std::memcmp(cam.up, axes[2], 16), 0);
}

TEST(CameraEngineState, FrameLoopFormsUseTheEngineCamera) {
    engineState.camera = Camera{};
    engineState.freeCamera = false;
    held = {{kKeyW, true}};
    pollCameraKeys(&fakeKeyState);
    updateCamera();
    EXPECT_EQ(engineState.camera.keyHeld[CameraKeyW], 0);
    EXPECT_EQ(engineState.camera.forward[2], 1.0f);
    engineState.freeCamera = true;
    pollCameraKeys(&fakeKeyState);
    updateCamera();
    EXPECT_EQ(engineState.camera.keyHeld[CameraKeyW], 1);
    EXPECT_GT(engineState.camera.forwardSpeed, 0.0f);
    engineState.freeCamera = false;
    engineState.camera = Camera{};
}
