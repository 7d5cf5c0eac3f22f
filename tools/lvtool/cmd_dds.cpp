// lvtool dds FILE [--feature-level L]: reads FILE as the program does (loadDdsFile), runs the
// checks of createTextureFromDds and slices the pixel data into subresources (fillInitData),
// without a device, and prints one JSON object:
//   {"hr": "0x%08X", "dimension": 1|2|3, "width", "height", "depth", "mipLevels", "arraySize",
//    "format": DXGI number, "cube": bool, "subresources": [{"offset", "rowPitch", "slicePitch"}]}
// Sizes are those of the first uploaded level. With --feature-level (9_1 ... 11_1) the mips
// larger than that level's limit are dropped, as the retry on such a device does.
// Exit 0 when hr is a success, 1 otherwise, 2 for a usage error.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textures/dds.h"
#include "tools/lvtool/command.h"
#include "tools/lvtool/feature_level_args.h"

namespace {

std::wstring widen(const char* text) {
    std::setlocale(LC_CTYPE, "");
    std::size_t n = std::mbstowcs(nullptr, text, 0);
    if (n == static_cast<std::size_t>(-1)) {
        std::wstring w;
        for (const char* p = text; *p; ++p) w.push_back(static_cast<unsigned char>(*p));
        return w;
    }
    std::wstring w(n, L'\0');
    std::mbstowcs(w.data(), text, n);
    return w;
}

int run(int argc, char** argv) {
    const char* file = nullptr;
    unsigned level = 0;
    if (!lvtool::parseFileAndFeatureLevel("dds", argc, argv, &file, &level)) return 2;

    std::unique_ptr<std::uint8_t[]> data;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    DdsLayout layout;
    std::vector<DdsSubresource> table;
    std::size_t width = 0, height = 0, depth = 0, skip = 0;

    const std::wstring name = widen(file);
    HRESULT hr = loadDdsFile(name.c_str(), &data, &header, &bits, &bitSize);
    if (SUCCEEDED(hr)) hr = readDdsLayout(header, &layout);
    if (SUCCEEDED(hr)) {
        table.resize(layout.mipCount * layout.arraySize);
        const std::size_t maxSize =
            level && layout.mipCount > 1 ? ddsMaxSizeForFeatureLevel(level, layout.dimension, layout.isCubeMap) : 0;
        hr = fillInitData(layout.width, layout.height, layout.depth, layout.mipCount, layout.arraySize, layout.format,
                          maxSize, bitSize, bits, width, height, depth, skip, table.data());
        if (SUCCEEDED(hr)) {
            table.resize((layout.mipCount - skip) * layout.arraySize);
        } else {
            table.clear();
            width = layout.width;
            height = layout.height;
            depth = layout.depth;
            skip = 0;
        }
    }

    const int dimension = layout.dimension == DDS_DIMENSION_TEXTURE1D   ? 1
                          : layout.dimension == DDS_DIMENSION_TEXTURE2D ? 2
                          : layout.dimension == DDS_DIMENSION_TEXTURE3D ? 3
                                                                        : 0;
    std::printf("{\"hr\": \"0x%08X\", \"dimension\": %d, \"width\": %zu, \"height\": %zu, \"depth\": %zu, "
                "\"mipLevels\": %zu, \"arraySize\": %zu, \"format\": %u, \"cube\": %s, \"subresources\": [",
                static_cast<unsigned>(hr), dimension, width, height, depth, layout.mipCount - skip, layout.arraySize,
                static_cast<unsigned>(layout.format), layout.isCubeMap ? "true" : "false");
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::printf("%s{\"offset\": %zu, \"rowPitch\": %u, \"slicePitch\": %u}", i ? ", " : "",
                    static_cast<std::size_t>(static_cast<const std::uint8_t*>(table[i].pSysMem) - bits),
                    table[i].SysMemPitch, table[i].SysMemSlicePitch);
    }
    std::printf("]}\n");
    return SUCCEEDED(hr) ? 0 : 1;
}

LvCommand cmd("dds", "FILE [--feature-level 11_0]   DDS header, format and subresources as JSON", &run);

}  // namespace
