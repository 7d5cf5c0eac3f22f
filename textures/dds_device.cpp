// DDS texture loading, device side: texture and view by dimension, with the smaller retry.
#include <new>

#include "platform/gpu/d3d11.h"
#include "textures/dds.h"

// Copies the caller's table into the device's initial-data array, builds the texture description
// for the given dimension, then creates the texture and a view covering every mip and slice. It
// drops its own texture reference before returning, and *textureView is non-null only on success.
// An unknown dimension returns E_FAIL without calling the device.
HRESULT createDdsResources(ID3D11Device* device, std::uint32_t dimension, std::size_t width, std::size_t height,
                           std::size_t depth, std::size_t mipCount, std::size_t arraySize, DXGI_FORMAT format,
                           bool isCubeMap, const DdsSubresource* initData, ID3D11ShaderResourceView** textureView) {
    // All three pointers are required, and *textureView is cleared only after this check, so a
    // null device or table leaves the caller's pointer untouched.
    if (!device || !initData || !textureView) return E_POINTER;
    *textureView = nullptr;

    // The table is in the device's initial-data layout; hand it over entry by entry.
    const std::size_t count = mipCount * arraySize;
    // The array gets at least one entry, so a zero mip or array count still gets a real
    // allocation; the nothrow form turns an allocation failure into E_OUTOFMEMORY instead of an
    // exception.
    std::unique_ptr<D3D11_SUBRESOURCE_DATA[]> data(new (std::nothrow) D3D11_SUBRESOURCE_DATA[count ? count : 1]);
    if (!data) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < count; ++i)
        data[i] = {initData[i].pSysMem, initData[i].SysMemPitch, initData[i].SysMemSlicePitch};

    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = format;
    // The counts come from a checked layout (at most 15 mips and 2048 slices), so narrowing them
    // to UINT keeps their values.
    const auto mips = static_cast<UINT>(mipCount);
    const auto slices = static_cast<UINT>(arraySize);
    ID3D11Resource* resource = nullptr;
    HRESULT hr = E_FAIL;

    switch (dimension) {
        case DDS_DIMENSION_TEXTURE1D: {
            D3D11_TEXTURE1D_DESC desc{};
            desc.Width = static_cast<UINT>(width);
            desc.MipLevels = mips;
            desc.ArraySize = slices;
            desc.Format = format;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            ID3D11Texture1D* texture = nullptr;
            hr = device->CreateTexture1D(&desc, data.get(), &texture);
            resource = texture;
            // An array size of 1 selects the plain 1D view; anything larger gets the array view
            // over all slices.
            if (arraySize > 1) {
                viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY;
                viewDesc.Texture1DArray.MipLevels = mips;
                viewDesc.Texture1DArray.ArraySize = slices;
            } else {
                viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
                viewDesc.Texture1D.MipLevels = mips;
            }
            break;
        }
        case DDS_DIMENSION_TEXTURE2D: {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = static_cast<UINT>(width);
            desc.Height = static_cast<UINT>(height);
            desc.MipLevels = mips;
            desc.ArraySize = slices;
            desc.Format = format;
            desc.SampleDesc.Count = 1;
            desc.SampleDesc.Quality = 0;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            desc.MiscFlags = isCubeMap ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
            ID3D11Texture2D* texture = nullptr;
            hr = device->CreateTexture2D(&desc, data.get(), &texture);
            resource = texture;
            if (isCubeMap) {
                // arraySize counts faces, six per cube: 12 faces give a cube-array view with 12 /
                // 6 = 2 cubes, and exactly 6 give a single cube view.
                if (arraySize > 6) {
                    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
                    viewDesc.TextureCubeArray.MipLevels = mips;
                    viewDesc.TextureCubeArray.NumCubes = slices / 6;
                } else {
                    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
                    viewDesc.TextureCube.MipLevels = mips;
                }
            } else if (arraySize > 1) {
                viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                viewDesc.Texture2DArray.MipLevels = mips;
                viewDesc.Texture2DArray.ArraySize = slices;
            } else {
                viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
                viewDesc.Texture2D.MipLevels = mips;
            }
            break;
        }
        // The volume description has no array size, so only the first mipCount entries of the
        // table are handed to the device.
        case DDS_DIMENSION_TEXTURE3D: {
            D3D11_TEXTURE3D_DESC desc{};
            desc.Width = static_cast<UINT>(width);
            desc.Height = static_cast<UINT>(height);
            desc.Depth = static_cast<UINT>(depth);
            desc.MipLevels = mips;
            desc.Format = format;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            ID3D11Texture3D* texture = nullptr;
            hr = device->CreateTexture3D(&desc, data.get(), &texture);
            resource = texture;
            viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            viewDesc.Texture3D.MipLevels = mips;
            break;
        }
        default: return E_FAIL;
    }
    // The device may still have handed back a texture on failure, so it is released before the
    // error is returned.
    if (FAILED(hr)) {
        if (resource) resource->Release();
        return hr;
    }
    // A success code with no texture is still treated as a failure, because the view needs a
    // resource.
    if (!resource) return E_FAIL;
    hr = device->CreateShaderResourceView(resource, &viewDesc, textureView);
    // The output is cleared so that a failed view creation never leaves a value the caller might
    // release.
    if (FAILED(hr)) *textureView = nullptr;
    resource->Release();  // on success the view holds the texture
    return hr;
}

// Reads the layout, fills the table with every mip and creates the texture. If creation fails and
// there is more than one mip, it refills the table without the levels above the device's size
// limit and tries once more. Example: a 16384-wide top level against a limit of 8192 skips one
// mip, so the texture is made 8192 wide with mipCount - 1 levels.
HRESULT createTextureFromDds(ID3D11Device* device, const DdsHeader* header, const std::uint8_t* bitData,
                             std::size_t bitSize, ID3D11ShaderResourceView** textureView) {
    // The output is cleared before the pointer checks, so a caller with a valid out-pointer sees
    // null even when another argument is missing.
    if (textureView) *textureView = nullptr;
    if (!device || !header || !bitData || !textureView) return E_POINTER;

    DdsLayout layout;
    HRESULT hr = readDdsLayout(header, &layout);
    if (FAILED(hr)) return hr;

    // mipCount <= 15 and arraySize <= 2048 here, so the count cannot overflow.
    const std::size_t count = layout.mipCount * layout.arraySize;
    std::unique_ptr<DdsSubresource[]> initData(new (std::nothrow) DdsSubresource[count]);
    if (!initData) return E_OUTOFMEMORY;

    std::size_t twidth = 0, theight = 0, tdepth = 0, skipMip = 0;
    // A maxSize of 0 keeps the whole mip chain, so the first attempt uses the full-size texture.
    hr = fillInitData(layout.width, layout.height, layout.depth, layout.mipCount, layout.arraySize, layout.format, 0,
                      bitSize, bitData, twidth, theight, tdepth, skipMip, initData.get());
    if (SUCCEEDED(hr)) {
        hr = createDdsResources(device, layout.dimension, twidth, theight, tdepth, layout.mipCount - skipMip,
                                layout.arraySize, layout.format, layout.isCubeMap, initData.get(), textureView);
        // The retry is skipped for a single mip, since there is no smaller level to fall back to
        // and the device error is returned as is.
        if (FAILED(hr) && layout.mipCount > 1) {
            // Try again with the mips that fit this device's limits.
            const std::size_t maxSize = ddsMaxSizeForFeatureLevel(static_cast<unsigned>(device->GetFeatureLevel()),
                                                                  layout.dimension, layout.isCubeMap);
            hr = fillInitData(layout.width, layout.height, layout.depth, layout.mipCount, layout.arraySize,
                              layout.format, maxSize, bitSize, bitData, twidth, theight, tdepth, skipMip,
                              initData.get());
            if (SUCCEEDED(hr))
                hr = createDdsResources(device, layout.dimension, twidth, theight, tdepth, layout.mipCount - skipMip,
                                        layout.arraySize, layout.format, layout.isCubeMap, initData.get(),
                                        textureView);
        }
    }
    // This covers every failure path, including a failed fillInitData, where createDdsResources
    // was never reached.
    if (FAILED(hr)) *textureView = nullptr;
    return hr;
}
