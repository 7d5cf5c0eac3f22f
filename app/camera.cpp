/*
 * Flies the free camera from the keyboard. pollCameraKeys samples each camera key into the keyHeld
 * flags. updateCamera turns those flags into six directional speeds and a Shift boost, moves the
 * position and rebuilds the axes. It reads only the flags, so polling must come first for a frame
 * to see its own keys. The parameterless forms run both on engineState.
 */
#include "app/camera.h"

#include "app/engine_state.h"

// Every CameraKey indexes keyHeld, so the array must hold exactly one flag per key.
static_assert(sizeof(Camera::keyHeld) / sizeof(Camera::keyHeld[0]) == CameraKeyCount);

namespace {

void setVector(float v[4], float x, float y, float z, float w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

bool isDown(KeyStateFunction getKeyState, int virtualKey) {
    // The cast makes the top-bit test a plain 0x8000 mask, whatever the sign of the returned
    // value.
    return (static_cast<std::uint16_t>(getKeyState(virtualKey)) & 0x8000u) != 0;
}

// One speed for one frame: accelerate while held (while below the limit, so it can end up
// one step above it), otherwise decay to 0.
void steer(float& speed, bool held, float limit) {
    if (held) {
        if (speed < limit) speed += kCameraAcceleration;
    } else if (speed > 0.0f) {
        speed -= kCameraDeceleration;
        if (speed < 0.0f) speed = 0.0f;
    }
}

}  // namespace

void resetCamera(Camera& camera) {
    setVector(camera.position, 0.0f, 0.0f, 0.0f, 0.0f);
    setVector(camera.forward, 0.0f, 0.0f, 1.0f, 0.0f);
    setVector(camera.right, 1.0f, 0.0f, 0.0f, 0.0f);
    setVector(camera.up, 0.0f, 1.0f, 0.0f, 0.0f);
}

void pollCameraKeys(Camera& camera, bool freeCamera, KeyStateFunction getKeyState) {
    if (!freeCamera || !getKeyState) return;
    for (int key = 0; key < CameraKeyCount; ++key) {
        std::int32_t& held = camera.keyHeld[key];
        // Acts only on the press edge: Home resets once per press, not on every frame the key
        // stays down.
        if (isDown(getKeyState, cameraKeys[key]) && !held) {
            if (key == CameraKeyHome) resetCamera(camera);
            held = 1;
        }
        if (!isDown(getKeyState, cameraKeys[key]) && held) held = 0;
    }
}

void updateCamera(Camera& camera) {
    // The boost raises the cap: with boost at 0.01, each speed may climb to 0.015 per frame.
    const float limit = kCameraSpeedLimit + camera.boost;
    const std::int32_t* k = camera.keyHeld;
    steer(camera.forwardSpeed, k[CameraKeyW], limit);
    steer(camera.backwardSpeed, k[CameraKeyS], limit);
    steer(camera.leftSpeed, k[CameraKeyA], limit);
    steer(camera.rightSpeed, k[CameraKeyD], limit);
    steer(camera.upSpeed, k[CameraKeyQ] || k[CameraKeyPageUp], limit);
    steer(camera.downSpeed, k[CameraKeyZ] || k[CameraKeyPageDown], limit);

    if (k[CameraKeyLeftShift]) {
        if (camera.boost < kCameraBoostLimit) camera.boost += kCameraBoostAcceleration;
    } else if (camera.boost > 0.0f) {
        camera.boost -= kCameraBoostDecay;
        if (camera.boost < 0.0f) camera.boost = 0.0f;
    }

    // Opposite speeds cancel: a forward speed of 0.005 against a backward one of 0.002 moves 0.003
    // along forward.
    const float along = camera.forwardSpeed - camera.backwardSpeed;
    const float across = camera.rightSpeed - camera.leftSpeed;
    const float rise = camera.upSpeed - camera.downSpeed;
    for (int i = 0; i < 3; ++i)
        camera.position[i] += along * camera.forward[i] + across * camera.right[i] + rise * camera.up[i];

    setVector(camera.forward, 0.0f, 0.0f, 1.0f, 0.0f);
    setVector(camera.right, 1.0f, 0.0f, 0.0f, 0.0f);
    setVector(camera.up, 0.0f, 1.0f, 0.0f, 0.0f);
}

void pollCameraKeys(KeyStateFunction getKeyState) {
    pollCameraKeys(engineState.camera, engineState.freeCamera, getKeyState);
}

void updateCamera() { updateCamera(engineState.camera); }
