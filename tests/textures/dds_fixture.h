/*
 * Builds DDS files in memory for loader tests: a factory picks the pixel format, mips() and data()
 * chain further settings, and bytes() writes the magic, the header, the optional DX10 extension
 * and generated pixel bytes.
 */
#pragma once
// DDS files built as bytes for the tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "textures/dds.h"

struct DdsBuilder {
    DdsHeader header{};
    DdsHeaderDxt10 ext{};
    bool withExtension = false;
    std::size_t pixelBytes = 0;

    // Defaults to a 4x4 image whose pixel format has no flags set, so a format is set by one of
    // the factories below.
    DdsBuilder() {
        header.size = 124;
        header.flags = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
        header.width = 4;
        header.height = 4;
        header.ddspf.size = 32;
    }
    // Uncompressed 32-bit pixels, red in the low byte and alpha in the high byte of each pixel
    // value.
    static DdsBuilder rgba(std::uint32_t w, std::uint32_t h) {
        DdsBuilder b;
        b.header.width = w;
        b.header.height = h;
        b.header.ddspf.flags = DDS_RGB | DDS_ALPHA;
        b.header.ddspf.rgbBitCount = 32;
        b.header.ddspf.rBitMask = 0xFF;
        b.header.ddspf.gBitMask = 0xFF00;
        b.header.ddspf.bBitMask = 0xFF0000;
        b.header.ddspf.aBitMask = 0xFF000000;
        return b;
    }
    static DdsBuilder fourCC(std::uint32_t code, std::uint32_t w, std::uint32_t h) {
        DdsBuilder b;
        b.header.width = w;
        b.header.height = h;
        b.header.ddspf.flags = DDS_FOURCC;
        b.header.ddspf.fourCC = code;
        return b;
    }
    // The 'DX10' code sets withExtension, so bytes() also writes the extension that carries the
    // DXGI format, dimension and array size.
    static DdsBuilder dx10(DXGI_FORMAT format, std::uint32_t dimension, std::uint32_t w, std::uint32_t h,
                           std::uint32_t arraySize = 1) {
        DdsBuilder b = fourCC(makeFourCC('D', 'X', '1', '0'), w, h);
        b.withExtension = true;
        b.ext.dxgiFormat = format;
        b.ext.resourceDimension = dimension;
        b.ext.arraySize = arraySize;
        return b;
    }
    // Returns *this for chaining, e.g. rgba(4, 4).mips(3).data(64).bytes().
    DdsBuilder& mips(std::uint32_t n) {
        header.mipMapCount = n;
        return *this;
    }
    DdsBuilder& data(std::size_t n) {
        pixelBytes = n;
        return *this;
    }
    std::vector<std::uint8_t> bytes() const {
        // Header bytes first in a fixed block, then copied byte by byte (no library copies, which
        // some compilers misjudge here).
        std::uint8_t head[148] = {};
        // Magic at bytes 0-3, header copied from offset 4, extension from offset 128. Without the
        // extension only the first 128 bytes are kept.
        const std::uint32_t magic = DDS_MAGIC;
        std::memcpy(head, &magic, sizeof magic);
        std::memcpy(head + 4, &header, sizeof header);
        std::memcpy(head + 128, &ext, sizeof ext);
        const std::size_t headSize = withExtension ? 148 : 128;
        std::vector<std::uint8_t> out(headSize + pixelBytes);
        for (std::size_t i = 0; i < headSize; ++i) out[i] = head[i];
        // Fills byte i with the low 8 bits of i*7+1 (1, 8, 15, ... and 4 at i=37), so copied data
        // can be compared position by position.
        for (std::size_t i = 0; i < pixelBytes; ++i) out[headSize + i] = static_cast<std::uint8_t>(i * 7 + 1);
        return out;
    }
};
