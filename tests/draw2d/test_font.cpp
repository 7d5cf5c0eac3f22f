// The font baker without a device: glyph records from a real font, a small font built here to
// show each kind of broken file the baker must refuse before it reads past the data, and damaged
// copies of a real font. Without a device the slot gets glyph records but no atlas view.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/render_state.h"
#include "platform/os/files.h"
#include "render/draw2d.h"
#include "tests/render/render_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
void set16(Bytes& b, size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

// A square outline from (100, 0) to (500, 700) in font units: one contour of four points on the
// curve, coordinates as 16-bit deltas.
Bytes squareGlyph() {
    Bytes g;
    put16(g, 1);  // contours
    for (std::uint32_t v : {100u, 0u, 500u, 700u}) put16(g, v);
    put16(g, 3);  // end point of the contour
    put16(g, 0);  // no instructions
    for (int i = 0; i < 4; ++i) g.push_back(1);
    for (int dx : {100, 400, 0, -400}) put16(g, static_cast<std::uint16_t>(dx));
    for (int dy : {0, 0, 700, 0}) put16(g, static_cast<std::uint16_t>(dy));
    return g;
}

// A compound glyph made of one component, placed with byte offsets.
Bytes compoundGlyph(std::uint16_t component) {
    Bytes g;
    put16(g, 0xFFFF);  // -1 contours
    for (std::uint32_t v : {100u, 0u, 500u, 700u}) put16(g, v);
    put16(g, 0x0002);  // offsets are x/y values, bytes, no further component
    put16(g, component);
    g.push_back(10);
    g.push_back(0);
    return g;
}

// Two contours in the same box: a triangle of points 0..2 on the curve, then one point alone
// with `lastFlag` (1-byte positive deltas; bit 0 set means on the curve).
Bytes twoContours(unsigned char lastFlag) {
    Bytes g;
    put16(g, 2);
    for (std::uint32_t v : {100u, 0u, 500u, 700u}) put16(g, v);
    put16(g, 2);
    put16(g, 3);
    put16(g, 0);
    for (unsigned char flag : {0x37, 0x37, 0x37}) g.push_back(flag);
    g.push_back(lastFlag);
    for (unsigned char dx : {100, 200, 0, 0}) g.push_back(dx);
    for (unsigned char dy : {0, 0, 200, 100}) g.push_back(dy);
    return g;
}

// The smallest TrueType file the baker accepts: head, hhea, maxp, hmtx, loca, glyf and a
// format 6 character map for 32..127. Glyph 0 is empty; every character maps to glyph 1 unless
// `charGlyph` says otherwise.
struct TinyFont {
    std::vector<Bytes> glyphs = {{}, squareGlyph()};
    std::int16_t ascent = 800, descent = -200;
    std::uint16_t unitsPerEm = 1000;
    std::uint16_t longMetrics = 0;  // 0: one per glyph
    std::uint16_t mapCount = 96;
    std::vector<std::uint16_t> charGlyph = std::vector<std::uint16_t>(96, 1);

    Bytes build() const {
        const std::uint16_t count = static_cast<std::uint16_t>(glyphs.size());
        const std::uint16_t longs = longMetrics ? longMetrics : count;
        Bytes head(54, 0);
        set16(head, 0, 1);
        set16(head, 18, unitsPerEm);
        set16(head, 50, 1);  // long loca offsets
        Bytes hhea(36, 0);
        set16(hhea, 0, 1);
        set16(hhea, 4, static_cast<std::uint16_t>(ascent));
        set16(hhea, 6, static_cast<std::uint16_t>(descent));
        set16(hhea, 34, longs);
        Bytes maxp;
        put32(maxp, 0x00005000);
        put16(maxp, count);
        Bytes hmtx;
        for (int i = 0; i < longs; ++i) {
            put16(hmtx, 600);
            put16(hmtx, 100);
        }
        for (int i = longs; i < count; ++i) put16(hmtx, 100);  // side bearings of the rest
        Bytes glyf, loca;
        for (const Bytes& g : glyphs) {
            put32(loca, static_cast<std::uint32_t>(glyf.size()));
            glyf.insert(glyf.end(), g.begin(), g.end());
            if (glyf.size() % 2) glyf.push_back(0);
        }
        put32(loca, static_cast<std::uint32_t>(glyf.size()));
        Bytes cmap;
        put16(cmap, 0);
        put16(cmap, 1);
        put16(cmap, 3);  // Windows
        put16(cmap, 1);  // Unicode
        put32(cmap, 12);
        put16(cmap, 6);
        put16(cmap, static_cast<std::uint32_t>(10 + 2 * charGlyph.size()));
        put16(cmap, 0);
        put16(cmap, 32);
        put16(cmap, mapCount);
        for (std::uint16_t g : charGlyph) put16(cmap, g);

        const std::pair<const char*, const Bytes*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                              {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                              {"maxp", &maxp}};
        Bytes file;
        put32(file, 0x00010000);
        put16(file, 7);
        put16(file, 0);
        put16(file, 0);
        put16(file, 0);
        std::uint32_t offset = 12 + 16 * 7;
        for (const auto& [tag, table] : tables) {
            file.insert(file.end(), tag, tag + 4);
            put32(file, 0);
            put32(file, offset);
            put32(file, static_cast<std::uint32_t>(table->size()));
            offset += static_cast<std::uint32_t>((table->size() + 3) & ~size_t{3});
        }
        for (const auto& entry : tables) {
            file.insert(file.end(), entry.second->begin(), entry.second->end());
            while (file.size() % 4) file.push_back(0);
        }
        return file;
    }
};

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        testState.renderer = Renderer{};
        ASSERT_FALSE(scratch.path().empty());
    }
    void TearDown() override { testState.renderer = Renderer{}; }

    // Writes `bytes` as "Data\<name>" and bakes it into a cleared slot 2 at `pixels`.
    const FontSlot& bake(const Bytes& bytes, float pixels = 32, const char* name = "test.ttf") {
        EXPECT_TRUE(writeTextFile((std::string("Data/") + name).c_str(), std::string(bytes.begin(), bytes.end())));
        testState.renderer.fontSlots[2] = FontSlot{};
        loadFont(testState.renderer, name, pixels, 2);
        return testState.renderer.fontSlots[2];
    }
    static bool empty(const FontSlot& slot) {
        for (const GlyphRecord& g : slot.glyphs)
            if (g.x1 || g.y1 || g.xadvance != 0.0f) return false;
        return slot.atlasView == nullptr;
    }

    ScratchFolder scratch;
};

// Open Sans at the two sizes the program bakes: every printable character has a record inside
// the atlas, boxes do not overlap, the space has an advance and no box, and the scale is the
// pixel height over ascent minus descent.
TEST_F(FontTest, GlyphRecordsOfARealFont) {
    Bytes openSans;
    ASSERT_TRUE(lv::readWholeFile(LV_OPEN_SANS, openSans)) << LV_OPEN_SANS;
    for (float pixels : {32.0f, 64.0f}) {
        SCOPED_TRACE(pixels);
        const FontSlot& slot = bake(openSans, pixels);
        const GlyphRecord& space = slot.glyphs[0];
        EXPECT_EQ(space.x1 - space.x0, 0);
        EXPECT_GT(space.xadvance, 0.0f);
        // 'H': advance 1511 units of Open Sans, ascent minus descent 2189 + 600.
        const GlyphRecord& h = slot.glyphs['H' - 32];
        EXPECT_NEAR(h.xadvance, 1511.0f / 2789.0f * pixels, 0.01f);
        EXPECT_LT(h.yoff, -pixels / 3);
        for (int i = 1; i < 95; ++i) {
            const GlyphRecord& g = slot.glyphs[i];
            EXPECT_GT(g.x1, g.x0) << i;
            EXPECT_GT(g.y1, g.y0) << i;
            EXPECT_LE(g.x1, 2048) << i;
            EXPECT_LE(g.y1, 2048) << i;
            for (int j = 1; j < i; ++j) {
                const GlyphRecord& o = slot.glyphs[j];
                const bool apart = g.x1 <= o.x0 || o.x1 <= g.x0 || g.y1 <= o.y0 || o.y1 <= g.y0;
                EXPECT_TRUE(apart) << i << " overlaps " << j;
            }
        }
    }
}

// Each broken file is refused as a whole (the slot stays empty); the intact one bakes.
TEST_F(FontTest, BrokenFilesLeaveTheSlotEmpty) {
    struct Case {
        const char* name;
        void (*font)(TinyFont&);
        void (*file)(Bytes&);
        bool bakes;
    };
    const Case cases[] = {
        {"intact", nullptr, nullptr, true},
        {"intact compound", [](TinyFont& f) { f.glyphs.push_back(compoundGlyph(1)); f.charGlyph[33] = 2; }, nullptr,
         true},
        {"compound naming itself", [](TinyFont& f) { f.glyphs.push_back(compoundGlyph(2)); f.charGlyph[33] = 2; },
         nullptr, false},
        {"compound naming a glyph that is not there",
         [](TinyFont& f) { f.glyphs.push_back(compoundGlyph(40)); f.charGlyph[33] = 2; }, nullptr, false},
        {"points past the glyph's end", [](TinyFont& f) { set16(f.glyphs[1], 10, 900); }, nullptr, false},
        {"instructions past the glyph's end", [](TinyFont& f) { set16(f.glyphs[1], 12, 500); }, nullptr, false},
        {"single on-curve point closing the outline", [](TinyFont& f) { f.glyphs[1] = twoContours(0x37); }, nullptr,
         true},
        {"single off-curve point closing the outline", [](TinyFont& f) { f.glyphs[1] = twoContours(0x36); },
         nullptr, false},
        {"short metrics", [](TinyFont& f) { f.longMetrics = 1; }, nullptr, true},
        {"character mapped past the metrics", [](TinyFont& f) { f.longMetrics = 1; f.charGlyph[10] = 60000; },
         nullptr, false},
        {"ascent equal to descent", [](TinyFont& f) { f.ascent = 0; f.descent = 0; }, nullptr, false},
        {"glyphs wider than the atlas", [](TinyFont& f) { f.ascent = 2; f.descent = -1; }, nullptr, false},
        {"table past the end of the file", nullptr, [](Bytes& b) { b.resize(b.size() - 40); }, false},
        {"table directory past the end", nullptr, [](Bytes& b) { b.resize(60); }, false},
        {"character map offset outside the file", nullptr, [](Bytes& b) { b[12 + 8] = 0x7F; }, false},
        {"not a font", nullptr, [](Bytes& b) { b.assign(3000, 0xAB); }, false},
        {"empty file", nullptr, [](Bytes& b) { b.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinyFont font;
        if (c.font) c.font(font);
        Bytes file = font.build();
        if (c.file) c.file(file);
        const FontSlot& slot = bake(file);
        EXPECT_EQ(empty(slot), !c.bakes);
        if (c.bakes) {
            // Scale 32 / (800 + 200): the square is 400 x 700 units, the advance 600.
            const GlyphRecord& a = slot.glyphs['A' - 32];
            EXPECT_NEAR(a.xadvance, 600 * 0.032f, 1e-4f);
            EXPECT_NEAR(a.x1 - a.x0, 400 * 0.032f, 1.01f);
            EXPECT_NEAR(a.y1 - a.y0, 700 * 0.032f, 1.01f);
            EXPECT_EQ(a.yoff, -23.0f);
        }
    }
}

// Damaged copies of a real font (bytes overwritten in the tables the baker reads, or the file
// cut short) either bake or leave the slot empty; none reads outside the file (the sanitizer
// build runs this too).
TEST_F(FontTest, DamagedRealFontsNeverReadOutside) {
    Bytes openSans;
    ASSERT_TRUE(lv::readWholeFile(LV_OPEN_SANS, openSans));
    std::mt19937 random(12345);
    int baked = 0, refused = 0;
    for (int round = 0; round < 150; ++round) {
        Bytes copy = openSans;
        const int kind = round % 3;
        if (kind == 0) {
            // The table directory and the start of the file.
            for (int i = 0; i < 3; ++i) copy[random() % 600] = static_cast<unsigned char>(random());
        } else if (kind == 1) {
            for (int i = 0; i < 20; ++i) copy[random() % copy.size()] = static_cast<unsigned char>(random());
        } else {
            copy.resize(random() % copy.size());
        }
        const FontSlot& slot = bake(copy, 24);
        (empty(slot) ? refused : baked)++;
    }
    EXPECT_GT(baked, 0);
    EXPECT_GT(refused, 0);
}

// Only the first 1048576 bytes of a file are read: a sound font followed by padding still bakes.
TEST_F(FontTest, LongFileReadUpToTheLimit) {
    Bytes file = TinyFont{}.build();
    file.resize(1048576 + 4096, 0xEE);
    EXPECT_FALSE(empty(bake(file)));
}

}  // namespace
