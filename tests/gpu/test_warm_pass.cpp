// Warm passes: draws and clears inside one leave every target as it was, the bindings made before
// the pass come back at its end, and constant buffers keep what was written during it.

#include "gpu_fixture.h"
#include "platform/gpu/warm_pass.h"

namespace {

const std::string kColourSource = std::string(kPassVS) + R"(
cbuffer Colour : register(b0) { float4 colour; };
float4 ColourPS(PSIn i) : SV_Target { return colour; }
float4 WhitePS(PSIn i) : SV_Target { return float4(1, 1, 1, 1); }
)";

TEST_F(GpuTest, WarmPassDrawsNothingAndGivesTheBindingsBack) {
    Program colour, white;
    ASSERT_TRUE(makeProgram(kColourSource, "ColourPS", colour));
    ASSERT_TRUE(makeProgram(kColourSource, "WhitePS", white));
    Target a, b;
    makeTarget(a, 4, 4);
    makeTarget(b, 4, 4);
    const float blue[4] = {0, 0, 1, 1}, green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
    context->ClearRenderTargetView(a.rtv.get(), blue);
    context->ClearRenderTargetView(b.rtv.get(), green);
    Com<ID3D11Buffer> cb = constantBuffer(red, sizeof red);
    ID3D11Buffer* cbs[1] = {cb.get()};
    context->PSSetConstantBuffers(0, 1, cbs);
    drawQuad(colour, a);  // a: red, with the colour program bound into a
    EXPECT_COLOR(pixel(a, 1, 1), 1, 0, 0, 1, 0);
    context->ClearRenderTargetView(a.rtv.get(), blue);

    ASSERT_TRUE(lv::gpu::beginWarmPass(context.get()));
    EXPECT_FALSE(lv::gpu::beginWarmPass(context.get())) << "a pass is running already";
    context->Draw(4, 0);  // the bound state: colour program into a
    context->ClearRenderTargetView(a.rtv.get(), grey);
    context->ClearRenderTargetView(b.rtv.get(), grey);
    drawQuad(white, b);  // other program, other target, other viewport
    context->UpdateSubresource(cb.get(), 0, nullptr, grey, 0, 0);
    lv::gpu::endWarmPass(context.get());
    lv::gpu::endWarmPass(context.get());  // no pass: nothing happens

    {
        SCOPED_TRACE("after the pass: nothing drawn, nothing cleared");
        EXPECT_COLOR(pixel(a, 1, 1), 0, 0, 1, 1, 0);
        EXPECT_COLOR(pixel(b, 2, 3), 0, 1, 0, 1, 0);
    }
    // Drawing now, without binding anything, uses the bindings from before the pass: the colour
    // program into a (over the whole of it), with the constants written during the pass.
    context->Draw(4, 0);
    EXPECT_COLOR(pixel(a, 0, 0), 0.5f, 0.5f, 0.5f, 1, 0);
    EXPECT_COLOR(pixel(a, 3, 3), 0.5f, 0.5f, 0.5f, 1, 0);
    EXPECT_COLOR(pixel(b, 2, 3), 0, 1, 0, 1, 0);

    // A second pass can follow the first; only this layer's contexts take part.
    ASSERT_TRUE(lv::gpu::beginWarmPass(context.get()));
    lv::gpu::endWarmPass(context.get());
    EXPECT_FALSE(lv::gpu::beginWarmPass(nullptr));
}

}  // namespace
