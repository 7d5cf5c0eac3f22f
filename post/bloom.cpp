// Bloom: bright parts of the image extracted on quarter- and eighth-size targets, spread by a
// diamond blur and a separable Gaussian, drawn out into five star streaks and one hexagonal
// blur, and composited with the full-size source into the next chain target.
#include <cstdint>

#include "render/renderer.h"
#include "platform/gpu/d3d11.h"
#include "post/effect_constants.h"
#include "post/kernels.h"
#include "post/passes.h"
#include "post/post_processor.h"

namespace {

// The composite's switches: bloom (eighth-size blur and hexagonal blur) on, star streaks on,
// glow-only view off.
struct FinalPassConstants {
    std::int32_t bloomOn;
    std::int32_t starsOn;
    std::int32_t glowOnly;
    std::int32_t unused[5];
};
static_assert(sizeof(FinalPassConstants) == 32);

std::uint32_t atLeastOne(std::uint32_t size) { return size ? size : 1u; }

}  // namespace

void PostProcessor::bloom(const Renderer& r, const RenderTarget& source, const RenderTarget& destination) {
    const std::uint32_t qW = alignedWidth / 4, qH = alignedHeight / 4;
    const std::uint32_t eW = alignedWidth / 8, eH = alignedHeight / 8;
    // Kernels of a zero-sized target (render sizes under 32 pixels) use a size of one.
    const std::uint32_t kqW = atLeastOne(qW), kqH = atLeastOne(qH);

    // 1. 4 x 4 down-sample of the source.
    SampleKernel kernel = {};
    buildDownSampleKernel(kernel, kqW, kqH);
    post::bindReducedTarget(r, downTarget, qW, qH);
    post::writeConstants(r, downScale4x4Program, &kernel);
    post::fullScreenPass(r, downScale4x4Program, source.shaderResourceView);

    // 2. Bright pass.
    post::bindReducedTarget(r, brightTarget, qW, qH);
    post::fullScreenPass(r, brightPassProgram, downTarget.shaderResourceView);

    // 3. 13-tap diamond blur.
    kernel = {};
    buildDiamondKernel(kernel, post::stepOf(qW), post::stepOf(qH));
    post::bindReducedTarget(r, blurTarget, qW, qH);
    post::writeConstants(r, gaussBlur5x5Program, &kernel);
    post::fullScreenPass(r, gaussBlur5x5Program, brightTarget.shaderResourceView);

    // 4, 5. Separable 15-tap Gaussian at an eighth of the size.
    kernel = {};
    buildGaussianKernel(kernel, atLeastOne(eW), true);
    post::bindReducedTarget(r, blurHTarget, eW, eH);
    post::writeConstants(r, gaussBlur15x1Program, &kernel);
    post::fullScreenPass(r, gaussBlur15x1Program, blurTarget.shaderResourceView);
    kernel = {};
    buildGaussianKernel(kernel, atLeastOne(eH), false);
    post::bindReducedTarget(r, blurVTarget, eW, eH);
    post::writeConstants(r, gaussBlur15x1Program, &kernel);
    post::fullScreenPass(r, gaussBlur15x1Program, blurHTarget.shaderResourceView);

    // 6. Five star streaks.
    for (int s = 0; s < kStarTargets; ++s) {
        kernel = {};
        buildStarKernel(kernel, s, kqW, kqH);
        post::bindReducedTarget(r, starTarget[s], qW, qH);
        post::writeConstants(r, starProgram, &kernel);
        post::fullScreenPass(r, starProgram, blurTarget.shaderResourceView);
    }

    // 7. Hexagonal blur of the bright pass.
    post::bindReducedTarget(r, hexTarget, qW, qH);
    post::fullScreenPass(r, hexablurProgram, brightTarget.shaderResourceView);

    // 8. Composite of the source and its seven glow images.
    const FinalPassConstants switches = {1, 1, 0, {}};
    post::writeConstants(r, finalPassProgram, &switches);
    post::bindTarget(r, destination.renderTargetView, r.depthStencilView);
    post::setFullViewport(r);
    post::bindView(r, 1, blurVTarget.shaderResourceView);
    for (int s = 0; s < kStarTargets; ++s) post::bindView(r, 2 + s, starTarget[s].shaderResourceView);
    post::bindView(r, 7, hexTarget.shaderResourceView);
    post::fullScreenPass(r, finalPassProgram, source.shaderResourceView);
    post::unbindViews(r, 0, 7);
}
