#pragma once
// Small ".vbo" images built in memory, and a scratch folder to write them to.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace meshtest {

inline void putU32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void putF32(std::vector<unsigned char>& out, float f) {
    std::uint32_t bits;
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

// A folder of this test's own: tests run side by side as separate processes, and one test's
// clean-up must not remove another's files.
inline std::filesystem::path scratchDir(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder from " + pattern);
    return pattern;
}

inline std::string writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

}  // namespace meshtest
