/*
 * Provides the shared log and platform record, plus the device-creation and client-size calls.
 * Each is built on first use and lives for the rest of the process. Creation records every
 * argument first. It then either fails for a listed driver type, leaving all three outputs null,
 * or builds a device, a swap chain with its back buffer, and a context, all owned by the
 * platform's pool.
 */
#include "fake_device.h"

#include <algorithm>

namespace fake {

// A function-local static, so every object in the fake namespace writes to this one log.
Log& log() {
    static Log instance;
    return instance;
}

Platform& platform() {
    static Platform instance;
    return instance;
}

HRESULT createDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                 const DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain, ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    Platform& p = platform();
    log().add("CreateDeviceAndSwapChain driver=" + std::to_string(driverType) +
              (adapter ? " adapter" : "") + (software ? " software" : ""));
    // Recorded before the failure check, so the arguments of a refused attempt can still be
    // inspected; desc must not be null.
    p.lastSwapDesc = *desc;
    p.lastFlags = flags;
    p.lastSdk = sdkVersion;
    p.lastLevelCount = levelCount;
    p.lastLevels.assign(levels, levels + levelCount);
    *swapChain = nullptr;
    *device = nullptr;
    *context = nullptr;
    // A listed driver type fails on every attempt, not only the first, and creates no objects.
    if (std::find(p.failDriverTypes.begin(), p.failDriverTypes.end(), driverType) != p.failDriverTypes.end())
        return DXGI_ERROR_UNSUPPORTED;
    Device* d = p.pool.make<Device>("device");
    d->pool = &p.pool;
    SwapChain* s = p.pool.make<SwapChain>("swapChain");
    s->pool = &p.pool;
    s->desc = *desc;
    // Built once per swap chain; GetBuffer hands out this same texture each time.
    s->backBuffer = p.pool.make<Texture2D>("backBuffer");
    *device = d;
    *swapChain = s;
    *context = p.pool.make<Context>("context");
    // The level pointer is optional, and 11_0 is reported whatever levels were requested.
    if (level) *level = D3D_FEATURE_LEVEL_11_0;
    return S_OK;
}

// Ignores the window and always succeeds, reporting the size held in platform().
bool clientRect(HWND, RECT* rect) {
    *rect = RECT{0, 0, platform().clientWidth, platform().clientHeight};
    return true;
}

}  // namespace fake
