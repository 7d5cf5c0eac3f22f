#pragma once
// The sphere mesh file ("Data/sphere1.vbo"): two uint32 counts, then per vertex eight floats
// (position, normal, texture coordinate), then uint32 triangle indices. Little-endian.

#include <cstdint>
#include <vector>

namespace meshgen {

struct FileVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

struct SphereMesh {
    std::vector<FileVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// A UV sphere centred on the origin. Triangles are wound clockwise seen from outside (the
// engine culls back faces with clockwise fronts). The seam column is duplicated so u runs 0..1.
SphereMesh makeUvSphere(float radius, int segments, int rings);

std::vector<std::uint8_t> encodeVbo(const SphereMesh& mesh);

// The demo's sphere: radius 20 file units, which the loader's 0.05 scale turns into 1.
constexpr float kSphereRadius = 20.0f;
constexpr int kSphereSegments = 96;
constexpr int kSphereRings = 48;

}  // namespace meshgen
