#pragma once
// The free camera: per-frame update, and the development keys that fly it while the
// freeCamera flag is set.

#include <cstdint>

#include "render/camera.h"

// Virtual-key codes of the camera keys (Windows keyboard interface values).
constexpr int kKeyPageUp = 0x21;
constexpr int kKeyPageDown = 0x22;
constexpr int kKeyHome = 0x24;
constexpr int kKeyA = 0x41;
constexpr int kKeyD = 0x44;
constexpr int kKeyQ = 0x51;
constexpr int kKeyS = 0x53;
constexpr int kKeyW = 0x57;
constexpr int kKeyZ = 0x5A;
constexpr int kKeyLeftShift = 0xA0;

// Positions in Camera::keyHeld, in the order the keys are polled.
enum CameraKey : int {
    CameraKeyW,
    CameraKeyS,
    CameraKeyA,
    CameraKeyD,
    CameraKeyQ,
    CameraKeyZ,
    CameraKeyPageUp,
    CameraKeyPageDown,
    CameraKeyLeftShift,
    CameraKeyHome,
    CameraKeyCount
};
// The virtual key of each CameraKey.
inline constexpr int cameraKeys[CameraKeyCount] = {kKeyW, kKeyS,      kKeyA,        kKeyD,         kKeyQ,
                                                   kKeyZ, kKeyPageUp, kKeyPageDown, kKeyLeftShift, kKeyHome};

constexpr float kCameraSpeedLimit = 0.005f;       // plus the boost
constexpr float kCameraAcceleration = 0.00015f;   // per frame
constexpr float kCameraDeceleration = 0.0001f;    // per frame
constexpr float kCameraBoostLimit = 0.01f;
constexpr float kCameraBoostAcceleration = 0.00015f;
constexpr float kCameraBoostDecay = 0.005f;

// A GetAsyncKeyState-like key reader: the key is down when the most significant bit of the
// 16-bit result is set.
using KeyStateFunction = std::int16_t (*)(int virtualKey);

// Home: back to the origin with the standard axes; speeds and boost are kept.
void resetCamera(Camera& camera);

// Samples the camera keys into the held flags (and resets the camera on the frame Home goes
// down). Does nothing unless freeCamera is set.
void pollCameraKeys(Camera& camera, bool freeCamera, KeyStateFunction getKeyState);

// Once per frame: speeds and boost follow the held flags, the position moves along the last
// frame's axes, then the axes are rebuilt as forward +z, right +x, up +y.
void updateCamera(Camera& camera);

// The frame loop's forms, on engineState.camera and engineState.freeCamera.
void pollCameraKeys(KeyStateFunction getKeyState);
void updateCamera();
