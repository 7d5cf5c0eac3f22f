// lvtool png FILE [--feature-level L]: decodes FILE as the program does and applies the PNG
// texture rules (format tables, conversion, size limit for the feature level, default 11_0,
// sRGB rule, pitches), producing the pixel buffer without a device. Prints one JSON object:
//   {"hr": "0x%08X", "wicFormat": frame layout name, "convertTo": layout name or null,
//    "dxgiFormat": number, "width", "height" (the target size), "bitsPerPixel", "rowPitch",
//    "imageSize", "srgb": the image counts as sRGB}
// A file that cannot be decoded gives null names and zeros; the reason goes to standard error.
// Exit 0 when hr is a success, 1 otherwise, 2 for a usage error.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textures/image_texture.h"
#include "tools/lvtool/command.h"
#include "tools/lvtool/feature_level_args.h"

namespace {

int run(int argc, char** argv) {
    const char* file = nullptr;
    unsigned level = 0xb000;
    if (!lvtool::parseFileAndFeatureLevel("png", argc, argv, &file, &level)) return 2;

    lv::DecodedImage frame;
    ImageTexturePlan plan;
    std::unique_ptr<std::uint8_t[]> pixels;
    HRESULT hr = lv::decodePngFile(file, &frame);
    if (FAILED(hr)) {
        std::fprintf(stderr, "lvtool png: %s: %s\n", file, frame.error.empty() ? "cannot decode" : frame.error.c_str());
    } else {
        hr = planImageTexture(frame, level, nullptr, nullptr, &plan);
        if (SUCCEEDED(hr)) hr = fillImageTexturePixels(frame, plan, &pixels);
        if (FAILED(hr)) std::fprintf(stderr, "lvtool png: %s: the texture rules refuse this image\n", file);
    }

    std::string wicFormat = "null", convertTo = "null";
    if (frame.format != WicPixelFormat::Undefined) wicFormat = std::string("\"") + wicFormatName(frame.format) + "\"";
    if (plan.converts) convertTo = std::string("\"") + wicFormatName(plan.deliverFormat) + "\"";
    std::printf("{\"hr\": \"0x%08X\", \"wicFormat\": %s, \"convertTo\": %s, \"dxgiFormat\": %u, \"width\": %u, "
                "\"height\": %u, \"bitsPerPixel\": %zu, \"rowPitch\": %u, \"imageSize\": %u, \"srgb\": %s}\n",
                static_cast<unsigned>(hr), wicFormat.c_str(), convertTo.c_str(), static_cast<unsigned>(plan.format),
                plan.width, plan.height, plan.bitsPerPixel, plan.rowPitch, plan.imageSize,
                (plan.srgb || (plan.format == DXGI_FORMAT_UNKNOWN && frame.hasSrgbChunk)) ? "true" : "false");
    return SUCCEEDED(hr) ? 0 : 1;
}

LvCommand cmd("png", "FILE [--feature-level 11_0]   PNG layout, texture format and sizes as JSON", &run);

}  // namespace
