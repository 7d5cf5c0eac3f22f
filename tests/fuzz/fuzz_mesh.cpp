// Fuzzes the ".vbo" mesh reader: the in-memory decoder, and the file path (header check
// against the file's length, then the read) on the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "render/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MeshData mesh;
    std::string error;
    const MeshFileStatus status = parseMeshBytes(data, size, 0.05f, mesh, &error);
    if (status == MeshFileStatus::Ok) {
        if (mesh.vertices.empty() || mesh.indices.empty()) __builtin_trap();
        for (std::uint32_t i : mesh.indices)
            if (i >= mesh.vertices.size()) __builtin_trap();
    } else if (error.empty() || !mesh.vertices.empty() || !mesh.indices.empty()) {
        __builtin_trap();
    }

    // One scratch file per process, removed when the fuzzer exits.
    static const struct Scratch {
        std::string path = "/tmp/lv_fuzz_mesh_" + std::to_string(getpid()) + ".vbo";
        ~Scratch() { std::remove(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        MeshData fromFile;
        const MeshFileStatus fileStatus = readMeshFile(path.c_str(), 0.05f, fromFile, &error);
        if (fileStatus != status || fromFile.vertices.size() != mesh.vertices.size() ||
            fromFile.indices != mesh.indices)
            __builtin_trap();
    }
    return 0;
}
