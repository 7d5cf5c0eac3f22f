// The sphere mesh file: the byte layout the loader reads, and a closed, outward-facing sphere
// of radius 20 file units (1 after the loader's 0.05 scale).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/meshgen/sphere_mesh.h"

namespace {

struct Parsed {
    std::uint32_t vertexCount = 0, indexCount = 0;
    std::vector<float> vertices;  // 8 floats each, in file order
    std::vector<std::uint32_t> indices;
};

Parsed parse(const std::vector<std::uint8_t>& bytes) {
    Parsed p;
    std::memcpy(&p.vertexCount, bytes.data(), 4);
    std::memcpy(&p.indexCount, bytes.data() + 4, 4);
    p.vertices.resize(std::size_t(p.vertexCount) * 8);
    p.indices.resize(p.indexCount);
    std::memcpy(p.vertices.data(), bytes.data() + 8, p.vertices.size() * 4);
    std::memcpy(p.indices.data(), bytes.data() + 8 + p.vertices.size() * 4, p.indices.size() * 4);
    return p;
}

}  // namespace

TEST(SphereMeshFile, CountsAndSizeMatchTheLayout) {
    std::vector<std::uint8_t> bytes = meshgen::encodeVbo(
        meshgen::makeUvSphere(meshgen::kSphereRadius, meshgen::kSphereSegments, meshgen::kSphereRings));
    ASSERT_GE(bytes.size(), 8u);
    Parsed p = parse(bytes);
    EXPECT_EQ(bytes.size(), 8u + 32u * p.vertexCount + 4u * p.indexCount);
    EXPECT_EQ(p.vertexCount, std::uint32_t((meshgen::kSphereRings + 1) * (meshgen::kSphereSegments + 1)));
    EXPECT_EQ(p.indexCount % 3, 0u);
    // Two triangles per quad, one per quad on the two pole rows.
    EXPECT_EQ(p.indexCount / 3, std::uint32_t(2 * meshgen::kSphereSegments * (meshgen::kSphereRings - 1)));
    for (std::uint32_t i : p.indices) ASSERT_LT(i, p.vertexCount);
}

TEST(SphereMeshFile, IsAClosedSphereOfRadiusTwentyFacingOutward) {
    Parsed p = parse(meshgen::encodeVbo(
        meshgen::makeUvSphere(meshgen::kSphereRadius, meshgen::kSphereSegments, meshgen::kSphereRings)));
    for (std::uint32_t v = 0; v < p.vertexCount; ++v) {
        const float* f = &p.vertices[std::size_t(v) * 8];
        // File order: position, normal, texture coordinate.
        float r = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        ASSERT_NEAR(r, 20.0f, 1e-3f) << v;
        ASSERT_NEAR(r * 0.05f, 1.0f, 1e-4f);
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(f[3 + c], f[c] / 20.0f, 1e-5f) << v;
        ASSERT_GE(f[6], 0.0f);
        ASSERT_LE(f[6], 1.0f);
        ASSERT_GE(f[7], 0.0f);
        ASSERT_LE(f[7], 1.0f);
    }
    double area = 0;
    for (std::size_t t = 0; t < p.indices.size(); t += 3) {
        const float* a = &p.vertices[std::size_t(p.indices[t]) * 8];
        const float* b = &p.vertices[std::size_t(p.indices[t + 1]) * 8];
        const float* c = &p.vertices[std::size_t(p.indices[t + 2]) * 8];
        double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ASSERT_GT(len, 1e-6) << "degenerate triangle " << t / 3;
        // Clockwise seen from outside (front faces of a back-face-culling, left-handed setup):
        // the cross product of the edges points away from the centre.
        double centre[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
        ASSERT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0) << "triangle " << t / 3 << " faces inward";
        area += len / 2;
    }
    // No missing strips: the surface adds up to nearly 4 pi r^2 (a faceted sphere is a bit less).
    double sphere = 4.0 * 3.14159265358979 * 400.0;
    EXPECT_GT(area, sphere * 0.99);
    EXPECT_LT(area, sphere);
}
