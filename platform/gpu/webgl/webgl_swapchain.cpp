// IDXGISwapChain and device creation in the browser: one WebGL2 context on the page's canvas.
//
// The back buffer is an ordinary render-target texture of the swap chain's size, and the canvas's
// drawing buffer is made that size. Present copies the back buffer into the canvas, turning it
// the right way up (the canvas shows its row 0 at the bottom); the browser shows the canvas when
// the page's frame callback returns. There is only the canvas: an off-screen window's swap chain
// presents into it too.

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <new>
#include <string>

#include "platform/gpu/d3d_create.h"
#include "platform/gpu/webgl/webgl.h"
#include "platform/gpu/webgl/webgl_device.h"
#include "platform/os/window.h"

namespace lv::webgl {

namespace {
std::string g_lastDeviceError;
constexpr const char* kCanvas = "#canvas";
}  // namespace

const char* lastDeviceError() { return g_lastDeviceError.c_str(); }

class SwapChain final : public gpu::api::SwapChainBase<Device, Texture2D> {
public:
    using SwapChainBase::SwapChainBase;
    ~SwapChain() override {
        device_->makeCurrent();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
    }

    HRESULT init() {
        const DXGI_FORMAT f = desc_.BufferDesc.Format;
        if (f != DXGI_FORMAT_R8G8B8A8_UNORM && f != DXGI_FORMAT_R8G8B8A8_UNORM_SRGB) return DXGI_ERROR_INVALID_CALL;
        const HRESULT hr = makeBackBuffer();
        if (FAILED(hr)) return hr;
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer_->name, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        emscripten_set_canvas_element_size(kCanvas, static_cast<int>(desc_.BufferDesc.Width),
                                           static_cast<int>(desc_.BufferDesc.Height));
        if (!desc_.Windowed) SetFullscreenState(TRUE, nullptr);
        return S_OK;
    }

    HRESULT Present(UINT, UINT Flags) override {
        // A page in a hidden tab shows nothing (the browser stops its frames there anyway).
        if (EM_ASM_INT({ return document.hidden ? 1 : 0; })) return DXGI_STATUS_OCCLUDED;
        if (Flags & DXGI_PRESENT_TEST) return S_OK;
        device_->makeCurrent();
        int w = 0, h = 0;
        emscripten_get_canvas_element_size(kCanvas, &w, &h);
        const GLint bw = static_cast<GLint>(desc_.BufferDesc.Width), bh = static_cast<GLint>(desc_.BufferDesc.Height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Row 0 of the back buffer is the top of the picture; the canvas's row 0 is its bottom.
        glBlitFramebuffer(0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT, (w == bw && h == bh) ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        device_->context().invalidate();
        return S_OK;
    }

    // Full screen is the browser's (the Fullscreen API on the canvas's stage). Browsers grant it
    // only in answer to a click, so the page asks for it when "Run" is pressed; here the swap
    // chain asks again (harmless when granted) and, off, leaves it.
    HRESULT SetFullscreenState(BOOL Fullscreen, IDXGIOutput* Target) override {
        if (Target) return DXGI_ERROR_INVALID_CALL;
        if (!Fullscreen) {
            EM_ASM({ if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function() {}); });
            fullscreen_ = false;
            desc_.Windowed = TRUE;
            return S_OK;
        }
        const int available = EM_ASM_INT({
            var stage = document.getElementById("stage") || Module.canvas;
            if (!stage || !stage.requestFullscreen) return 0;
            if (!document.fullscreenElement) stage.requestFullscreen().catch(function() {});
            return 1;
        });
        fullscreen_ = available != 0;
        desc_.Windowed = fullscreen_ ? FALSE : TRUE;
        return fullscreen_ ? S_OK : DXGI_ERROR_UNSUPPORTED;
    }

    HRESULT GetFullscreenState(BOOL* Fullscreen, IDXGIOutput** Target) override {
        if (Fullscreen) *Fullscreen = fullscreen_ && EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; }) ? TRUE : FALSE;
        if (Target) *Target = nullptr;
        return S_OK;
    }

private:
    GLuint fbo_ = 0;
};

namespace {

// A WebGL2 context on the canvas with what the engine needs; null with the reason kept.
HRESULT makeDevice(Device** out) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    attrs.enableExtensionsByDefault = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = emscripten_webgl_create_context(kCanvas, &attrs);
    if (handle <= 0) {
        g_lastDeviceError = "this browser offers no WebGL2 context on the page's canvas";
        return DXGI_ERROR_UNSUPPORTED;
    }
    emscripten_webgl_make_context_current(handle);
    auto enable = [&](const char* name) { return emscripten_webgl_enable_extension(handle, name) == EM_TRUE; };
    Extensions ext;
    ext.colorBufferFloat = enable("EXT_color_buffer_float");
    ext.floatLinear = enable("OES_texture_float_linear");
    ext.floatBlend = enable("EXT_float_blend");
    ext.s3tc = enable("WEBGL_compressed_texture_s3tc");
    ext.s3tcSrgb = enable("WEBGL_compressed_texture_s3tc_srgb");
    ext.rgtc = enable("EXT_texture_compression_rgtc");
    ext.bptc = enable("EXT_texture_compression_bptc");
    ext.anisotropic = enable("EXT_texture_filter_anisotropic");
    ext.depthClamp = enable("EXT_depth_clamp");
    std::string missing;
    if (!ext.colorBufferFloat) missing += " EXT_color_buffer_float (float render targets)";
    if (!ext.floatLinear) missing += " OES_texture_float_linear (filtered float textures)";
    if (!ext.floatBlend) missing += " EXT_float_blend (blending into float targets)";
    if (!missing.empty()) {
        g_lastDeviceError = "this browser's WebGL2 lacks" + missing;
        emscripten_webgl_destroy_context(handle);
        return DXGI_ERROR_UNSUPPORTED;
    }
    auto* device = new (std::nothrow) Device(handle, ext);
    if (!device) return E_OUTOFMEMORY;
    HRESULT hr = device->init();
    if (FAILED(hr)) {
        g_lastDeviceError = device->lastError;
        device->Release();
        return hr;
    }
    *out = device;
    return S_OK;
}

// The device for a window or for none: there is only the canvas.
HRESULT openDevice(HWND, Device** out) {
    const HRESULT hr = makeDevice(out);
    if (FAILED(hr)) std::fprintf(stderr, "Direct3D device: %s\n", lastDeviceError());
    return hr;
}

}  // namespace

}  // namespace lv::webgl

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext) {
    return lv::gpu::api::createDeviceAndSwapChain<lv::webgl::Device, lv::webgl::SwapChain>(
        lv::webgl::openDevice, adapter, driverType, featureLevels, numFeatureLevels, sdkVersion, swapChainDesc,
        swapChain, device, featureLevel, immediateContext);
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) {
    return lv::gpu::api::createDevice<lv::webgl::Device>(lv::webgl::openDevice, adapter, driverType, featureLevels,
                                                         numFeatureLevels, sdkVersion, device, featureLevel,
                                                         immediateContext);
}
