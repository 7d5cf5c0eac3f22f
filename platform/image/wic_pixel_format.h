#pragma once
// Pixel layouts of the Windows imaging component, by the suffix of their GUID_WICPixelFormat
// names. The engine's image decoder reports its frames in these layouts, and the texture
// loader's format tables are written over them. Values are identities only: nothing stores them.

#include <cstddef>

enum class WicPixelFormat : unsigned char {
    Undefined,
    BlackWhite,
    Format1bppIndexed,
    Format2bppIndexed,
    Format4bppIndexed,
    Format8bppIndexed,
    Format2bppGray,
    Format4bppGray,
    Format8bppGray,
    Format8bppAlpha,
    Format16bppGray,
    Format16bppGrayFixedPoint,
    Format16bppGrayHalf,
    Format16bppBGR555,
    Format16bppBGR565,
    Format16bppBGRA5551,
    Format24bppBGR,
    Format24bppRGB,
    Format32bppBGR,
    Format32bppBGRA,
    Format32bppPBGRA,
    Format32bppRGB,
    Format32bppRGBA,
    Format32bppPRGBA,
    Format32bppGrayFixedPoint,
    Format32bppGrayFloat,
    Format32bppBGR101010,
    Format32bppRGBA1010102,
    Format32bppRGBA1010102XR,
    Format32bppRGBE,
    Format32bppCMYK,
    Format40bppCMYKAlpha,
    Format48bppRGB,
    Format48bppBGR,
    Format48bppRGBFixedPoint,
    Format48bppBGRFixedPoint,
    Format48bppRGBHalf,
    Format64bppRGB,
    Format64bppRGBA,
    Format64bppBGRA,
    Format64bppPRGBA,
    Format64bppPBGRA,
    Format64bppRGBFixedPoint,
    Format64bppRGBAFixedPoint,
    Format64bppBGRAFixedPoint,
    Format64bppRGBHalf,
    Format64bppRGBAHalf,
    Format64bppPRGBAHalf,
    Format64bppCMYK,
    Format80bppCMYKAlpha,
    Format96bppRGBFixedPoint,
    Format96bppRGBFloat,
    Format128bppRGBAFloat,
    Format128bppPRGBAFloat,
    Format128bppRGBFloat,
    Format128bppRGBAFixedPoint,
    Format128bppRGBFixedPoint,
    Count
};

// The suffix name ("32bppBGRA", "BlackWhite"); "Undefined" for anything else.
const char* wicFormatName(WicPixelFormat format);
// Bits per pixel of the layout; 0 for Undefined.
std::size_t wicFormatBits(WicPixelFormat format);
