#pragma once
// Device creation seams: the platform call that makes the device, context and swap chain, and
// the window's client size. Both default to the platform's own; tests replace them to drive
// createDevice through driver fallbacks and failures with objects of their own.

#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"

using CreateDeviceAndSwapChainFunction = HRESULT (*)(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                                                     HMODULE software, UINT flags,
                                                     const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount,
                                                     UINT sdkVersion, const DXGI_SWAP_CHAIN_DESC* swapChainDesc,
                                                     IDXGISwapChain** swapChain, ID3D11Device** device,
                                                     D3D_FEATURE_LEVEL* featureLevel,
                                                     ID3D11DeviceContext** immediateContext);

struct DeviceSeams {
    CreateDeviceAndSwapChainFunction createDeviceAndSwapChain;
    // Fills *client with the window's client rectangle; false when the window has none.
    bool (*clientRect)(HWND window, RECT* client);
};

// The seams createDevice uses; restore with defaultDeviceSeams().
DeviceSeams& deviceSeams();
DeviceSeams defaultDeviceSeams();

struct Renderer;
struct ShaderProgram;

// The 2D programs createDevice builds, in creation order: each from kShaders2DSource with vertex
// entry "VS", the quad layout and one float4 colour of constants.
struct QuadProgramRow {
    const char* pixelEntry;
    ShaderProgram* Renderer::*member;
};
extern const QuadProgramRow quadProgramRows[3];
constexpr unsigned quadProgramConstantSize = 16;

// The description of samplerWrap (WRAP) and samplerClamp (CLAMP): trilinear, LOD 0 up to the
// largest float, no anisotropy, comparison NEVER, border (0, 0, 0, 0).
D3D11_SAMPLER_DESC engineSamplerDesc(D3D11_TEXTURE_ADDRESS_MODE address);
