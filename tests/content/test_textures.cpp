// The generated PNG textures: reproducible, readable at the promised size, tileable where the
// shaders tile them, a LUT in the documented layout, sprites that fade out before their edges.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/texgen/texgen.h"

namespace {

// Rows of 8-bit RGBA, width x 4 bytes each; at has no bounds check.
struct Decoded {
    int width = 0, height = 0;
    bool hasSrgbChunk = false;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

// Cursor over an in-memory PNG for libpng's read callback; the vector is not owned and must
// outlive the decode.
struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos;
};

// libpng calls this for every read; png_error jumps back to the setjmp in decodePng instead of
// returning, so a truncated file makes decodePng return false.
void readBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->pos + n > r->bytes->size()) png_error(png, "read past the end");
    std::memcpy(out, r->bytes->data() + r->pos, n);
    r->pos += n;
}

// Decodes with libpng's low-level reader so the chunks can be inspected too.
bool decodePng(const std::vector<std::uint8_t>& bytes, Decoded& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&bytes, 0};
    // setjmp returns non-zero when libpng reports an error by longjmp; the structs are freed on
    // that path too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, &readBytes);
    png_read_info(png, info);
    // No transforms are set, so only files already stored as 8-bit RGBA are accepted; any other
    // colour type fails instead of being converted.
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    // True only if the file carried an sRGB chunk.
    out.hasSrgbChunk = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    out.rgba.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y) png_read_row(png, &out.rgba[std::size_t(y) * std::size_t(out.width) * 4], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Fonts load once, on the first call, and every later test shares the same set; a load failure is
// reported as a test failure once, in the test that first asks.
const texgen::FontSet& fonts() {
    static texgen::FontSet set;
    static bool loaded = [] {
        std::string error;
        bool ok = texgen::loadFonts(LV_JURA_FONT_DIR, set, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    (void)loaded;
    return set;
}

// Finds the spec by file name and round-trips its image through encodePng and decodePng; an
// unknown name records a failure and returns an empty image of width 0.
Decoded generate(const char* name) {
    for (const auto& spec : texgen::textureList()) {
        if (!std::strcmp(spec.fileName, name)) {
            Decoded d;
            EXPECT_TRUE(decodePng(texgen::encodePng(spec.make(fonts())), d)) << name;
            return d;
        }
    }
    ADD_FAILURE() << "no texture named " << name;
    return {};
}

// Mean absolute difference of channel c between columns (or rows) a and b.
double lineDifference(const Decoded& d, int c, int a, int b, bool columns) {
    double sum = 0;
    // Texels along the line: a column is height texels long.
    int n = columns ? d.height : d.width;
    for (int i = 0; i < n; ++i) {
        // With columns, a and b are x positions; with rows they are y positions.
        const std::uint8_t* p = columns ? d.at(a, i) : d.at(i, a);
        const std::uint8_t* q = columns ? d.at(b, i) : d.at(i, b);
        sum += std::abs(int(p[c]) - int(q[c]));
    }
    return sum / n;
}

}  // namespace

TEST(GeneratedTextures, EveryFileIsReproducibleDecodesAtItsSizeAndCarriesNoSrgbChunk) {
    for (const auto& spec : texgen::textureList()) {
        SCOPED_TRACE(spec.fileName);
        texgen::Image image = spec.make(fonts());
        // Making the image twice must give the same RGBA8 bytes.
        EXPECT_TRUE(texgen::toRgba8(image) == texgen::toRgba8(spec.make(fonts()))) << "differs between runs";
        Decoded d;
        ASSERT_TRUE(decodePng(texgen::encodePng(image), d));
        // The decoded pixels must equal the encoder's input byte for byte.
        EXPECT_EQ(d.rgba, texgen::toRgba8(image));
        EXPECT_EQ(d.width, spec.width);
        EXPECT_EQ(d.height, spec.height);
        // An sRGB chunk would make the loader pick an sRGB format and darken everything.
        EXPECT_FALSE(d.hasSrgbChunk);
        // Not blank: some variation in colour or alpha.
        std::uint8_t lo = 255, hi = 0;
        for (std::uint8_t v : d.rgba) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Spread over every channel, alpha included, so a sprite varying only in alpha counts.
        EXPECT_GT(hi - lo, 100);
    }
}

TEST(GeneratedTextures, NoiseAndGrainTileWithoutSeams) {
    struct Case {
        const char* name;
        std::vector<int> channels;  // the smooth ones; white noise has no seam to speak of
    };
    for (const Case& c : {Case{"noise.png", {0, 1, 2}}, Case{"OstrelGrain5.png", {0, 1, 2, 3}}}) {
        Decoded d = generate(c.name);
        ASSERT_GT(d.width, 8);
        for (int ch : c.channels) {
            SCOPED_TRACE(std::string(c.name) + " channel " + std::to_string(ch));
            // The last column against the first is the pair that meets when the texture wraps;
            // inner compares two neighbours at the middle.
            double seamX = lineDifference(d, ch, d.width - 1, 0, true);
            double seamY = lineDifference(d, ch, d.height - 1, 0, false);
            double inner = (lineDifference(d, ch, d.width / 2 - 1, d.width / 2, true) +
                            lineDifference(d, ch, d.height / 2 - 1, d.height / 2, false)) / 2;
            // The wrap may be up to 1.6 times the inner step plus one level: an inner mean of 2.0
            // allows a seam below 4.2.
            EXPECT_LT(seamX, inner * 1.6 + 1.0);
            EXPECT_LT(seamY, inner * 1.6 + 1.0);
        }
    }
}

TEST(GeneratedTextures, LutHoldsBlueSlicesSideBySideWithRedAcrossAndGreenDown) {
    Decoded d = generate("LUT2.png");
    const int n = texgen::kLutSize;
    // n blue slices of n x n each, laid side by side in one strip.
    ASSERT_EQ(d.width, n * n);
    ASSERT_EQ(d.height, n);
    // Blue selects the slice, red the column inside it, green the row: r = 0, g = 0, b = 1 is x =
    // n, y = 0.
    auto texel = [&](int r, int g, int b) { return d.at(b * n + r, g); };
    // Primaries keep their dominant channel where the layout says they are.
    struct Primary {
        int r, g, b, dominant;
    };
    // Each pure primary must beat both other channels by more than 100 levels.
    for (const Primary& p : {Primary{n - 1, 0, 0, 0}, Primary{0, n - 1, 0, 1}, Primary{0, 0, n - 1, 2}}) {
        const std::uint8_t* t = texel(p.r, p.g, p.b);
        for (int c = 0; c < 3; ++c) {
            if (c != p.dominant) {
                EXPECT_GT(int(t[p.dominant]), int(t[c]) + 100) << p.r << "," << p.g << "," << p.b;
            }
        }
    }
    // The grey axis: near black stays dark, near white stays bright, brightness never falls.
    auto luma = [&](int i) {
        const std::uint8_t* t = texel(i, i, i);
        // Rec. 709 luma weights.
        return 0.2126 * t[0] + 0.7152 * t[1] + 0.0722 * t[2];
    };
    EXPECT_LT(luma(0), 16.0);
    EXPECT_GT(luma(n - 1), 225.0);
    // Strictly increasing along the whole grey axis.
    for (int i = 1; i < n; ++i) EXPECT_GT(luma(i), luma(i - 1)) << i;
    // Every entry is opaque; i splits into r = i % n, g = (i / n) % n and b = i / n^2.
    for (int i = 0; i < n * n * n; ++i) EXPECT_EQ(texel(i % n, (i / n) % n, i / (n * n))[3], 255);
}

TEST(GeneratedTextures, SpritesFadeOutBeforeTheirEdges) {
    for (const char* name : {"title.png", "credits.png", "logo.png", "ring.png", "softcircle.png", "hexagon.png", "flare.png"}) {
        SCOPED_TRACE(name);
        Decoded d = generate(name);
        int maxEdge = 0, opaque = 0;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                int a = d.at(x, y)[3];
                // maxEdge is the strongest alpha on the border; opaque counts texels above 230
                // anywhere.
                if (x == 0 || y == 0 || x == d.width - 1 || y == d.height - 1) maxEdge = std::max(maxEdge, a);
                opaque += a > 230;
            }
        }
        EXPECT_LE(maxEdge, 2) << "the sprite's rectangle would show";
        EXPECT_GT(opaque, 100) << "nothing solid to see";
    }
}

TEST(GeneratedTextures, FailuresNameTheFile) {
    texgen::FontSet set;
    std::string error;
    EXPECT_FALSE(texgen::loadFonts("/nonexistent-font-dir", set, &error));
    // The error must carry the path of the font file that failed.
    EXPECT_NE(error.find("/nonexistent-font-dir/Jura-"), std::string::npos) << error;

    error.clear();
    const std::string path = "/nonexistent-output-dir/noise.png";
    EXPECT_FALSE(texgen::writeFile(path, {1, 2, 3}, &error));
    // rfind with position 0 only finds a match at the start, so the message must begin with the
    // path.
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
}

TEST(GeneratedTextures, TheContentBuildListsEveryTexture) {
    // content/CMakeLists.txt runs texgen once per file name it lists; a texture missing from
    // that list would never reach the runnable folder.
    const std::string path = LV_CONTENT_CMAKELISTS;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    // The list runs from set(TEXGEN_FILES to its first closing parenthesis.
    const std::size_t list = text.find("set(TEXGEN_FILES");
    ASSERT_NE(list, std::string::npos);
    const std::string names = text.substr(list, text.find(')', list) - list);
    for (const auto& spec : texgen::textureList()) {
        // The leading space keeps a name from matching only as the tail of a longer listed name.
        EXPECT_NE(names.find(std::string(" ") + spec.fileName), std::string::npos) << spec.fileName;
    }
}
