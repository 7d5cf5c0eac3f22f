#pragma once
// Pass helpers shared by the post-process chain and Bloom (internal to post/), on the context of
// the renderer they are given.

#include <cstdint>

struct Renderer;
struct ShaderProgram;
struct RenderTarget;
struct ID3D11RenderTargetView;
struct ID3D11ShaderResourceView;
struct ID3D11DepthStencilView;

namespace post {

// Replaces the whole constant buffer of `program` with `block` (which must be the buffer's size).
void writeConstants(const Renderer& r, ShaderProgram* program, const void* block);
// Binds `view` as the only render target, with `depth` (or none).
void bindTarget(const Renderer& r, ID3D11RenderTargetView* view, ID3D11DepthStencilView* depth);
// Viewport at the origin, depth 0 to 1, of the full render size.
void setFullViewport(const Renderer& r);
// Binds a reduced target as the only render target without depth, with the viewport of its size
// (or of the full render size when either side is zero).
void bindReducedTarget(const Renderer& r, const RenderTarget& target, std::uint32_t width, std::uint32_t height);
// One view on pixel-shader resource slot `slot`.
void bindView(const Renderer& r, unsigned slot, ID3D11ShaderResourceView* view);
// Empties pixel-shader resource slots first..last.
void unbindViews(const Renderer& r, unsigned first, unsigned last);
// A full-screen pass: the 1280 x 720 canvas with texture coordinates (0, 0) to (1, 1), reading
// `source` on slot 0.
void fullScreenPass(const Renderer& r, ShaderProgram* program, ID3D11ShaderResourceView* source);
// A kernel step: one over the size, taking a zero size as one.
float stepOf(std::uint32_t size);

}  // namespace post
