// PNG texture loading, device side: the texture with its initial data and the view.
#include "platform/gpu/d3d11.h"
#include "textures/image_texture.h"

namespace {
// Format check handed to the pixel loader with the device as its context; a failed query counts as
// unsupported, the same as a missing TEXTURE2D bit.
bool deviceSupports2D(void* context, DXGI_FORMAT format) {
    UINT support = 0;
    HRESULT hr = static_cast<ID3D11Device*>(context)->CheckFormatSupport(format, &support);
    return SUCCEEDED(hr) && (support & D3D11_FORMAT_SUPPORT_TEXTURE2D);
}
}  // namespace

HRESULT loadImageTexture(ID3D11Device* device, const wchar_t* path, ID3D11ShaderResourceView** view) {
    // Clearing the output first means every early return, the invalid-argument one included,
    // leaves the caller with a null view.
    if (view) *view = nullptr;
    if (!device || !path || !view) return E_INVALIDARG;

    ImageTexturePlan plan;
    std::unique_ptr<std::uint8_t[]> pixels;
    // The decoder fills the plan (size, format, row pitch, image size) and the pixel buffer, which
    // stays owned here until the texture has copied it.
    HRESULT hr = loadImageTexturePixels(path, static_cast<unsigned>(device->GetFeatureLevel()), deviceSupports2D,
                                        device, &plan, &pixels);
    if (FAILED(hr)) return hr;

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = plan.width;
    desc.Height = plan.height;
    // One mip and one slice, so the view below must also describe exactly one level.
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = plan.format;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;

    D3D11_SUBRESOURCE_DATA initData{};
    initData.pSysMem = pixels.get();
    initData.SysMemPitch = plan.rowPitch;
    initData.SysMemSlicePitch = plan.imageSize;

    ID3D11Texture2D* texture = nullptr;
    hr = device->CreateTexture2D(&desc, &initData, &texture);
    // A success code without a texture is still reported as a failure, as E_FAIL.
    if (FAILED(hr) || !texture) return FAILED(hr) ? hr : E_FAIL;

    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = plan.format;
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MostDetailedMip = 0;
    viewDesc.Texture2D.MipLevels = 1;
    hr = device->CreateShaderResourceView(texture, &viewDesc, view);
    if (FAILED(hr)) *view = nullptr;
    // This local reference is dropped whether or not the view was created.
    texture->Release();  // the view keeps the texture alive
    return hr;
}
