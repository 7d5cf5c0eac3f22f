// The graphics device: swap chain, back buffer and depth buffer, the letterboxed viewport,
// the quad geometry, the fixed pipeline states and the 2D programs.
#include "render/device.h"

#include <string>

#include "platform/os/window.h"
#include "render/content_files.h"
#include "render/renderer.h"
#include "render/scene_resources.h"
#include "render/shader_program.h"

namespace {

bool platformClientRect(HWND window, RECT* client) { return GetClientRect(window, client) != FALSE; }

// Releases a COM reference and nulls the pointer, so a second call on the same field does nothing;
// this lets the retry loop clear fields a failed attempt never set, and lets shutdownDevice run
// after a createDevice that stopped partway.
template <class T>
void releaseOnce(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Depth test LESS with writes when enabled; the stencil test always passes, front faces that fail
// the depth test increment it and back faces that fail it decrement it. With depthEnable false the
// depth test never fails, so neither the increment nor the decrement fires and the stencil keeps
// its value.
D3D11_DEPTH_STENCIL_DESC depthStencilDesc(bool depthEnable) {
    D3D11_DEPTH_STENCIL_DESC desc = {};
    desc.DepthEnable = depthEnable ? TRUE : FALSE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    desc.DepthFunc = D3D11_COMPARISON_LESS;
    desc.StencilEnable = TRUE;
    desc.StencilReadMask = 0xFF;
    desc.StencilWriteMask = 0xFF;
    desc.FrontFace.StencilFailOp = D3D11_STENCIL_OP_KEEP;
    desc.FrontFace.StencilDepthFailOp = D3D11_STENCIL_OP_INCR;
    desc.FrontFace.StencilPassOp = D3D11_STENCIL_OP_KEEP;
    desc.FrontFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
    desc.BackFace.StencilFailOp = D3D11_STENCIL_OP_KEEP;
    desc.BackFace.StencilDepthFailOp = D3D11_STENCIL_OP_DECR;
    desc.BackFace.StencilPassOp = D3D11_STENCIL_OP_KEEP;
    desc.BackFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
    return desc;
}

// Solid fill with the given cull mode; clockwise triangles are front faces (FrontCounterClockwise
// FALSE), and depth clipping is off, so primitives are not clipped against the near and far
// planes.
D3D11_RASTERIZER_DESC rasterizerDesc(D3D11_CULL_MODE cull) {
    D3D11_RASTERIZER_DESC desc = {};
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = cull;
    desc.FrontCounterClockwise = FALSE;
    desc.DepthBias = 0;
    desc.DepthBiasClamp = 0.0f;
    desc.SlopeScaledDepthBias = 0.0f;
    desc.DepthClipEnable = FALSE;
    desc.ScissorEnable = FALSE;
    desc.MultisampleEnable = FALSE;
    desc.AntialiasedLineEnable = FALSE;
    return desc;
}

// Blending off, every channel written; the other members stay zero.
D3D11_BLEND_DESC opaqueBlendDesc() {
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = FALSE;
    desc.IndependentBlendEnable = FALSE;
    desc.RenderTarget[0].BlendEnable = FALSE;
    desc.RenderTarget[0].RenderTargetWriteMask = 0x0F;
    return desc;
}

// Starts from opaqueBlendDesc so the write mask stays on all four channels, then turns blending on
// for target 0 with ADD for colour and alpha: result = src * srcFactor + dest * destFactor.
D3D11_BLEND_DESC blendDesc(D3D11_BLEND src, D3D11_BLEND dest, D3D11_BLEND srcAlpha, D3D11_BLEND destAlpha) {
    D3D11_BLEND_DESC desc = opaqueBlendDesc();
    D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    target.BlendEnable = TRUE;
    target.SrcBlend = src;
    target.DestBlend = dest;
    target.BlendOp = D3D11_BLEND_OP_ADD;
    target.SrcBlendAlpha = srcAlpha;
    target.DestBlendAlpha = destAlpha;
    target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    return desc;
}

}  // namespace

// MaxAnisotropy is ignored because the filter is linear rather than anisotropic, and MaxLOD at the
// largest float leaves every mip level usable.
D3D11_SAMPLER_DESC engineSamplerDesc(D3D11_TEXTURE_ADDRESS_MODE address) {
    D3D11_SAMPLER_DESC desc = {};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    desc.AddressU = address;
    desc.AddressV = address;
    desc.AddressW = address;
    desc.MipLODBias = 0.0f;
    desc.MaxAnisotropy = 0;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.BorderColor[0] = desc.BorderColor[1] = desc.BorderColor[2] = desc.BorderColor[3] = 0.0f;
    desc.MinLOD = 0.0f;
    desc.MaxLOD = 3.402823466e38f;
    return desc;
}

namespace {

// Both quad buffers are sized to fullScreenQuad and created with it as initial data; only usage
// and CPU access differ.
D3D11_BUFFER_DESC quadBufferDesc(D3D11_USAGE usage, UINT cpuAccess) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = sizeof(fullScreenQuad);
    desc.Usage = usage;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = cpuAccess;
    desc.MiscFlags = 0;
    desc.StructureByteStride = 0;
    return desc;
}

}  // namespace

// The order of creation in createDevice; each row pairs a pixel-shader entry point with the
// Renderer field that receives the program, written through the member pointer.
const QuadProgramRow quadProgramRows[3] = {
    {"TTFPS", &Renderer::ttfProgram},
    {"ColorPS", &Renderer::colorProgram},
    {"Texture2DPS", &Renderer::texture2DProgram},
};

DeviceSeams defaultDeviceSeams() { return DeviceSeams{&D3D11CreateDeviceAndSwapChain, &platformClientRect}; }

DeviceSeams& deviceSeams() {
    // A function-local static, initialised on the first call and kept for the process; tests
    // assign through the returned reference, and createDevice reads it again at each call.
    static DeviceSeams seams = defaultDeviceSeams();
    return seams;
}

bool createDevice(Renderer& r, HWND__* window, int /*requestedWidth*/, int /*requestedHeight*/, bool windowed,
                  std::string* why) {
    const DeviceSeams& seams = deviceSeams();
    // Names the part that could not be created, for the caller's message, and fails.
    const auto missing = [why](const char* part) {
        if (why) *why = part;
        return false;
    };

    // 1. The back buffer takes the client area's size, whatever size was asked for.
    RECT client = {};
    // A missing seam or a failed query leaves a 0 x 0 client, so width and height become zero
    // rather than whatever the RECT held.
    if (!seams.clientRect || !seams.clientRect(window, &client)) client = RECT{};
    r.width = client.right - client.left;
    r.height = client.bottom - client.top;

    // 2. Device, immediate context and swap chain: hardware, else WARP, else the reference device.
    DXGI_SWAP_CHAIN_DESC swapDesc = {};
    swapDesc.BufferDesc.Width = static_cast<UINT>(r.width);
    swapDesc.BufferDesc.Height = static_cast<UINT>(r.height);
    swapDesc.BufferDesc.RefreshRate.Numerator = 60;
    swapDesc.BufferDesc.RefreshRate.Denominator = 1;
    swapDesc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    swapDesc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    swapDesc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    swapDesc.SampleDesc.Count = 1;
    swapDesc.SampleDesc.Quality = 0;
    swapDesc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    swapDesc.BufferCount = 2;
    swapDesc.OutputWindow = window;
    swapDesc.Windowed = windowed ? TRUE : FALSE;
    swapDesc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    swapDesc.Flags = 0;

    static const D3D_DRIVER_TYPE driverTypes[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                                  D3D_DRIVER_TYPE_REFERENCE};
    // Each attempt offers 11_0, then 10_1, then 10_0; the level obtained is written into `level`,
    // which is not read afterwards.
    static const D3D_FEATURE_LEVEL featureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                      D3D_FEATURE_LEVEL_10_0};
    bool created = false;
    for (D3D_DRIVER_TYPE driverType : driverTypes) {
        D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        // No adapter, no software module and no creation flags; the three out-pointers write
        // straight into the Renderer fields, which is why a failed attempt must clear them before
        // the next driver type.
        HRESULT hr = seams.createDeviceAndSwapChain(nullptr, driverType, nullptr, 0, featureLevels, 3,
                                                    D3D11_SDK_VERSION, &swapDesc, &r.swapChain, &r.device, &level,
                                                    &r.context);
        if (SUCCEEDED(hr)) {
            created = true;
            break;
        }
        // A failed attempt hands back nothing; never keep a half-made set into the next try.
        releaseOnce(r.context);
        releaseOnce(r.swapChain);
        releaseOnce(r.device);
    }
    // Checks the pointers as well as the result, since a replaced seam may report success without
    // filling every field.
    if (!created || !r.device || !r.context || !r.swapChain)
        return missing(
            "the graphics device (no hardware, WARP or reference driver accepted the window; "
            "the demo needs OpenGL 4.5)");
    ID3D11Device* device = r.device;
    ID3D11DeviceContext* context = r.context;

    // 3. The back buffer's view; the texture itself is not kept.
    ID3D11Texture2D* backBuffer = nullptr;
    // GetBuffer adds a reference to the texture; it is dropped right after the view is made, and
    // the view holds its own.
    if (FAILED(r.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer))) ||
        !backBuffer)
        return missing("the back buffer's render-target view");
    HRESULT hr = device->CreateRenderTargetView(backBuffer, nullptr, &r.backBufferView);
    backBuffer->Release();
    // Nulls the field so that a failed call leaves nothing for shutdownDevice to release.
    if (FAILED(hr) || !r.backBufferView) {
        r.backBufferView = nullptr;
        return missing("the back buffer's render-target view");
    }

    // 4. Depth buffer and its view.
    D3D11_TEXTURE2D_DESC depthDesc = {};
    depthDesc.Width = static_cast<UINT>(r.width);
    depthDesc.Height = static_cast<UINT>(r.height);
    depthDesc.MipLevels = 1;
    depthDesc.ArraySize = 1;
    // Typeless so that one texture can take both the D24_UNORM_S8_UINT depth-stencil view below
    // and a shader-resource view, as the bind flags allow.
    depthDesc.Format = DXGI_FORMAT_R24G8_TYPELESS;
    depthDesc.SampleDesc.Count = 1;
    depthDesc.SampleDesc.Quality = 0;
    depthDesc.Usage = D3D11_USAGE_DEFAULT;
    depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
    depthDesc.CPUAccessFlags = 0;
    depthDesc.MiscFlags = 0;
    if (FAILED(device->CreateTexture2D(&depthDesc, nullptr, &r.depthBuffer)) || !r.depthBuffer) {
        r.depthBuffer = nullptr;
        return missing("the depth buffer");
    }
    D3D11_DEPTH_STENCIL_VIEW_DESC depthViewDesc = {};
    depthViewDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depthViewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    depthViewDesc.Flags = 0;
    depthViewDesc.Texture2D.MipSlice = 0;
    if (FAILED(device->CreateDepthStencilView(r.depthBuffer, &depthViewDesc, &r.depthStencilView)) ||
        !r.depthStencilView) {
        r.depthStencilView = nullptr;
        return missing("the depth buffer");
    }

    // 5. The back buffer with the depth buffer is the default output.
    context->OMSetRenderTargets(1, &r.backBufferView, r.depthStencilView);

    // 6. The letterboxed viewport.
    r.viewport = letterboxViewport(static_cast<float>(r.width), static_cast<float>(r.height));
    D3D11_VIEWPORT viewport = {r.viewport.topLeftX, r.viewport.topLeftY, r.viewport.width,
                               r.viewport.height,   r.viewport.minDepth, r.viewport.maxDepth};
    context->RSSetViewports(1, &viewport);

    // 7. The full-screen quad (its failure is not fatal).
    D3D11_SUBRESOURCE_DATA quadData = {};
    quadData.pSysMem = fullScreenQuad;
    D3D11_BUFFER_DESC screenQuadDesc = quadBufferDesc(D3D11_USAGE_DEFAULT, 0);
    // DEFAULT usage with no CPU access, so the contents given at creation never change afterwards.
    if (FAILED(device->CreateBuffer(&screenQuadDesc, &quadData, &r.screenQuadBuffer))) r.screenQuadBuffer = nullptr;

    // 8. The shared constant buffers and the default texture (each not fatal: the drawing that
    // uses one passes over it when it is missing).
    createSceneResources(r);

    // 9. The CPU-writable quad that 2D drawing rewrites.
    D3D11_BUFFER_DESC dynamicQuadDesc = quadBufferDesc(D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
    // Fatal unlike the screen quad: every 2D draw maps this buffer and draws nothing when it is
    // missing.
    if (FAILED(device->CreateBuffer(&dynamicQuadDesc, &quadData, &r.quadBuffer)) || !r.quadBuffer) {
        r.quadBuffer = nullptr;
        return missing("the 2D quad buffer");
    }

    // 10. Rasterizer, depth-stencil and blend states (failures leave the field null).
    const D3D11_RASTERIZER_DESC cullBack = rasterizerDesc(D3D11_CULL_BACK);
    const D3D11_RASTERIZER_DESC cullFront = rasterizerDesc(D3D11_CULL_FRONT);
    if (FAILED(device->CreateRasterizerState(&cullBack, &r.cullBackState))) r.cullBackState = nullptr;
    if (FAILED(device->CreateRasterizerState(&cullFront, &r.cullFrontState))) r.cullFrontState = nullptr;
    const D3D11_DEPTH_STENCIL_DESC depthOn = depthStencilDesc(true);
    const D3D11_DEPTH_STENCIL_DESC depthOff = depthStencilDesc(false);
    if (FAILED(device->CreateDepthStencilState(&depthOn, &r.depthOnState))) r.depthOnState = nullptr;
    if (FAILED(device->CreateDepthStencilState(&depthOff, &r.depthOffState))) r.depthOffState = nullptr;
    const D3D11_BLEND_DESC opaque = opaqueBlendDesc();
    // Colour = src * srcAlpha + dest * (1 - srcAlpha), and the target's alpha becomes the source
    // alpha. For srcAlpha 0.25, source red 1.0 and target red 0.2: 0.25 + 0.75 * 0.2 = 0.4.
    const D3D11_BLEND_DESC alpha =
        blendDesc(D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_ZERO);
    // Colour adds source to target unchanged (0.3 + 0.5 = 0.8, saturating in the UNORM target),
    // and alpha is written as zero because both alpha factors are ZERO.
    const D3D11_BLEND_DESC additive = blendDesc(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO);
    if (FAILED(device->CreateBlendState(&opaque, &r.blendOpaque))) r.blendOpaque = nullptr;
    if (FAILED(device->CreateBlendState(&alpha, &r.blendAlpha))) r.blendAlpha = nullptr;
    if (FAILED(device->CreateBlendState(&additive, &r.blendAdditive))) r.blendAdditive = nullptr;

    // 11. The 2D programs.
    for (const QuadProgramRow& row : quadProgramRows)
        r.*row.member = createShaderProgram(r, kShaders2DSource, row.pixelEntry, "VS", quadInputLayout, quadInputLayoutCount,
                                            quadProgramConstantSize);

    // 12. Samplers.
    const D3D11_SAMPLER_DESC wrap = engineSamplerDesc(D3D11_TEXTURE_ADDRESS_WRAP);
    // Both samplers are fatal; only the field that failed is nulled, the others stay set for
    // shutdownDevice to release.
    if (FAILED(device->CreateSamplerState(&wrap, &r.samplerWrap)) || !r.samplerWrap) {
        r.samplerWrap = nullptr;
        return missing("the texture samplers");
    }
    const D3D11_SAMPLER_DESC clamp = engineSamplerDesc(D3D11_TEXTURE_ADDRESS_CLAMP);
    if (FAILED(device->CreateSamplerState(&clamp, &r.samplerClamp)) || !r.samplerClamp) {
        r.samplerClamp = nullptr;
        return missing("the texture samplers");
    }
    return true;
}

void shutdownDevice(Renderer& r) {
    // The three 2D programs are released and deleted first, while the device that made them is
    // still alive.
    for (ShaderProgram** program : {&r.colorProgram, &r.ttfProgram, &r.texture2DProgram}) {
        releaseShaderProgram(*program);
        delete *program;
        *program = nullptr;
    }
    // Font atlases are released here although loadFont creates them; each view holds the only
    // reference to its texture.
    for (FontSlot& slot : r.fontSlots) releaseOnce(slot.atlasView);
    releaseOnce(r.depthOnState);
    releaseOnce(r.depthOffState);
    releaseOnce(r.cullBackState);
    releaseOnce(r.cullFrontState);
    releaseOnce(r.blendOpaque);
    releaseOnce(r.blendAdditive);
    releaseOnce(r.blendAlpha);
    releaseOnce(r.screenQuadBuffer);
    releaseOnce(r.quadBuffer);
    releaseSceneResources(r);
    releaseOnce(r.samplerWrap);
    releaseOnce(r.samplerClamp);
    releaseOnce(r.depthBuffer);
    releaseOnce(r.depthStencilView);
    releaseOnce(r.backBufferView);
    // Swap chain, context and device go last, in that order, after every object the device
    // created.
    releaseOnce(r.swapChain);
    releaseOnce(r.context);
    releaseOnce(r.device);
    // The registry never owned its programs; the ones still listed belong to owners that have
    // released them already or end with the process.
    r.programRegistry.clear();
}
