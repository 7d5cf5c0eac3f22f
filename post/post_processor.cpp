// The post-process chain and the single-pass, Blur and DOF effects (Bloom is in bloom.cpp).
#include "post/post_processor.h"

#include <algorithm>
#include <cstring>

#include "app/engine_state.h"
#include "platform/gpu/d3d11.h"
#include "post/effect_constants.h"
#include "post/kernels.h"
#include "post/passes.h"
#include "render/content_files.h"
#include "render/draw2d.h"
#include "render/render_target.h"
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

constexpr const char* kEffectNames[kMaxEffectsPerFrame] = {
    "ChromaticAberration", "Bokeh", "RGB", "Glitch", "Pixelate", "DOF", "MPEGArtifact", "LensDistort",
    "Kaleidoscope", "Blur", "Bloom", "FakeDOF", "VHS", "FilmGrain", "Grayscale", "Colorize",
};

template <class T>
void releaseInterface(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

std::uint32_t alignDown8(std::int32_t size) { return size > 0 ? static_cast<std::uint32_t>(size) & ~7u : 0u; }

// The 17 chain textures, then their render-target views, then their resource views; stops at
// the first failure.
bool createChain(RenderTarget (&chain)[kChainLength]) {
    const Renderer& r = engineState.renderer;
    if (!r.device || r.width <= 0 || r.height <= 0) return false;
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
        if (FAILED(r.device->CreateTexture2D(&textureDesc, nullptr, &target.texture)) || !target.texture) {
            target.texture = nullptr;
            return false;
        }
    }
    D3D11_RENDER_TARGET_VIEW_DESC targetDesc = {};
    targetDesc.Format = textureDesc.Format;
    targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    targetDesc.Texture2D.MipSlice = 0;
    for (RenderTarget& target : chain) {
        if (FAILED(r.device->CreateRenderTargetView(target.texture, &targetDesc, &target.renderTargetView)) ||
            !target.renderTargetView) {
            target.renderTargetView = nullptr;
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
            return false;
        }
    }
    return true;
}

}  // namespace

namespace post {

void writeConstants(ShaderProgram* program, const void* block) {
    ID3D11DeviceContext* context = engineState.renderer.context;
    if (context && program && program->constantBuffer)
        context->UpdateSubresource(program->constantBuffer, 0, nullptr, block, 0, 0);
}

void bindTarget(ID3D11RenderTargetView* view, ID3D11DepthStencilView* depth) {
    if (ID3D11DeviceContext* context = engineState.renderer.context) context->OMSetRenderTargets(1, &view, depth);
}

namespace {
void setViewport(float width, float height) {
    ID3D11DeviceContext* context = engineState.renderer.context;
    if (!context) return;
    D3D11_VIEWPORT viewport = {0.0f, 0.0f, width, height, 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
}
}  // namespace

void setFullViewport() {
    setViewport(static_cast<float>(engineState.renderer.width), static_cast<float>(engineState.renderer.height));
}

void bindReducedTarget(const RenderTarget& target, std::uint32_t width, std::uint32_t height) {
    bindTarget(target.renderTargetView, nullptr);
    if (width == 0 || height == 0)
        setFullViewport();
    else
        setViewport(static_cast<float>(width), static_cast<float>(height));
}

void bindView(unsigned slot, ID3D11ShaderResourceView* view) {
    if (ID3D11DeviceContext* context = engineState.renderer.context) context->PSSetShaderResources(slot, 1, &view);
}

void unbindViews(unsigned first, unsigned last) {
    for (unsigned slot = first; slot <= last; ++slot) bindView(slot, nullptr);
}

void fullScreenPass(ShaderProgram* program, ID3D11ShaderResourceView* source) {
    drawQuad(program, source, 0.0f, 0.0f, canvasWidth, canvasHeight, 0.0f, 0.0f, 1.0f, 1.0f);
}

float stepOf(std::uint32_t size) { return 1.0f / static_cast<float>(std::max<std::uint32_t>(size, 1u)); }

}  // namespace post

const char* effectName(EffectId id) {
    const int n = static_cast<int>(id);
    return n >= 1 && n <= kMaxEffectsPerFrame ? kEffectNames[n - 1] : nullptr;
}

void PostProcessor::init() {
    release();
    for (const PostProgramRow& row : postProgramRows)
        this->*row.member =
            createShaderProgram(row.source, row.entry, "VS", quadInputLayout, quadInputLayoutCount, row.constantSize);

    const Renderer& r = engineState.renderer;
    alignedWidth = alignDown8(r.width);
    alignedHeight = alignDown8(r.height);
    const int qW = static_cast<int>(alignedWidth / 4), qH = static_cast<int>(alignedHeight / 4);
    const int eW = static_cast<int>(alignedWidth / 8), eH = static_cast<int>(alignedHeight / 8);
    createRenderTarget(qW, qH, &downTarget);
    createRenderTarget(qW, qH, &brightTarget);
    createRenderTarget(qW, qH, &blurTarget);
    createRenderTarget(eW, eH, &blurHTarget);
    createRenderTarget(eW, eH, &blurVTarget);
    createRenderTarget(qW, qH, &hexTarget);
    for (RenderTarget& star : starTarget) createRenderTarget(qW, qH, &star);
    createRenderTarget(static_cast<int>(alignedWidth / 2), static_cast<int>(alignedHeight / 2), &dofTarget);

    if (!createChain(chain)) return;

    loadImageTexture(r.device, widePath(kGrainTextureFile).c_str(), &grainTexture);
    loadImageTexture(r.device, widePath(kLensDirtTextureFile).c_str(), &lensDirtTexture);
    loadImageTexture(r.device, widePath(kLutTextureFile).c_str(), &lutTexture);
}

void PostProcessor::beginFrame() {
    const Renderer& r = engineState.renderer;
    if (r.context) {
        post::unbindViews(0, 7);
        post::bindTarget(chain[0].renderTargetView, r.depthStencilView);
        post::setFullViewport();
        const FLOAT transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (chain[0].renderTargetView) r.context->ClearRenderTargetView(chain[0].renderTargetView, transparent);
    }
    chainPos = 0;
    chainActive = true;
}

void PostProcessor::apply(EffectId id) {
    if (!chainActive) return;
    const int n = static_cast<int>(id);
    if (n < 1 || n > kMaxEffectsPerFrame) return;
    // The chain holds 16 effects a frame; further ones, and effects whose target was never
    // created, leave the current image as it is.
    if (chainPos + 1 >= static_cast<std::uint32_t>(kChainLength)) return;
    const RenderTarget& source = chain[chainPos];
    const RenderTarget& destination = chain[chainPos + 1];
    if (!destination.renderTargetView) return;
    const Renderer& r = engineState.renderer;
    if (!r.context) return;

    post::bindTarget(destination.renderTargetView, nullptr);
    post::setFullViewport();
    post::unbindViews(0, 1);
    for (UINT slot = 0; slot < 8; ++slot) r.context->PSSetSamplers(slot, 1, &r.samplerClamp);
    uploadFrameConstants();
    EffectConstants constants = {};
    fillEffectConstants(constants, engineState.bands[9], engineState.timeMs);
    if (id == EffectId::Colorize) constants.colorValue = colorizeValue;
    r.context->OMSetDepthStencilState(r.depthOffState, 1);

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
            buildDiamondKernel(kernel, post::stepOf(alignedWidth), post::stepOf(alignedHeight));
            post::writeConstants(dofBlurProgram, &kernel);
            post::fullScreenPass(dofBlurProgram, source.shaderResourceView);
            break;
        }
        case EffectId::DOF: {
            const std::uint32_t halfW = alignedWidth / 2, halfH = alignedHeight / 2;
            SampleKernel kernel = {};
            buildDiamondKernel(kernel, post::stepOf(halfW), post::stepOf(halfH));
            post::bindReducedTarget(dofTarget, halfW, halfH);
            post::writeConstants(dofBlurProgram, &kernel);
            post::fullScreenPass(dofBlurProgram, source.shaderResourceView);
            post::bindTarget(destination.renderTargetView, r.depthStencilView);
            post::setFullViewport();
            post::bindView(1, dofTarget.shaderResourceView);
            post::fullScreenPass(dofProgram, source.shaderResourceView);
            break;
        }
        case EffectId::Bloom: bloom(source, destination); break;
    }
    if (single) {
        post::writeConstants(single, &constants);
        // The effect's texture on slot 1, bound even when it failed to load.
        if (id == EffectId::Glitch) post::bindView(1, lensDirtTexture);
        if (id == EffectId::MPEGArtifact) post::bindView(1, grainTexture);
        if (id == EffectId::Colorize) post::bindView(1, lutTexture);
        post::fullScreenPass(single, source.shaderResourceView);
    }

    r.context->OMSetDepthStencilState(r.depthOnState, 1);
    ++chainPos;
}

void PostProcessor::release() {
    for (RenderTarget& target : chain) {
        releaseInterface(target.texture);
        releaseInterface(target.renderTargetView);
        releaseInterface(target.shaderResourceView);
    }
    std::vector<ShaderProgram*>& registry = engineState.renderer.programRegistry;
    for (const PostProgramRow& row : postProgramRows) {
        ShaderProgram*& program = this->*row.member;
        if (!program) continue;
        releaseShaderProgram(program);
        // The registry lists programs it does not own; drop ours before the record goes.
        registry.erase(std::remove(registry.begin(), registry.end(), program), registry.end());
        delete program;
        program = nullptr;
    }
    for (RenderTarget* target : {&downTarget, &brightTarget, &blurTarget, &blurHTarget, &blurVTarget, &hexTarget})
        releaseRenderTarget(target);
    for (RenderTarget& star : starTarget) releaseRenderTarget(&star);
    releaseRenderTarget(&dofTarget);
    releaseInterface(grainTexture);
    releaseInterface(lensDirtTexture);
    releaseInterface(lutTexture);
    chainActive = false;
    chainPos = 0;
}
