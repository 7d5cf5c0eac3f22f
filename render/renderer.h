#pragma once
// The graphics device and everything every drawing part shares.

#include <cstdint>
#include <string>
#include <vector>

#include "render/render_target.h"

struct ID3D11Device;
struct ID3D11DeviceContext;
struct IDXGISwapChain;
struct ID3D11Texture2D;
struct ID3D11Buffer;
struct ID3D11DepthStencilState;
struct ID3D11BlendState;
struct ID3D11RasterizerState;
struct ID3D11SamplerState;
struct ID3D11DepthStencilView;
struct ShaderProgram;
struct HWND__;

// One baked glyph: the box in atlas pixels and the pen offsets (the baked-character record
// of stb_truetype, 20 bytes).
struct GlyphRecord {
    std::uint16_t x0, y0, x1, y1;
    float xoff, yoff, xadvance;
};
static_assert(sizeof(GlyphRecord) == 20);

struct FontSlot {
    ID3D11ShaderResourceView* atlasView = nullptr;
    GlyphRecord glyphs[96] = {};  // characters 32..127
};

// One vertex of a 2D or full-screen quad: position at byte 0, texture coordinate at byte 12.
struct QuadVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 20);

// The full-screen quad as a 4-vertex triangle strip. v is 1 at the top edge of the screen
// and 0 at the bottom; shaders that sample a texture with it account for that.
inline constexpr QuadVertex fullScreenQuad[4] = {
    {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 0.0f},
};

struct Viewport {
    float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

struct Renderer {
    std::int32_t width = 0, height = 0;
    ID3D11Texture2D* depthBuffer = nullptr;
    ID3D11Buffer* screenQuadBuffer = nullptr;
    ID3D11Buffer* quadBuffer = nullptr;
    FontSlot fontSlots[11];
    ID3D11DepthStencilState* depthOnState = nullptr;
    ID3D11DepthStencilState* depthOffState = nullptr;
    ID3D11BlendState* blendOpaque = nullptr;
    ID3D11BlendState* blendAdditive = nullptr;
    ID3D11BlendState* blendAlpha = nullptr;
    ID3D11RasterizerState* cullBackState = nullptr;
    ID3D11RasterizerState* cullFrontState = nullptr;
    std::vector<ShaderProgram*> programRegistry;
    ShaderProgram* ttfProgram = nullptr;
    ShaderProgram* colorProgram = nullptr;
    ShaderProgram* texture2DProgram = nullptr;
    ID3D11ShaderResourceView* defaultTexture = nullptr;
    ID3D11SamplerState* samplerWrap = nullptr;
    ID3D11SamplerState* samplerClamp = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11RenderTargetView* backBufferView = nullptr;
    ID3D11DepthStencilView* depthStencilView = nullptr;
    Viewport viewport;
    ID3D11Buffer* transformConstantsBuffer = nullptr;
    ID3D11Buffer* frameConstantsBuffer = nullptr;
    ID3D11Buffer* materialConstantsBuffer = nullptr;
};

// The 16:9 letterboxed viewport inside a client area of w x h pixels.
Viewport letterboxViewport(float w, float h);

// Creates the device, swap chain, back-buffer and depth views, the letterboxed viewport, the
// quad buffers, the scene resources, the fixed state objects, the three 2D programs and the
// samplers, in that order, into `renderer`. The requested size is accepted and not used: the
// back buffer takes the window's client-area size. Returns false when a step that the rest of
// the program cannot do without fails, with `why` (when given) naming the part that could not be
// created ("the depth buffer"); what was created stays for shutdownDevice.
bool createDevice(Renderer& renderer, HWND__* window, int requestedWidth, int requestedHeight, bool windowed,
                  std::string* why = nullptr);
// Releases everything createDevice (and the font loader) put into `renderer`, each object once
// and only if present, clearing every field. Safe after a partial start-up and when called twice.
void shutdownDevice(Renderer& renderer);
