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
#include <memory>
#include <new>
#include <string>

#include "platform/gpu/d3d_create.h"
#include "platform/gpu/gl_context.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/present_rect.h"
#include "platform/os/display_mode.h"

namespace lv::gpu {

class SwapChain final : public api::SwapChainBase<Device, Texture2D> {
public:
    using SwapChainBase::SwapChainBase;
    ~SwapChain() override {
        if (fullscreen_) lv::leaveFullscreen(desc_.OutputWindow);
        device_->makeCurrent();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
    }

    HRESULT init() {
        const DXGI_FORMAT f = desc_.BufferDesc.Format;
        if (f != DXGI_FORMAT_R8G8B8A8_UNORM && f != DXGI_FORMAT_R8G8B8A8_UNORM_SRGB && f != DXGI_FORMAT_B8G8R8A8_UNORM &&
            f != DXGI_FORMAT_B8G8R8A8_UNORM_SRGB && f != DXGI_FORMAT_R16G16B16A16_FLOAT &&
            f != DXGI_FORMAT_R10G10B10A2_UNORM)
            return DXGI_ERROR_INVALID_CALL;
        const HRESULT hr = makeBackBuffer();
        if (FAILED(hr)) return hr;
        glCreateFramebuffers(1, &fbo_);
        glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, backBuffer_->name, 0);
        glNamedFramebufferReadBuffer(fbo_, GL_COLOR_ATTACHMENT0);
        if (!desc_.Windowed) SetFullscreenState(TRUE, nullptr);
        return S_OK;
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
    GLuint fbo_ = 0;
    int lastWidth_ = -1, lastHeight_ = -1;  // the window's size at the last present
};

namespace {

// A device on the window's GL context, or on a headless one when there is no window to show.
HRESULT openDevice(HWND window, Device** out) {
    std::string error;
    std::unique_ptr<GlContext> gl =
        window && window->sdlWindow ? createWindowContext(window, &error) : createHeadlessContext(&error);
    if (!gl) {
        std::fprintf(stderr, "Direct3D device: %s\n", error.c_str());
        return DXGI_ERROR_UNSUPPORTED;
    }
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

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext) {
    return lv::gpu::api::createDeviceAndSwapChain<lv::gpu::Device, lv::gpu::SwapChain>(
        lv::gpu::openDevice, adapter, driverType, featureLevels, numFeatureLevels, sdkVersion, swapChainDesc, swapChain,
        device, featureLevel, immediateContext);
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) {
    return lv::gpu::api::createDevice<lv::gpu::Device>(lv::gpu::openDevice, adapter, driverType, featureLevels,
                                                       numFeatureLevels, sdkVersion, device, featureLevel,
                                                       immediateContext);
}
