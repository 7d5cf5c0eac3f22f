// The named scene renderers and the programs they draw with.
#include "timeline/scenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/engine_state.h"
#include "platform/gpu/d3d11.h"
#include "post/post_processor.h"
#include "render/content_files.h"
#include "render/math3d.h"
#include "render/mesh.h"
#include "render/shader_program.h"
#include "textures/image_texture.h"

// Each row gives the ScenePrograms field it fills, its source, pixel entry, layout, constant size
// and loading-bar step. For the full-screen rows, the size equals the SceneBlock size their
// renderer uploads (592 with T592/M592/C592, 16 otherwise), because drawScene copies the buffer's
// whole size out of its block.
const SceneProgramSpec sceneProgramSpecs[kSceneProgramCount] = {
    {&ScenePrograms::vuvevaredo, kVuvevaredoSource, "RM_PS", false, 592, 40},
    {&ScenePrograms::terrain, kTerrainSource, "RM_PS", false, 592, 0},
    {&ScenePrograms::terrainHeat, kTerrainHeatSource, "RM_PS", false, 592, 0},
    {&ScenePrograms::cloudTunnel2, kCloudTunnel2Source, "RM_PS", false, 592, 50},
    {&ScenePrograms::rings, kRingsSource, "RM_PS", false, 592, 60},
    {&ScenePrograms::cloudTunnel, kCloudTunnelSource, "CloudTunnelPS", false, 16, 70},
    {&ScenePrograms::fractalCloud, kFractalCloudSource, "FractalCloudPS", false, 16, 80},
    {&ScenePrograms::particles, kParticlesSource, "Effect4PS", false, 16, 0},
    {&ScenePrograms::cloudTunnelHeat, kCloudTunnelHeatSource, "CloudTunnelPS", false, 16, 0},
    {&ScenePrograms::cloudTunnel2Heat, kCloudTunnel2HeatSource, "RM_PS", false, 592, 0},
    {&ScenePrograms::smoke, kSmokeSource, "Effect3PS", false, 16, 0},
    {&ScenePrograms::ocean, kOceanSource, "FractalCloudPS", false, 16, 0},
    {&ScenePrograms::vuvevaredoHeat, kVuvevaredoHeatSource, "RM_PS", false, 592, 0},
    {&ScenePrograms::vuvevaredoTerrainHeat, kVuvevaredoTerrainHeatSource, "RM_PS", false, 592, 90},
    {&ScenePrograms::mesh, kShaders3DSource, "DiffuseTextureCubemapPS", true, 16, 0},
};

void createSceneProgram(int row, void (*progress)(int percent)) {
    // Rows outside the table are ignored, so a caller can step through rows without checking the
    // bound.
    if (row < 0 || row >= kSceneProgramCount) return;
    const SceneProgramSpec& spec = sceneProgramSpecs[row];
    // The program is assigned through the row's member pointer, so the table alone decides which
    // field each program lands in. The two branches differ only in the input layout.
    engineState.scenePrograms.*spec.field =
        spec.meshLayout
            ? createShaderProgram(spec.sourcePath, spec.pixelEntry, "VS", meshInputLayout, meshInputLayoutCount,
                                  spec.constantSize)
            : createShaderProgram(spec.sourcePath, spec.pixelEntry, "VS", quadInputLayout, quadInputLayoutCount,
                                  spec.constantSize);
    // The callback is optional, and rows with step 0 report nothing.
    if (spec.progressAfter != 0 && progress) progress(spec.progressAfter);
}

void createScenePrograms(void (*progress)(int percent)) {
    for (int row = 0; row < kSceneProgramCount; ++row) createSceneProgram(row, progress);
}

void loadSceneNoiseTexture() {
    ID3D11ShaderResourceView*& view = engineState.scenePrograms.noiseTexture;
    // Any earlier view is released first, so a reload does not keep the old one. Without a device
    // the field stays empty.
    if (view) {
        view->Release();
        view = nullptr;
    }
    if (engineState.renderer.device) loadImageTexture(engineState.renderer.device, widePath(kNoiseTextureFile).c_str(), &view);
}

void releaseScenePrograms() {
    ScenePrograms& programs = engineState.scenePrograms;
    std::vector<ShaderProgram*>& registry = engineState.renderer.programRegistry;
    for (const SceneProgramSpec& spec : sceneProgramSpecs) {
        ShaderProgram*& program = programs.*spec.field;
        if (!program) continue;
        // The program leaves the registry before it is freed, so the registry keeps no pointer to
        // the freed object.
        registry.erase(std::remove(registry.begin(), registry.end(), program), registry.end());
        releaseShaderProgram(program);
        // These fields own their programs. Each is deleted and nulled, so a second call finds
        // nothing left to release.
        delete program;
        program = nullptr;
    }
    if (programs.noiseTexture) {
        programs.noiseTexture->Release();
        programs.noiseTexture = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Constant blocks

std::size_t sceneBlockSize(SceneBlock block) {
    // Only the three 592-byte kinds are named; every other kind is 16 bytes.
    switch (block) {
        case SceneBlock::T592:
        case SceneBlock::M592:
        case SceneBlock::C592:
            return 592;
        default:
            return 16;
    }
}

namespace {

// memcpy writes the float's bytes at any offset of the byte buffer, whatever that offset's
// alignment.
void putFloat(unsigned char* out, std::size_t offset, float value) { std::memcpy(out + offset, &value, sizeof value); }

void putVector(unsigned char* out, std::size_t offset, const float (&v)[4]) {
    std::memcpy(out + offset, v, sizeof v);
}

}  // namespace

void makeSceneBlock(SceneBlock block, unsigned char* out) {
    // Only this block's size is cleared, so out must hold at least that many bytes; every field
    // not written below stays zero.
    std::memset(out, 0, sceneBlockSize(block));
    // Example: timeMs 2500 gives t = 2.5.
    const float t = static_cast<float>(engineState.timeMs) / 1000.0f;
    switch (block) {
        case SceneBlock::T16:
        case SceneBlock::T592:
            putFloat(out, 0, t);
            break;
        case SceneBlock::M592:
        case SceneBlock::C592:
            putFloat(out, 0, t);
            putFloat(out, 4, engineState.bands[0]);
            putFloat(out, 8, engineState.bands[1]);
            putFloat(out, 12, engineState.bands[2]);
            if (block == SceneBlock::C592) {
                const Camera& camera = engineState.camera;
                // Four 16-byte vectors starting at byte 528 end exactly at byte 592, the block's
                // size.
                putVector(out, 528, camera.up);
                putVector(out, 544, camera.right);
                putVector(out, 560, camera.forward);
                putVector(out, 576, camera.position);
            }
            break;
        case SceneBlock::I16:
            // Example: timeMs 2500 gives 0.5, five times slower than t.
            putFloat(out, 0, static_cast<float>(engineState.timeMs) / 5000.0f);
            break;
        case SceneBlock::P16:
            // P16 takes timeSec as it stands rather than deriving it from timeMs.
            putFloat(out, 0, engineState.timeSec);
            break;
        case SceneBlock::O16:
            putFloat(out, 0, t);
            putFloat(out, 4, 0.2f);
            putFloat(out, 8, t);
            putFloat(out, 12, 0.0f);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Renderers

namespace {

// A sceneId of -1 tells drawScene to leave engineState.sceneId as it is.
constexpr std::int32_t kUnchanged = -1;

// Keep leaves the depth state untouched; OffThenOn turns depth off for the pass and back on after
// it.
enum class Depth { Keep, OffThenOn };

// One scene: depth state, sceneId, the constant block, the pass, the depth state after.
void drawScene(ShaderProgram* program, SceneBlock block, std::int32_t sceneId, Depth depth,
               ID3D11ShaderResourceView* const* extraView = nullptr) {
    Renderer& r = engineState.renderer;
    ID3D11DeviceContext* context = r.context;
    // Without a context nothing is done, not even the sceneId update.
    if (!context) return;
    if (depth == Depth::OffThenOn) context->OMSetDepthStencilState(r.depthOffState, 1);
    if (sceneId != kUnchanged) engineState.sceneId = sceneId;
    // The array is sized for the largest block; makeSceneBlock fills and zeroes only the part the
    // block uses.
    unsigned char bytes[kSceneBlockMaxSize];
    makeSceneBlock(block, bytes);
    // The block is uploaded only when the program has a constant buffer. The upload reads that
    // buffer's full size from bytes, which is why this array must never be smaller than it.
    if (program && program->constantBuffer) context->UpdateSubresource(program->constantBuffer, 0, nullptr, bytes, 0, 0);
    // Only Intro passes a view; it is bound to pixel slot 0 before the draw.
    if (extraView) context->PSSetShaderResources(0, 1, extraView);
    drawFullScreen(program);
    if (depth == Depth::OffThenOn) context->OMSetDepthStencilState(r.depthOnState, 1);
}

// Effects act on whatever the scene pass left, in the order each renderer calls them.
void applyEffect(EffectId id) { engineState.postProcessor.apply(id); }

ScenePrograms& programs() { return engineState.scenePrograms; }

void renderIntro() {
    ID3D11ShaderResourceView* noise = programs().noiseTexture;
    // noise is a local copy so that its address can serve as the one-element view array. A texture
    // that failed to load binds a null view.
    drawScene(programs().fractalCloud, SceneBlock::I16, 1, Depth::OffThenOn, &noise);
}

void renderRings() { drawScene(programs().rings, SceneBlock::T592, 14, Depth::OffThenOn); }

void renderCloudTunnel() {
    // The tunnel is drawn with whatever depth state it finds, and then three effects are stacked
    // in this order.
    drawScene(programs().cloudTunnel, SceneBlock::T16, 10, Depth::Keep);
    applyEffect(EffectId::Bloom);
    applyEffect(EffectId::Glitch);
    applyEffect(EffectId::MPEGArtifact);
}

void renderCloudTunnel2() { drawScene(programs().cloudTunnel2, SceneBlock::T592, 11, Depth::Keep); }

void renderCloudTunnelObject() {
    // The background pass uses the 16-byte O16 block and ends with depthOnState set, the state the
    // mesh below is drawn with.
    drawScene(programs().cloudTunnel, SceneBlock::O16, 15, Depth::OffThenOn);
    // The camera and mesh need a context, and drawScene has already returned early without one.
    if (!engineState.renderer.context) return;

    // The camera looks down on the sphere from behind and above; it stays there afterwards.
    Camera& camera = engineState.camera;
    const float position[4] = {0.0f, 3.0f, -6.0f, -4.0f};
    const float forward[4] = {0.0f, -0.5f, 1.0f, 0.0f};
    const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(camera.position, position, sizeof position);
    std::memcpy(camera.forward, forward, sizeof forward);
    std::memcpy(camera.up, up, sizeof up);

    // Tumbling about (1, 1, 1), then drifting on a slow Lissajous path.
    const float s = engineState.timeSec;
    // The world matrix is a rotation about the normalised (1, 1, 1) axis by 2 × timeSec, combined
    // with the translation below, which sits in row 3. At timeSec 0 the offset is (0, 0, 0.3).
    Matrix4 world = matrixRotationAxis(normalize3({1.0f, 1.0f, 1.0f}), 2.0f * s);
    Matrix4 translation = matrixIdentity();
    translation.m[3][0] = static_cast<float>(std::sin(static_cast<double>(s)));
    translation.m[3][1] = 0.6f * static_cast<float>(std::sin(static_cast<double>(0.23f * s)));
    translation.m[3][2] = 0.3f * static_cast<float>(std::cos(static_cast<double>(0.55f * s)));
    world = matrixMultiply(world, translation);

    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    drawMesh(world, tint);
    // Depth is left off after the mesh, unlike the on state that drawScene restores.
    engineState.renderer.context->OMSetDepthStencilState(engineState.renderer.depthOffState, 1);
}

void renderVuvevaredo() { drawScene(programs().vuvevaredo, SceneBlock::C592, 13, Depth::Keep); }

void renderTerrain() { drawScene(programs().terrain, SceneBlock::M592, 12, Depth::Keep); }

void renderVuvevaredo2() {
    // This uses the same program as Vuvevaredo but the M592 block, so no camera vectors are
    // written and they reach the shader as zeros.
    drawScene(programs().vuvevaredo, SceneBlock::M592, 13, Depth::Keep);
    applyEffect(EffectId::FakeDOF);
    applyEffect(EffectId::Bloom);
}

void renderParticles() {
    // kUnchanged keeps the sceneId of whichever scene last set one; all the renderers below do the
    // same.
    drawScene(programs().particles, SceneBlock::P16, kUnchanged, Depth::OffThenOn);
    applyEffect(EffectId::ChromaticAberration);
}

void renderTerrainHeat() { drawScene(programs().terrainHeat, SceneBlock::T592, kUnchanged, Depth::Keep); }

void renderCloudTunnelHeat() { drawScene(programs().cloudTunnelHeat, SceneBlock::T16, kUnchanged, Depth::Keep); }

void renderCloudTunnel2Heat() { drawScene(programs().cloudTunnel2Heat, SceneBlock::T592, kUnchanged, Depth::Keep); }

void renderSmoke() { drawScene(programs().smoke, SceneBlock::T16, kUnchanged, Depth::Keep); }

void renderOcean() { drawScene(programs().ocean, SceneBlock::T16, kUnchanged, Depth::Keep); }

void renderVuvevaredoHeat() { drawScene(programs().vuvevaredoHeat, SceneBlock::T592, kUnchanged, Depth::Keep); }

void renderVuvevaredoTerrainHeat() {
    drawScene(programs().vuvevaredoTerrainHeat, SceneBlock::T592, kUnchanged, Depth::Keep);
    applyEffect(EffectId::FakeDOF);
}

}  // namespace

// The lookup table for runSceneRenderer; names are compared in this order.
const SceneRenderer sceneRenderers[kSceneRendererCount] = {
    {"Intro", &renderIntro},
    {"Rings", &renderRings},
    {"CloudTunnel", &renderCloudTunnel},
    {"CloudTunnel2", &renderCloudTunnel2},
    {"CloudTunnelObject", &renderCloudTunnelObject},
    {"Vuvevaredo", &renderVuvevaredo},
    {"Terrain", &renderTerrain},
    {"Vuvevaredo2", &renderVuvevaredo2},
    {"Particles", &renderParticles},
    {"TerrainHeat", &renderTerrainHeat},
    {"CloudTunnelHeat", &renderCloudTunnelHeat},
    {"CloudTunnel2Heat", &renderCloudTunnel2Heat},
    {"Smoke", &renderSmoke},
    {"Ocean", &renderOcean},
    {"VuvevaredoHeat", &renderVuvevaredoHeat},
    {"VuvevaredoTerrainHeat", &renderVuvevaredoTerrainHeat},
};

bool runSceneRenderer(const char* name) {
    if (!name) return false;
    for (const SceneRenderer& scene : sceneRenderers) {
        // The search uses exact strcmp; the first matching row is run and the search stops there.
        if (std::strcmp(scene.name, name) == 0) {
            scene.render();
            return true;
        }
    }
    return false;
}
