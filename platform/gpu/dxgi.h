#pragma once
// The DXGI subset: swap-chain description and the swap chain.

#include "platform/gpu/dxgiformat.h"
#include "platform/gpu/unknwn.h"

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

enum DXGI_MODE_SCANLINE_ORDER {
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
    DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST = 2,
    DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST = 3,
};

enum DXGI_MODE_SCALING {
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2,
};

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};

using DXGI_USAGE = UINT;
constexpr DXGI_USAGE DXGI_USAGE_SHADER_INPUT = 0x00000010u;
constexpr DXGI_USAGE DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x00000020u;
constexpr DXGI_USAGE DXGI_USAGE_BACK_BUFFER = 0x00000040u;
constexpr DXGI_USAGE DXGI_USAGE_SHARED = 0x00000080u;
constexpr DXGI_USAGE DXGI_USAGE_READ_ONLY = 0x00000100u;
constexpr DXGI_USAGE DXGI_USAGE_DISCARD_ON_PRESENT = 0x00000200u;
constexpr DXGI_USAGE DXGI_USAGE_UNORDERED_ACCESS = 0x00000400u;

enum DXGI_SWAP_EFFECT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);
constexpr HRESULT DXGI_STATUS_OCCLUDED = static_cast<HRESULT>(0x087A0001u);

constexpr UINT DXGI_PRESENT_TEST = 0x00000001u;

// Adapters are never enumerated: the device is always made on the default one.
struct IDXGIAdapter : IUnknown {};
LV_DECLARE_IID(IDXGIAdapter, 0x2411e7e1, 0x12ac, 0x4ccf, 0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0)

// Outputs are never enumerated either: full screen is always on the window's own display.
struct IDXGIOutput : IUnknown {};

struct IDXGISwapChain : IUnknown {
    // Shows the back buffer. SyncInterval 0 never waits for the vertical blank. A minimised or
    // hidden window shows nothing: DXGI_STATUS_OCCLUDED.
    virtual HRESULT Present(UINT SyncInterval, UINT Flags) = 0;
    // Buffer 0 as an ID3D11Texture2D (the caller releases it).
    virtual HRESULT GetBuffer(UINT Buffer, REFIID riid, void** surface) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
    // Full screen on (the display mode of the back buffer's size, platform/os/display_mode.h) or
    // off (the desktop's mode back, the window as it was). Target must be null.
    virtual HRESULT SetFullscreenState(BOOL Fullscreen, IDXGIOutput* Target) = 0;
    // Whether the swap chain is in full screen; Target, when asked for, receives null.
    virtual HRESULT GetFullscreenState(BOOL* Fullscreen, IDXGIOutput** Target) = 0;
};
LV_DECLARE_IID(IDXGISwapChain, 0x310d36a0, 0xd2e7, 0x4c0a, 0xaa, 0x04, 0x6a, 0x9d, 0x23, 0xb8, 0x88, 0x6a)
