// PNG decoding from bytes, then the texture rules, conversion and scaling over whatever decodes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/png_decoder.h"
#include "textures/image_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lv::DecodedImage frame;
    if (FAILED(lv::decodePng(data, size, &frame))) {
        if (frame.pixels) __builtin_trap();  // a failure leaves nothing behind
        return 0;
    }
    if (frame.stride != lv::wicRowBytes(frame.format, frame.width)) __builtin_trap();

    // The rules and pixel paths are the same for every size; very large frames would only slow
    // the search down.
    if (frame.stride * frame.height > (std::size_t{16} << 20)) return 0;

    // The texture rules at a high and a low feature level (the low one scales wide images).
    for (unsigned level : {0xb000u, 0x9100u}) {
        ImageTexturePlan plan;
        if (FAILED(planImageTexture(frame, level, nullptr, nullptr, &plan))) continue;
        std::unique_ptr<std::uint8_t[]> pixels;
        fillImageTexturePixels(frame, plan, &pixels);
    }
    // The fallback layout, and a small scale of small frames.
    const std::size_t pixelsCount = static_cast<std::size_t>(frame.width) * frame.height;
    if (pixelsCount <= (1u << 20)) {
        std::vector<std::uint8_t> rgba(pixelsCount * 4 + 1);
        lv::convertPixels(frame.view(), WicPixelFormat::Format32bppRGBA, rgba.data(), frame.width * 4u, rgba.size());
        lv::ScaledImage scaled;
        lv::scalePixels(frame.view(), frame.width / 2 + 1, frame.height / 3 + 1, &scaled);
    }
    return 0;
}
