#pragma once
// The named scene renderers. A scene draws one full-screen shader pass with its own constant
// block (time, music bands, camera) into whatever target is bound, never clearing it; some set
// the depth state around the pass, bind the noise texture, draw the sphere or apply post-process
// effects afterwards. Every scene is one row of a table (sceneRenderers) read by one function;
// the only scene with steps of its own ("CloudTunnelObject", the sphere) names them as a small
// function of its row. Also here: the programs the scenes draw with, built from a table of their
// own in the loading order, and the noise texture.

#include <cstddef>
#include <cstdint>
#include <string>

#include "post/post_processor.h"

struct Camera;
struct FrameState;
struct Mesh;
struct Renderer;
struct ShaderProgram;
struct ID3D11ShaderResourceView;

// The scene and 3D programs, one per row of the loading table, in creation order.
struct ScenePrograms {
    ShaderProgram* vuvevaredo = nullptr;             // "Vuvevaredo", "Vuvevaredo2", test mode
    ShaderProgram* terrain = nullptr;                // "Terrain"
    ShaderProgram* terrainHeat = nullptr;            // "TerrainHeat"
    ShaderProgram* cloudTunnel2 = nullptr;           // "CloudTunnel2"
    ShaderProgram* rings = nullptr;                  // "Rings"
    ShaderProgram* cloudTunnel = nullptr;            // "CloudTunnel", "CloudTunnelObject"
    ShaderProgram* fractalCloud = nullptr;           // "Intro"
    ShaderProgram* particles = nullptr;              // "Particles"
    ShaderProgram* cloudTunnelHeat = nullptr;        // "CloudTunnelHeat"
    ShaderProgram* cloudTunnel2Heat = nullptr;       // "CloudTunnel2Heat"
    ShaderProgram* smoke = nullptr;                  // "Smoke"
    ShaderProgram* ocean = nullptr;                  // "Ocean"
    ShaderProgram* vuvevaredoHeat = nullptr;         // "VuvevaredoHeat"
    ShaderProgram* vuvevaredoTerrainHeat = nullptr;  // "VuvevaredoTerrainHeat"
    ShaderProgram* mesh = nullptr;                   // the sphere (drawMesh)
    // kNoiseTextureFile, bound on pixel resource slot 0 by "Intro"; empty when it failed to load.
    ID3D11ShaderResourceView* noiseTexture = nullptr;
};

// ---- constant blocks -----------------------------------------------------------------------

// The scene constant blocks. t = timeMs / 1000 in float arithmetic; fields are floats.
enum class SceneBlock {
    T16,   // t
    T592,  // t
    M592,  // t, bands 0..2
    C592,  // t, bands 0..2; camera up, right, forward, position at bytes 528, 544, 560, 576
    I16,   // timeMs / 5000
    P16,   // timeSec
    O16,   // t, 0.2, t, 0
};
constexpr std::size_t kSceneBlockMaxSize = 592;
// Byte size of a block: 16 or 592.
constexpr std::size_t sceneBlockSize(SceneBlock block) {
    return block == SceneBlock::T592 || block == SceneBlock::M592 || block == SceneBlock::C592 ? 592 : 16;
}
// Fills out[0 .. sceneBlockSize(block)) from the frame and the camera (zero everywhere but the
// fields above).
void makeSceneBlock(SceneBlock block, const FrameState& frame, const Camera& camera, unsigned char* out);

// ---- the programs --------------------------------------------------------------------------

// One row of the loading table. Its constant size is the size of the block its scenes fill
// (sceneProgramConstantSize); the 3D program takes one float4.
struct SceneProgramSpec {
    ShaderProgram* ScenePrograms::*field;
    const char* sourcePath;
    const char* pixelEntry;
    bool meshLayout;   // the 3D layout (else the 2D quad layout)
    int progressAfter;  // loading-bar percentage shown after the row; 0 for none
};
constexpr int kSceneProgramCount = 15;
extern const SceneProgramSpec sceneProgramSpecs[kSceneProgramCount];
// The constant buffer size of row `row` (0-based): 16 or 592.
std::uint32_t sceneProgramConstantSize(int row);

// Builds the 15 programs into `programs` in table order (vertex entry "VS"), calling `progress`
// with 40, 50, 60, 70, 80 and 90 after the marked rows (the loading bar). A program that does
// not build comes back incomplete and is kept (see createShaderProgram); the result is false
// then, with `why` (when given) naming each such program, one per line.
bool createScenePrograms(Renderer& renderer, ScenePrograms& programs, void (*progress)(int percent),
                         std::string* why = nullptr);
// Row `row` (0-based) of that table alone, with its loading-bar step; false for other rows or
// when the program did not build completely (`why` says why).
bool createSceneProgram(Renderer& renderer, ScenePrograms& programs, int row, void (*progress)(int percent),
                        std::string* why = nullptr);

// Loads kNoiseTextureFile into programs.noiseTexture (left empty, and false with `why`, on
// failure; an earlier view is let go first).
bool loadSceneNoiseTexture(const Renderer& renderer, ScenePrograms& programs, std::string* why = nullptr);

// Releases every scene program (and takes it out of the program registry) and the noise texture.
// The demo itself releases only the 3D program at exit; this is for tools and tests, and for
// rebuilding the programs while the engine runs.
void releaseScenePrograms(Renderer& renderer, ScenePrograms& programs);

// ---- the renderers -------------------------------------------------------------------------

// What a scene draws with and what it changes: the renderer it draws with, the post-processor its
// effects go through, its programs and the sphere, the frame (it reads the clock and the bands
// and sets sceneId) and the camera (read by "Vuvevaredo", set by "CloudTunnelObject").
struct SceneContext {
    const Renderer& renderer;
    PostProcessor& postProcessor;
    const ScenePrograms& programs;
    const Mesh* sphere;  // null when it failed to load
    FrameState& frame;
    Camera& camera;
};

constexpr std::int32_t kSceneIdUnchanged = -1;

enum class SceneDepth {
    Keep,       // the depth state is left as it is
    OffThenOn,  // depthOffState for the pass, depthOnState after it
};

// One named scene, in the order playback compares names: draw the pass (depth rule, sceneId,
// constant block, the extra view on pixel resource slot 0), then the extra steps, then the
// effects in order.
struct SceneRenderer {
    const char* name;
    ShaderProgram* ScenePrograms::*program;
    SceneBlock block;
    std::int32_t sceneId;  // kSceneIdUnchanged: the scene leaves sceneId as it was
    SceneDepth depth;
    ID3D11ShaderResourceView* ScenePrograms::*extraView;  // null member: none
    void (*after)(const SceneContext& context);          // the extra steps, or null
    EffectId effectsAfter[3];                            // EffectId{} ends the list
};
constexpr int kSceneRendererCount = 16;
extern const SceneRenderer sceneRenderers[kSceneRendererCount];

// Draws one scene.
void runScene(const SceneRenderer& scene, const SceneContext& context);
// Runs the renderer whose name equals `name` exactly (case-sensitive) and returns true; an
// unknown name (or null) draws nothing and returns false.
bool runSceneRenderer(const SceneContext& context, const char* name);
