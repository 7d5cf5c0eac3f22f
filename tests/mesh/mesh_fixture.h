/*
 * Builds ".vbo" images in memory for the mesh tests: two little-endian 32-bit counts (vertices,
 * then indices), eight 32-bit floats per vertex, then one 32-bit word per index. The header helper
 * writes the counts alone, so a test can claim any sizes with no body behind them. writeFile puts
 * the bytes in a scratch folder and returns the path as text for the readers under test.
 */
#pragma once
// Small ".vbo" images built in memory, and a scratch folder to write them to.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace meshtest {

inline void putU32(std::vector<unsigned char>& out, std::uint32_t v) {
    // Least significant byte first, so 0x01020304 goes out as 04 03 02 01 whatever the host's byte
    // order.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void putF32(std::vector<unsigned char>& out, float f) {
    std::uint32_t bits;
    // memcpy takes the float's raw bits without breaking aliasing rules; the bits then go out as
    // one little-endian word.
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}

// File vertex: position, normal, texture coordinate.
struct FileVertex {
    float px, py, pz, nx, ny, nz, u, v;
};

inline std::vector<unsigned char> meshBytes(const std::vector<FileVertex>& vertices,
                                            const std::vector<std::uint32_t>& indices) {
    std::vector<unsigned char> out;
    putU32(out, std::uint32_t(vertices.size()));
    putU32(out, std::uint32_t(indices.size()));
    for (const FileVertex& v : vertices)
        for (float f : {v.px, v.py, v.pz, v.nx, v.ny, v.nz, v.u, v.v}) putF32(out, f);
    for (std::uint32_t i : indices) putU32(out, i);
    return out;
}

// One triangle; its first vertex is the (20, -40, 2) example.
inline std::vector<unsigned char> triangleBytes() {
    // 8 header bytes, plus 3 vertices of 32 bytes, plus 3 indices of 4 bytes, make 116 bytes.
    return meshBytes({{20, -40, 2, 0.0f, 0.6f, 0.8f, 0.25f, 0.75f},
                      {1, 0, 0, 1, 0, 0, 1, 0},
                      {0, 1, 0, 0, 1, 0, 0, 1}},
                     {0, 1, 2});
}

inline std::vector<unsigned char> header(std::uint32_t vertexCount, std::uint32_t indexCount) {
    std::vector<unsigned char> out;
    putU32(out, vertexCount);
    putU32(out, indexCount);
    return out;
}

// A folder of this test's own (see tests/support/temp_folder.h).
inline std::filesystem::path scratchDir(const char* name) { return lvtest::makeTempFolder(name); }

inline std::string writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

}  // namespace meshtest
