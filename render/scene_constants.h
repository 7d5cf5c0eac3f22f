#pragma once
// Constant blocks shared by all shaders rather than owned by one program, and the sizes of
// the buffers that hold them. Matrices are stored transposed: the first 16 bytes of a matrix
// field hold the matrix's first column.

#include <cstddef>
#include <cstdint>

#include "render/frame_state.h"
#include "render/math3d.h"

// Pixel-shader slot 2 of every program, every frame: the 528-byte block with the scene number
// and the 32 music band levels, one band at the start of each 16-byte register.
struct FrameConstants {
    std::int32_t sceneId;
    std::uint8_t unused[12];
    struct Band {
        float value;
        float unused[3];
    } bands[32];
};
static_assert(sizeof(FrameConstants) == 528);
static_assert(offsetof(FrameConstants, sceneId) == 0);
static_assert(offsetof(FrameConstants, bands) == 16);
static_assert(sizeof(FrameConstants::Band) == 16);

// A block with the scene number and the bands in place; the bytes between are zero.
inline FrameConstants makeFrameConstants(std::int32_t sceneId, const float bands[32]) {
    FrameConstants c{};
    c.sceneId = sceneId;
    for (int i = 0; i < 32; ++i) c.bands[i].value = bands[i];
    return c;
}

inline FrameConstants makeFrameConstants(const FrameState& frame) { return makeFrameConstants(frame.sceneId, frame.bands); }

// Slot 0 of both stages during 3D drawing: a 288-byte buffer.
struct TransformConstants {
    float worldMatrix[16];        // transpose of the world matrix
    float viewMatrix[16];         // transpose of the view matrix
    float projectionMatrix[16];   // transpose of the projection matrix
    float inverseViewMatrix[16];  // transpose of the inverse view matrix (camera to world)
    float tint[4];
    float eyePosition[3];
    float unused;
};
static_assert(sizeof(TransformConstants) == 288);
static_assert(offsetof(TransformConstants, worldMatrix) == 0);
static_assert(offsetof(TransformConstants, viewMatrix) == 64);
static_assert(offsetof(TransformConstants, projectionMatrix) == 128);
static_assert(offsetof(TransformConstants, inverseViewMatrix) == 192);
static_assert(offsetof(TransformConstants, tint) == 256);
static_assert(offsetof(TransformConstants, eyePosition) == 272);

// Slot 3 of both stages during 3D drawing: a 96-byte buffer.
struct MaterialConstants {
    float ambientColor[4];
    float diffuseColor[4];
    float specularColor[4];
    float lightDirection[3];
    float unused0;
    float specularPower;
    float unused1[7];
};
static_assert(sizeof(MaterialConstants) == 96);
static_assert(offsetof(MaterialConstants, ambientColor) == 0);
static_assert(offsetof(MaterialConstants, diffuseColor) == 16);
static_assert(offsetof(MaterialConstants, specularColor) == 32);
static_assert(offsetof(MaterialConstants, lightDirection) == 48);
static_assert(offsetof(MaterialConstants, specularPower) == 64);

// The fixed 3D camera lens: vertical field of view pi/4, aspect 16:9 whatever the window's
// shape (the letterboxed viewport is always 16:9), depth from 0.01 to 100.
constexpr float kMeshFieldOfView = 0.7853982f;
constexpr float kMeshAspect = 1.7777778f;
constexpr float kMeshNearPlane = 0.01f;
constexpr float kMeshFarPlane = 100.0f;

inline void storeTransposed(float out[16], const Matrix4& m) {
    const Matrix4 t = matrixTranspose(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * r + c] = t.m[r][c];
}

// Everything a 3D draw writes into the transform buffer: the view looks from `eye` along
// `forward` with `up`, through the fixed lens above; unused bytes are zero.
inline TransformConstants makeTransformConstants(const Matrix4& world, const float tint[4], Float3 eye,
                                                 Float3 forward, Float3 up) {
    const Float3 focus{eye.x + forward.x, eye.y + forward.y, eye.z + forward.z};
    const Matrix4 view = matrixLookAt(eye, focus, up);
    const Matrix4 projection = matrixPerspective(kMeshFieldOfView, kMeshAspect, kMeshNearPlane, kMeshFarPlane);
    TransformConstants c{};
    storeTransposed(c.worldMatrix, world);
    storeTransposed(c.viewMatrix, view);
    storeTransposed(c.projectionMatrix, projection);
    storeTransposed(c.inverseViewMatrix, matrixInverse(view));
    for (int i = 0; i < 4; ++i) c.tint[i] = tint[i];
    c.eyePosition[0] = eye.x;
    c.eyePosition[1] = eye.y;
    c.eyePosition[2] = eye.z;
    return c;
}

// The material of every 3D draw; its values never change. Unused bytes are zero.
inline MaterialConstants makeMaterialConstants() {
    MaterialConstants c{};
    const float ambient[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        c.ambientColor[i] = ambient[i];
        c.diffuseColor[i] = diffuse[i];
        c.specularColor[i] = 1.0f;
    }
    const Float3 light = normalize3({0.0f, 0.0f, -1.0f});
    c.lightDirection[0] = light.x;
    c.lightDirection[1] = light.y;
    c.lightDirection[2] = light.z;
    c.specularPower = 128.0f;
    return c;
}
