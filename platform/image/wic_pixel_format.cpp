/*
 * Maps each WicPixelFormat value to its display name and its bits per pixel through one table
 * indexed by the enumerator's value. The static_assert ties the table's length to
 * WicPixelFormat::Count. Both lookups are bounds-checked, so an out-of-range value yields
 * "Undefined" or 0 bits rather than reading past the table.
 */
#include "platform/image/wic_pixel_format.h"

namespace {
// One row of the table: the format's name and its bits per pixel, 0 meaning the format has no
// size.
struct FormatInfo {
    const char* name;
    unsigned short bits;
};
// In the order of the enumeration.
constexpr FormatInfo kFormats[] = {
    {"Undefined", 0},
    {"BlackWhite", 1},
    {"1bppIndexed", 1},
    {"2bppIndexed", 2},
    {"4bppIndexed", 4},
    {"8bppIndexed", 8},
    {"2bppGray", 2},
    {"4bppGray", 4},
    {"8bppGray", 8},
    {"8bppAlpha", 8},
    {"16bppGray", 16},
    {"16bppGrayFixedPoint", 16},
    {"16bppGrayHalf", 16},
    {"16bppBGR555", 16},
    {"16bppBGR565", 16},
    {"16bppBGRA5551", 16},
    {"24bppBGR", 24},
    {"24bppRGB", 24},
    {"32bppBGR", 32},
    {"32bppBGRA", 32},
    {"32bppPBGRA", 32},
    {"32bppRGB", 32},
    {"32bppRGBA", 32},
    {"32bppPRGBA", 32},
    {"32bppGrayFixedPoint", 32},
    {"32bppGrayFloat", 32},
    {"32bppBGR101010", 32},
    {"32bppRGBA1010102", 32},
    {"32bppRGBA1010102XR", 32},
    {"32bppRGBE", 32},
    {"32bppCMYK", 32},
    {"40bppCMYKAlpha", 40},
    {"48bppRGB", 48},
    {"48bppBGR", 48},
    {"48bppRGBFixedPoint", 48},
    {"48bppBGRFixedPoint", 48},
    {"48bppRGBHalf", 48},
    {"64bppRGB", 64},
    {"64bppRGBA", 64},
    {"64bppBGRA", 64},
    {"64bppPRGBA", 64},
    {"64bppPBGRA", 64},
    {"64bppRGBFixedPoint", 64},
    {"64bppRGBAFixedPoint", 64},
    {"64bppBGRAFixedPoint", 64},
    {"64bppRGBHalf", 64},
    {"64bppRGBAHalf", 64},
    {"64bppPRGBAHalf", 64},
    {"64bppCMYK", 64},
    {"80bppCMYKAlpha", 80},
    {"96bppRGBFixedPoint", 96},
    {"96bppRGBFloat", 96},
    {"128bppRGBAFloat", 128},
    {"128bppPRGBAFloat", 128},
    {"128bppRGBFloat", 128},
    {"128bppRGBAFixedPoint", 128},
    {"128bppRGBFixedPoint", 128},
};
// Fails the build if an enumerator is added or removed without updating the table.
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == static_cast<std::size_t>(WicPixelFormat::Count));
}  // namespace

// Any value at or past Count reads as "Undefined".
const char* wicFormatName(WicPixelFormat format) {
    auto i = static_cast<std::size_t>(format);
    return i < static_cast<std::size_t>(WicPixelFormat::Count) ? kFormats[i].name : "Undefined";
}

// Returns 0 for Undefined and for any out-of-range value, so callers can treat 0 as "no size".
std::size_t wicFormatBits(WicPixelFormat format) {
    auto i = static_cast<std::size_t>(format);
    return i < static_cast<std::size_t>(WicPixelFormat::Count) ? kFormats[i].bits : 0;
}
