#pragma once
// What a test drew, read back: mip 0 of a 2D texture copied into a staging twin and mapped.

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/gpu/d3d11.h"

// A read-back picture: four floats per pixel, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgba;
    bool empty() const { return rgba.empty(); }
    const float* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Bytes per pixel of the formats tests read back; 0 for any other.
inline std::size_t readBackPixelBytes(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8_UNORM: return 1;
        case DXGI_FORMAT_R8G8B8A8_UNORM: return 4;
        case DXGI_FORMAT_R32G32B32A32_FLOAT: return 16;
        default: return 0;
    }
}

// Mip 0 of `texture` with its rows packed (no padding between them); `desc`, when given, receives
// the texture's description. Empty when the format is not one of readBackPixelBytes' or the
// staging copy cannot be made or mapped.
inline std::vector<unsigned char> readBackBytes(ID3D11Device* device, ID3D11DeviceContext* context,
                                                ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc = nullptr) {
    std::vector<unsigned char> bytes;
    if (!device || !context || !texture) return bytes;
    D3D11_TEXTURE2D_DESC d = {};
    texture->GetDesc(&d);
    if (desc) *desc = d;
    const std::size_t row = d.Width * readBackPixelBytes(d.Format);
    if (row == 0) return bytes;
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    d.MiscFlags = 0;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(device->CreateTexture2D(&d, nullptr, &staging)) || !staging) return bytes;
    context->CopyResource(staging, texture);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        bytes.resize(row * d.Height);
        for (UINT y = 0; y < d.Height; ++y)
            std::memcpy(&bytes[y * row], static_cast<const unsigned char*>(mapped.pData) + y * mapped.RowPitch, row);
        context->Unmap(staging, 0);
    }
    staging->Release();
    return bytes;
}

// The texture as floats: 32-bit float RGBA as it is, 8-bit RGBA as 0..1. Empty for other formats
// and when the read fails.
inline Picture readBackPicture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture) {
    Picture picture;
    D3D11_TEXTURE2D_DESC desc = {};
    const std::vector<unsigned char> bytes = readBackBytes(device, context, texture, &desc);
    const std::size_t pixel = readBackPixelBytes(desc.Format);
    if (bytes.empty() || (pixel != 4 && pixel != 16)) return picture;
    picture.width = static_cast<int>(desc.Width);
    picture.height = static_cast<int>(desc.Height);
    picture.rgba.resize(static_cast<std::size_t>(desc.Width) * desc.Height * 4);
    if (pixel == 16)
        std::memcpy(picture.rgba.data(), bytes.data(), bytes.size());
    else
        for (std::size_t i = 0; i < bytes.size(); ++i) picture.rgba[i] = bytes[i] / 255.0f;
    return picture;
}
