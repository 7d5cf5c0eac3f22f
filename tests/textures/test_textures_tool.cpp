// Output formats of "lvtool dds" and "lvtool png", run on the built tool.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/textures/dds_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/textures/png_fixture.h"

namespace {
// Runs the built tool at LVTOOL_PATH with the given arguments; ToolRun carries its exit code and
// standard output.
ToolRun lvtool(const std::vector<std::string>& args) { return runTool(LVTOOL_PATH, args); }

// A per-process folder made on construction and removed with its contents on destruction, so
// cleanup also happens when an assertion leaves a test early.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() / ("lv_textures_tool_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // Writes the bytes to a file in the folder and returns its narrow path for the tool's command
    // line.
    std::string write(const char* name, const std::vector<std::uint8_t>& bytes) const {
        FILE* f = std::fopen((path / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return (path / name).string();
    }
};
}  // namespace

TEST(LvtoolDds, PrintsLayoutAndSubresources) {
    TempDir dir;
    DdsBuilder cube = DdsBuilder::fourCC(makeFourCC('D', 'X', 'T', '1'), 8, 8).mips(2);
    cube.header.caps2 = DDS_CUBEMAP | DDS_CUBEMAP_ALLFACES;
    // Each face holds 40 bytes: 32 for mip 0 and 8 for mip 1, as in the cube built above.
    auto path = dir.write("cube.dds", cube.data(6 * (32 + 8)).bytes());
    ToolRun r = lvtool({"dds", path});
    EXPECT_EQ(r.exitCode, 0);
    std::string expected =
        "{\"hr\": \"0x00000000\", \"dimension\": 2, \"width\": 8, \"height\": 8, \"depth\": 1, \"mipLevels\": 2, "
        "\"arraySize\": 6, \"format\": 71, \"cube\": true, \"subresources\": [";
    // Each face lists two subresources. The 8 x 8 level has 2 block rows of 16 bytes (slice 32),
    // and the 4 x 4 level has one row of 8. Faces are 40 bytes apart, so face 2 starts at 80 and
    // its second level at 112.
    for (int face = 0; face < 6; ++face) {
        expected += (face ? ", " : "") + std::string("{\"offset\": ") + std::to_string(face * 40) +
                    ", \"rowPitch\": 16, \"slicePitch\": 32}, {\"offset\": " + std::to_string(face * 40 + 32) +
                    ", \"rowPitch\": 8, \"slicePitch\": 8}";
    }
    expected += "]}\n";
    EXPECT_EQ(r.out, expected);

    // On 9_1 a 4096 x 4 BC1 with 2 mips keeps the 2048-wide level only.
    auto wide = dir.write("wide.dds", DdsBuilder::fourCC(makeFourCC('D', 'X', 'T', '1'), 4096, 4).mips(2).data(8192 + 4096).bytes());
    r = lvtool({"dds", wide, "--feature-level", "9_1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "{\"hr\": \"0x00000000\", \"dimension\": 2, \"width\": 2048, \"height\": 2, \"depth\": 1, \"mipLevels\": 1, "
              "\"arraySize\": 1, \"format\": 71, \"cube\": false, \"subresources\": [{\"offset\": 8192, \"rowPitch\": "
              "4096, \"slicePitch\": 4096}]}\n");

    // A header with no pixel data gives exit code 1, a failing hr, the header's layout and no
    // subresources.
    auto empty = dir.write("empty.dds", DdsBuilder::rgba(4, 4).bytes());
    r = lvtool({"dds", empty});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "{\"hr\": \"0x80070026\", \"dimension\": 2, \"width\": 4, \"height\": 4, \"depth\": 1, \"mipLevels\": 1, "
              "\"arraySize\": 1, \"format\": 28, \"cube\": false, \"subresources\": []}\n");
    // A missing file also exits with 1; only the start of the output, up to the hr, is compared.
    r = lvtool({"dds", (dir.path / "missing.dds").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.substr(0, 22), "{\"hr\": \"0x80070002\", \"");
    // A missing file argument or an unknown feature level exits with 2.
    EXPECT_EQ(lvtool({"dds"}).exitCode, 2);
    EXPECT_EQ(lvtool({"dds", path, "--feature-level", "12_0"}).exitCode, 2);
}

TEST(LvtoolPng, PrintsTheTextureDecision) {
    TempDir dir;
    PngSpec rgb;
    rgb.width = 5;
    rgb.height = 3;
    rgb.srgbChunk = true;
    rgb.pattern();
    auto path = dir.write("rgb.png", writePng(rgb));
    // 24-bit BGR is converted to 32-bit RGBA, so rowPitch is 5 x 4 = 20 and imageSize is 20 x 3 =
    // 60; srgb follows the sRGB chunk.
    ToolRun r = lvtool({"png", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "{\"hr\": \"0x00000000\", \"wicFormat\": \"24bppBGR\", \"convertTo\": \"32bppRGBA\", \"dxgiFormat\": 29, "
              "\"width\": 5, \"height\": 3, \"bitsPerPixel\": 32, \"rowPitch\": 20, \"imageSize\": 60, \"srgb\": true}\n");

    PngSpec grey;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 16;
    grey.width = 5000;
    grey.height = 2;
    grey.pattern();
    auto greyPath = dir.write("grey.png", writePng(grey));
    // Feature level 9_3 caps 2D textures at 4096, so the 5000-wide image is scaled to 4096 and its
    // height to 2 x 4096 / 5000 = 1.6, printed as 1. 16-bit grey needs no conversion, so rowPitch
    // is 4096 x 2 = 8192.
    r = lvtool({"png", greyPath, "--feature-level", "9_3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "{\"hr\": \"0x00000000\", \"wicFormat\": \"16bppGray\", \"convertTo\": null, \"dxgiFormat\": 56, "
              "\"width\": 4096, \"height\": 1, \"bitsPerPixel\": 16, \"rowPitch\": 8192, \"imageSize\": 8192, "
              "\"srgb\": false}\n");

    // Three bytes are not an image: exit code 1, a failing hr, and every other field zero, null or
    // false.
    auto junk = dir.write("junk.png", {1, 2, 3});
    r = lvtool({"png", junk});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "{\"hr\": \"0x88982F50\", \"wicFormat\": null, \"convertTo\": null, \"dxgiFormat\": 0, \"width\": 0, "
              "\"height\": 0, \"bitsPerPixel\": 0, \"rowPitch\": 0, \"imageSize\": 0, \"srgb\": false}\n");
    // A missing file argument exits with 2.
    EXPECT_EQ(lvtool({"png"}).exitCode, 2);
}
