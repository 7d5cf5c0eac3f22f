// lvtool shade on the built tool: pixel output, constants, textures with samplers, PNG output,
// compile errors and bad arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "render_test_support.h"

namespace {

// status stays -1 when the tool did not exit normally.
struct Result {
    int status = -1;
    std::string out, err;
};

// An unreadable file gives an empty string, the same as empty output.
std::string slurp(const char* path) {
    std::vector<unsigned char> bytes;
    if (!lv::readWholeFile(path, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

// Runs the built tool through the shell with the arguments pasted in unquoted, sends stdout and
// stderr to files in the working directory, and reads them back; WIFEXITED and WEXITSTATUS decode
// the wait status.
Result shade(const std::string& args) {
    Result r;
    const std::string command = std::string(LVTOOL_PATH) + " shade " + args + " >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp("out.txt");
    r.err = slurp("err.txt");
    return r;
}

// Values sits at b1 with a float a and an int b, the texture at t2 and the sampler at s3; the
// tests address them as --cb 1=, --tex 2= and --sampler 3=.
const char kProbe[] = R"(
cbuffer Values : register(b1) { float a; int b; float2 unused; };
Texture2D image : register(t2);
SamplerState imageSampler : register(s3);
struct V { float4 position : SV_Position; float2 uv : TEXCOORD0; };
V VS(float3 position : POSITION, float2 uv : TEXCOORD0) { V o; o.position = float4(position, 1.0); o.uv = uv; return o; }
V FlipVS(float3 position : POSITION, float2 uv : TEXCOORD0) { V o; o.position = float4(position, 1.0); o.uv = 1.0 - uv; return o; }
float4 UV(V i) : SV_Target { return float4(i.uv, 0.0, 1.0); }
float4 Values(V i) : SV_Target { return float4(a, b, b * 0.5, 1.0); }
float4 Columns(V i) : SV_Target { return i.uv.x < 0.5 ? float4(1, 0, 0, 1) : float4(0, 1, 0, 1); }
float4 Edge(V i) : SV_Target { return image.Sample(imageSampler, float2(0.0, 0.5)); }
float4 TopTexel(V i) : SV_Target { return image.Sample(imageSampler, float2(0.5, 0.25)); }
)";

class ShadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_TRUE(writeTextFile("probe.hlsl", kProbe));
    }
    ScratchFolder scratch;
};

TEST_F(ShadeTest, PrintsPixelsWithTheQuadsTexcoords) {
    // Pixel centres on a 4x2 target: u = (x + 0.5) / 4 gives 0.125 at x = 0 and 0.875 at x = 3; v
    // is 0.75 on row 0 and 0.25 on row 1, because v = 1 at the top.
    Result r = shade("probe.hlsl UV --size 4x2 --at 0,0 --at 3,1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0.125 0.75 0 1\n0.875 0.25 0 1\n");

    // FlipVS outputs 1 - uv: the two columns' u of 0.25 and 0.75 swap, and v = 0.5 stays 0.5.
    r = shade("probe.hlsl UV --vs FlipVS --size 2x1");  // every pixel, row by row
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0.75 0.5 0 1\n0.25 0.5 0 1\n");
}

TEST_F(ShadeTest, ConstantsAreFloatsOrHashIntegers) {
    // A # prefix marks an integer: a = 0.5 and b = 7, so b * 0.5 = 3.5.
    Result r = shade("probe.hlsl Values --cb 1=0.5,#7 --at 1,1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0.5 7 3.5 1\n");
}

// A 2x1 red|green picture written with --out, then sampled at u = 0 through slot 2: linear
// filtering blends in the far column when wrapping, not when clamping.
TEST_F(ShadeTest, TexturesSamplersAndPngOutput) {
    // With --out the picture goes to the PNG and nothing is printed.
    Result r = shade("probe.hlsl Columns --size 2x1 --out columns.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Edge samples at u = 0, halfway between texel 0's centre at 0.25 and the wrapped centre of
    // texel 1, so the default sampler gives half red and half green.
    r = shade("probe.hlsl Edge --tex 2=columns.png --at 0,0");
    ASSERT_EQ(r.status, 0) << r.err;
    float red = 0, green = 0, blue = 0, alpha = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%f %f %f %f", &red, &green, &blue, &alpha), 4) << r.out;
    // Half of each column; the rasteriser may filter 8-bit texels in 8-bit steps (128/255).
    EXPECT_NEAR(red, 0.5f, 1.0f / 255.0f);
    EXPECT_NEAR(green, 0.5f, 1.0f / 255.0f);
    EXPECT_EQ(blue, 0.0f);
    EXPECT_EQ(alpha, 1.0f);
    r = shade("probe.hlsl Edge --tex 2=columns.png --sampler 3=clamp --at 0,0");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 0 0 1\n");

    // Rows: the PNG's first row is the picture's top row (v = 0.75 there, 191/255), and it is
    // the texture's top row when sampled again.
    r = shade("probe.hlsl UV --size 1x2 --out rows.png");
    ASSERT_EQ(r.status, 0) << r.err;
    // TopTexel samples v = 0.25, the centre of the first row of a two-row texture, so it reads
    // back the PNG's first row.
    r = shade("probe.hlsl TopTexel --tex 2=rows.png --sampler 3=clamp --at 0,0");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%f %f %f %f", &red, &green, &blue, &alpha), 4) << r.out;
    EXPECT_NEAR(red, 128.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(green, 191.0f / 255.0f, 1e-5f);
}

// The three 2D programs of Shaders2D.fx: a colour, an image tinted by the colour, and glyph
// coverage (the atlas' one channel) scaling the colour's alpha.
TEST_F(ShadeTest, TwoDProgramsOfTheShaders2DSource) {
    ASSERT_TRUE(writeTextFile("Shaders2D.fx", sourceText("content/shaders/Shaders2D.fx")));
    // a = 0.5 and b = 1 give (0.5, 1, 0.5, 1), stored as 8-bit (128, 255, 128, 255).
    Result r = shade("probe.hlsl Values --cb 1=0.5,#1 --size 1x1 --out tint.png");  // (128, 255, 128, 255)
    ASSERT_EQ(r.status, 0) << r.err;
    struct Case {
        const char* args;
        float expected[4];
    };
    const float half = 128.0f / 255.0f;
    // Texture2DPS multiplies the tint by (1, 0.5, 1, 0.5); TTFPS keeps the colour's rgb and scales
    // its 0.5 alpha by the tint's first channel, 128/255.
    const Case cases[] = {
        {"Shaders2D.fx ColorPS --cb 0=0.25,0.5,0.75,1 --at 1,2", {0.25f, 0.5f, 0.75f, 1.0f}},
        {"Shaders2D.fx Texture2DPS --tex 0=tint.png --cb 0=1,0.5,1,0.5 --at 0,0", {half, 0.5f, half, 0.5f}},
        {"Shaders2D.fx TTFPS --tex 0=tint.png --cb 0=0.2,0.4,0.6,0.5 --at 3,3", {0.2f, 0.4f, 0.6f, 0.5f * half}},
    };
    for (const Case& c : cases) {
        r = shade(c.args);
        ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
        float v[4] = {};
        ASSERT_EQ(std::sscanf(r.out.c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]), 4) << r.out;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-5f) << c.args << " channel " << i;
    }
}

TEST_F(ShadeTest, ErrorsAndBadArguments) {
    ASSERT_TRUE(writeTextFile("bad.hlsl", "float4 PS() : SV_Target {\n  return undefinedThing;\n}\n"));
    Result r = shade("bad.hlsl PS --vs PS");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.hlsl(2"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    struct Case {
        const char* args;
        int status;
    };
    // Argument errors end with status 2, while a missing source or texture ends with 1; every case
    // must write the "lvtool shade: " prefix to stderr.
    const Case cases[] = {
        {"probe.hlsl", 2},
        {"probe.hlsl UV --size 0x4", 2},
        {"probe.hlsl UV --size 16384x16384", 2},
        {"probe.hlsl UV --at 4,0", 2},
        {"probe.hlsl UV --cb 14=1", 2},
        {"probe.hlsl UV --cb 0=1,x", 2},
        {"probe.hlsl UV --sampler 0=mirror", 2},
        {"probe.hlsl UV --bogus", 2},
        {"missing.hlsl UV", 1},
        {"probe.hlsl UV --tex 0=missing.png", 1},
    };
    for (const Case& c : cases) {
        r = shade(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find("lvtool shade: "), std::string::npos) << c.args;
    }
}

}  // namespace
