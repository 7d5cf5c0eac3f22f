// IDXGISwapChain and device creation.
//
// The back buffer is an ordinary render-target texture of the size the description asks for.
// Present copies it to the window, turning it the right way up (GL windows count rows from the
// bottom), and never waits for the vertical blank; on an off-screen window Present only flushes.
// When the window is not the back buffer's size (a resized window, a full-screen window over a
// desktop of another size) the picture is scaled to fit with its aspect kept, black bars around
// it, whole pixels at whole-number scales. A minimised or hidden window is not drawn into
// (DXGI_STATUS_OCCLUDED).
//
// Windowed = FALSE makes the window full screen when the swap chain is made, as DXGI does:
// the display switches to the back buffer's size, or where it cannot, the window covers the
// desktop at its own size (platform/os/display_mode.h). The desktop's mode comes back when the
// swap chain is released.

#include <cstdio>
#include <new>

#include "platform/gpu/gl_context.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/present_rect.h"
#include "platform/os/display_mode.h"

namespace lv::gpu {

class SwapChain final : public IDXGISwapChain {
public:
    SwapChain(Device* device, const DXGI_SWAP_CHAIN_DESC& desc) : device_(device), desc_(desc) { device_->AddRef(); }
    ~SwapChain() override {
        if (fullscreen_) lv::leaveFullscreen(desc_.OutputWindow);
        device_->makeCurrent();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (backBuffer_) backBuffer_->Release();
        device_->Release();
    }

    HRESULT init() {
        D3D11_TEXTURE2D_DESC t = {};
        t.Width = desc_.BufferDesc.Width;
        t.Height = desc_.BufferDesc.Height;
        t.MipLevels = 1;
        t.ArraySize = 1;
        t.Format = desc_.BufferDesc.Format;
        t.SampleDesc = {1, 0};
        t.Usage = D3D11_USAGE_DEFAULT;
        t.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        const DXGI_FORMAT f = t.Format;
        if (f != DXGI_FORMAT_R8G8B8A8_UNORM && f != DXGI_FORMAT_R8G8B8A8_UNORM_SRGB && f != DXGI_FORMAT_B8G8R8A8_UNORM &&
            f != DXGI_FORMAT_B8G8R8A8_UNORM_SRGB && f != DXGI_FORMAT_R16G16B16A16_FLOAT &&
            f != DXGI_FORMAT_R10G10B10A2_UNORM)
            return DXGI_ERROR_INVALID_CALL;
        if (t.Width == 0 || t.Height == 0 || desc_.SampleDesc.Count != 1) return DXGI_ERROR_INVALID_CALL;
        ID3D11Texture2D* tex = nullptr;
        HRESULT hr = device_->CreateTexture2D(&t, nullptr, &tex);
        if (FAILED(hr)) return hr;
        backBuffer_ = static_cast<Texture2D*>(tex);
        glCreateFramebuffers(1, &fbo_);
        glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, backBuffer_->name, 0);
        glNamedFramebufferReadBuffer(fbo_, GL_COLOR_ATTACHMENT0);
        if (!desc_.Windowed) SetFullscreenState(TRUE, nullptr);
        return S_OK;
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

    HRESULT Present(UINT, UINT Flags) override {
        GlContext& gl = device_->gl();
        if (!gl.headless() && !gl.visible()) return DXGI_STATUS_OCCLUDED;  // nobody would see it
        if (Flags & DXGI_PRESENT_TEST) return S_OK;
        if (!gl.makeCurrent()) return DXGI_ERROR_DEVICE_REMOVED;
        if (gl.headless()) {
            glFlush();
            return S_OK;
        }
        int w = 0, h = 0;
        gl.drawableSize(w, h);
        const int bw = static_cast<int>(desc_.BufferDesc.Width), bh = static_cast<int>(desc_.BufferDesc.Height);
        const PresentRect r = presentRect(bw, bh, w, h);
        if (r.width <= 0 || r.height <= 0) return DXGI_STATUS_OCCLUDED;
        // The driver takes a new window size at the swap after the change: the first present at a
        // new size is done twice, so that the picture shown is never cut.
        const bool resized = w != lastWidth_ || h != lastHeight_;
        lastWidth_ = w;
        lastHeight_ = h;
        while (glGetError() != GL_NO_ERROR) {
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_FRAMEBUFFER_SRGB);  // the bytes go to the window as they are
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        GLenum error = GL_NO_ERROR;
        for (int pass = resized ? 2 : 1; pass > 0; --pass) {
            if (r.width != w || r.height != h) {
                static const GLfloat kBars[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                glClearNamedFramebufferfv(0, GL_COLOR, 0, kBars);
            }
            // Row 0 of the back buffer is the top of the picture; the window's row 0 is its bottom.
            glBlitNamedFramebuffer(fbo_, 0, 0, 0, bw, bh, r.x, h - r.y, r.x + r.width, h - r.y - r.height,
                                   GL_COLOR_BUFFER_BIT, r.wholePixels ? GL_NEAREST : GL_LINEAR);
            if (const GLenum e = glGetError(); e != GL_NO_ERROR) error = e;
            gl.swapBuffers();
        }
        glEnable(GL_FRAMEBUFFER_SRGB);
        device_->context().invalidate();
        device_->context().boundFramebuffer_ = ~0u;
        if (error == GL_OUT_OF_MEMORY) return E_OUTOFMEMORY;
        if (error != GL_NO_ERROR) return DXGI_ERROR_DEVICE_REMOVED;
        return S_OK;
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

    HRESULT SetFullscreenState(BOOL Fullscreen, IDXGIOutput* Target) override {
        if (Target) return DXGI_ERROR_INVALID_CALL;
        if (device_->gl().headless()) return Fullscreen ? DXGI_ERROR_UNSUPPORTED : S_OK;  // no window
        if (!Fullscreen) {
            if (fullscreen_) lv::leaveFullscreen(desc_.OutputWindow);
            fullscreen_ = false;
            desc_.Windowed = TRUE;
            return S_OK;
        }
        if (!fullscreen_)
            fullscreen_ = lv::enterFullscreen(desc_.OutputWindow, static_cast<int>(desc_.BufferDesc.Width),
                                              static_cast<int>(desc_.BufferDesc.Height)) != lv::FullscreenKind::Windowed;
        desc_.Windowed = fullscreen_ ? FALSE : TRUE;
        return fullscreen_ ? S_OK : DXGI_ERROR_UNSUPPORTED;
    }

    HRESULT GetFullscreenState(BOOL* Fullscreen, IDXGIOutput** Target) override {
        if (Fullscreen) *Fullscreen = fullscreen_ ? TRUE : FALSE;
        if (Target) *Target = nullptr;
        return S_OK;
    }

private:
    Device* device_;
    DXGI_SWAP_CHAIN_DESC desc_;
    Texture2D* backBuffer_ = nullptr;
    GLuint fbo_ = 0;
    ULONG refs_ = 1;
    bool fullscreen_ = false;  // made the window full screen; leaves it when released
    int lastWidth_ = -1, lastHeight_ = -1;  // the window's size at the last present
};

namespace {

HRESULT checkCommon(D3D_DRIVER_TYPE driverType, const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdkVersion) {
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    // One driver stands behind hardware and WARP here: the system's OpenGL 4.5.
    if (driverType != D3D_DRIVER_TYPE_HARDWARE && driverType != D3D_DRIVER_TYPE_WARP) return DXGI_ERROR_UNSUPPORTED;
    if (levels && count) {
        bool any = false;
        for (UINT i = 0; i < count; ++i)
            if (levels[i] <= D3D_FEATURE_LEVEL_11_0) any = true;
        if (!any) return E_INVALIDARG;
    }
    return S_OK;
}

// The highest requested level the device offers (11_0 is what GL 4.5 gives).
D3D_FEATURE_LEVEL chooseLevel(const D3D_FEATURE_LEVEL* levels, UINT count) {
    if (!levels || !count) return D3D_FEATURE_LEVEL_11_0;
    for (UINT i = 0; i < count; ++i)
        if (levels[i] <= D3D_FEATURE_LEVEL_11_0) return levels[i];
    return D3D_FEATURE_LEVEL_11_0;
}

HRESULT makeDevice(std::unique_ptr<GlContext> gl, Device** out) {
    auto* device = new (std::nothrow) Device(std::move(gl));
    if (!device) return E_OUTOFMEMORY;
    HRESULT hr = device->init();
    if (FAILED(hr)) {
        device->Release();
        return hr;
    }
    *out = device;
    return S_OK;
}

}  // namespace

}  // namespace lv::gpu

using namespace lv::gpu;

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext) {
    if (swapChain) *swapChain = nullptr;
    if (device) *device = nullptr;
    if (immediateContext) *immediateContext = nullptr;
    if (adapter) driverType = D3D_DRIVER_TYPE_HARDWARE;
    HRESULT hr = checkCommon(driverType, featureLevels, numFeatureLevels, sdkVersion);
    if (FAILED(hr)) return hr;
    if (!swapChainDesc || !swapChainDesc->OutputWindow || !swapChain) return E_INVALIDARG;
    HWND window = swapChainDesc->OutputWindow;
    std::string error;
    std::unique_ptr<GlContext> gl =
        window->sdlWindow ? createWindowContext(window, &error) : createHeadlessContext(&error);
    if (!gl) {
        std::fprintf(stderr, "Direct3D device: %s\n", error.c_str());
        return DXGI_ERROR_UNSUPPORTED;
    }
    Device* dev = nullptr;
    hr = makeDevice(std::move(gl), &dev);
    if (FAILED(hr)) return hr;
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
    if (featureLevel) *featureLevel = chooseLevel(featureLevels, numFeatureLevels);
    if (immediateContext) dev->GetImmediateContext(immediateContext);
    if (device)
        *device = dev;
    else
        dev->Release();
    return S_OK;
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) {
    if (device) *device = nullptr;
    if (immediateContext) *immediateContext = nullptr;
    if (adapter) driverType = D3D_DRIVER_TYPE_HARDWARE;
    HRESULT hr = checkCommon(driverType, featureLevels, numFeatureLevels, sdkVersion);
    if (FAILED(hr)) return hr;
    std::string error;
    std::unique_ptr<GlContext> gl = createHeadlessContext(&error);
    if (!gl) {
        std::fprintf(stderr, "Direct3D device: %s\n", error.c_str());
        return DXGI_ERROR_UNSUPPORTED;
    }
    Device* dev = nullptr;
    hr = makeDevice(std::move(gl), &dev);
    if (FAILED(hr)) return hr;
    if (featureLevel) *featureLevel = chooseLevel(featureLevels, numFeatureLevels);
    if (immediateContext) dev->GetImmediateContext(immediateContext);
    if (device)
        *device = dev;
    else
        dev->Release();
    return S_OK;
}
