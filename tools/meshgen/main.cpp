// meshgen: writes the demo's sphere mesh.
//   meshgen OUTFILE      (the build writes Data/sphere1.vbo)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/meshgen/sphere_mesh.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshgen OUTFILE\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<std::uint8_t> bytes = meshgen::encodeVbo(
        meshgen::makeUvSphere(meshgen::kSphereRadius, meshgen::kSphereSegments, meshgen::kSphereRings));
    // The bytes go to OUTFILE.part, which is renamed to OUTFILE only after every byte is written
    // and the file closes cleanly, so a failed write never leaves a truncated OUTFILE.
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "meshgen: %s: cannot create: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose can report buffered data that never reached the file, so its result counts as well as
    // fwrite's.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "meshgen: %s: write failed: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
