// DDS reading from bytes: header checks, layout checks and limits, and the subresource table,
// with and without a maximum size. Every surface the table points at is read end to end, so
// any slice past the data shows as a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "textures/dds.h"

namespace {
volatile std::uint8_t g_sink;

void touch(const DdsSubresource& s, std::size_t depth, const std::uint8_t* bits, std::size_t bitSize) {
    const auto* p = static_cast<const std::uint8_t*>(s.pSysMem);
    if (p < bits || p > bits + bitSize) __builtin_trap();
    const std::size_t n = static_cast<std::size_t>(s.SysMemSlicePitch) * depth;
    if (n > static_cast<std::size_t>(bits + bitSize - p)) __builtin_trap();
    std::uint8_t acc = 0;
    for (std::size_t i = 0; i < n; ++i) acc ^= p[i];
    g_sink = acc;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader gets its own exact-size copy, as a file buffer would be.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size ? size : 1]);
    for (std::size_t i = 0; i < size; ++i) copy[i] = data[i];

    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    if (FAILED(checkDdsData(copy.get(), size, &header, &bits, &bitSize))) return 0;
    DdsLayout layout;
    if (FAILED(readDdsLayout(header, &layout))) return 0;

    std::unique_ptr<DdsSubresource[]> table(new DdsSubresource[layout.mipCount * layout.arraySize]);
    for (unsigned level : {0u, 0x9100u, 0x9300u, 0xb000u}) {
        const std::size_t maxSize = level ? ddsMaxSizeForFeatureLevel(level, layout.dimension, layout.isCubeMap) : 0;
        std::size_t w = 0, h = 0, d = 0, skip = 0;
        HRESULT hr = fillInitData(layout.width, layout.height, layout.depth, layout.mipCount, layout.arraySize,
                                  layout.format, maxSize, bitSize, bits, w, h, d, skip, table.get());
        if (FAILED(hr)) continue;
        if (skip >= layout.mipCount) __builtin_trap();
        const std::size_t used = (layout.mipCount - skip) * layout.arraySize;
        for (std::size_t i = 0; i < used; ++i) {
            std::size_t mip = i % (layout.mipCount - skip) + skip;
            std::size_t depth = layout.depth;
            for (std::size_t m = 0; m < mip; ++m) depth = depth > 1 ? depth / 2 : 1;
            touch(table[i], depth, bits, bitSize);  // a depth of 0 in the header covers no bytes
        }
    }
    return 0;
}
