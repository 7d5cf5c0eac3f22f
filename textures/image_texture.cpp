// PNG texture loading, file side: format tables, size limit, sRGB rule, pitches and pixels.
#include <cstring>
#include <new>

#include "textures/image_texture.h"

using W = WicPixelFormat;

// Searched front to back by wicToDxgiFormat, and the first match wins; a frame in one of these
// layouts is delivered without conversion.
const WicFormatMapping wicFormatTable[15] = {
    {W::Format128bppRGBAFloat, DXGI_FORMAT_R32G32B32A32_FLOAT},
    {W::Format64bppRGBAHalf, DXGI_FORMAT_R16G16B16A16_FLOAT},
    {W::Format64bppRGBA, DXGI_FORMAT_R16G16B16A16_UNORM},
    {W::Format32bppRGBA, DXGI_FORMAT_R8G8B8A8_UNORM},
    {W::Format32bppBGRA, DXGI_FORMAT_B8G8R8A8_UNORM},
    {W::Format32bppBGR, DXGI_FORMAT_B8G8R8X8_UNORM},
    {W::Format32bppRGBA1010102XR, DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM},
    {W::Format32bppRGBA1010102, DXGI_FORMAT_R10G10B10A2_UNORM},
    {W::Format16bppBGRA5551, DXGI_FORMAT_B5G5R5A1_UNORM},
    {W::Format16bppBGR565, DXGI_FORMAT_B5G6R5_UNORM},
    {W::Format32bppGrayFloat, DXGI_FORMAT_R32_FLOAT},
    {W::Format16bppGrayHalf, DXGI_FORMAT_R16_FLOAT},
    {W::Format16bppGray, DXGI_FORMAT_R16_UNORM},
    {W::Format8bppGray, DXGI_FORMAT_R8_UNORM},
    {W::Format8bppAlpha, DXGI_FORMAT_A8_UNORM},
};

// Every target here also appears in wicFormatTable, so wicToDxgiFormat succeeds on any row's
// target. Indexed and CMYK layouts widen to RGBA, and fixed-point layouts become half or float.
const WicConversion wicConversionTable[39] = {
    {W::BlackWhite, W::Format8bppGray},
    {W::Format1bppIndexed, W::Format32bppRGBA},
    {W::Format2bppIndexed, W::Format32bppRGBA},
    {W::Format4bppIndexed, W::Format32bppRGBA},
    {W::Format8bppIndexed, W::Format32bppRGBA},
    {W::Format2bppGray, W::Format8bppGray},
    {W::Format4bppGray, W::Format8bppGray},
    {W::Format16bppGrayFixedPoint, W::Format16bppGrayHalf},
    {W::Format32bppGrayFixedPoint, W::Format32bppGrayFloat},
    {W::Format16bppBGR555, W::Format16bppBGRA5551},
    {W::Format32bppBGR101010, W::Format32bppRGBA1010102},
    {W::Format24bppBGR, W::Format32bppRGBA},
    {W::Format24bppRGB, W::Format32bppRGBA},
    {W::Format32bppPBGRA, W::Format32bppRGBA},
    {W::Format32bppPRGBA, W::Format32bppRGBA},
    {W::Format48bppRGB, W::Format64bppRGBA},
    {W::Format48bppBGR, W::Format64bppRGBA},
    {W::Format64bppBGRA, W::Format64bppRGBA},
    {W::Format64bppPRGBA, W::Format64bppRGBA},
    {W::Format64bppPBGRA, W::Format64bppRGBA},
    {W::Format48bppRGBFixedPoint, W::Format64bppRGBAHalf},
    {W::Format48bppBGRFixedPoint, W::Format64bppRGBAHalf},
    {W::Format64bppRGBAFixedPoint, W::Format64bppRGBAHalf},
    {W::Format64bppBGRAFixedPoint, W::Format64bppRGBAHalf},
    {W::Format64bppRGBFixedPoint, W::Format64bppRGBAHalf},
    {W::Format64bppRGBHalf, W::Format64bppRGBAHalf},
    {W::Format48bppRGBHalf, W::Format64bppRGBAHalf},
    {W::Format128bppPRGBAFloat, W::Format128bppRGBAFloat},
    {W::Format128bppRGBFloat, W::Format128bppRGBAFloat},
    {W::Format128bppRGBAFixedPoint, W::Format128bppRGBAFloat},
    {W::Format128bppRGBFixedPoint, W::Format128bppRGBAFloat},
    {W::Format32bppRGBE, W::Format128bppRGBAFloat},
    {W::Format32bppCMYK, W::Format32bppRGBA},
    {W::Format64bppCMYK, W::Format64bppRGBA},
    {W::Format40bppCMYKAlpha, W::Format32bppRGBA},
    {W::Format80bppCMYKAlpha, W::Format64bppRGBA},
    {W::Format32bppRGB, W::Format32bppRGBA},
    {W::Format64bppRGB, W::Format64bppRGBA},
    {W::Format64bppPRGBAHalf, W::Format64bppRGBAHalf},
};

// The 96-bit float layout is kept out of the table and accepted only when wic2Available is set.
DXGI_FORMAT wicToDxgiFormat(WicPixelFormat format) {
    for (const WicFormatMapping& row : wicFormatTable)
        if (row.wic == format) return row.dxgi;
    if (wic2Available && format == W::Format96bppRGBFloat) return DXGI_FORMAT_R32G32B32_FLOAT;
    return DXGI_FORMAT_UNKNOWN;
}

std::size_t wicBitsPerPixel(WicPixelFormat format) { return wicFormatBits(format); }

// Only these seven UNORM formats have an sRGB twin. A 16-bit or float PNG with an sRGB chunk
// therefore keeps its linear format, such as R16G16B16A16_UNORM.
DXGI_FORMAT toSrgbFormat(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM: return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        case DXGI_FORMAT_BC1_UNORM: return DXGI_FORMAT_BC1_UNORM_SRGB;
        case DXGI_FORMAT_BC2_UNORM: return DXGI_FORMAT_BC2_UNORM_SRGB;
        case DXGI_FORMAT_BC3_UNORM: return DXGI_FORMAT_BC3_UNORM_SRGB;
        case DXGI_FORMAT_B8G8R8A8_UNORM: return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        case DXGI_FORMAT_B8G8R8X8_UNORM: return DXGI_FORMAT_B8G8R8X8_UNORM_SRGB;
        case DXGI_FORMAT_BC7_UNORM: return DXGI_FORMAT_BC7_UNORM_SRGB;
        default: return format;
    }
}

// Compares numeric feature levels: any value up to 0x9200 gives 2048, only 0x9300 gives 4096,
// 0x9400 to 0xa100 give 8192, and 0xb000 and above give 16384.
std::uint32_t imageMaxSizeForFeatureLevel(unsigned featureLevel) {
    if (featureLevel <= 0x9200) return 2048;   // 9_1, 9_2
    if (featureLevel == 0x9300) return 4096;   // 9_3
    if (featureLevel <= 0xa100) return 8192;   // 10_0, 10_1
    return 16384;
}

// Example with a maxSize of 16384: 20000x10000 has a ratio of 0.5 and becomes 16384x8192, while
// 10000x20000 has a ratio of 2 and becomes 8192x16384. The casts truncate, and a side that would
// reach 0 is kept at 1, so 40000x1 becomes 16384x1.
void imageTargetSize(std::uint32_t width, std::uint32_t height, std::uint32_t maxSize, std::uint32_t* targetWidth,
                     std::uint32_t* targetHeight) {
    if (width <= maxSize && height <= maxSize) {
        *targetWidth = width;
        *targetHeight = height;
        return;
    }
    const float ratio = static_cast<float>(height) / static_cast<float>(width);
    // A square image larger than the limit takes the else branch with a ratio of 1 and becomes
    // maxSize on both sides.
    if (width > height) {
        *targetWidth = maxSize;
        auto h = static_cast<std::uint32_t>(static_cast<float>(maxSize) * ratio);
        *targetHeight = h > 0 ? h : 1;
    } else {
        *targetHeight = maxSize;
        auto w = static_cast<std::uint32_t>(static_cast<float>(maxSize) / ratio);
        *targetWidth = w > 0 ? w : 1;
    }
}

// Decides, in order: the target size, the texture format (direct, the 96-bit fixed-point case, or
// the conversion table), the sRGB twin, the device fallback, and then the pitches.
HRESULT planImageTexture(const lv::DecodedImage& frame, unsigned featureLevel, ImageFormatSupport supports2D,
                         void* supportContext, ImageTexturePlan* plan) {
    if (!plan) return E_POINTER;
    *plan = ImageTexturePlan{};
    // The plan is built in a local and copied out only at the end, so every failure leaves *plan
    // at its defaults.
    ImageTexturePlan p;
    p.frameFormat = frame.format;
    p.frameWidth = frame.width;
    p.frameHeight = frame.height;
    imageTargetSize(frame.width, frame.height, imageMaxSizeForFeatureLevel(featureLevel), &p.width, &p.height);

    // Texture format, the layout to deliver, bits per pixel.
    p.format = wicToDxgiFormat(frame.format);
    if (p.format != DXGI_FORMAT_UNKNOWN) {
        p.deliverFormat = frame.format;
        p.bitsPerPixel = wicBitsPerPixel(frame.format);
        if (p.bitsPerPixel == 0) return E_FAIL;
    } else if (frame.format == W::Format96bppRGBFixedPoint) {
        p.deliverFormat = wic2Available ? W::Format96bppRGBFloat : W::Format128bppRGBAFloat;
        p.format = wic2Available ? DXGI_FORMAT_R32G32B32_FLOAT : DXGI_FORMAT_R32G32B32A32_FLOAT;
        p.bitsPerPixel = wic2Available ? 96 : 128;
    } else {
        // Without a matching row, deliverFormat stays Undefined and the frame is refused as not
        // supported.
        for (const WicConversion& row : wicConversionTable) {
            if (row.source == frame.format) {
                p.deliverFormat = row.target;
                p.format = wicToDxgiFormat(row.target);
                p.bitsPerPixel = wicBitsPerPixel(row.target);
                break;
            }
        }
        if (p.deliverFormat == W::Undefined || p.format == DXGI_FORMAT_UNKNOWN)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (p.bitsPerPixel == 0) return E_FAIL;
    }

    // sRGB rule: a PNG counts as sRGB when it has an sRGB chunk (whatever its rendering intent).
    p.srgb = frame.hasSrgbChunk;
    // The twin is chosen before the support query, so the device is asked about, for example,
    // B8G8R8A8_UNORM_SRGB for a 32bppBGRA frame with an sRGB chunk.
    if (p.srgb) p.format = toSrgbFormat(p.format);

    // Any refused format falls back to the non-sRGB R8G8B8A8_UNORM delivered as 32bppRGBA, while
    // p.srgb keeps its value.
    if (supports2D && !supports2D(supportContext, p.format)) {
        p.format = DXGI_FORMAT_R8G8B8A8_UNORM;
        p.deliverFormat = W::Format32bppRGBA;
        p.bitsPerPixel = 32;
        p.fallback = true;
    }
    // This is set after the fallback, so it reflects the layout that is actually delivered.
    p.converts = p.deliverFormat != p.frameFormat;

    // Pitches fit in 32 bits for every size the limits allow; a sum that would not is refused
    // instead of wrapping round to a buffer too small for the pixels.
    const std::uint64_t rowPitch = (static_cast<std::uint64_t>(p.width) * p.bitsPerPixel + 7) / 8;
    // The +7 rounds a row's bits up to whole bytes. Example: 16384 wide at 128 bpp gives a
    // 262144-byte row, and 16384 rows of it make 2^32 bytes, which is refused here.
    const std::uint64_t imageSize = rowPitch * p.height;
    if (imageSize > 0xFFFFFFFFu) return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
    p.rowPitch = static_cast<std::uint32_t>(rowPitch);
    p.imageSize = static_cast<std::uint32_t>(imageSize);
    *plan = p;
    return S_OK;
}

// Converts the frame straight into the buffer when the target size equals the frame size;
// otherwise it scales first and converts the scaled pixels. *pixels is set only on success.
HRESULT fillImageTexturePixels(const lv::DecodedImage& frame, const ImageTexturePlan& plan,
                               std::unique_ptr<std::uint8_t[]>* pixels) {
    if (!pixels) return E_POINTER;
    pixels->reset();
    // The limit is inclusive: 8192x8192 at 32 bpp is exactly 256 MiB and passes, while 16384x16384
    // at 32 bpp is 1 GiB and is refused.
    if (plan.imageSize > kMaxImageTextureBytes) return E_OUTOFMEMORY;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[plan.imageSize ? plan.imageSize : 1]);
    if (!buffer) return E_OUTOFMEMORY;

    const lv::PixelView source = frame.view();
    HRESULT hr = S_OK;
    if (plan.width == frame.width && plan.height == frame.height) {
        if (plan.deliverFormat != frame.format && !lv::canConvertPixels(frame.format, plan.deliverFormat))
            return E_UNEXPECTED;
        hr = lv::convertPixels(source, plan.deliverFormat, buffer.get(), plan.rowPitch, plan.imageSize);
    } else {
        lv::ScaledImage scaled;
        hr = lv::scalePixels(source, plan.width, plan.height, &scaled);
        if (FAILED(hr)) return hr;
        // The scaler may return a layout other than the frame's, so the conversion check uses
        // scaled.format.
        if (scaled.format != plan.deliverFormat && !lv::canConvertPixels(scaled.format, plan.deliverFormat))
            return E_UNEXPECTED;
        hr = lv::convertPixels(scaled.view(), plan.deliverFormat, buffer.get(), plan.rowPitch, plan.imageSize);
    }
    if (FAILED(hr)) return hr;
    *pixels = std::move(buffer);
    return S_OK;
}

// Clears both outputs before anything else, so a null path or a failed decode, plan or fill leaves
// an empty plan and no pixels.
HRESULT loadImageTexturePixels(const wchar_t* path, unsigned featureLevel, ImageFormatSupport supports2D,
                               void* supportContext, ImageTexturePlan* plan, std::unique_ptr<std::uint8_t[]>* pixels) {
    if (!plan || !pixels) return E_POINTER;
    *plan = ImageTexturePlan{};
    pixels->reset();
    if (!path) return E_INVALIDARG;
    lv::DecodedImage frame;
    HRESULT hr = lv::decodePngFile(path, &frame);
    if (FAILED(hr)) return hr;
    hr = planImageTexture(frame, featureLevel, supports2D, supportContext, plan);
    if (FAILED(hr)) return hr;
    return fillImageTexturePixels(frame, *plan, pixels);
}
