// Off-screen float render targets: the post-process chain and the timeline's targets.
#include "render/render_target.h"

#include "platform/gpu/d3d11.h"

#include <string>

// Arguments are checked before anything is created. Then comes a single-mip, non-multisampled
// texture usable both as a render target and as a shader input, followed by one view of each kind
// over it.
bool createRenderTarget(ID3D11Device* device, int width, int height, RenderTarget* target, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    // The size text is built first so every failure message can name the requested dimensions, for
    // example "640 x 360".
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (!target) return fail("no render target record");
    if (!device) return fail("no graphics device for a " + size + " render target");
    if (width <= 0 || height <= 0) return fail("a render target of " + size + " pixels");

    D3D11_TEXTURE2D_DESC textureDesc = {};
    textureDesc.Width = static_cast<UINT>(width);
    textureDesc.Height = static_cast<UINT>(height);
    textureDesc.MipLevels = 1;
    textureDesc.ArraySize = 1;
    textureDesc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    textureDesc.SampleDesc.Count = 1;
    textureDesc.SampleDesc.Quality = 0;
    textureDesc.Usage = D3D11_USAGE_DEFAULT;
    textureDesc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    textureDesc.CPUAccessFlags = 0;
    textureDesc.MiscFlags = 0;
    ID3D11Texture2D* texture = nullptr;
    // A failing HRESULT and a null pointer both count as failure.
    if (FAILED(device->CreateTexture2D(&textureDesc, nullptr, &texture)) || !texture)
        return fail("the " + size + " render target's texture could not be created");
    // The texture is stored before either view is tried, so a later failure returns with it still
    // in target; releaseRenderTarget releases it.
    target->texture = texture;

    D3D11_RENDER_TARGET_VIEW_DESC targetDesc = {};
    // Both views use the texture's own format and cover its single mip level.
    targetDesc.Format = textureDesc.Format;
    targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    targetDesc.Texture2D.MipSlice = 0;
    ID3D11RenderTargetView* targetView = nullptr;
    if (FAILED(device->CreateRenderTargetView(texture, &targetDesc, &targetView)) || !targetView)
        return fail("the " + size + " render target's render-target view could not be created");
    target->renderTargetView = targetView;

    D3D11_SHADER_RESOURCE_VIEW_DESC resourceDesc = {};
    resourceDesc.Format = textureDesc.Format;
    resourceDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    resourceDesc.Texture2D.MostDetailedMip = 0;
    resourceDesc.Texture2D.MipLevels = 1;
    ID3D11ShaderResourceView* resourceView = nullptr;
    if (FAILED(device->CreateShaderResourceView(texture, &resourceDesc, &resourceView)) || !resourceView)
        return fail("the " + size + " render target's shader-resource view could not be created");
    target->shaderResourceView = resourceView;
    return true;
}

// Accepts null and partly filled records. Each member is released only when set and is then
// nulled, so a second call releases nothing.
void releaseRenderTarget(RenderTarget* target) {
    if (!target) return;
    if (target->texture) {
        target->texture->Release();
        target->texture = nullptr;
    }
    if (target->renderTargetView) {
        target->renderTargetView->Release();
        target->renderTargetView = nullptr;
    }
    if (target->shaderResourceView) {
        target->shaderResourceView->Release();
        target->shaderResourceView = nullptr;
    }
}
