#pragma once
// The named scene renderers: each draws one full-screen shader pass with its own constant
// block (time, music bands, camera), and some set depth states, draw the sphere or apply
// post-process effects afterwards. Also the programs they draw with and the noise texture.

#include <cstddef>
#include <cstdint>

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

// One row of the loading table.
struct SceneProgramSpec {
    ShaderProgram* ScenePrograms::*field;
    const char* sourcePath;
    const char* pixelEntry;
    bool meshLayout;            // the 3D layout (else the 2D quad layout)
    std::uint32_t constantSize;
    int progressAfter;          // loading-bar percentage shown after the row; 0 for none
};
constexpr int kSceneProgramCount = 15;
extern const SceneProgramSpec sceneProgramSpecs[kSceneProgramCount];

// Builds the 15 programs into engineState.scenePrograms in table order (vertex entry "VS"),
// calling `progress` with 40, 50, 60, 70, 80 and 90 after the marked rows (the loading bar).
// A program that does not build comes back incomplete and is kept (see createShaderProgram).
void createScenePrograms(void (*progress)(int percent));
// Row `row` (0-based) of that table alone, with its loading-bar step; nothing for other rows.
void createSceneProgram(int row, void (*progress)(int percent));

// Loads kNoiseTextureFile into engineState.scenePrograms.noiseTexture (left empty on failure).
void loadSceneNoiseTexture();

// Releases every scene program (and takes it out of the program registry) and the noise texture.
// The demo itself releases only the 3D program at exit; this is for tools and tests.
void releaseScenePrograms();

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
std::size_t sceneBlockSize(SceneBlock block);
// Fills out[0 .. sceneBlockSize(block)) from engineState (zero everywhere but the fields above).
void makeSceneBlock(SceneBlock block, unsigned char* out);

// A named scene renderer.
struct SceneRenderer {
    const char* name;
    void (*render)();
};
constexpr int kSceneRendererCount = 16;
// In the order playback compares names.
extern const SceneRenderer sceneRenderers[kSceneRendererCount];

// Runs the renderer whose name equals `name` exactly (case-sensitive) and returns true; an
// unknown name (or null) draws nothing and returns false.
bool runSceneRenderer(const char* name);
