// Our DDS writer: the BC1 encoder's quality, and the two environment files as the engine's
// loader reads them (header checks, format, dimensions, and data that exactly fills the mips).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "textures/dds.h"
#include "tools/ddsgen/dds_writer.h"

namespace {

// The 64 bytes are a 4 x 4 BC1 block in RGBA8, four bytes per texel in row order; the label feeds
// SCOPED_TRACE.
struct Block {
    const char* what;
    std::uint8_t rgba[64];
};

// Texel t sits at column t % 4 and row t / 4, so t = 6 asks colourAt for x = 2, y = 1; each
// channel is cut to a byte and alpha is always 255, so every block is opaque.
Block makeBlock(const char* what, auto colourAt) {
    Block b{what, {}};
    for (int t = 0; t < 16; ++t) {
        int rgb[3];
        colourAt(t % 4, t / 4, rgb);
        for (int c = 0; c < 3; ++c) b.rgba[t * 4 + c] = std::uint8_t(rgb[c]);
        b.rgba[t * 4 + 3] = 255;
    }
    return b;
}

// The engine's own reading of a file in memory: checks, layout and subresource table.
struct Loaded {
    // Every stage result starts at E_FAIL, so a stage that load never reaches still reads as
    // failed.
    HRESULT check = E_FAIL, layoutResult = E_FAIL, fill = E_FAIL;
    DdsLayout layout;
    std::vector<DdsSubresource> table;
    std::size_t bitSize = 0;
    const std::uint8_t* bitData = nullptr;
};

// Runs the loader's three stages in order, each fed by the one before: checkDdsData finds the
// header and the pixel data behind it, readDdsLayout turns the header into a layout, and
// fillInitData cuts the pixel data into subresources; the first failure returns at once.
Loaded load(const std::vector<std::uint8_t>& file) {
    Loaded l;
    const DdsHeader* header = nullptr;
    l.check = checkDdsData(file.data(), file.size(), &header, &l.bitData, &l.bitSize);
    if (FAILED(l.check)) return l;
    l.layoutResult = readDdsLayout(header, &l.layout);
    if (FAILED(l.layoutResult)) return l;
    // One entry per mip of each array slice: a cube of 9 mips needs 6 x 9 = 54.
    l.table.resize(l.layout.mipCount * l.layout.arraySize);
    // Outputs of fillInitData that no test reads.
    std::size_t w, h, d, skip;
    l.fill = fillInitData(l.layout.width, l.layout.height, l.layout.depth, l.layout.mipCount, l.layout.arraySize,
                          l.layout.format, 0, l.bitSize, l.bitData, w, h, d, skip, l.table.data());
    return l;
}

}  // namespace

TEST(Bc1Encoder, DecodesCloseToTheSourceBlock) {
    // A fixed seed makes the noise block identical on every run.
    std::uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 8 bits of the 32-bit state give 0..255.
        return int(seed >> 24);
    };
    const Block blocks[] = {
        makeBlock("solid", [](int, int, int c[3]) { c[0] = 200, c[1] = 120, c[2] = 40; }),
        makeBlock("black", [](int, int, int c[3]) { c[0] = c[1] = c[2] = 0; }),
        makeBlock("horizontal ramp", [](int x, int, int c[3]) { c[0] = 40 + 50 * x, c[1] = 60 + 40 * x, c[2] = 20 + 10 * x; }),
        makeBlock("two colours", [](int x, int y, int c[3]) {
            bool a = (x + y) % 2 == 0;
            c[0] = a ? 250 : 10, c[1] = a ? 240 : 30, c[2] = a ? 200 : 90;
        }),
        makeBlock("sand-like noise", [&](int, int, int c[3]) {
            // v is 0..63, so red spans 150..213, green 130..193 and blue 90..121.
            int v = rnd() / 4;
            c[0] = 150 + v, c[1] = 130 + v, c[2] = 90 + v / 2;
        }),
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.what);
        auto enc = ddsgen::encodeBc1Block(b.rgba);
        // The 8-byte BC1 block holds two little-endian RGB565 endpoints, then 32 bits of 2-bit
        // indices; with c0 <= c1 the block switches to three-colour mode with a transparent index,
        // so the only accepted exception is all indices zero, which paints c0 everywhere.
        std::uint16_t c0 = std::uint16_t(enc[0] | (enc[1] << 8)), c1 = std::uint16_t(enc[2] | (enc[3] << 8));
        // Opaque data must use four-colour mode (c0 > c1), or the same colour everywhere.
        EXPECT_TRUE(c0 > c1 || std::uint32_t(enc[4] | enc[5] | enc[6] | enc[7]) == 0);
        std::uint8_t out[64];
        ddsgen::decodeBc1Block(enc.data(), out);
        // Largest single-channel error over all 16 texels.
        int worst = 0;
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(out[t * 4 + 3], 255);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(out[t * 4 + c]) - int(b.rgba[t * 4 + c])));
        }
        // RGB565 steps are 8 (red, blue) and 4 (green); interpolation adds at most a third of a span.
        EXPECT_LE(worst, 12);
    }
}

TEST(Bc1Encoder, LevelsSmallerThanABlockTakeOneBlock) {
    for (int size : {1, 2, 4, 8}) {
        texgen::Image img(size, size);
        for (float& v : img.px) v = 0.5f;
        // BC1 spends 8 bytes per 4 x 4 block and rounds partial blocks up: sizes 1, 2 and 4 take
        // one block, size 8 takes 2 x 2 = 4 blocks, 32 bytes.
        std::size_t blocks = std::size_t(std::max(1, size / 4)) * std::size_t(std::max(1, size / 4));
        EXPECT_EQ(ddsgen::encodeBc1(img).size(), blocks * 8) << size;
    }
}

TEST(DdsFiles, SeafloorIsABc1TextureWithAFullMipChainTheLoaderAccepts) {
    std::vector<std::uint8_t> file = ddsgen::ddsBc1Texture2D(ddsgen::mipChain(ddsgen::makeSeafloor()));
    // Generating and encoding a second time must give the same bytes.
    EXPECT_EQ(file, ddsgen::ddsBc1Texture2D(ddsgen::mipChain(ddsgen::makeSeafloor()))) << "not reproducible";
    Loaded l = load(file);
    ASSERT_EQ(l.check, S_OK);
    ASSERT_EQ(l.layoutResult, S_OK);
    EXPECT_EQ(l.layout.dimension, DDS_DIMENSION_TEXTURE2D);
    EXPECT_EQ(l.layout.format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_EQ(l.layout.width, std::size_t(ddsgen::kSeafloorSize));
    EXPECT_EQ(l.layout.height, std::size_t(ddsgen::kSeafloorSize));
    EXPECT_EQ(l.layout.mipCount, 10u);  // 512 down to 1
    EXPECT_EQ(l.layout.arraySize, 1u);
    EXPECT_FALSE(l.layout.isCubeMap);
    ASSERT_EQ(l.fill, S_OK);
    // The last mip ends exactly where the file ends.
    const DdsSubresource& last = l.table.back();
    // The last subresource's start plus its slice pitch must land on the end of the bit data, so
    // the mips neither run past the file nor leave bytes over.
    EXPECT_EQ(static_cast<const std::uint8_t*>(last.pSysMem) + last.SysMemSlicePitch, l.bitData + l.bitSize);
    // The 1 x 1 mip still takes one whole 8-byte block.
    EXPECT_EQ(last.SysMemSlicePitch, 8u);
}

TEST(DdsFiles, LobbyCubeIsACompleteRgbaCubeMapTheLoaderAccepts) {
    std::array<texgen::Image, 6> faces = ddsgen::makeLobbyCube();
    std::array<std::vector<texgen::Image>, 6> mips;
    // Each face gets its own mip chain; the writer takes the six chains together.
    for (std::size_t f = 0; f < 6; ++f) mips[f] = ddsgen::mipChain(faces[f]);
    std::vector<std::uint8_t> file = ddsgen::ddsRgba8Cube(mips);
    Loaded l = load(file);
    ASSERT_EQ(l.check, S_OK);
    ASSERT_EQ(l.layoutResult, S_OK);
    EXPECT_EQ(l.layout.dimension, DDS_DIMENSION_TEXTURE2D);
    EXPECT_EQ(l.layout.format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_TRUE(l.layout.isCubeMap);
    EXPECT_EQ(l.layout.arraySize, 6u);
    EXPECT_EQ(l.layout.width, std::size_t(ddsgen::kLobbyFaceSize));
    EXPECT_EQ(l.layout.mipCount, 9u);  // 256 down to 1
    ASSERT_EQ(l.fill, S_OK);
    const DdsSubresource& last = l.table.back();
    // As for the seafloor, the table's last entry ends exactly at the end of the data.
    EXPECT_EQ(static_cast<const std::uint8_t*>(last.pSysMem) + last.SysMemSlicePitch, l.bitData + l.bitSize);
}

TEST(DdsFiles, LobbyCubeFacesMeetAtTheirEdges) {
    // Walk off every edge texel of every face and look the direction up the way the sampler does
    // (major axis, then the published per-face s/t table). A face stored turned or mirrored
    // shows up as a jump in colour along that seam.
    const int n = ddsgen::kLobbyFaceSize;
    std::array<texgen::Image, 6> faces = ddsgen::makeLobbyCube();
    // Maps a face and coordinates s, t in [-1, 1] to a direction; for example face 0 with s = t =
    // 0 is (1, 0, 0), which lookup sends back to the centre of face 0.
    auto direction = [&](int f, float s, float t, float d[3]) {
        // Inverse of the lookup below, written from the same table.
        switch (f) {
            case 0: d[0] = 1, d[1] = -t, d[2] = -s; break;
            case 1: d[0] = -1, d[1] = -t, d[2] = s; break;
            case 2: d[0] = s, d[1] = 1, d[2] = t; break;
            case 3: d[0] = s, d[1] = -1, d[2] = -t; break;
            case 4: d[0] = s, d[1] = -t, d[2] = 1; break;
            default: d[0] = -s, d[1] = -t, d[2] = -1; break;
        }
    };
    // Picks the face by the largest absolute component, ties going to x and then y, divides the
    // other two by it and maps [-1, 1] to a texel index clamped to the face; sc / ma = 1 gives n,
    // clamped to n - 1.
    auto lookup = [&](const float d[3], int& f, int& x, int& y) {
        float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
        float sc, tc, ma;
        if (ax >= ay && ax >= az) {
            f = d[0] > 0 ? 0 : 1, ma = ax, sc = d[0] > 0 ? -d[2] : d[2], tc = -d[1];
        } else if (ay >= az) {
            f = d[1] > 0 ? 2 : 3, ma = ay, sc = d[0], tc = d[1] > 0 ? d[2] : -d[2];
        } else {
            f = d[2] > 0 ? 4 : 5, ma = az, sc = d[2] > 0 ? d[0] : -d[0], tc = -d[1];
        }
        x = std::clamp(int((sc / ma + 1.0f) * 0.5f * float(n)), 0, n - 1);
        y = std::clamp(int((tc / ma + 1.0f) * 0.5f * float(n)), 0, n - 1);
    };
    double seam = 0, inner = 0;
    int seamCount = 0, innerCount = 0;
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < n; ++i) {
            for (int side = 0; side < 4; ++side) {
                // Side 0 is the left column, 1 the right column, 2 the top row, 3 the bottom row;
                // i walks along that edge.
                int x = side == 0 ? 0 : side == 1 ? n - 1 : i;
                int y = side == 2 ? 0 : side == 3 ? n - 1 : i;
                // Texel centres in [-1, 1]: x = 0 gives s = -1 + 1 / n.
                float s = 2.0f * (float(x) + 0.5f) / float(n) - 1.0f, t = 2.0f * (float(y) + 0.5f) / float(n) - 1.0f;
                // One texel in s/t units; from an edge centre this lands half a texel beyond the
                // face, so lookup must answer with a neighbouring face, which the ASSERT_NE
                // checks.
                float step = 2.0f / float(n);
                if (side == 0) s -= step;
                if (side == 1) s += step;
                if (side == 2) t -= step;
                if (side == 3) t += step;
                float d[3];
                direction(f, s, t, d);
                int g, gx, gy;
                lookup(d, g, gx, gy);
                ASSERT_NE(g, f);
                for (int c = 0; c < 3; ++c) seam += std::fabs(faces[std::size_t(f)].at(x, y)[c] - faces[std::size_t(g)].at(gx, gy)[c]);
                ++seamCount;
                // The same step inside the face, for comparison.
                int ix = std::clamp(side == 0 ? 1 : side == 1 ? n - 2 : i, 0, n - 1);
                int iy = std::clamp(side == 2 ? 1 : side == 3 ? n - 2 : i, 0, n - 1);
                for (int c = 0; c < 3; ++c) inner += std::fabs(faces[std::size_t(f)].at(x, y)[c] - faces[std::size_t(f)].at(ix, iy)[c]);
                ++innerCount;
            }
        }
    }
    // The mean jump across seams may be at most twice the mean inner step; the 0.01 only matters
    // when the faces are flat, where inner is 0.
    EXPECT_LT(seam / seamCount, 2.0 * inner / innerCount + 0.01);
}
