// The named scene renderers (one table), the programs they draw with and their constant blocks.
#include "scenes/scenes.h"

#include <cmath>
#include <cstring>

#include "platform/gpu/d3d11.h"
#include "render/camera.h"
#include "render/content_files.h"
#include "render/frame_state.h"
#include "render/math3d.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "render/shader_program.h"
#include "textures/image_texture.h"

// ---------------------------------------------------------------------------------------------
// Constant blocks

namespace {

// Copies the float's bytes into the block at `offset`; going through memcpy keeps the write valid
// at any byte offset of the plain byte buffer.
void putFloat(unsigned char* out, std::size_t offset, float value) { std::memcpy(out + offset, &value, sizeof value); }

// Copies all four floats of a camera vector, 16 bytes, which is one float4 slot of the block.
void putVector(unsigned char* out, std::size_t offset, const float (&v)[4]) {
    std::memcpy(out + offset, v, sizeof v);
}

}  // namespace

// The whole block is zeroed first, so every byte the switch does not write reads as zero. `out`
// must hold at least sceneBlockSize(block) bytes; runScene passes a kSceneBlockMaxSize buffer.
void makeSceneBlock(SceneBlock block, const FrameState& frame, const Camera& camera, unsigned char* out) {
    std::memset(out, 0, sceneBlockSize(block));
    // timeMs is converted to float before the division, so timeMs 2500 gives t = 2.5.
    const float t = static_cast<float>(frame.timeMs) / 1000.0f;
    switch (block) {
        // The two time-only blocks differ only in size; in the 592-byte one everything after the
        // first float stays zero.
        case SceneBlock::T16:
        case SceneBlock::T592:
            putFloat(out, 0, t);
            break;
        // Both blocks pack (t, band 0, band 1, band 2) into the first float4. C592 adds the
        // camera's four vectors in the last four float4 slots, 528 + 4 × 16 = 592, so the writes
        // end exactly at the block's size.
        case SceneBlock::M592:
        case SceneBlock::C592:
            putFloat(out, 0, t);
            putFloat(out, 4, frame.bands[0]);
            putFloat(out, 8, frame.bands[1]);
            putFloat(out, 12, frame.bands[2]);
            if (block == SceneBlock::C592) {
                putVector(out, 528, camera.up);
                putVector(out, 544, camera.right);
                putVector(out, 560, camera.forward);
                putVector(out, 576, camera.position);
            }
            break;
        case SceneBlock::I16:
            // I16 runs five times slower than t: timeMs 10000 gives 2.0 where t would be 10.
            putFloat(out, 0, static_cast<float>(frame.timeMs) / 5000.0f);
            break;
        case SceneBlock::P16:
            // P16 takes frame.timeSec as it is rather than deriving a value from timeMs.
            putFloat(out, 0, frame.timeSec);
            break;
        case SceneBlock::O16:
            // O16 fills one float4 as (t, 0.2, t, 0).
            putFloat(out, 0, t);
            putFloat(out, 4, 0.2f);
            putFloat(out, 8, t);
            putFloat(out, 12, 0.0f);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The scenes

namespace {

using P = ScenePrograms;
using E = EffectId;
// Short aliases keep the rows of the scene table below readable.
constexpr std::int32_t kKeep = kSceneIdUnchanged;
constexpr SceneDepth kOffOn = SceneDepth::OffThenOn;
constexpr SceneDepth kAsIs = SceneDepth::Keep;

// "CloudTunnelObject" after its pass: the camera looks down on the sphere from behind and above
// (and stays there afterwards); the sphere tumbles about (1, 1, 1) and drifts on a slow
// Lissajous path; the scene ends with the depth test off.
void drawTumblingSphere(const SceneContext& c) {
    // Without a device context nothing happens, and the camera is not touched either.
    const Renderer& r = c.renderer;
    if (!r.context) return;
    Camera& camera = c.camera;
    // The camera pose is overwritten and never restored, so any later scene that reads the camera
    // (the C592 block) sees this pose until something else sets it.
    const float position[4] = {0.0f, 3.0f, -6.0f, -4.0f};
    const float forward[4] = {0.0f, -0.5f, 1.0f, 0.0f};
    const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(camera.position, position, sizeof position);
    std::memcpy(camera.forward, forward, sizeof forward);
    std::memcpy(camera.up, up, sizeof up);

    // The angle is 2s radians, one turn every π seconds. The offset is row 3 of the matrix: x =
    // sin s, y = 0.6 sin 0.23s, z = 0.3 cos 0.55s. At s = π/2 that gives roughly (1, 0.21, 0.19).
    const float s = c.frame.timeSec;
    Matrix4 world = matrixRotationAxis(normalize3({1.0f, 1.0f, 1.0f}), 2.0f * s);
    Matrix4 translation = matrixIdentity();
    translation.m[3][0] = static_cast<float>(std::sin(static_cast<double>(s)));
    translation.m[3][1] = 0.6f * static_cast<float>(std::sin(static_cast<double>(0.23f * s)));
    translation.m[3][2] = 0.3f * static_cast<float>(std::cos(static_cast<double>(0.55f * s)));
    world = matrixMultiply(world, translation);

    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    drawMesh(r, c.sphere, c.programs.mesh, camera, world, tint);
    // runScene switched depth back on before calling this, so the sphere is depth-tested; this
    // line then leaves the depth test off for whatever draws next.
    r.context->OMSetDepthStencilState(r.depthOffState, 1);
}

}  // namespace

// runSceneRenderer takes the first row whose name matches. Rows that share a program must fill
// blocks of one size: cloudTunnel takes T16 and O16, vuvevaredo takes C592 and M592. The
// static_assert below enforces this. kKeep rows leave frame.sceneId at whatever an earlier scene
// set. Unlisted effect slots are EffectId{}.
constexpr SceneRenderer sceneRenderers[kSceneRendererCount] = {
    // name                   program            block             sceneId depth   extra view         after
    {"Intro",                 &P::fractalCloud,  SceneBlock::I16,  1,      kOffOn, &P::noiseTexture,  nullptr, {}},
    {"Rings",                 &P::rings,         SceneBlock::T592, 14,     kOffOn, nullptr,           nullptr, {}},
    {"CloudTunnel",           &P::cloudTunnel,   SceneBlock::T16,  10,     kAsIs,  nullptr,           nullptr,
     {E::Bloom, E::Glitch, E::MPEGArtifact}},
    {"CloudTunnel2",          &P::cloudTunnel2,  SceneBlock::T592, 11,     kAsIs,  nullptr,           nullptr, {}},
    {"CloudTunnelObject",     &P::cloudTunnel,   SceneBlock::O16,  15,     kOffOn, nullptr,           &drawTumblingSphere, {}},
    {"Vuvevaredo",            &P::vuvevaredo,    SceneBlock::C592, 13,     kAsIs,  nullptr,           nullptr, {}},
    {"Terrain",               &P::terrain,       SceneBlock::M592, 12,     kAsIs,  nullptr,           nullptr, {}},
    {"Vuvevaredo2",           &P::vuvevaredo,    SceneBlock::M592, 13,     kAsIs,  nullptr,           nullptr,
     {E::FakeDOF, E::Bloom}},
    {"Particles",             &P::particles,     SceneBlock::P16,  kKeep,  kOffOn, nullptr,           nullptr,
     {E::ChromaticAberration}},
    {"TerrainHeat",           &P::terrainHeat,   SceneBlock::T592, kKeep,  kAsIs,  nullptr,           nullptr, {}},
    {"CloudTunnelHeat",       &P::cloudTunnelHeat, SceneBlock::T16, kKeep, kAsIs,  nullptr,           nullptr, {}},
    {"CloudTunnel2Heat",      &P::cloudTunnel2Heat, SceneBlock::T592, kKeep, kAsIs, nullptr,          nullptr, {}},
    {"Smoke",                 &P::smoke,         SceneBlock::T16,  kKeep,  kAsIs,  nullptr,           nullptr, {}},
    {"Ocean",                 &P::ocean,         SceneBlock::T16,  kKeep,  kAsIs,  nullptr,           nullptr, {}},
    {"VuvevaredoHeat",        &P::vuvevaredoHeat, SceneBlock::T592, kKeep, kAsIs,  nullptr,           nullptr, {}},
    {"VuvevaredoTerrainHeat", &P::vuvevaredoTerrainHeat, SceneBlock::T592, kKeep, kAsIs, nullptr,     nullptr,
     {E::FakeDOF}},
};

// The row index is the creation order and the argument of createSceneProgram and
// sceneProgramConstantSize. The non-zero last column gives the loading-bar marks 40, 50, 60, 70,
// 80 and 90. Only the mesh row uses the 3D layout, and no scene row names it.
constexpr SceneProgramSpec sceneProgramSpecs[kSceneProgramCount] = {
    {&P::vuvevaredo, kVuvevaredoSource, "RM_PS", false, 40},
    {&P::terrain, kTerrainSource, "RM_PS", false, 0},
    {&P::terrainHeat, kTerrainHeatSource, "RM_PS", false, 0},
    {&P::cloudTunnel2, kCloudTunnel2Source, "RM_PS", false, 50},
    {&P::rings, kRingsSource, "RM_PS", false, 60},
    {&P::cloudTunnel, kCloudTunnelSource, "CloudTunnelPS", false, 70},
    {&P::fractalCloud, kFractalCloudSource, "FractalCloudPS", false, 80},
    {&P::particles, kParticlesSource, "Effect4PS", false, 0},
    {&P::cloudTunnelHeat, kCloudTunnelHeatSource, "CloudTunnelPS", false, 0},
    {&P::cloudTunnel2Heat, kCloudTunnel2HeatSource, "RM_PS", false, 0},
    {&P::smoke, kSmokeSource, "Effect3PS", false, 0},
    {&P::ocean, kOceanSource, "FractalCloudPS", false, 0},
    {&P::vuvevaredoHeat, kVuvevaredoHeatSource, "RM_PS", false, 0},
    {&P::vuvevaredoTerrainHeat, kVuvevaredoTerrainHeatSource, "RM_PS", false, 90},
    {&P::mesh, kShaders3DSource, "DiffuseTextureCubemapPS", true, 0},
};

namespace {

// The 3D program's constants: one float4 (the transform and material buffers take its slots
// while the sphere draws).
constexpr std::uint32_t kMeshProgramConstantSize = 16;

// The size of the block the scenes drawing with `program` fill; 0 when they disagree (or none
// draws with it).
constexpr std::uint32_t blockSizeOf(ShaderProgram* ScenePrograms::*program) {
    // The first scene using `program` sets the size, and any later scene with a different size
    // makes the result 0. For example, cloudTunnel's T16 and O16 are both 16, giving 16. A program
    // no scene uses also gives 0.
    std::size_t size = 0;
    for (const SceneRenderer& scene : sceneRenderers) {
        if (scene.program != program) continue;
        if (size != 0 && size != sceneBlockSize(scene.block)) return 0;
        size = sceneBlockSize(scene.block);
    }
    return static_cast<std::uint32_t>(size);
}

// Evaluated at compile time, so a quad program that no scene draws with, or two scenes that
// disagree on its block size, stops the build. The mesh row is exempt because its size is fixed
// separately.
constexpr bool everyProgramHasOneBlockSize() {
    for (const SceneProgramSpec& spec : sceneProgramSpecs)
        if (!spec.meshLayout && blockSizeOf(spec.field) == 0) return false;
    return true;
}
static_assert(everyProgramHasOneBlockSize(), "scenes that share a program must fill blocks of one size");

}  // namespace

// Rows outside the table give 0 instead of indexing past it.
std::uint32_t sceneProgramConstantSize(int row) {
    if (row < 0 || row >= kSceneProgramCount) return 0;
    return sceneProgramSpecs[row].meshLayout ? kMeshProgramConstantSize : blockSizeOf(sceneProgramSpecs[row].field);
}

// The order is: depth off, sceneId, block, upload, extra view, draw, depth on, extra steps,
// effects. Restoring depth before `after` is what lets the sphere draw depth-tested.
void runScene(const SceneRenderer& scene, const SceneContext& c) {
    const Renderer& r = c.renderer;
    ID3D11DeviceContext* context = r.context;
    if (!context) return;
    // The pointer-to-member selects the program field. It may be null, and drawFullScreen receives
    // it regardless.
    ShaderProgram* program = c.programs.*scene.program;
    if (scene.depth == SceneDepth::OffThenOn) context->OMSetDepthStencilState(r.depthOffState, 1);
    if (scene.sceneId != kSceneIdUnchanged) c.frame.sceneId = scene.sceneId;
    // A buffer of the largest block size fits every block, and makeSceneBlock writes only
    // sceneBlockSize(scene.block) bytes of it. The program's buffer was requested at that same
    // size by createSceneProgram.
    unsigned char bytes[kSceneBlockMaxSize];
    makeSceneBlock(scene.block, c.frame, c.camera, bytes);
    // A missing program or constant buffer skips only the upload; the draw below still runs.
    if (program && program->constantBuffer) context->UpdateSubresource(program->constantBuffer, 0, nullptr, bytes, 0, 0);
    if (scene.extraView) {
        // The view may be null, for instance when the noise texture did not load. Binding a null
        // view clears pixel slot 0.
        ID3D11ShaderResourceView* view = c.programs.*scene.extraView;
        context->PSSetShaderResources(0, 1, &view);
    }
    drawFullScreen(r, program);
    if (scene.depth == SceneDepth::OffThenOn) context->OMSetDepthStencilState(r.depthOnState, 1);
    if (scene.after) scene.after(c);
    // EffectId{} entries are skipped rather than ending the loop, so every non-empty slot of the
    // three is applied, in order.
    for (EffectId effect : scene.effectsAfter)
        if (effect != EffectId{}) c.postProcessor.apply(r, c.frame, effect);
}

// A linear search over the sixteen rows with exact, case-sensitive comparison. Only the first
// match runs.
bool runSceneRenderer(const SceneContext& context, const char* name) {
    if (!name) return false;
    for (const SceneRenderer& scene : sceneRenderers) {
        if (std::strcmp(scene.name, name) == 0) {
            runScene(scene, context);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The programs

bool createSceneProgram(Renderer& renderer, ScenePrograms& programs, int row, void (*progress)(int percent),
                        std::string* why) {
    // A row outside the table fails with a reason and leaves `programs` untouched.
    if (row < 0 || row >= kSceneProgramCount) {
        if (why) *why = "no scene program row " + std::to_string(row);
        return false;
    }
    const SceneProgramSpec& spec = sceneProgramSpecs[row];
    const std::uint32_t size = sceneProgramConstantSize(row);
    // The reference stores the result straight into the ScenePrograms field, so an incomplete
    // program is kept there too.
    ShaderProgram*& program = programs.*spec.field;
    program = spec.meshLayout ? createShaderProgram(renderer, spec.sourcePath, spec.pixelEntry, "VS", meshInputLayout,
                                                    meshInputLayoutCount, size, why)
                              : createShaderProgram(renderer, spec.sourcePath, spec.pixelEntry, "VS", quadInputLayout,
                                                    quadInputLayoutCount, size, why);
    // The progress step is reported whether or not the build succeeded, so the loading bar
    // advances past failed rows.
    if (spec.progressAfter != 0 && progress) progress(spec.progressAfter);
    // Success means programComplete, not merely a non-null pointer.
    return programComplete(program);
}

bool createScenePrograms(Renderer& renderer, ScenePrograms& programs, void (*progress)(int percent),
                         std::string* why) {
    // `why` is cleared first, then collects one reason per failed row. Two failures give
    // "first\nsecond".
    if (why) why->clear();
    bool all = true;
    for (int row = 0; row < kSceneProgramCount; ++row) {
        std::string reason;
        // Every row is attempted, even after an earlier one failed.
        if (createSceneProgram(renderer, programs, row, progress, &reason)) continue;
        all = false;
        if (why) *why += (why->empty() ? "" : "\n") + reason;
    }
    return all;
}

bool loadSceneNoiseTexture(const Renderer& renderer, ScenePrograms& programs, std::string* why) {
    ID3D11ShaderResourceView*& view = programs.noiseTexture;
    // The earlier view is released and cleared before any check, so it is gone even when the
    // device is missing.
    if (view) {
        view->Release();
        view = nullptr;
    }
    if (!renderer.device) {
        if (why) *why = std::string(kNoiseTextureFile) + ": no graphics device";
        return false;
    }
    const HRESULT hr = loadImageTexture(renderer.device, widePath(kNoiseTextureFile).c_str(), &view);
    // The HRESULT is written as 0x followed by eight uppercase hex digits. It is written only when
    // the load failed and `why` was given.
    if (FAILED(hr) && why) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        *why = std::string(kNoiseTextureFile) + ": does not load (" + code + ")";
    }
    return SUCCEEDED(hr);
}

void releaseScenePrograms(Renderer& renderer, ScenePrograms& programs) {
    for (const SceneProgramSpec& spec : sceneProgramSpecs) destroyShaderProgram(renderer, programs.*spec.field);
    // The texture is nulled after release, so calling this again does not release it twice.
    if (programs.noiseTexture) {
        programs.noiseTexture->Release();
        programs.noiseTexture = nullptr;
    }
}
