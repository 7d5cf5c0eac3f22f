#pragma once
// D3D11CreateDevice and D3D11CreateDeviceAndSwapChain as Direct3D answers them, shared by the
// desktop and the browser devices. The backend gives the one step that differs: opening a
// device (on a window's GL context, or with none), saying why on stderr when it cannot.
// Internal to the graphics layer.

#include <new>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"
#include "platform/os/window.h"

namespace lv::gpu::api {

// What both swap chains share: the interface's bookkeeping, its description and its one back
// buffer (a render-target texture of the description's size). The backend presents.
template <class Device, class Texture2D>
class SwapChainBase : public IDXGISwapChain {
public:
    SwapChainBase(Device* device, const DXGI_SWAP_CHAIN_DESC& desc) : device_(device), desc_(desc) {
        device_->AddRef();
    }
    ~SwapChainBase() override {
        if (backBuffer_) backBuffer_->Release();
        device_->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDXGISwapChain) {
            AddRef();
            *object = static_cast<IDXGISwapChain*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

    HRESULT GetBuffer(UINT Buffer, REFIID riid, void** surface) override {
        if (!surface) return E_INVALIDARG;
        *surface = nullptr;
        if (Buffer != 0) return DXGI_ERROR_INVALID_CALL;
        return backBuffer_->QueryInterface(riid, surface);
    }

    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = desc_;
        return S_OK;
    }

protected:
    // Makes the back buffer; DXGI_ERROR_INVALID_CALL for a size or sample count DXGI refuses.
    HRESULT makeBackBuffer() {
        if (desc_.BufferDesc.Width == 0 || desc_.BufferDesc.Height == 0 || desc_.SampleDesc.Count != 1)
            return DXGI_ERROR_INVALID_CALL;
        D3D11_TEXTURE2D_DESC t = {};
        t.Width = desc_.BufferDesc.Width;
        t.Height = desc_.BufferDesc.Height;
        t.MipLevels = 1;
        t.ArraySize = 1;
        t.Format = desc_.BufferDesc.Format;
        t.SampleDesc = {1, 0};
        t.Usage = D3D11_USAGE_DEFAULT;
        t.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* tex = nullptr;
        HRESULT hr = device_->CreateTexture2D(&t, nullptr, &tex);
        if (FAILED(hr)) return hr;
        backBuffer_ = static_cast<Texture2D*>(tex);
        return S_OK;
    }

    Device* device_;
    DXGI_SWAP_CHAIN_DESC desc_;
    Texture2D* backBuffer_ = nullptr;
    ULONG refs_ = 1;
    bool fullscreen_ = false;  // full screen asked for and given
};

// The driver type, feature levels and SDK version every creation call checks first.
inline HRESULT checkCreateArgs(D3D_DRIVER_TYPE driverType, const D3D_FEATURE_LEVEL* levels, UINT count,
                               UINT sdkVersion) {
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    // One driver stands behind hardware and WARP here: the GL at hand.
    if (driverType != D3D_DRIVER_TYPE_HARDWARE && driverType != D3D_DRIVER_TYPE_WARP) return DXGI_ERROR_UNSUPPORTED;
    if (levels && count) {
        bool any = false;
        for (UINT i = 0; i < count; ++i)
            if (levels[i] <= D3D_FEATURE_LEVEL_11_0) any = true;
        if (!any) return E_INVALIDARG;
    }
    return S_OK;
}

// The highest requested level the device offers (11_0 is what both backends give).
inline D3D_FEATURE_LEVEL chooseLevel(const D3D_FEATURE_LEVEL* levels, UINT count) {
    if (!levels || !count) return D3D_FEATURE_LEVEL_11_0;
    for (UINT i = 0; i < count; ++i)
        if (levels[i] <= D3D_FEATURE_LEVEL_11_0) return levels[i];
    return D3D_FEATURE_LEVEL_11_0;
}

// Hands the device and its immediate context to the caller's out pointers (the device is
// released when the caller did not ask for it).
template <class Device>
void handOut(Device* dev, const D3D_FEATURE_LEVEL* levels, UINT count, ID3D11Device** device,
             D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) {
    if (featureLevel) *featureLevel = chooseLevel(levels, count);
    if (immediateContext) dev->GetImmediateContext(immediateContext);
    if (device)
        *device = dev;
    else
        dev->Release();
}

// `open(HWND window, Device** out)`: window is null for a device without a swap chain.
template <class Device, class Open>
HRESULT createDevice(Open open, IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                     const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                     ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) {
    if (device) *device = nullptr;
    if (immediateContext) *immediateContext = nullptr;
    if (adapter) driverType = D3D_DRIVER_TYPE_HARDWARE;
    HRESULT hr = checkCreateArgs(driverType, featureLevels, numFeatureLevels, sdkVersion);
    if (FAILED(hr)) return hr;
    Device* dev = nullptr;
    hr = open(nullptr, &dev);
    if (FAILED(hr)) return hr;
    handOut(dev, featureLevels, numFeatureLevels, device, featureLevel, immediateContext);
    return S_OK;
}

// `SwapChain(Device*, const DXGI_SWAP_CHAIN_DESC&)` with `HRESULT init()`.
template <class Device, class SwapChain, class Open>
HRESULT createDeviceAndSwapChain(Open open, IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                                 const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                                 const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                 ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                 ID3D11DeviceContext** immediateContext) {
    if (swapChain) *swapChain = nullptr;
    if (device) *device = nullptr;
    if (immediateContext) *immediateContext = nullptr;
    if (adapter) driverType = D3D_DRIVER_TYPE_HARDWARE;
    HRESULT hr = checkCreateArgs(driverType, featureLevels, numFeatureLevels, sdkVersion);
    if (FAILED(hr)) return hr;
    if (!swapChainDesc || !swapChainDesc->OutputWindow || !swapChain) return E_INVALIDARG;
    HWND window = swapChainDesc->OutputWindow;
    Device* dev = nullptr;
    hr = open(window, &dev);
    if (FAILED(hr)) return hr;
    // A zero width or height is the window's.
    DXGI_SWAP_CHAIN_DESC desc = *swapChainDesc;
    if (desc.BufferDesc.Width == 0 || desc.BufferDesc.Height == 0) {
        RECT r{};
        GetClientRect(window, &r);
        if (desc.BufferDesc.Width == 0) desc.BufferDesc.Width = static_cast<UINT>(r.right - r.left);
        if (desc.BufferDesc.Height == 0) desc.BufferDesc.Height = static_cast<UINT>(r.bottom - r.top);
    }
    auto* chain = new (std::nothrow) SwapChain(dev, desc);
    if (!chain) {
        dev->Release();
        return E_OUTOFMEMORY;
    }
    hr = chain->init();
    if (FAILED(hr)) {
        chain->Release();
        dev->Release();
        return hr;
    }
    *swapChain = chain;
    handOut(dev, featureLevels, numFeatureLevels, device, featureLevel, immediateContext);
    return S_OK;
}

}  // namespace lv::gpu::api
