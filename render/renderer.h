#pragma once
// The graphics device and everything every drawing part shares.

#include <cstdint>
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
