// DDS reading: header checks, format tables, surface sizes, limits and the subresource table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/textures/dds_fixture.h"

namespace {
// These are the expected HRESULTs for three file-side failures: layouts that are not supported,
// header fields that contradict each other, and pixel data that ends too soon.
const HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
const HRESULT kInvalidData = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
const HRESULT kEof = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

// Runs the header checks and then reads the layout, returning the first failure; the pointer to
// the pixel data and its size are thrown away.
HRESULT layoutOf(const std::vector<std::uint8_t>& file, DdsLayout* layout) {
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    HRESULT hr = checkDdsData(file.data(), file.size(), &header, &bits, &bitSize);
    if (FAILED(hr)) return hr;
    return readDdsLayout(header, layout);
}

// Runs the file side end to end: checks, layout, table. Returns the fill result.
struct Filled {
    // Starts as E_FAIL, so a Filled that was never filled never reads as success.
    HRESULT hr = E_FAIL;
    DdsLayout layout;
    std::vector<DdsSubresource> table;
    // Out values of fillInitData: the size of the first mip kept, and the number of leading mips
    // skipped.
    std::size_t w = 0, h = 0, d = 0, skip = 0;
    // Points into the file vector passed to fill, which may be a temporary; after fill returns,
    // the tests only compare it with table pointers and never read through it.
    const std::uint8_t* bits = nullptr;
};
// maxSize 0 keeps every mip in these tests; a positive limit drops leading mips larger than the
// limit.
Filled fill(const std::vector<std::uint8_t>& file, std::size_t maxSize = 0) {
    Filled f;
    const DdsHeader* header = nullptr;
    std::size_t bitSize = 0;
    f.hr = checkDdsData(file.data(), file.size(), &header, &f.bits, &bitSize);
    if (SUCCEEDED(f.hr)) f.hr = readDdsLayout(header, &f.layout);
    // The table is sized only once the layout is known, so every failure up to this point returns
    // with an empty table.
    if (FAILED(f.hr)) return f;
    // Holds one entry per mip of each array slice; e.g. a cube with 3 mips has 6 faces * 3 = 18
    // entries.
    f.table.resize(f.layout.mipCount * f.layout.arraySize);
    f.hr = fillInitData(f.layout.width, f.layout.height, f.layout.depth, f.layout.mipCount, f.layout.arraySize,
                        f.layout.format, maxSize, bitSize, f.bits, f.w, f.h, f.d, f.skip, f.table.data());
    return f;
}
}  // namespace

// Legacy formats must match the flag group, the bit count and the exact masks; anything else comes
// back as DXGI_FORMAT_UNKNOWN.
TEST(DdsFormat, LegacyPixelFormatsMapByFlagGroupAndMasks) {
    struct Row {
        std::uint32_t flags, bits, r, g, b, a;
        DXGI_FORMAT expected;
    } rows[] = {
        {DDS_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DDS_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, DXGI_FORMAT_B8G8R8A8_UNORM},
        {DDS_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, DXGI_FORMAT_B8G8R8X8_UNORM},
        {DDS_RGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, DXGI_FORMAT_R10G10B10A2_UNORM},
        {DDS_RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, DXGI_FORMAT_R16G16_UNORM},
        {DDS_RGB, 32, 0xFFFFFFFF, 0, 0, 0, DXGI_FORMAT_R32_FLOAT},
        {DDS_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, DXGI_FORMAT_B5G5R5A1_UNORM},
        {DDS_RGB, 16, 0xF800, 0x7E0, 0x1F, 0, DXGI_FORMAT_B5G6R5_UNORM},
        {DDS_RGB, 16, 0xF00, 0xF0, 0xF, 0xF000, DXGI_FORMAT_B4G4R4A4_UNORM},
        {DDS_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0, DXGI_FORMAT_UNKNOWN},         // 24-bit RGB has no format
        {DDS_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF, DXGI_FORMAT_UNKNOWN},      // odd masks
        {DDS_RGB | DDS_LUMINANCE, 8, 0xFF, 0, 0, 0, DXGI_FORMAT_UNKNOWN},     // RGB group is tried first
        {DDS_LUMINANCE, 8, 0xFF, 0, 0, 0, DXGI_FORMAT_R8_UNORM},
        {DDS_LUMINANCE, 16, 0xFFFF, 0, 0, 0, DXGI_FORMAT_R16_UNORM},
        {DDS_LUMINANCE, 16, 0xFF, 0, 0, 0xFF00, DXGI_FORMAT_R8G8_UNORM},
        {DDS_LUMINANCE, 8, 0xF0, 0, 0, 0, DXGI_FORMAT_UNKNOWN},
        {DDS_ALPHA, 8, 1, 2, 3, 4, DXGI_FORMAT_A8_UNORM},                      // masks ignored
        {DDS_ALPHA, 16, 0, 0, 0, 0xFFFF, DXGI_FORMAT_UNKNOWN},
        {0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, DXGI_FORMAT_UNKNOWN},
    };
    for (const Row& row : rows) {
        // The leading 32 is the pixel-format size that the header checks require; only the flags,
        // bit count and masks change from row to row.
        DdsPixelFormat pf{32, row.flags, 0, row.bits, row.r, row.g, row.b, row.a};
        EXPECT_EQ(ddsToDxgiFormat(pf), row.expected) << "flags " << row.flags << " bits " << row.bits;
    }

    // DXT2 and DXT4 map to the same formats as DXT3 and DXT5, and plain small numbers map to float
    // and 16-bit formats. 'DX10', the lower-case 'dxt1' and 117 all give UNKNOWN, so case matters.
    struct Code {
        std::uint32_t code;
        DXGI_FORMAT expected;
    } codes[] = {
        {makeFourCC('D', 'X', 'T', '1'), DXGI_FORMAT_BC1_UNORM}, {makeFourCC('D', 'X', 'T', '2'), DXGI_FORMAT_BC2_UNORM},
        {makeFourCC('D', 'X', 'T', '3'), DXGI_FORMAT_BC2_UNORM}, {makeFourCC('D', 'X', 'T', '4'), DXGI_FORMAT_BC3_UNORM},
        {makeFourCC('D', 'X', 'T', '5'), DXGI_FORMAT_BC3_UNORM}, {makeFourCC('A', 'T', 'I', '1'), DXGI_FORMAT_BC4_UNORM},
        {makeFourCC('B', 'C', '4', 'U'), DXGI_FORMAT_BC4_UNORM}, {makeFourCC('B', 'C', '4', 'S'), DXGI_FORMAT_BC4_SNORM},
        {makeFourCC('A', 'T', 'I', '2'), DXGI_FORMAT_BC5_UNORM}, {makeFourCC('B', 'C', '5', 'U'), DXGI_FORMAT_BC5_UNORM},
        {makeFourCC('B', 'C', '5', 'S'), DXGI_FORMAT_BC5_SNORM}, {makeFourCC('R', 'G', 'B', 'G'), DXGI_FORMAT_R8G8_B8G8_UNORM},
        {makeFourCC('G', 'R', 'G', 'B'), DXGI_FORMAT_G8R8_G8B8_UNORM}, {makeFourCC('Y', 'U', 'Y', '2'), DXGI_FORMAT_YUY2},
        {36, DXGI_FORMAT_R16G16B16A16_UNORM}, {110, DXGI_FORMAT_R16G16B16A16_SNORM}, {111, DXGI_FORMAT_R16_FLOAT},
        {112, DXGI_FORMAT_R16G16_FLOAT}, {113, DXGI_FORMAT_R16G16B16A16_FLOAT}, {114, DXGI_FORMAT_R32_FLOAT},
        {115, DXGI_FORMAT_R32G32_FLOAT}, {116, DXGI_FORMAT_R32G32B32A32_FLOAT},
        {makeFourCC('D', 'X', '1', '0'), DXGI_FORMAT_UNKNOWN}, {makeFourCC('d', 'x', 't', '1'), DXGI_FORMAT_UNKNOWN},
        {117, DXGI_FORMAT_UNKNOWN},
    };
    for (const Code& c : codes) {
        DdsPixelFormat pf{32, DDS_FOURCC, c.code, 0, 0, 0, 0, 0};
        EXPECT_EQ(ddsToDxgiFormat(pf), c.expected) << "code " << c.code;
    }
}

// Each family is checked at its first and last enum value, so moving a range boundary breaks a
// row; values past the table, up to 0xFFFFFFFF, must give 0.
TEST(DdsFormat, BitsPerPixelByFamily) {
    struct Row {
        unsigned format;
        std::size_t bits;
    } rows[] = {{0, 0},   {1, 128}, {4, 128}, {5, 96},   {8, 96},   {9, 64},   {22, 64}, {23, 32}, {47, 32},
                {48, 16}, {59, 16}, {60, 8},  {65, 8},   {66, 1},   {67, 32},  {69, 32}, {70, 4},  {72, 4},
                {73, 8},  {78, 8},  {79, 4},  {81, 4},   {82, 8},   {84, 8},   {85, 16}, {86, 16}, {87, 32},
                {93, 32}, {94, 8},  {99, 8},  {100, 32}, {101, 32}, {102, 64}, {103, 12}, {104, 24}, {105, 24},
                {106, 12}, {107, 32}, {108, 64}, {109, 64}, {110, 12}, {111, 8}, {112, 8}, {113, 8}, {114, 16},
                {115, 16}, {116, 0}, {130, 0}, {191, 0}, {0xFFFFFFFFu, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(dxgiBitsPerPixel(static_cast<DXGI_FORMAT>(row.format)), row.bits) << "format " << row.format;
}

TEST(DdsFormat, SurfaceInfoPitchesAndSizes) {
    // Worked rows: RGBA 3 x 2 is 12 bytes per row and 24 in all; R1 9 x 2 rounds 9 bits up to 2
    // bytes per row, 4 in all; YUY2 width 3 makes two 4-byte pixel pairs, pitch 8; NV12 4 x 4 is
    // 16 luma bytes plus half as much again, 24.
    struct Row {
        DXGI_FORMAT format;
        std::size_t w, h, pitch, bytes;
    } rows[] = {
        {DXGI_FORMAT_BC1_UNORM, 1, 1, 8, 8},      // one block
        {DXGI_FORMAT_BC3_UNORM, 5, 5, 32, 64},    // 2 x 2 blocks of 16
        {DXGI_FORMAT_BC4_SNORM, 8, 4, 16, 16},
        {DXGI_FORMAT_BC7_UNORM, 0, 4, 0, 0},      // no blocks across for width 0
        {DXGI_FORMAT_R8G8B8A8_UNORM, 3, 2, 12, 24},
        {DXGI_FORMAT_R1_UNORM, 9, 2, 2, 4},
        {DXGI_FORMAT_R32G32B32_FLOAT, 3, 1, 36, 36},
        {DXGI_FORMAT_YUY2, 3, 2, 8, 16},
        {DXGI_FORMAT_Y210, 3, 2, 16, 32},
        {DXGI_FORMAT_NV11, 5, 2, 8, 32},
        {DXGI_FORMAT_NV12, 4, 4, 4, 24},
        {DXGI_FORMAT_P010, 3, 3, 8, 36},
        {DXGI_FORMAT_UNKNOWN, 16, 16, 0, 0},
    };
    for (const Row& row : rows) {
        // The 99s are sentinels: a call that forgot to write an out value shows up as a mismatch,
        // and the rows expecting zero prove that zeros were written.
        std::size_t pitch = 99, bytes = 99;
        // Every row, even UNKNOWN, must succeed, and a failure stops the loop at the first bad
        // row.
        ASSERT_EQ(surfaceInfo(row.w, row.h, row.format, &pitch, &bytes), S_OK);
        EXPECT_EQ(pitch, row.pitch) << "format " << row.format << " " << row.w << "x" << row.h;
        EXPECT_EQ(bytes, row.bytes) << "format " << row.format << " " << row.w << "x" << row.h;
    }
    std::size_t pitch = 0, bytes = 0;
    // SIZE_MAX squared cannot be represented, so the size arithmetic must report overflow instead
    // of returning a wrapped size.
    EXPECT_EQ(surfaceInfo(SIZE_MAX, SIZE_MAX, DXGI_FORMAT_R32G32B32A32_FLOAT, &pitch, &bytes),
              HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW));
}

TEST(DdsFile, HeaderChecks) {
    // A valid legacy file has 4 magic bytes, then the header from byte 4, then pixel data from
    // byte 128.
    auto good = DdsBuilder::rgba(2, 2).data(16).bytes();
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    ASSERT_EQ(checkDdsData(good.data(), good.size(), &header, &bits, &bitSize), S_OK);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(header), good.data() + 4);
    EXPECT_EQ(bits, good.data() + 128);
    EXPECT_EQ(bitSize, 16u);

    // With the DX10 extension header, the data starts 20 bytes later, at byte 148.
    auto ext = DdsBuilder::dx10(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4).data(16).bytes();
    ASSERT_EQ(checkDdsData(ext.data(), ext.size(), &header, &bits, &bitSize), S_OK);
    EXPECT_EQ(bits, ext.data() + 148);
    EXPECT_EQ(bitSize, 16u);

    // Each rejection must also reset the header out value to null, because the successful calls
    // above left it set.
    auto bad = [&](std::vector<std::uint8_t> bytes) {
        HRESULT hr = checkDdsData(bytes.data(), bytes.size(), &header, &bits, &bitSize);
        EXPECT_EQ(header, nullptr);
        return hr;
    };
    auto magic = good;
    magic[3] = 'X';
    EXPECT_EQ(bad(magic), E_FAIL);
    auto headerSize = good;
    // Byte 4 is the low byte of the header size field.
    headerSize[4] = 123;
    EXPECT_EQ(bad(headerSize), E_FAIL);
    auto pfSize = good;
    // Byte 76 is the low byte of the pixel-format size, 72 bytes into the header.
    pfSize[76] = 31;
    EXPECT_EQ(bad(pfSize), E_FAIL);
    // 127 bytes is one short of the magic plus the header.
    EXPECT_EQ(bad(std::vector<std::uint8_t>(good.begin(), good.begin() + 127)), E_FAIL);
    auto shortExt = DdsBuilder::dx10(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4).bytes();
    // The file has no pixel data, so 147 bytes is one short of the magic, the header and the
    // extension header.
    EXPECT_EQ(bad(std::vector<std::uint8_t>(shortExt.begin(), shortExt.begin() + 147)), E_FAIL);
    // A null header out pointer gives E_POINTER even though the data is good.
    EXPECT_EQ(checkDdsData(good.data(), good.size(), nullptr, &bits, &bitSize), E_POINTER);
}

TEST(DdsFile, LoadsFromDiskAndReportsFileErrors) {
    namespace fs = std::filesystem;
    // The process id in the directory name keeps test runs that happen at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("lv_dds_test_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Data");
    auto bytes = DdsBuilder::rgba(2, 2).data(16).bytes();
    {
        FILE* f = std::fopen((dir / "Data" / "tex.dds").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        f = std::fopen((dir / "Data" / "short.dds").c_str(), "wb");
        // short.dds keeps only 100 bytes, fewer than the 128 the magic and header need, so its
        // load is expected to give E_FAIL.
        std::fwrite(bytes.data(), 1, 100, f);
        std::fclose(f);
    }
    std::wstring base = dir.wstring();
    std::unique_ptr<std::uint8_t[]> data;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;

    // "\" separators work as on Windows.
    std::wstring name = base + L"\\Data\\tex.dds";
    ASSERT_EQ(loadDdsFile(name.c_str(), &data, &header, &bits, &bitSize), S_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(header->width, 2u);
    EXPECT_EQ(bits, data.get() + 128);
    EXPECT_EQ(bitSize, 16u);
    // data holds a copy of the whole file, and bits points 128 bytes into it.
    EXPECT_EQ(std::memcmp(data.get(), bytes.data(), bytes.size()), 0);

    std::wstring missing = base + L"/Data/none.dds";
    EXPECT_EQ(loadDdsFile(missing.c_str(), &data, &header, &bits, &bitSize), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Pins the numeric encoding, so a different mapping of Win32 codes to HRESULT fails here.
    EXPECT_EQ(static_cast<unsigned>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), 0x80070002u);
    // A failed load resets data and header even though the previous call had set them.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(header, nullptr);
    std::wstring shortName = base + L"/Data/short.dds";
    EXPECT_EQ(loadDdsFile(shortName.c_str(), &data, &header, &bits, &bitSize), E_FAIL);
    std::wstring folder = base + L"/Data";
    // A directory only has to fail; any failure code is accepted.
    EXPECT_TRUE(FAILED(loadDdsFile(folder.c_str(), &data, &header, &bits, &bitSize)));
    // A null data or bits out pointer gives E_POINTER.
    EXPECT_EQ(loadDdsFile(name.c_str(), nullptr, &header, &bits, &bitSize), E_POINTER);
    EXPECT_EQ(loadDdsFile(name.c_str(), &data, &header, nullptr, &bitSize), E_POINTER);
    fs::remove_all(dir);
}

TEST(DdsLayoutChecks, DimensionsFlagsAndLimits) {
    // Clearing a single face bit from ALLFACES, as the third row does, must be refused.
    auto legacyCube = [](std::uint32_t caps2) {
        DdsBuilder b = DdsBuilder::rgba(8, 8);
        b.header.caps2 = caps2;
        return b.bytes();
    };
    auto volume = [](std::uint32_t w, std::uint32_t h, std::uint32_t d) {
        DdsBuilder b = DdsBuilder::rgba(w, h);
        b.header.flags |= DDS_HEADER_FLAGS_VOLUME;
        b.header.depth = d;
        return b.bytes();
    };
    auto ext = [](DXGI_FORMAT f, std::uint32_t dim, std::uint32_t w, std::uint32_t h, std::uint32_t array,
                  std::uint32_t misc = 0, std::uint32_t flags = 0, std::uint32_t depth = 0) {
        DdsBuilder b = DdsBuilder::dx10(f, dim, w, h, array);
        b.ext.miscFlag = misc;
        b.header.flags |= flags;
        b.header.depth = depth;
        return b.bytes();
    };
    auto legacy24 = DdsBuilder::rgba(4, 4);
    // Only the bit count changes, so the RGBA masks no longer match any format.
    legacy24.header.ddspf.rgbBitCount = 24;
    auto mips16 = DdsBuilder::rgba(4, 4).mips(16);
    // With the height flag cleared, a 1D file reads as height 1 whatever the height field holds (7
    // here).
    auto noHeightFlag1D = DdsBuilder::dx10(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE1D, 64, 7);
    noHeightFlag1D.header.flags &= ~DDS_HEADER_FLAGS_HEIGHT;

    // Rows sit at each limit and one past it: volume sides 2048, 2D sides 16384, and array sizes
    // 2048 with cube faces counted, so 342 cubes (2052 faces) fail. 0xAAAAAAAB cubes times 6 faces
    // is 0x400000002, which would be 2 if cut to 32 bits, and must still be refused.
    struct Row {
        const char* what;
        std::vector<std::uint8_t> file;
        HRESULT hr;
        std::uint32_t dim = 0;
        std::size_t w = 0, h = 0, d = 0, array = 0;
        bool cube = false;
    } rows[] = {
        {"legacy 2D", DdsBuilder::rgba(8, 4).bytes(), S_OK, DDS_DIMENSION_TEXTURE2D, 8, 4, 1, 1, false},
        {"legacy cube", legacyCube(DDS_CUBEMAP | DDS_CUBEMAP_ALLFACES), S_OK, DDS_DIMENSION_TEXTURE2D, 8, 8, 1, 6, true},
        {"legacy cube lacking a face", legacyCube(DDS_CUBEMAP | (DDS_CUBEMAP_ALLFACES & ~0x2000u)), kNotSupported},
        {"legacy 24-bit RGB", legacy24.bytes(), kNotSupported},
        {"legacy volume", volume(4, 4, 3), S_OK, DDS_DIMENSION_TEXTURE3D, 4, 4, 3, 1, false},
        {"volume 2048", volume(2048, 2048, 2048), S_OK, DDS_DIMENSION_TEXTURE3D, 2048, 2048, 2048, 1, false},
        {"volume width 2049", volume(2049, 4, 4), kNotSupported},
        {"volume height 2049", volume(4, 2049, 4), kNotSupported},
        {"volume depth 2049", volume(4, 4, 2049), kNotSupported},
        {"2D 16384", DdsBuilder::rgba(16384, 16384).bytes(), S_OK, DDS_DIMENSION_TEXTURE2D, 16384, 16384, 1, 1, false},
        {"2D width 16385", DdsBuilder::rgba(16385, 1).bytes(), kNotSupported},
        {"2D height 16385", DdsBuilder::rgba(1, 16385).bytes(), kNotSupported},
        {"16 mips", mips16.bytes(), kNotSupported},
        {"ext array 0", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4, 0), kInvalidData},
        {"ext cube array 2", ext(DXGI_FORMAT_BC1_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4, 2, DDS_RESOURCE_MISC_TEXTURECUBE),
         S_OK, DDS_DIMENSION_TEXTURE2D, 4, 4, 1, 12, true},
        {"ext array 2048", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4, 2048), S_OK, DDS_DIMENSION_TEXTURE2D,
         4, 4, 1, 2048, false},
        {"ext array 2049", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4, 2049), kNotSupported},
        {"ext cube array 342 (2052 faces)",
         ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4, 342, DDS_RESOURCE_MISC_TEXTURECUBE), kNotSupported},
        {"ext huge array does not wrap",
         ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4, 0xAAAAAAABu, DDS_RESOURCE_MISC_TEXTURECUBE),
         kNotSupported},
        {"ext P8", ext(DXGI_FORMAT_P8, DDS_DIMENSION_TEXTURE2D, 4, 4, 1), kNotSupported},
        {"ext A8P8", ext(DXGI_FORMAT_A8P8, DDS_DIMENSION_TEXTURE2D, 4, 4, 1), kNotSupported},
        {"ext format 0", ext(DXGI_FORMAT_UNKNOWN, DDS_DIMENSION_TEXTURE2D, 4, 4, 1), kNotSupported},
        {"ext format 191", ext(DXGI_FORMAT_A4B4G4R4_UNORM, DDS_DIMENSION_TEXTURE2D, 4, 4, 1), kNotSupported},
        {"ext 1D height flag, height 1", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE1D, 64, 1, 3), S_OK,
         DDS_DIMENSION_TEXTURE1D, 64, 1, 1, 3, false},
        {"ext 1D height flag, height 2", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE1D, 64, 2, 1), kInvalidData},
        {"ext 1D without height flag", noHeightFlag1D.bytes(), S_OK, DDS_DIMENSION_TEXTURE1D, 64, 1, 1, 1, false},
        {"ext 1D width 16385", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE1D, 16385, 1, 1), kNotSupported},
        {"ext 3D", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE3D, 4, 4, 1, 0, DDS_HEADER_FLAGS_VOLUME, 2), S_OK,
         DDS_DIMENSION_TEXTURE3D, 4, 4, 2, 1, false},
        {"ext 3D without volume flag", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE3D, 4, 4, 1), kInvalidData},
        {"ext 3D array 2", ext(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE3D, 4, 4, 2, 0, DDS_HEADER_FLAGS_VOLUME, 2),
         kNotSupported},
        {"ext dimension 1 (buffer)", ext(DXGI_FORMAT_R8_UNORM, 1, 4, 4, 1), kNotSupported},
        {"ext dimension 5", ext(DXGI_FORMAT_R8_UNORM, 5, 4, 4, 1), kNotSupported},
    };
    for (const Row& row : rows) {
        DdsLayout layout;
        HRESULT hr = layoutOf(row.file, &layout);
        EXPECT_EQ(hr, row.hr) << row.what;
        // The layout fields are compared only when both the expected and the actual result are
        // S_OK; a wrong success is already caught by the hr check.
        if (hr != S_OK || row.hr != S_OK) continue;
        EXPECT_EQ(layout.dimension, row.dim) << row.what;
        EXPECT_EQ(layout.width, row.w) << row.what;
        EXPECT_EQ(layout.height, row.h) << row.what;
        EXPECT_EQ(layout.depth, row.d) << row.what;
        EXPECT_EQ(layout.arraySize, row.array) << row.what;
        EXPECT_EQ(layout.isCubeMap, row.cube) << row.what;
        // None of the rows that succeed asks for mips, so one level is expected.
        EXPECT_EQ(layout.mipCount, 1u) << row.what;
    }
}

TEST(DdsInitData, SlicesEveryMipOfEverySlice) {
    // A 4 x 2 RGBA cube with 3 mips: per face 32 + 8 + 4 bytes.
    DdsBuilder b = DdsBuilder::rgba(4, 2).mips(3);
    b.header.caps2 = DDS_CUBEMAP | DDS_CUBEMAP_ALLFACES;
    // RGBA is 4 bytes a pixel: 4 x 2 is 32, 2 x 1 is 8 and 1 x 1 is 4.
    const std::size_t face = 32 + 8 + 4;
    Filled f = fill(b.data(6 * face).bytes());
    ASSERT_EQ(f.hr, S_OK);
    ASSERT_EQ(f.table.size(), 18u);
    EXPECT_EQ(f.w, 4u);
    EXPECT_EQ(f.h, 2u);
    EXPECT_EQ(f.d, 1u);
    EXPECT_EQ(f.skip, 0u);
    // Within a face the mips follow each other: mip 1 starts at 32, mip 2 at 32 + 8 = 40.
    const std::size_t offsets[3] = {0, 32, 40};
    // The row pitch is width * 4; for a 2D level the slice pitch is the whole level.
    const UINT pitches[3] = {16, 8, 4};
    const UINT slices[3] = {32, 8, 4};
    for (std::size_t faceIndex = 0; faceIndex < 6; ++faceIndex) {
        for (std::size_t mip = 0; mip < 3; ++mip) {
            // Entries run face by face, all mips of face 0 before face 1, so the index is face * 3
            // + mip.
            const DdsSubresource& s = f.table[faceIndex * 3 + mip];
            EXPECT_EQ(static_cast<const std::uint8_t*>(s.pSysMem), f.bits + faceIndex * face + offsets[mip]);
            EXPECT_EQ(s.SysMemPitch, pitches[mip]);
            EXPECT_EQ(s.SysMemSlicePitch, slices[mip]);
        }
    }

    // Volume levels hold their depth slices one after another: 4x4x4 then 2x2x2 then 1x1x1.
    DdsBuilder v = DdsBuilder::rgba(4, 4).mips(3);
    v.header.flags |= DDS_HEADER_FLAGS_VOLUME;
    v.header.depth = 4;
    // 4 x 4 x 4 is 256 bytes, 2 x 2 x 2 is 32 and 1 x 1 x 1 is 4.
    Filled vf = fill(v.data(256 + 32 + 4).bytes());
    ASSERT_EQ(vf.hr, S_OK);
    ASSERT_EQ(vf.table.size(), 3u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(vf.table[1].pSysMem), vf.bits + 256);
    EXPECT_EQ(static_cast<const std::uint8_t*>(vf.table[2].pSysMem), vf.bits + 288);
    // For a volume, the slice pitch is one depth slice, 2 x 2 x 4 = 16, not the level's 32.
    EXPECT_EQ(vf.table[1].SysMemSlicePitch, 16u);
    // One byte short of the last level gives end of file.
    EXPECT_EQ(fill(v.data(256 + 32 + 3).bytes()).hr, kEof);
}

TEST(DdsInitData, ShortDataIsEndOfFileNeverReadPast) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> file;
        HRESULT hr;
    } rows[] = {
        {"header only, 4x4 RGBA", DdsBuilder::rgba(4, 4).bytes(), kEof},
        {"header only, 1x1 BC1", DdsBuilder::fourCC(makeFourCC('D', 'X', 'T', '1'), 1, 1).bytes(), kEof},
        {"exact size", DdsBuilder::rgba(4, 4).data(64).bytes(), S_OK},
        {"one byte short", DdsBuilder::rgba(4, 4).data(63).bytes(), kEof},
        {"last mip short", DdsBuilder::rgba(4, 4).mips(3).data(64 + 16 + 3).bytes(), kEof},
        {"trailing bytes are fine", DdsBuilder::rgba(4, 4).data(80).bytes(), S_OK},
        {"huge claim, tiny data",
         DdsBuilder::dx10(DXGI_FORMAT_R32G32B32A32_FLOAT, DDS_DIMENSION_TEXTURE2D, 16384, 16384, 2048).mips(15).data(8).bytes(),
         kEof},
        {"zero-sized surface", DdsBuilder::rgba(0, 0).bytes(), S_OK},
    };
    // Data past the last level is ignored. A 0 x 0 surface needs no bytes and succeeds. The huge
    // row's first level needs 2^32 bytes with only 8 present, so it must end as end of file.
    for (const Row& row : rows) EXPECT_EQ(fill(row.file).hr, row.hr) << row.what;

    std::size_t w, h, d, skip;
    DdsSubresource entry;
    std::uint8_t byte = 0;
    // A null bits or table pointer gives E_POINTER, even for a valid one-byte R8 surface.
    EXPECT_EQ(fillInitData(1, 1, 1, 1, 1, DXGI_FORMAT_R8_UNORM, 0, 1, nullptr, w, h, d, skip, &entry), E_POINTER);
    EXPECT_EQ(fillInitData(1, 1, 1, 1, 1, DXGI_FORMAT_R8_UNORM, 0, 1, &byte, w, h, d, skip, nullptr), E_POINTER);
}

TEST(DdsInitData, MaximumSizeDropsLargeMips) {
    // The 9_3 retry: 8192 x 8192 BC1 with 13 mips keeps 12 mips from 4096 x 4096.
    std::size_t total = 0;
    // Sums the BC1 chain, halving each level down to 1. BC1 is 8 bytes per 4 x 4 block, so level 0
    // is 2048 * 2048 * 8 = 8192 * 8192 / 2 bytes.
    for (std::size_t s = 8192, i = 0; i < 13; ++i, s = s > 1 ? s / 2 : 1) {
        std::size_t pitch, bytes;
        surfaceInfo(s, s, DXGI_FORMAT_BC1_UNORM, &pitch, &bytes);
        total += bytes;
    }
    auto file = DdsBuilder::fourCC(makeFourCC('D', 'X', 'T', '1'), 8192, 8192).mips(13).data(total).bytes();
    const std::size_t max93 = ddsMaxSizeForFeatureLevel(0x9300, DDS_DIMENSION_TEXTURE2D, false);
    EXPECT_EQ(max93, 4096u);
    Filled f = fill(file, max93);
    ASSERT_EQ(f.hr, S_OK);
    EXPECT_EQ(f.skip, 1u);
    EXPECT_EQ(f.w, 4096u);
    EXPECT_EQ(f.h, 4096u);
    // The kept chain starts after level 0, which is 8192 * 8192 / 2 bytes long.
    EXPECT_EQ(static_cast<const std::uint8_t*>(f.table[0].pSysMem), f.bits + 8192u * 8192u / 2);
    EXPECT_EQ(f.layout.mipCount - f.skip, 12u);

    // Nothing to keep (a single-slice volume whose every level is above the limit) is E_FAIL;
    // a single mip is always kept.
    Filled one = fill(DdsBuilder::rgba(64, 64).data(64 * 64 * 4).bytes(), 16);
    EXPECT_EQ(one.hr, S_OK);
    EXPECT_EQ(one.w, 64u);
    std::size_t w, h, d, skip;
    std::vector<DdsSubresource> table(2);
    std::vector<std::uint8_t> bits(64 * 64 * 4 + 32 * 32 * 4);
    // Both mips, 64 and 32, are above 16, so nothing is left to keep; fillInitData returns E_FAIL
    // and reports skip 2.
    EXPECT_EQ(fillInitData(64, 64, 1, 2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 16, bits.size(), bits.data(), w, h, d, skip,
                           table.data()),
              E_FAIL);
    EXPECT_EQ(skip, 2u);

    // Maximum side length per feature level for cubes, volumes and other textures; 1D textures use
    // the same limit as 2D.
    struct Level {
        unsigned level;
        std::size_t cube, volume, other;
    } levels[] = {{0x9100, 512, 256, 2048}, {0x9200, 512, 256, 2048}, {0x9300, 4096, 256, 4096},
                  {0xa000, 8192, 2048, 8192}, {0xb000, 8192, 2048, 8192}};
    for (const Level& l : levels) {
        EXPECT_EQ(ddsMaxSizeForFeatureLevel(l.level, DDS_DIMENSION_TEXTURE2D, true), l.cube);
        EXPECT_EQ(ddsMaxSizeForFeatureLevel(l.level, DDS_DIMENSION_TEXTURE3D, false), l.volume);
        EXPECT_EQ(ddsMaxSizeForFeatureLevel(l.level, DDS_DIMENSION_TEXTURE2D, false), l.other);
        EXPECT_EQ(ddsMaxSizeForFeatureLevel(l.level, DDS_DIMENSION_TEXTURE1D, false), l.other);
    }
}
