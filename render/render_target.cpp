// Off-screen float render targets: the post-process chain and the timeline's targets.
#include "render/render_target.h"

#include "app/engine_state.h"
#include "platform/gpu/d3d11.h"

void createRenderTarget(int width, int height, RenderTarget* target) {
    if (!target) return;
    ID3D11Device* device = engineState.renderer.device;
    if (!device || width <= 0 || height <= 0) return;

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
    if (FAILED(device->CreateTexture2D(&textureDesc, nullptr, &texture)) || !texture) return;
    target->texture = texture;

    D3D11_RENDER_TARGET_VIEW_DESC targetDesc = {};
    targetDesc.Format = textureDesc.Format;
    targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    targetDesc.Texture2D.MipSlice = 0;
    ID3D11RenderTargetView* targetView = nullptr;
    if (FAILED(device->CreateRenderTargetView(texture, &targetDesc, &targetView)) || !targetView) return;
    target->renderTargetView = targetView;

    D3D11_SHADER_RESOURCE_VIEW_DESC resourceDesc = {};
    resourceDesc.Format = textureDesc.Format;
    resourceDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    resourceDesc.Texture2D.MostDetailedMip = 0;
    resourceDesc.Texture2D.MipLevels = 1;
    ID3D11ShaderResourceView* resourceView = nullptr;
    if (FAILED(device->CreateShaderResourceView(texture, &resourceDesc, &resourceView)) || !resourceView) return;
    target->shaderResourceView = resourceView;
}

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
