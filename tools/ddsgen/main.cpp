// ddsgen: writes the demo's DDS textures into a folder.
//   ddsgen OUTDIR      -> OUTDIR/seafloor.dds (BC1, mips), OUTDIR/LobbyCube.dds (RGBA8 cube, mips)
#include <cstdio>
#include <string>

#include "tools/ddsgen/dds_writer.h"

// Only the output folder is taken. Any other argument count prints usage and exits with 2, which
// keeps it apart from the 1 of a failed write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ddsgen OUTDIR\n");
        return 2;
    }
    const std::string outDir = argv[1];
    std::string error;
    // If the seafloor write fails, the program stops before the cube is attempted.
    if (!texgen::writeFile(outDir + "/seafloor.dds", ddsgen::ddsBc1Texture2D(ddsgen::mipChain(ddsgen::makeSeafloor())),
                           &error)) {
        std::fprintf(stderr, "ddsgen: %s\n", error.c_str());
        return 1;
    }
    std::array<texgen::Image, 6> faces = ddsgen::makeLobbyCube();
    std::array<std::vector<texgen::Image>, 6> faceMips;
    // Each face gets its own mip chain before the six are packed into one cube file.
    for (std::size_t f = 0; f < 6; ++f) faceMips[f] = ddsgen::mipChain(faces[f]);
    if (!texgen::writeFile(outDir + "/LobbyCube.dds", ddsgen::ddsRgba8Cube(faceMips), &error)) {
        std::fprintf(stderr, "ddsgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
