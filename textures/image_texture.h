#pragma once
// PNG files into textures with shader-resource views.
//
// The image is decoded by the engine's PNG decoder (platform/image), which reports each frame in
// the pixel layout the Windows imaging component would; the rules below then fix the texture
// format, the conversion, the size limit and the sRGB choice.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gpu/dxgiformat.h"
#include "platform/image/png_decoder.h"
#include "platform/image/wic_pixel_format.h"
#include "platform/os/win_types.h"

struct ID3D11Device;
struct ID3D11ShaderResourceView;

// Loads the PNG at `path` ("\" or "/" separators) into a texture and its view.
// On failure *view stays null and the HRESULT says why.
HRESULT loadImageTexture(ID3D11Device* device, const wchar_t* path, ID3D11ShaderResourceView** view);

// Direct mappings from a frame layout to a texture format, searched in order.
struct WicFormatMapping {
    WicPixelFormat wic;
    DXGI_FORMAT dxgi;
};
extern const WicFormatMapping wicFormatTable[15];

// Layouts without a direct mapping and the layout they are converted to, searched in order.
struct WicConversion {
    WicPixelFormat source;
    WicPixelFormat target;
};
extern const WicConversion wicConversionTable[39];

// The engine's decoder delivers 96bppRGBFloat, as the version-2 imaging factory does.
constexpr bool wic2Available = true;

DXGI_FORMAT wicToDxgiFormat(WicPixelFormat format);
// Bits per pixel of a layout; 0 when unknown.
std::size_t wicBitsPerPixel(WicPixelFormat format);
// The sRGB twin of a format; every other format maps to itself.
DXGI_FORMAT toSrgbFormat(DXGI_FORMAT format);

// Largest texture side by feature level (the numeric D3D_FEATURE_LEVEL value, 0xb000 = 11_0).
std::uint32_t imageMaxSizeForFeatureLevel(unsigned featureLevel);
// The target size: the frame size, or scaled down to maxSize keeping the aspect ratio.
void imageTargetSize(std::uint32_t width, std::uint32_t height, std::uint32_t maxSize, std::uint32_t* targetWidth,
                     std::uint32_t* targetHeight);

// Largest pixel buffer the loader makes (as a failed allocation beyond it: E_OUTOFMEMORY).
constexpr std::size_t kMaxImageTextureBytes = std::size_t{256} << 20;

// What the loader decides for a frame: texture format, the layout to deliver and the sizes.
struct ImageTexturePlan {
    WicPixelFormat frameFormat = WicPixelFormat::Undefined;
    WicPixelFormat deliverFormat = WicPixelFormat::Undefined;  // the conversion target
    bool converts = false;                                       // deliverFormat != frameFormat
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::uint32_t frameWidth = 0, frameHeight = 0;
    std::uint32_t width = 0, height = 0;  // target size
    std::size_t bitsPerPixel = 0;
    std::uint32_t rowPitch = 0, imageSize = 0;
    bool srgb = false;       // the image counts as sRGB (the PNG has an sRGB chunk)
    bool fallback = false;   // the device refused the format: R8G8B8A8_UNORM from 32bppRGBA
};

// Asks whether a format can back a 2D texture; null means every format can.
using ImageFormatSupport = bool (*)(void* context, DXGI_FORMAT format);

// Format, size, sRGB and pitch rules for a decoded frame.
HRESULT planImageTexture(const lv::DecodedImage& frame, unsigned featureLevel, ImageFormatSupport supports2D,
                         void* supportContext, ImageTexturePlan* plan);

// The frame's pixels in the plan's layout and size, rows at the plan's row pitch.
HRESULT fillImageTexturePixels(const lv::DecodedImage& frame, const ImageTexturePlan& plan,
                               std::unique_ptr<std::uint8_t[]>* pixels);

// The file side of loadImageTexture: decode, plan and fill, without a device.
HRESULT loadImageTexturePixels(const wchar_t* path, unsigned featureLevel, ImageFormatSupport supports2D,
                               void* supportContext, ImageTexturePlan* plan, std::unique_ptr<std::uint8_t[]>* pixels);
