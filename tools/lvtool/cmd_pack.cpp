// lvtool pack-timeline / unpack-timeline / pack-shader / unpack-shader: the packers the content
// build runs, and their inverses for inspection. Errors name the file and the problem; the output
// file is only replaced once it has been written completely.
#include <cstdio>
#include <string>
#include <vector>

#include "render/shader_package.h"
#include "render/shader_source.h"
#include "timeline/timeline_pack.h"
#include "tools/lvtool/command.h"

namespace {
// Reports a packer's error under the command's name and gives exit code 1, kept apart from the 2
// of a usage error.
int fail(const char* command, const std::string& error) {
    std::fprintf(stderr, "lvtool %s: %s\n", command, error.c_str());
    return 1;
}

// Each of the four commands takes exactly an input name and an output name; any other count prints
// a hint, and the caller exits 2.
bool twoPaths(const char* command, int argc) {
    if (argc == 2) return true;
    std::fprintf(stderr, "lvtool %s: expected two file names (lvtool --help)\n", command);
    return false;
}

int packTimeline(int argc, char** argv) {
    if (!twoPaths("pack-timeline", argc)) return 2;
    std::string error;
    if (!packTimelineFile(argv[0], argv[1], &error)) return fail("pack-timeline", error);
    return 0;
}

int unpackTimeline(int argc, char** argv) {
    if (!twoPaths("unpack-timeline", argc)) return 2;
    std::string error;
    if (!unpackTimelineFile(argv[0], argv[1], &error)) return fail("unpack-timeline", error);
    return 0;
}

int packShader(int argc, char** argv) {
    if (!twoPaths("pack-shader", argc)) return 2;
    std::string error;
    if (!packShaderSource(argv[0], argv[1], &error)) return fail("pack-shader", error);
    return 0;
}

int unpackShader(int argc, char** argv) {
    if (!twoPaths("unpack-shader", argc)) return 2;
    std::vector<unsigned char> package;
    std::string hlsl, error;
    // The package is read whole, up to kMaxPackedFileSize bytes. unpackContainer works only on
    // bytes, so its error gets the file name added in front here.
    if (!readFileBytes(argv[0], kMaxPackedFileSize, package, &error)) return fail("unpack-shader", error);
    if (!unpackContainer(package.data(), package.size(), PackedLengthRule::AtMost, hlsl, &error))
        return fail("unpack-shader", std::string(argv[0]) + ": " + error);
    // The first four bytes are read as a little-endian 32-bit length: bytes 10 00 00 00 give 16.
    // The last byte is widened before the shift so that a value of 0x80 or more lands in the top
    // bit of an unsigned number, not of an int.
    const std::uint32_t announced = package[0] | package[1] << 8 | package[2] << 16 | std::uint32_t(package[3]) << 24;
    // A mismatch is only a warning: the decoded text, not the announced length, is what gets
    // written.
    if (announced != hlsl.size())
        std::fprintf(stderr, "lvtool unpack-shader: %s: the header announces %u bytes, the stream holds %zu; those %zu are what compiles\n",
                     argv[0], announced, hlsl.size(), hlsl.size());
    if (!writeFileReplacing(argv[1], std::vector<unsigned char>(hlsl.begin(), hlsl.end()), &error))
        return fail("unpack-shader", error);
    return 0;
}

LvCommand packTimelineCmd("pack-timeline", "IN.json OUT.dat   pack a JSON timeline (checked with the loader's reader)", &packTimeline);
LvCommand unpackTimelineCmd("unpack-timeline", "IN.dat OUT.json   unpack a timeline file", &unpackTimeline);
LvCommand packShaderCmd("pack-shader", "IN OUT.shader   pack an HLSL source into a shader package (its #include \"name.hlsli\" lines resolved from include/ beside IN)", &packShader);
LvCommand unpackShaderCmd("unpack-shader", "IN.shader OUT   unpack a shader package into its HLSL source", &unpackShader);
}  // namespace
