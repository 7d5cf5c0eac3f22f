#pragma once
// The camera: a position and three axis vectors, which 3D drawing looks through and the
// "Vuvevaredo" scene hands to its shader; and the flight state that the development keys drive
// (app/camera.h flies it). Zero at program start.

#include <cstdint>

struct Camera {
    float position[4] = {};  // w is never changed by the camera update
    float forward[4] = {};
    float right[4] = {};
    float up[4] = {};
    // Speeds in world units per frame, each between 0 and the speed limit (0.005 + boost).
    float forwardSpeed = 0.0f;
    float backwardSpeed = 0.0f;
    float leftSpeed = 0.0f;
    float rightSpeed = 0.0f;
    float upSpeed = 0.0f;
    float downSpeed = 0.0f;
    float boost = 0.0f;  // 0 to about 0.01, raises the speed limit
    // Held-key flags in the order of cameraKeys (app/camera.h): W, S, A, D, Q, Z, Page Up,
    // Page Down, Left Shift, Home.
    std::int32_t keyHeld[10] = {};
};
