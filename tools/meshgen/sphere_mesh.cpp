/*
 * Builds a UV sphere as a grid of (rings + 1) by (segments + 1) vertices, then up to two triangles
 * per grid cell, and serialises it into the little-endian vbo layout. makeUvSphere fills all
 * vertices before any triangle because addTriangle reads their positions to choose each winding.
 * encodeVbo only walks the finished arrays.
 */
#include "tools/meshgen/sphere_mesh.h"

#include <cmath>
#include <cstring>

namespace meshgen {

SphereMesh makeUvSphere(float radius, int segments, int rings) {
    SphereMesh mesh;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i) {
        double theta = pi * double(i) / double(rings);  // 0 at the top (+y) to pi at the bottom
        for (int j = 0; j <= segments; ++j) {
            double phi = 2.0 * pi * double(j) / double(segments);
            double nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
            FileVertex v;
            v.nx = float(nx);
            v.ny = float(ny);
            v.nz = float(nz);
            v.px = float(nx * radius);
            v.py = float(ny * radius);
            v.pz = float(nz * radius);
            v.u = float(double(j) / double(segments));
            v.v = float(double(i) / double(rings));
            mesh.vertices.push_back(v);
        }
    }
    // Vertex (i, j) is stored row by row at i * (segments + 1) + j; with 96 segments, row 1 starts
    // at index 97.
    auto index = [&](int i, int j) { return std::uint32_t(i * (segments + 1) + j); };
    auto addTriangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Keep the winding clockwise from outside: with left-handed screen axes that is
        // cross(b - a, c - a) pointing away from the centre.
        const FileVertex &va = mesh.vertices[a], &vb = mesh.vertices[b], &vc = mesh.vertices[c];
        double e1[3] = {vb.px - va.px, vb.py - va.py, vb.pz - va.pz};
        double e2[3] = {vc.px - va.px, vc.py - va.py, vc.pz - va.pz};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The face normal is dotted with the sum of the three positions, which is three times the
        // centroid. A negative result means the normal points toward the centre, so swapping b and
        // c reverses the winding.
        double out = n[0] * (va.px + vb.px + vc.px) + n[1] * (va.py + vb.py + vc.py) + n[2] * (va.pz + vb.pz + vc.pz);
        if (out < 0.0) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    };
    // With 48 rings and 96 segments, each pole row yields 96 triangles and each of the other 46
    // rows yields 192, giving 9024 triangles in all.
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            std::uint32_t a = index(i, j), b = index(i, j + 1), c = index(i + 1, j), d = index(i + 1, j + 1);
            // The pole rows collapse to a point: one triangle per quad there, none degenerate.
            if (i != 0) addTriangle(a, b, c);
            if (i != rings - 1) addTriangle(b, d, c);
        }
    }
    return mesh;
}

std::vector<std::uint8_t> encodeVbo(const SphereMesh& mesh) {
    std::vector<std::uint8_t> out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto putFloat = [&](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(bits);
    };
    // The header holds the vertex count and then the index count (not the triangle count); put32
    // writes each value low byte first.
    put32(std::uint32_t(mesh.vertices.size()));
    put32(std::uint32_t(mesh.indices.size()));
    for (const FileVertex& v : mesh.vertices) {
        for (float f : {v.px, v.py, v.pz, v.nx, v.ny, v.nz, v.u, v.v}) putFloat(f);
    }
    for (std::uint32_t i : mesh.indices) put32(i);
    return out;
}

}  // namespace meshgen
