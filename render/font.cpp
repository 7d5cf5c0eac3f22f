// Font baking: the characters 32 to 127 of a TrueType font into a 2048 x 2048 single-channel
// atlas and the glyph records of a font slot.
//
// The baker trusts every offset and count it finds in the file, so a file is checked first
// against everything the baker will read for these 96 characters: the table directory, the
// tables it uses, the character map subtable it picks, the glyph locations and metrics, and each
// glyph's outline (compound glyphs with their components). A file that fails any check, or whose
// glyphs would not fit the atlas, leaves the slot empty.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/os/files.h"
#include "render/content_files.h"
#include "render/draw2d.h"
#include "render/renderer.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
// The baker's internal checks would stop a debug build on some damaged outlines; every build
// goes on the way a release build does (a wrong-looking glyph, never a stop).
#define STBTT_assert(x) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

constexpr std::size_t fontFileLimit = 1048576;
constexpr int atlasSize = 2048;
constexpr int firstChar = 32;
constexpr int charCount = 96;
constexpr std::size_t pathLimit = 260;  // the path buffer holds 259 characters and the zero

// Bounds-checked big-endian reads over the bytes of a font file.
struct FontBytes {
    const unsigned char* data;
    std::uint64_t size;

    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
    std::uint32_t u8(std::uint64_t offset) const { return data[offset]; }
    std::uint32_t u16(std::uint64_t offset) const { return (std::uint32_t{data[offset]} << 8) | data[offset + 1]; }
    std::int32_t s16(std::uint64_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::uint32_t u32(std::uint64_t offset) const { return (u16(offset) << 16) | u16(offset + 2); }
};

struct Table {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The first table record with `tag`, as the baker looks tables up; false when there is none,
// when its offset is zero (the baker then takes it for missing) or when it leaves the file.
bool findTable(const FontBytes& b, const char* tag, Table& table) {
    const std::uint32_t count = b.u16(4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t record = 12 + 16 * std::uint64_t{i};
        if (std::memcmp(b.data + record, tag, 4) != 0) continue;
        table.offset = b.u32(record + 8);
        table.length = b.u32(record + 12);
        return table.offset != 0 && b.has(table.offset, table.length);
    }
    return false;
}

class FontCheck {
public:
    explicit FontCheck(const FontBytes& bytes) : b(bytes) {}

    // True when baking the characters 32 to 127 reads only inside the file.
    bool sound() {
        if (!b.has(0, 12) || !b.has(12, 16 * std::uint64_t{b.u16(4)})) return false;
        if (!findTable(b, "cmap", cmap) || !findTable(b, "loca", loca) || !findTable(b, "head", head) ||
            !findTable(b, "glyf", glyf) || !findTable(b, "hhea", hhea) || !findTable(b, "hmtx", hmtx) ||
            !findTable(b, "maxp", maxp))
            return false;
        if (head.length < 54 || hhea.length < 36 || maxp.length < 6) return false;
        locFormat = b.u16(head.offset + 50);
        if (locFormat > 1) return false;
        if (b.s16(hhea.offset + 4) - b.s16(hhea.offset + 6) <= 0) return false;  // ascent - descent
        longMetrics = b.u16(hhea.offset + 34);
        if (longMetrics == 0 || hmtx.length < 4 * std::uint64_t{longMetrics}) return false;
        glyphCount = b.u16(maxp.offset + 4);
        if (glyphCount == 0) return false;
        if (loca.length < (std::uint64_t{glyphCount} + 1) * (locFormat ? 4 : 2)) return false;
        if (!pickIndexMap()) return false;
        for (int code = firstChar; code < firstChar + charCount; ++code) {
            std::int64_t glyph = 0;
            if (!glyphIndex(code, glyph) || !metricsInside(glyph)) return false;
            components = 0;
            if (!outlineInside(glyph, 0)) return false;
        }
        return true;
    }

private:
    // The character map subtable the baker picks: the last Windows Unicode or Unicode-platform
    // encoding record.
    bool pickIndexMap() {
        if (cmap.length < 4) return false;
        const std::uint32_t count = b.u16(cmap.offset + 2);
        if (cmap.length < 4 + 8 * std::uint64_t{count}) return false;
        indexMap = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t record = cmap.offset + 4 + 8 * std::uint64_t{i};
            const std::uint32_t platform = b.u16(record), encoding = b.u16(record + 2);
            if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
                indexMap = cmap.offset + b.u32(record + 4);
        }
        return indexMap != 0 && b.has(indexMap, 2);
    }

    bool read16(std::uint64_t offset, std::uint32_t& v) const {
        if (!b.has(offset, 2)) return false;
        v = b.u16(offset);
        return true;
    }

    // The glyph the baker finds for `code`, reading the subtable exactly as it does.
    bool glyphIndex(int code, std::int64_t& glyph) const {
        const std::uint64_t m = indexMap;
        const std::uint32_t format = b.u16(m);
        glyph = 0;
        if (format == 0) {
            std::uint32_t bytes = 0;
            if (!read16(m + 2, bytes)) return false;
            if (code < static_cast<std::int64_t>(bytes) - 6) {
                if (!b.has(m + 6 + code, 1)) return false;
                glyph = b.u8(m + 6 + code);
            }
            return true;
        }
        if (format == 6) {
            std::uint32_t first = 0, count = 0;
            if (!read16(m + 6, first) || !read16(m + 8, count)) return false;
            const std::uint32_t c = static_cast<std::uint32_t>(code);
            if (c >= first && c < first + count) {
                std::uint32_t v = 0;
                if (!read16(m + 10 + 2 * std::uint64_t{c - first}, v)) return false;
                glyph = v;
            }
            return true;
        }
        if (format == 4) {
            std::uint32_t segDoubled = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
            if (!read16(m + 6, segDoubled) || !read16(m + 8, searchRange) || !read16(m + 10, entrySelector) ||
                !read16(m + 12, rangeShift))
                return false;
            const std::uint32_t segCount = (segDoubled >> 1) & 0xFFFF;
            searchRange >>= 1;
            rangeShift >>= 1;
            const std::uint64_t endCount = m + 14;
            std::uint64_t search = endCount;
            std::uint32_t v = 0;
            if (!read16(search + 2 * std::uint64_t{rangeShift}, v)) return false;
            if (static_cast<std::uint32_t>(code) >= v) search += 2 * std::uint64_t{rangeShift};
            search -= 2;
            while (entrySelector) {
                searchRange >>= 1;
                if (!read16(search + 2 * std::uint64_t{searchRange}, v)) return false;
                if (static_cast<std::uint32_t>(code) > v) search += 2 * std::uint64_t{searchRange};
                --entrySelector;
            }
            search += 2;
            const std::uint64_t item = ((search - endCount) >> 1) & 0xFFFF;
            std::uint32_t start = 0, last = 0, offset = 0, delta = 0;
            if (!read16(m + 14 + 2 * std::uint64_t{segCount} + 2 + 2 * item, start) ||
                !read16(endCount + 2 * item, last))
                return false;
            if (static_cast<std::uint32_t>(code) < start || static_cast<std::uint32_t>(code) > last) return true;
            if (!read16(m + 14 + 6 * std::uint64_t{segCount} + 2 + 2 * item, offset)) return false;
            if (offset == 0) {
                if (!read16(m + 14 + 4 * std::uint64_t{segCount} + 2 + 2 * item, delta)) return false;
                glyph = (code + static_cast<std::int16_t>(delta)) & 0xFFFF;
                return true;
            }
            if (!read16(offset + 2 * std::uint64_t(code - start) + m + 14 + 6 * std::uint64_t{segCount} + 2 + 2 * item,
                        v))
                return false;
            glyph = v;
            return true;
        }
        if (format == 12 || format == 13) {
            if (!b.has(m + 12, 4)) return false;
            const std::uint32_t groups = b.u32(m + 12);
            std::int64_t low = 0, high = static_cast<std::int32_t>(groups);
            while (low < high) {
                const std::int64_t mid = low + ((high - low) >> 1);
                const std::uint64_t group = m + 16 + 12 * static_cast<std::uint64_t>(mid);
                if (!b.has(group, 12)) return false;
                const std::uint32_t startChar = b.u32(group), endChar = b.u32(group + 4);
                if (static_cast<std::uint32_t>(code) < startChar) {
                    high = mid;
                } else if (static_cast<std::uint32_t>(code) > endChar) {
                    low = mid + 1;
                } else {
                    const std::uint32_t startGlyph = b.u32(group + 8);
                    const std::uint32_t g = format == 12 ? startGlyph + static_cast<std::uint32_t>(code) - startChar
                                                         : startGlyph;
                    glyph = static_cast<std::int32_t>(g);
                    return true;
                }
            }
            return true;
        }
        return false;  // a format the baker does not read
    }

    // The advance and side bearing of `glyph` lie inside hmtx.
    bool metricsInside(std::int64_t glyph) const {
        if (glyph < 0) return false;
        if (glyph < longMetrics) return true;  // hmtx holds all long metrics
        return hmtx.length >= 4 * std::uint64_t{longMetrics} + 2 * static_cast<std::uint64_t>(glyph - longMetrics) + 2;
    }

    // The glyph's data range inside glyf; empty (start == end) for glyphs without an outline.
    bool glyphRange(std::int64_t glyph, std::uint64_t& start, std::uint64_t& end) const {
        start = end = 0;
        if (glyph < 0) return false;
        if (glyph >= glyphCount) return true;  // the baker draws nothing for it
        const std::uint64_t g = static_cast<std::uint64_t>(glyph);
        const std::uint64_t a = locFormat ? b.u32(loca.offset + 4 * g) : 2 * std::uint64_t{b.u16(loca.offset + 2 * g)};
        const std::uint64_t z =
            locFormat ? b.u32(loca.offset + 4 * g + 4) : 2 * std::uint64_t{b.u16(loca.offset + 2 * g + 2)};
        if (a == z) return true;
        if (a > z || z > glyf.length) return false;
        start = glyf.offset + a;
        end = glyf.offset + z;
        return end - start >= 10;  // contour count and box
    }

    bool outlineInside(std::int64_t glyph, int depth) {
        std::uint64_t start = 0, end = 0;
        if (!glyphRange(glyph, start, end)) return false;
        if (start == end) return true;
        const std::int32_t contours = b.s16(start);
        if (contours > 0) return simpleOutlineInside(start, end, static_cast<std::uint32_t>(contours));
        if (contours == 0) return true;
        // Compound glyph: a list of components, each another glyph placed by x/y offsets.
        if (depth >= 8) return false;
        std::uint64_t p = start + 10;
        for (;;) {
            if (++components > 256 || end - p < 4) return false;
            const std::uint32_t flags = b.u16(p), component = b.u16(p + 2);
            p += 4;
            if (!(flags & 2) || component >= glyphCount) return false;  // point matching is not drawn
            std::uint64_t extra = (flags & 1) ? 4 : 2;
            if (flags & (1 << 3))
                extra += 2;
            else if (flags & (1 << 6))
                extra += 4;
            else if (flags & (1 << 7))
                extra += 8;
            if (end - p < extra) return false;
            p += extra;
            if (!outlineInside(component, depth + 1)) return false;
            if (!(flags & (1 << 5))) return true;
        }
    }

    // Contour ends, instructions, then flags, x and y coordinates of every point, all before end.
    bool simpleOutlineInside(std::uint64_t start, std::uint64_t end, std::uint32_t contours) const {
        std::uint64_t p = start + 10;
        if (end - p < 2 * std::uint64_t{contours} + 2) return false;
        const std::uint32_t points = 1 + b.u16(p + 2 * std::uint64_t{contours} - 2);
        const std::uint32_t instructions = b.u16(p + 2 * std::uint64_t{contours});
        p += 2 * std::uint64_t{contours} + 2;
        if (end - p < instructions) return false;
        p += instructions;
        std::vector<unsigned char> flags(points);
        std::uint32_t repeat = 0;
        unsigned char flag = 0;
        for (std::uint32_t i = 0; i < points; ++i) {
            if (repeat == 0) {
                if (p >= end) return false;
                flag = b.data[p++];
                if (flag & 8) {
                    if (p >= end) return false;
                    repeat = b.data[p++];
                }
            } else {
                --repeat;
            }
            flags[i] = flag;
        }
        // A contour that begins on the last point, off the curve, makes the baker look one point
        // past the outline for its start.
        if (!(flags[points - 1] & 1)) {
            if (points == 1) return false;
            for (std::uint32_t k = 0; k < contours; ++k)
                if (b.u16(start + 10 + 2 * std::uint64_t{k}) + 2 == points) return false;
        }
        std::uint64_t coordinates = 0;
        for (unsigned char f : flags) {
            coordinates += (f & 2) ? 1 : ((f & 16) ? 0 : 2);
            coordinates += (f & 4) ? 1 : ((f & 32) ? 0 : 2);
        }
        return end - p >= coordinates;
    }

    const FontBytes b;
    Table cmap, loca, head, glyf, hhea, hmtx, maxp;
    std::uint32_t locFormat = 0;
    std::uint32_t longMetrics = 0;
    std::uint32_t glyphCount = 0;
    std::uint64_t indexMap = 0;
    int components = 0;
};

// After the check: every glyph's box at this scale fits a row of the atlas.
bool glyphBoxesFit(const stbtt_fontinfo& font, float scale) {
    for (int code = firstChar; code < firstChar + charCount; ++code) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&font, stbtt_FindGlyphIndex(&font, code), scale, scale, &x0, &y0, &x1, &y1);
        const long long w = static_cast<long long>(x1) - x0, h = static_cast<long long>(y1) - y0;
        if (w < 0 || h < 0 || w > atlasSize - 3 || h > atlasSize - 3) return false;
    }
    return true;
}

bool equalNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// The file's bytes, at most fontFileLimit of them; empty when it cannot be opened or read.
std::vector<unsigned char> readFontFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = lv::openFile(path.c_str(), "rb");
    if (!f) return bytes;
    struct stat info = {};
    if (fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(fontFileLimit);
        bytes.resize(std::fread(bytes.data(), 1, fontFileLimit, f));
    }
    std::fclose(f);
    return bytes;
}

// Creates the slot's atlas texture from the bitmap (mapped with discard, copied row by row at
// the row pitch the mapping reports) and its view; the view keeps the texture alive.
void createAtlas(const Renderer& r, FontSlot& slot, const unsigned char* bitmap) {
    if (!r.device || !r.context) return;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = atlasSize;
    desc.Height = atlasSize;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    desc.MiscFlags = 0;
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(r.device->CreateTexture2D(&desc, nullptr, &texture)) || !texture) return;
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(r.context->Map(texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        if (mapped.pData && mapped.RowPitch >= static_cast<UINT>(atlasSize)) {
            for (int row = 0; row < atlasSize; ++row)
                std::memcpy(static_cast<unsigned char*>(mapped.pData) + static_cast<std::size_t>(row) * mapped.RowPitch,
                            bitmap + static_cast<std::size_t>(row) * atlasSize, atlasSize);
        }
        r.context->Unmap(texture, 0);
    }
    ID3D11ShaderResourceView* view = nullptr;
    if (SUCCEEDED(r.device->CreateShaderResourceView(texture, nullptr, &view))) slot.atlasView = view;
    texture->Release();
}

}  // namespace

std::string systemFontPath(const char* fileName) {
    namespace fs = std::filesystem;
    if (!fileName || !*fileName || std::strchr(fileName, '/') || std::strchr(fileName, '\\')) return {};
    for (const char* root : {"/usr/local/share/fonts", "/usr/share/fonts"}) {
        std::error_code ec;
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (equalNoCase(it->path().filename().string(), fileName) && it->is_regular_file(ec))
                found.push_back(it->path().string());
        }
        if (!found.empty()) return *std::min_element(found.begin(), found.end());
    }
    return {};
}

bool loadFont(Renderer& renderer, const char* fileName, float pixelHeight, unsigned flags, std::string* why) {
    const unsigned slotNumber = flags & 0xFF;
    const std::string name = fileName ? fileName : "(no file name)";
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (!fileName) return fail("a font without a file name");
    if (slotNumber > 10) return fail(name + ": no font slot " + std::to_string(slotNumber) + " (0 to 10)");
    FontSlot& slot = renderer.fontSlots[slotNumber];

    std::string path;
    if (flags & fontFromSystemFolder)
        path = systemFontPath(fileName);
    else
        path = std::string(kDataFolder) + "/" + fileName;
    if (path.empty()) return fail(name + ": not in the system font folders");
    if (path.size() >= pathLimit) return fail(path + ": the path is longer than a path may be");

    const std::vector<unsigned char> file = readFontFile(path);
    if (file.empty()) return fail(path + ": cannot be read (missing, empty or not a file)");
    FontCheck check(FontBytes{file.data(), file.size()});
    if (!check.sound()) return fail(path + ": not a sound TrueType font");
    stbtt_fontinfo font = {};
    if (!stbtt_InitFont(&font, file.data(), 0)) return fail(path + ": not a sound TrueType font");
    if (!(pixelHeight > 0.0f) || !glyphBoxesFit(font, stbtt_ScaleForPixelHeight(&font, pixelHeight)))
        return fail(path + ": its glyphs at " + std::to_string(pixelHeight) + " pixels do not fit the atlas");

    // The atlas lives only while it is baked and copied to the texture.
    unsigned char* bitmap = static_cast<unsigned char*>(std::malloc(std::size_t{atlasSize} * atlasSize));
    if (!bitmap) return fail(path + ": no memory for the atlas");
    stbtt_bakedchar baked[charCount] = {};
    stbtt_BakeFontBitmap(file.data(), 0, pixelHeight, bitmap, atlasSize, atlasSize, firstChar, charCount, baked);
    for (int i = 0; i < charCount; ++i) {
        GlyphRecord& g = slot.glyphs[i];
        g.x0 = baked[i].x0;
        g.y0 = baked[i].y0;
        g.x1 = baked[i].x1;
        g.y1 = baked[i].y1;
        g.xoff = baked[i].xoff;
        g.yoff = baked[i].yoff;
        g.xadvance = baked[i].xadvance;
    }
    if (slot.atlasView) {  // a slot baked again replaces its atlas
        slot.atlasView->Release();
        slot.atlasView = nullptr;
    }
    createAtlas(renderer, slot, bitmap);
    std::free(bitmap);
    if (!slot.atlasView) return fail(path + ": the atlas texture could not be created");
    return true;
}
