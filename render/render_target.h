#pragma once
// A 128-bit float colour texture with its render-target and shader-resource views.

#include <string>

struct ID3D11Device;
struct ID3D11Texture2D;
struct ID3D11RenderTargetView;
struct ID3D11ShaderResourceView;

struct RenderTarget {
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* renderTargetView = nullptr;
    ID3D11ShaderResourceView* shaderResourceView = nullptr;
};

// Creates a width x height R32G32B32A32_FLOAT target with both views on `device`. Stops at the
// first failure, leaving the remaining members null, and returns false with `why` (when given)
// saying what could not be created.
bool createRenderTarget(ID3D11Device* device, int width, int height, RenderTarget* target,
                        std::string* why = nullptr);
// Releases the three members (each once) and clears them.
void releaseRenderTarget(RenderTarget* target);
