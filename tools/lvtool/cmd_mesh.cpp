// lvtool mesh FILE [--scale S]: reads a ".vbo" mesh as the program does and reports it.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/mesh.h"
#include "tools/lvtool/command.h"

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

int usage() {
    std::fprintf(stderr, "usage: lvtool mesh FILE [--scale S]\n");
    return 2;
}

int run(int argc, char** argv) {
    const char* path = nullptr;
    float scale = 0.05f;  // the scale the program loads the sphere with
    // Options and the file name may come in any order; a second file name, or a --scale with no
    // value after it, ends in the usage text.
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--scale")) {
            if (i + 1 >= argc) return usage();
            char* end = nullptr;
            errno = 0;
            const double value = std::strtod(argv[++i], &end);
            // Any finite value is taken, zero and negatives included; "1e999" is refused through
            // ERANGE, while "nan" and "inf" are refused through isfinite.
            if (end == argv[i] || *end || errno == ERANGE || !std::isfinite(value)) {
                std::fprintf(stderr, "lvtool mesh: --scale needs a finite number, got '%s'\n", argv[i]);
                return 2;
            }
            scale = float(value);
        } else if (!path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();

    MeshData mesh;
    std::string error;
    // Any status other than Ok is reported with the reader's error text, so the JSON keeps the
    // same keys on both paths.
    if (readMeshFile(path, scale, mesh, &error) != MeshFileStatus::Ok) {
        std::printf("{\"ok\": false, \"vertexCount\": 0, \"indexCount\": 0, \"error\": %s}\n",
                    jsonString(error).c_str());
        return 1;
    }
    std::printf("{\"ok\": true, \"vertexCount\": %zu, \"indexCount\": %zu}\n", mesh.vertices.size(),
                mesh.indices.size());
    return 0;
}

LvCommand cmd("mesh", "FILE [--scale S]   read a .vbo mesh; JSON with ok, vertexCount, indexCount, error", &run);

}  // namespace
