// The post-process chain and the single-pass, Blur and DOF effects (Bloom is in bloom.cpp).
#include "post/post_processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "post/effect_constants.h"
#include "post/kernels.h"
#include "post/passes.h"
#include "render/content_files.h"
#include "render/draw2d.h"
#include "render/frame_state.h"
#include "render/render_target.h"
#include "render/renderer.h"
#include "render/scene_resources.h"
#include "render/shader_program.h"
#include "textures/image_texture.h"

namespace {


}  // namespace

// The programs in creation order.
const PostProgramRow postProgramRows[kPostPrograms] = {
    {kPostProcessSource, "PS", 32, &PostProcessor::copyProgram},
    {kPostProcessSource, "GlitchPS", 32, &PostProcessor::glitchProgram},
    {kPostProcessSource, "PixelatePS", 32, &PostProcessor::pixelateProgram},
    {kPostProcessSource, "ChromaticAberrationPS", 32, &PostProcessor::chromaticAberrationProgram},
    {kPostProcessSource, "BokehPS", 32, &PostProcessor::bokehProgram},
    {kPostProcessSource, "RGBPS", 32, &PostProcessor::rgbProgram},
    {kPostProcessSource, "GrayscalePS", 32, &PostProcessor::grayscaleProgram},
    {kPostProcessSource, "ColorizePS", 32, &PostProcessor::colorizeProgram},
    {kPostProcessSource, "DOFBlurPS", 512, &PostProcessor::dofBlurProgram},
    {kPostProcessSource, "DOFPS", 32, &PostProcessor::dofProgram},
    {kPostProcessSource, "MPEGArtifactPS", 32, &PostProcessor::mpegArtifactProgram},
    {kPostProcessSource, "LensDistortPS", 32, &PostProcessor::lensDistortProgram},
    {kPostProcessSource, "KaleidoscopePS", 32, &PostProcessor::kaleidoscopeProgram},
    {kPostProcessSource, "HexablurPS", 32, &PostProcessor::hexablurProgram},
    {kPostProcessSource, "Kv_Dof_PS", 32, &PostProcessor::kvDofProgram},
    {kPostProcessSource, "VHSPS", 32, &PostProcessor::vhsProgram},
    {kPostProcessSource, "FilmGrainPS", 32, &PostProcessor::filmGrainProgram},
    {kBloomSource, "DownScale4x4PS", 512, &PostProcessor::downScale4x4Program},
    {kBloomSource, "BrightPassPS", 32, &PostProcessor::brightPassProgram},
    {kBloomSource, "GaussBlur5x5PS", 512, &PostProcessor::gaussBlur5x5Program},
    {kBloomSource, "GaussBlur15x1PS", 512, &PostProcessor::gaussBlur15x1Program},
    {kBloomSource, "FinalPassPS", 32, &PostProcessor::finalPassProgram},
    {kBloomSource, "StarPS", 512, &PostProcessor::starProgram},
};

namespace {

// Indexed by EffectId minus one, so the order must follow the enum: entry 0 is ChromaticAberration
// (id 1) and entry 15 is Colorize (id 16).
constexpr const char* kEffectNames[kMaxEffectsPerFrame] = {
    "ChromaticAberration", "Bokeh", "RGB", "Glitch", "Pixelate", "DOF", "MPEGArtifact", "LensDistort",
    "Kaleidoscope", "Blur", "Bloom", "FakeDOF", "VHS", "FilmGrain", "Grayscale", "Colorize",
};

// Drops one COM reference and nulls the pointer, so calling it again on the same field does
// nothing; this is what lets release run more than once.
template <class T>
void releaseInterface(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Clears the low three bits. For example, 1366 gives 1360, 720 stays 720, and zero or a negative
// size gives 0.
std::uint32_t alignDown8(std::int32_t size) { return size > 0 ? static_cast<std::uint32_t>(size) & ~7u : 0u; }

// The 17 chain textures, then their render-target views, then their resource views; stops at
// the first failure.
bool createChain(const Renderer& r, RenderTarget (&chain)[kChainLength], std::string* why) {
    // Built before the check so that every failure message names the render size, including a zero
    // or negative one.
    const std::string size = std::to_string(r.width) + " x " + std::to_string(r.height);
    // Checked before anything is created, so on this failure no chain slot is touched.
    if (!r.device || r.width <= 0 || r.height <= 0) {
        if (why) *why = "the post-process chain: no graphics device, or a render size of " + size;
        return false;
    }
    // One description serves all 17 textures: the exact render size, one mip and 32-bit float
    // RGBA. Each texture is bound as both render target and shader resource, because one effect
    // writes it and the next reads it.
    D3D11_TEXTURE2D_DESC textureDesc = {};
    textureDesc.Width = static_cast<UINT>(r.width);
    textureDesc.Height = static_cast<UINT>(r.height);
    textureDesc.MipLevels = 1;
    textureDesc.ArraySize = 1;
    textureDesc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    textureDesc.SampleDesc.Count = 1;
    textureDesc.SampleDesc.Quality = 0;
    textureDesc.Usage = D3D11_USAGE_DEFAULT;
    textureDesc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    textureDesc.CPUAccessFlags = 0;
    textureDesc.MiscFlags = 0;
    for (RenderTarget& target : chain) {
        // A failed slot is nulled. Textures already made for earlier slots stay in their fields
        // until release frees them.
        if (FAILED(r.device->CreateTexture2D(&textureDesc, nullptr, &target.texture)) || !target.texture) {
            target.texture = nullptr;
            if (why) *why = "the post-process chain: a " + size + " float texture could not be created";
            return false;
        }
    }
    // Views are made only after every texture exists, and they use the texture's own format.
    D3D11_RENDER_TARGET_VIEW_DESC targetDesc = {};
    targetDesc.Format = textureDesc.Format;
    targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    targetDesc.Texture2D.MipSlice = 0;
    for (RenderTarget& target : chain) {
        if (FAILED(r.device->CreateRenderTargetView(target.texture, &targetDesc, &target.renderTargetView)) ||
            !target.renderTargetView) {
            target.renderTargetView = nullptr;
            if (why) *why = "the post-process chain: a render-target view could not be created";
            return false;
        }
    }
    D3D11_SHADER_RESOURCE_VIEW_DESC resourceDesc = {};
    resourceDesc.Format = textureDesc.Format;
    resourceDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    resourceDesc.Texture2D.MostDetailedMip = 0;
    resourceDesc.Texture2D.MipLevels = 1;
    for (RenderTarget& target : chain) {
        if (FAILED(r.device->CreateShaderResourceView(target.texture, &resourceDesc, &target.shaderResourceView)) ||
            !target.shaderResourceView) {
            target.shaderResourceView = nullptr;
            if (why) *why = "the post-process chain: a shader-resource view could not be created";
            return false;
        }
    }
    return true;
}

}  // namespace

namespace post {

// With a null box and zero pitches, UpdateSubresource copies the whole buffer from `block`, so
// `block` must hold at least the buffer's size. Without a context, program or buffer, this does
// nothing.
void writeConstants(const Renderer& r, ShaderProgram* program, const void* block) {
    ID3D11DeviceContext* context = r.context;
    if (context && program && program->constantBuffer)
        context->UpdateSubresource(program->constantBuffer, 0, nullptr, block, 0, 0);
}

void bindTarget(const Renderer& r, ID3D11RenderTargetView* view, ID3D11DepthStencilView* depth) {
    // The view's address serves as a one-element array of render targets.
    if (ID3D11DeviceContext* context = r.context) context->OMSetRenderTargets(1, &view, depth);
}

namespace {
// Fills a viewport at (0, 0) with the given size and depth 0 to 1. Without a context it does
// nothing.
void setViewport(const Renderer& r, float width, float height) {
    ID3D11DeviceContext* context = r.context;
    if (!context) return;
    D3D11_VIEWPORT viewport = {0.0f, 0.0f, width, height, 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
}
}  // namespace

void setFullViewport(const Renderer& r) {
    setViewport(r, static_cast<float>(r.width), static_cast<float>(r.height));
}

// Binds no depth view, since reduced targets have none. A zero side falls back to the full render
// viewport instead of an empty one.
void bindReducedTarget(const Renderer& r, const RenderTarget& target, std::uint32_t width, std::uint32_t height) {
    bindTarget(r, target.renderTargetView, nullptr);
    if (width == 0 || height == 0)
        setFullViewport(r);
    else
        setViewport(r, static_cast<float>(width), static_cast<float>(height));
}

void bindView(const Renderer& r, unsigned slot, ID3D11ShaderResourceView* view) {
    if (ID3D11DeviceContext* context = r.context) context->PSSetShaderResources(slot, 1, &view);
}

void unbindViews(const Renderer& r, unsigned first, unsigned last) {
    // The range is inclusive: unbindViews(r, 0, 7) empties eight slots.
    for (unsigned slot = first; slot <= last; ++slot) bindView(r, slot, nullptr);
}

void fullScreenPass(const Renderer& r, ShaderProgram* program, ID3D11ShaderResourceView* source) {
    // Draws over the whole canvas, so the source maps once onto the bound target whatever the
    // viewport's pixel size.
    drawQuad(r, program, source, 0.0f, 0.0f, canvasWidth, canvasHeight, 0.0f, 0.0f, 1.0f, 1.0f);
}

// Example: a half-size DOF width of 680 gives 1/680. A size of 0 gives 1 instead of a division by
// zero.
float stepOf(std::uint32_t size) { return 1.0f / static_cast<float>(std::max<std::uint32_t>(size, 1u)); }

}  // namespace post

// Ids 1 to 16 map to entries 0 to 15; any other value, including 0, gives null.
const char* effectName(EffectId id) {
    const int n = static_cast<int>(id);
    return n >= 1 && n <= kMaxEffectsPerFrame ? kEffectNames[n - 1] : nullptr;
}

bool PostProcessor::init(Renderer& r, std::string* why) {
    // Frees whatever an earlier init made, so calling init again does not leak the old objects.
    release(r);
    // What did not come about, in the order of the steps; the chain goes on without each.
    std::vector<std::string> problems;
    for (const PostProgramRow& row : postProgramRows) {
        std::string reason;
        // The pointer-to-member stores each program in the field its row names. Every program
        // shares vertex entry "VS" and the quad layout, and only the pixel entry and constant size
        // differ.
        this->*row.member = createShaderProgram(r, row.source, row.entry, "VS", quadInputLayout, quadInputLayoutCount,
                                                row.constantSize, &reason);
        // A failed program is recorded, but the loop goes on, so one bad entry does not stop the
        // others.
        if (!programComplete(this->*row.member)) problems.push_back(reason);
    }

    // Example at 1366 x 768: aligned 1360 x 768, quarter targets 340 x 192, eighth targets 170 x
    // 96, and the DOF target 680 x 384.
    alignedWidth = alignDown8(r.width);
    alignedHeight = alignDown8(r.height);
    const int qW = static_cast<int>(alignedWidth / 4), qH = static_cast<int>(alignedHeight / 4);
    const int eW = static_cast<int>(alignedWidth / 8), eH = static_cast<int>(alignedHeight / 8);
    // Each reduced target is tried on its own, and a failure only adds a line to the problems.
    auto reduced = [&](int width, int height, RenderTarget& target) {
        std::string reason;
        if (!createRenderTarget(r.device, width, height, &target, &reason)) problems.push_back("Bloom or DOF: " + reason);
    };
    reduced(qW, qH, downTarget);
    reduced(qW, qH, brightTarget);
    reduced(qW, qH, blurTarget);
    reduced(eW, eH, blurHTarget);
    reduced(eW, eH, blurVTarget);
    reduced(qW, qH, hexTarget);
    for (RenderTarget& star : starTarget) reduced(qW, qH, star);
    reduced(static_cast<int>(alignedWidth / 2), static_cast<int>(alignedHeight / 2), dofTarget);

    std::string chainProblem;
    // The three textures are loaded only when the chain exists. Otherwise they stay null, as
    // release left them.
    if (createChain(r, chain, &chainProblem)) {
        const struct {
            const char* file;
            ID3D11ShaderResourceView** view;
        } textures[] = {{kGrainTextureFile, &grainTexture}, {kLensDirtTextureFile, &lensDirtTexture},
                        {kLutTextureFile, &lutTexture}};
        for (const auto& t : textures) {
            // The loader writes the new view straight into the field that the row points to.
            const HRESULT hr = loadImageTexture(r.device, widePath(t.file).c_str(), t.view);
            if (FAILED(hr)) {
                char text[160];
                // The message is cut to 159 characters if the file name is long.
                std::snprintf(text, sizeof text, "%s does not load (0x%08X); its effect goes on without it", t.file,
                              static_cast<unsigned>(hr));
                problems.push_back(text);
            }
        }
    } else {
        problems.push_back(chainProblem + "; no effect is applied and nothing is drawn into it");
    }

    if (why) {
        why->clear();
        // Joins the problems with newlines and none before the first, so `why` is empty exactly
        // when init returns true.
        for (const std::string& p : problems) *why += (why->empty() ? "" : "\n") + p;
    }
    return problems.empty();
}

// Slots 0 to 7 are emptied first, so that no chain texture is still bound as a shader input while
// chain[0] becomes the render target.
void PostProcessor::beginFrame(const Renderer& r) {
    if (r.context) {
        post::unbindViews(r, 0, 7);
        // The depth-stencil view goes with chain[0] because scene drawing needs depth testing.
        // Effect passes bind their targets without it.
        post::bindTarget(r, chain[0].renderTargetView, r.depthStencilView);
        post::setFullViewport(r);
        const FLOAT transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Cleared only when the view exists; a chain that failed to build gets no clear.
        if (chain[0].renderTargetView) r.context->ClearRenderTargetView(chain[0].renderTargetView, transparent);
    }
    // Every frame restarts at position 0, so each frame has the full 16 effects.
    chainPos = 0;
    chainActive = true;
}

void PostProcessor::apply(const Renderer& r, const FrameState& frame, EffectId id) {
    if (!chainActive) return;
    const int n = static_cast<int>(id);
    if (n < 1 || n > kMaxEffectsPerFrame) return;
    // The chain holds 16 effects a frame; further ones, and effects whose target was never
    // created, leave the current image as it is.
    if (chainPos + 1 >= static_cast<std::uint32_t>(kChainLength)) return;
    const RenderTarget& source = chain[chainPos];
    const RenderTarget& destination = chain[chainPos + 1];
    // Returns before chainPos moves, so the current image stays in place and later drawing still
    // lands on it.
    if (!destination.renderTargetView) return;
    if (!r.context) return;

    post::bindTarget(r, destination.renderTargetView, nullptr);
    post::setFullViewport(r);
    // Empties the slots the previous pass read from, so the new destination is not still bound as
    // an input.
    post::unbindViews(r, 0, 1);
    // The clamp sampler goes on all eight sampler slots, whatever each program samples.
    for (UINT slot = 0; slot < 8; ++slot) r.context->PSSetSamplers(slot, 1, &r.samplerClamp);
    uploadFrameConstants(r, frame);
    EffectConstants constants = {};
    // Every effect gets the same time and band-9 value. Only Colorize then adds its stored
    // strength.
    fillEffectConstants(constants, frame.bands[9], frame.timeMs);
    if (id == EffectId::Colorize) constants.colorValue = colorizeValue;
    // Depth testing is off for the pass and is turned back on at the end, so drawing after the
    // effect tests depth again.
    r.context->OMSetDepthStencilState(r.depthOffState, 1);

    // Stays null for Blur, DOF and Bloom, which draw their own passes inside the switch. The
    // single-pass block below then does nothing for them.
    ShaderProgram* single = nullptr;
    switch (id) {
        case EffectId::ChromaticAberration: single = chromaticAberrationProgram; break;
        case EffectId::Bokeh: single = bokehProgram; break;
        case EffectId::RGB: single = rgbProgram; break;
        case EffectId::Glitch: single = glitchProgram; break;
        case EffectId::Pixelate: single = pixelateProgram; break;
        case EffectId::MPEGArtifact: single = mpegArtifactProgram; break;
        case EffectId::LensDistort: single = lensDistortProgram; break;
        case EffectId::Kaleidoscope: single = kaleidoscopeProgram; break;
        case EffectId::FakeDOF: single = kvDofProgram; break;
        case EffectId::VHS: single = vhsProgram; break;
        case EffectId::FilmGrain: single = filmGrainProgram; break;
        case EffectId::Grayscale: single = grayscaleProgram; break;
        case EffectId::Colorize: single = colorizeProgram; break;
        case EffectId::Blur: {
            SampleKernel kernel = {};
            // Full-size Blur steps one texel of the aligned size, for example 1/1360 by 1/768. The
            // kernel goes into dofBlurProgram's 512-byte buffer.
            buildDiamondKernel(kernel, post::stepOf(alignedWidth), post::stepOf(alignedHeight));
            post::writeConstants(r, dofBlurProgram, &kernel);
            post::fullScreenPass(r, dofBlurProgram, source.shaderResourceView);
            break;
        }
        // Two passes: the source is blurred into the half-size dofTarget with half-size steps
        // (1/680 at 1360 wide). The composite then reads the sharp source on slot 0 and the blur
        // on slot 1.
        case EffectId::DOF: {
            const std::uint32_t halfW = alignedWidth / 2, halfH = alignedHeight / 2;
            SampleKernel kernel = {};
            buildDiamondKernel(kernel, post::stepOf(halfW), post::stepOf(halfH));
            post::bindReducedTarget(r, dofTarget, halfW, halfH);
            post::writeConstants(r, dofBlurProgram, &kernel);
            post::fullScreenPass(r, dofBlurProgram, source.shaderResourceView);
            // Puts back the destination and the full viewport that the reduced pass replaced.
            post::bindTarget(r, destination.renderTargetView, r.depthStencilView);
            post::setFullViewport(r);
            post::bindView(r, 1, dofTarget.shaderResourceView);
            post::fullScreenPass(r, dofProgram, source.shaderResourceView);
            break;
        }
        case EffectId::Bloom: bloom(r, source, destination); break;
    }
    if (single) {
        // Every single-pass effect gets the same EffectConstants block, written into its own
        // program's buffer.
        post::writeConstants(r, single, &constants);
        // The effect's texture on slot 1, bound even when it failed to load.
        if (id == EffectId::Glitch) post::bindView(r, 1, lensDirtTexture);
        if (id == EffectId::MPEGArtifact) post::bindView(r, 1, grainTexture);
        if (id == EffectId::Colorize) post::bindView(r, 1, lutTexture);
        post::fullScreenPass(r, single, source.shaderResourceView);
    }

    r.context->OMSetDepthStencilState(r.depthOnState, 1);
    // Advances once the pass is issued, so the next effect reads this destination.
    ++chainPos;
}

void PostProcessor::release(Renderer& r) {
    // Each call nulls what it frees, which is why release can be repeated.
    for (RenderTarget& target : chain) {
        releaseInterface(target.texture);
        releaseInterface(target.renderTargetView);
        releaseInterface(target.shaderResourceView);
    }
    for (const PostProgramRow& row : postProgramRows) destroyShaderProgram(r, this->*row.member);
    for (RenderTarget* target : {&downTarget, &brightTarget, &blurTarget, &blurHTarget, &blurVTarget, &hexTarget})
        releaseRenderTarget(target);
    for (RenderTarget& star : starTarget) releaseRenderTarget(&star);
    releaseRenderTarget(&dofTarget);
    releaseInterface(grainTexture);
    releaseInterface(lensDirtTexture);
    releaseInterface(lutTexture);
    // Clearing chainActive makes apply do nothing until the next beginFrame.
    chainActive = false;
    chainPos = 0;
}
