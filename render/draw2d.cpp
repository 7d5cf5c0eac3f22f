// Quads, rectangles, sprites, text and the loading screen on the 1280 x 720 canvas.
#include "render/draw2d.h"

#include <cmath>
#include <cstring>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/dxgi.h"
#include "render/renderer.h"
#include "render/scene_resources.h"
#include "render/shader_program.h"

namespace {

constexpr float degreesToRadians = 0.017453292f;
// The font atlas side in pixels; glyph pixel bounds divided by it give texture coordinates, so x0
// = 512 gives u = 0.25.
constexpr float atlasSize = 2048.0f;
const FLOAT noBlendFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Texture coordinates in corner order (left-bottom, left-top, right-bottom, right-top).
struct QuadTexcoords {
    float u[4];
    float v[4];
};

// texcoords(0, 0, 1, 1) gives u {0, 0, 1, 1} and v {1, 0, 1, 0}: the left-bottom corner samples
// (0, 1).
QuadTexcoords texcoords(float uLeft, float vTop, float uRight, float vBottom) {
    return QuadTexcoords{{uLeft, uLeft, uRight, uRight}, {vBottom, vTop, vBottom, vTop}};
}

// With y growing downward the bottom edge is y + height: (50, 235, 1180, 50) gives x {50, 50,
// 1230, 1230} and y {285, 235, 285, 235}. In clip space this order makes clockwise triangles, the
// front faces for a FrontCounterClockwise FALSE rasterizer.
QuadCorners rectangleCorners(float x, float y, float width, float height) {
    const float left = x, right = x + width, top = y, bottom = y + height;
    return QuadCorners{{left, left, right, right}, {bottom, top, bottom, top}};
}

// The frame every quad draw shares: depth test off, the four vertices written into quadBuffer
// with a discarding map, the buffer, strip topology, the program's layout and shaders and its
// constant buffer on pixel-shader slot 0, the optional sampler and view on slot 0, four
// vertices drawn, depth test on again. A buffer that cannot be mapped draws nothing.
void drawCorners(const Renderer& r, ShaderProgram* program, const QuadCorners& corners, const QuadTexcoords& uv,
                 ID3D11SamplerState* const* sampler, ID3D11ShaderResourceView* const* view) {
    ID3D11DeviceContext* context = r.context;
    if (!context || !program) return;
    // Depth testing goes off first so scene depth never hides a quad; the stencil reference 1 is
    // passed each time.
    context->OMSetDepthStencilState(r.depthOffState, 1);

    bool written = false;
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // WRITE_DISCARD hands back fresh storage, so the vertices of the previous quad need not be
    // kept or waited on.
    if (r.quadBuffer && SUCCEEDED(context->Map(r.quadBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        if (mapped.pData) {
            QuadVertex vertices[4];
            for (int i = 0; i < 4; ++i)
                vertices[i] = QuadVertex{canvasToClipX(corners.x[i]), canvasToClipY(corners.y[i]), 0.0f, uv.u[i], uv.v[i]};
            std::memcpy(mapped.pData, vertices, sizeof(vertices));
            written = true;
        }
        context->Unmap(r.quadBuffer, 0);
    }

    if (written) {
        const UINT stride = sizeof(QuadVertex), offset = 0;
        ID3D11Buffer* buffer = r.quadBuffer;
        context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->IASetInputLayout(program->inputLayout);
        context->VSSetShader(program->vertexShader, nullptr, 0);
        context->PSSetShader(program->pixelShader, nullptr, 0);
        context->PSSetConstantBuffers(0, 1, &program->constantBuffer);
        // A null sampler or view pointer leaves whatever was bound at slot 0 before, which is how
        // drawQuad and drawText use an earlier sampler.
        if (sampler) context->PSSetSamplers(0, 1, sampler);
        if (view) context->PSSetShaderResources(0, 1, view);
        context->Draw(4, 0);
    }
    context->OMSetDepthStencilState(r.depthOnState, 1);
}

void writeColour(const Renderer& r, ShaderProgram* program, const float (&colour)[4]) {
    ID3D11DeviceContext* context = r.context;
    // Replaces the whole constant buffer (null box) with the 16 bytes of colour, matching
    // quadProgramConstantSize; nothing happens without a context, program or buffer.
    if (context && program && program->constantBuffer)
        context->UpdateSubresource(program->constantBuffer, 0, nullptr, colour, 0, 0);
}

// The glyph record of a character, or null for characters outside 32 to 127 (taken as signed
// 8-bit values, so every byte above 127 is outside too).
const GlyphRecord* glyphOf(const FontSlot& font, char c) {
    // The signed cast sends bytes 128 to 255 below 32; 127 maps to index 95, the last of the 96
    // glyphs.
    const int code = static_cast<signed char>(c);
    if (code < 32) return nullptr;
    return &font.glyphs[code - 32];
}

}  // namespace

QuadCorners spriteCorners(float scale, bool centred, float x, float y, float width, float height, float rotation) {
    const float theta = rotation * degreesToRadians;
    const float c = std::cos(theta), s = std::sin(theta);
    const float halfW = width / 2.0f, halfH = height / 2.0f;
    // Corners of the rectangle centred on the origin, in the strip's order.
    const float px[4] = {-halfW, -halfW, halfW, halfW};
    const float py[4] = {halfH, -halfH, halfH, -halfH};
    QuadCorners corners;
    for (int i = 0; i < 4; ++i) {
        // For rotation 90, c = 0 and s = 1: the left-bottom corner of a 4 x 2 sprite, (-2, 1),
        // goes to (-1, -2), a clockwise turn on screen.
        corners.x[i] = scale * (px[i] * c - py[i] * s) + x;
        corners.y[i] = scale * (px[i] * s + py[i] * c) + y;
        // Not centred: shifting by half the scaled size makes (x, y) the top-left of the unturned
        // rectangle; scale 2 with 10 x 4 at (0, 0) centres it on (10, 4).
        if (!centred) {
            corners.x[i] += scale * width / 2.0f;
            corners.y[i] += scale * height / 2.0f;
        }
    }
    return corners;
}

void drawQuad(const Renderer& r, ShaderProgram* program, ID3D11ShaderResourceView* view, float x, float y, float width,
              float height, float uLeft, float vTop, float uRight, float vBottom) {
    drawCorners(r, program, rectangleCorners(x, y, width, height), texcoords(uLeft, vTop, uRight, vBottom), nullptr,
                &view);
}

void drawRect(const Renderer& r, float x, float y, float width, float height, const float (&colour)[4]) {
    ShaderProgram* program = r.colorProgram;
    if (!program) return;
    writeColour(r, program, colour);
    drawCorners(r, program, rectangleCorners(x, y, width, height), texcoords(0, 0, 0, 0), nullptr, nullptr);
}

void drawSprite(const Renderer& r, ShaderProgram* program, ID3D11ShaderResourceView* view, float scale, bool centred,
                float uLeft, float vTop, float uRight, float vBottom, float x, float y, float width, float height,
                float rotation) {
    // A missing program falls back to texture2DProgram with white written into its constants;
    // writeColour does nothing if that program is null too, and drawCorners then draws nothing.
    if (!program) {
        program = r.texture2DProgram;
        writeColour(r, program, {1.0f, 1.0f, 1.0f, 1.0f});
    }
    ID3D11SamplerState* sampler = r.samplerWrap;
    drawCorners(r, program, spriteCorners(scale, centred, x, y, width, height, rotation),
                texcoords(uLeft, vTop, uRight, vBottom), &sampler, &view);
}

void drawText(const Renderer& r, int slot, const char* text, float x, float y, float alpha, int alignment) {
    if (!r.context || !text || slot < 0 || slot > 10) return;
    r.context->OMSetBlendState(r.blendAlpha, noBlendFactor, 0xFFFFFFFFu);
    writeColour(r, r.ttfProgram, {1.0f, 1.0f, 1.0f, alpha});

    const FontSlot& font = r.fontSlots[slot];
    // Centring sums the advances of the characters that have glyphs: advances 10, 12 and 8 give
    // 30, so x moves 15 to the left.
    if (alignment == 2) {
        float width = 0.0f;
        for (const char* p = text; *p; ++p)
            if (const GlyphRecord* g = glyphOf(font, *p)) width += g->xadvance;
        x -= width * 0.5f;
    }
    for (const char* p = text; *p; ++p) {
        const GlyphRecord* g = glyphOf(font, *p);
        if (!g) continue;
        // floor(v + 0.5) rounds to the nearest whole unit: pen 100.4 with xoff 1.3 gives
        // floor(102.2) = 102.
        const float left = std::floor(x + g->xoff + 0.5f);
        const float top = std::floor(y + g->yoff + 0.5f);
        drawQuad(r, r.ttfProgram, font.atlasView, left, top, static_cast<float>(g->x1 - g->x0),
                 static_cast<float>(g->y1 - g->y0), g->x0 / atlasSize, g->y0 / atlasSize, g->x1 / atlasSize,
                 g->y1 / atlasSize);
        // The pen advances by the unrounded amount, so fractions carry over and each glyph is
        // rounded on its own.
        x += g->xadvance;
    }
    r.context->OMSetBlendState(r.blendOpaque, noBlendFactor, 0xFFFFFFFFu);
}

// At 50 per cent: 50 * 1176 / 100 - 104 = 484; at 100 per cent: 1072.
float loadingBarFillWidth(float percent) { return percent * 1176.0f / 100.0f - 52.0f - 52.0f; }

void drawLoadingBar(const Renderer& r, const FrameState& frame, float percent) {
    if (!r.context) return;
    const FLOAT clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (r.backBufferView) r.context->ClearRenderTargetView(r.backBufferView, clear);
    if (r.depthStencilView) r.context->ClearDepthStencilView(r.depthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    uploadFrameConstants(r, frame);
    // The white frame spans 50 to 1230 by 235 to 285; the black inside, 2 units smaller on every
    // side, leaves a 2-unit border.
    drawRect(r, 50.0f, 235.0f, 1180.0f, 50.0f, {1.0f, 1.0f, 1.0f, 1.0f});
    drawRect(r, 52.0f, 237.0f, 1176.0f, 46.0f, {0.0f, 0.0f, 0.0f, 1.0f});
    // A negative width mirrors the quad, and the default rasterizer state culls it.
    drawRect(r, 52.0f, 237.0f, loadingBarFillWidth(percent), 46.0f, {1.0f, 1.0f, 1.0f, 1.0f});
    if (r.swapChain) r.swapChain->Present(0, 0);
}
