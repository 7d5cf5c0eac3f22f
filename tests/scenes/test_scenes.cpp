// The scene renderers and the sphere on the real graphics layer, headless: the programs built
// from the demo's own shader sources, each scene's constant block, sceneId and depth states as
// the renderer uploads and binds them, the sphere's bindings, and every scene's picture read back.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "tests/support/fake_device.h"
#include "tests/support/read_back.h"
#include "tests/support/runnable_folder.h"
#include "platform/gpu/d3d11.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "render/math3d.h"
#include "render/mesh.h"
#include "render/render_target.h"
#include "render/scene_constants.h"
#include "render/scene_resources.h"
#include "render/shader_package.h"
#include "render/shader_source.h"
#include "render/shader_program.h"
#include "textures/dds.h"
#include "textures/image_texture.h"
#include "scenes/scenes.h"
#include "tools/ddsgen/dds_writer.h"
#include "tools/meshgen/sphere_mesh.h"
#include "tools/texgen/texgen.h"

namespace {

// Builds the demo's real device, shader programs, textures and sphere once per suite in a scratch
// folder, then drives the scene renderers through the shared global engineState. SetUpTestSuite
// must pack the shaders and write the generated content before the device, programs, noise texture
// and mesh are created, because those loaders read the files just written; TearDownTestSuite
// releases everything in reverse. SetUp resets the clock, band levels, camera and sceneId that
// tests overwrite, because every test shares the one engineState. Tests either run a scene under a
// fake::Tap, with nameObjects mapping handles to readable names so recorded calls compare as
// strings, or read the picture back and judge it with statsOf.
constexpr int kWidth = 160;
// 160 by 90 is 16:9, so the projection the drawMesh test checks has aspect 1.7777778 and w =
// 2.414214 / 1.7777778 = 1.357995.
constexpr int kHeight = 90;

std::string repoDir() {
    // A set, non-empty LV_SOURCE_DIR wins; if the variable is unset or empty, the path baked in at
    // build time as LV_REPO_DIR is used.
    const char* root = std::getenv("LV_SOURCE_DIR");
    return root && *root ? root : LV_REPO_DIR;
}

ID3D11ShaderResourceView* loadDds(const wchar_t* path) {
    std::unique_ptr<std::uint8_t[]> data;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t size = 0;
    // The view starts null and is only written by createTextureFromDds, so a file that fails to
    // load yields null, which callers store as "no cube map".
    ID3D11ShaderResourceView* view = nullptr;
    if (SUCCEEDED(loadDdsFile(path, &data, &header, &bits, &size)))
        createTextureFromDds(engineState.renderer.device, header, bits, size, &view);
    return view;
}

bool writeBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = lv::openFile(path, "wb");
    if (!f) return false;
    // The write counts as complete only if every byte went out; the file is closed either way so
    // the handle is never left open.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failed close (for example a flush error) also reports false, even when fwrite wrote
    // everything.
    return std::fclose(f) == 0 && ok;
}

// Every shader source of the content folder as Shaders/<stem>.shader, as the content build packs them.
bool packShaders() {
    // Stays false unless at least one source was packed, so an empty or wrong shaders folder fails
    // the suite set-up instead of passing with nothing built.
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(repoDir() + "/content/shaders")) {
        const std::filesystem::path& p = entry.path();
        // Only .hlsl and .fx files are packed; anything else in the folder is skipped.
        if (p.extension() != ".hlsl" && p.extension() != ".fx") continue;
        std::string error;
        // The package name keeps only the stem, so content/shaders/Shaders3D.hlsl becomes
        // Shaders/Shaders3D.shader.
        const std::string package = "Shaders/" + p.stem().string() + ".shader";
        // The first source that fails to pack stops the loop and prints its error, so one broken
        // shader fails the whole set-up.
        if (!packShaderSource(p.string(), package, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        any = true;
    }
    return any;
}

// The demo's sphere, noise texture and environment textures, from the content generators.
bool writeContent() {
    // Uses the same radius, segment and ring constants as the demo's sphere, so the loaded mesh
    // matches what the show draws.
    const meshgen::SphereMesh sphere =
        meshgen::makeUvSphere(meshgen::kSphereRadius, meshgen::kSphereSegments, meshgen::kSphereRings);
    if (!writeBytes("Data/sphere1.vbo", meshgen::encodeVbo(sphere))) return false;
    if (!writeBytes("Data/noise.png", texgen::encodePng(texgen::makeNoise()))) return false;
    if (!writeBytes("Data/seafloor.dds", ddsgen::ddsBc1Texture2D(ddsgen::mipChain(ddsgen::makeSeafloor()))))
        return false;
    const std::array<texgen::Image, 6> faces = ddsgen::makeLobbyCube();
    std::array<std::vector<texgen::Image>, 6> faceMips;
    // Each of the six cube faces gets its own mip chain before the six are packed together as one
    // cube-map DDS.
    for (int i = 0; i < 6; ++i) faceMips[i] = ddsgen::mipChain(faces[i]);
    if (!writeBytes("Data/LobbyCube.dds", ddsgen::ddsRgba8Cube(faceMips))) return false;
    // The post-process textures of the effects that follow some scenes.
    return writeBytes("Data/OstrelGrain5.png", texgen::encodePng(texgen::makeGrain())) &&
           writeBytes("Data/ZEB_lensdirt_proba.png", texgen::encodePng(texgen::makeLensDirt())) &&
           writeBytes("Data/LUT2.png", texgen::encodePng(texgen::makeLut()));
}

std::vector<float> readBack(ID3D11Texture2D* texture) {
    // The result holds four floats (RGBA) per pixel, row by row, so pixel (x, y) starts at (y *
    // kWidth + x) * 4, as the sphere test indexes it.
    return readBackPicture(engineState.renderer.device, engineState.renderer.context, texture).rgba;
}

struct PictureStats {
    // Cleared as soon as any pixel has a NaN or infinite red, green or blue; alpha is never
    // checked.
    bool finite = true;
    float maxLuma = 0.0f;
    // Zero for a flat picture of one colour, which is how the tests tell a real image from a fill.
    float deviation = 0.0f;  // standard deviation of the luminance
};

// Averages luminance from Rec. 709 weights over red, green and blue, ignoring alpha, and returns
// its maximum and standard deviation. Variance comes from E[luma²] - mean², clamped at zero so
// float rounding cannot give a negative root. Example: two pixels with luma 0 and 1 give mean 0.5,
// mean of squares 0.5, variance 0.25, deviation 0.5. An empty vector gives all zeros with finite
// still true.
PictureStats statsOf(const std::vector<float>& px) {
    PictureStats s;
    double sum = 0, sumSq = 0;
    const std::size_t n = px.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &px[i * 4];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) s.finite = false;
        const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
        s.maxLuma = std::max(s.maxLuma, luma);
        sum += luma;
        sumSq += double(luma) * luma;
    }
    const double mean = n ? sum / n : 0.0;
    s.deviation = n ? float(std::sqrt(std::max(0.0, sumSq / n - mean * mean))) : 0.0f;
    return s;
}

float floatAt(const std::string& bytes, std::size_t offset) {
    float v = 0;
    // An offset whose four bytes would run past the end leaves v at 0, so a short upload reads as
    // zeros instead of out of bounds.
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void setCamera(const float (&position)[4], const float (&forward)[4], const float (&right)[4], const float (&up)[4]) {
    Camera& c = engineState.camera;
    // Each argument is a reference to a four-float array, so sizeof gives 16 bytes and exactly
    // four floats are copied into each camera vector.
    std::memcpy(c.position, position, sizeof position);
    std::memcpy(c.forward, forward, sizeof forward);
    std::memcpy(c.right, right, sizeof right);
    std::memcpy(c.up, up, sizeof up);
}

// The camera as the frame loop's camera update leaves it.
void standardCamera() { setCamera({0, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}); }

void setTime(std::uint32_t ms) {
    // Keeps the millisecond and second clocks in step: 2500 ms gives 2.5 s.
    engineState.timeMs = ms;
    engineState.timeSec = float(ms) / 1000.0f;
}

// Music-like band levels: strong low bands, weaker highs.
void setBands() {
    // Band 0 is 0.8 and each band is 0.02 lower, down to 0.18 for band 31.
    for (int i = 0; i < 32; ++i) engineState.bands[i] = 0.8f - 0.02f * float(i);
}

// Fixture for the tests that need the device; its statics hold everything built once in
// SetUpTestSuite and shared by every test of the suite.
class SceneTest : public ::testing::Test {
protected:
    // gtest runs this once before the first SceneTest test. An ASSERT failure returns from the
    // function early, leaving later objects unbuilt, and SetUp then fails each test on the null
    // context.
    static void SetUpTestSuite() {
        folder = new ScratchFolder();
        ASSERT_TRUE(folder->ok());
        ASSERT_TRUE(packShaders());
        ASSERT_TRUE(writeContent());
        // Renderer and scene programs go back to their defaults so nothing from an earlier suite
        // is reused.
        engineState.renderer = Renderer{};
        engineState.scenePrograms = ScenePrograms{};
        // The log is cleared right before program creation so buildMessages counts only messages
        // from building the scene programs.
        lv::MessageLog::clear();
        window = lv::createOffscreenWindow(kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(createDevice(engineState.renderer, window, kWidth, kHeight, true));
        // Each loading-bar percentage createScenePrograms reports is recorded; the first test
        // expects the steps 40 through 90.
        createScenePrograms(engineState.renderer, engineState.scenePrograms, [](int percent) { progressSeen.push_back(percent); });
        buildMessages = lv::MessageLog::count();
        loadSceneNoiseTexture(engineState.renderer, engineState.scenePrograms);
        // loadMesh returns null on a missing or bad file or no device (see
        // FailedMeshLoadIsSkipped), so later code checks sphereMesh before using it.
        engineState.sphereMesh = loadMesh(engineState.renderer.device, kSphereMeshScale);
        // The sphere's cube map, as the loading sequence attaches it.
        if (engineState.sphereMesh) engineState.sphereMesh->cubeMapTexture = loadDds(L"Data/LobbyCube.dds");
        createRenderTarget(engineState.renderer.device, kWidth, kHeight, &target);
        // Cleared again so postMessages counts only what the post-processor's init logs.
        lv::MessageLog::clear();
        engineState.postProcessor.init(engineState.renderer);
        postMessages = lv::MessageLog::count();
    }
    // Releases in reverse order of creation: post-processor, render target, mesh and programs all
    // go while the device still exists, then the device, then the window. The renderer is reset so
    // a later suite starts empty.
    static void TearDownTestSuite() {
        engineState.postProcessor.release(engineState.renderer);
        releaseRenderTarget(&target);
        releaseMesh(engineState.sphereMesh);
        engineState.sphereMesh = nullptr;
        releaseScenePrograms(engineState.renderer, engineState.scenePrograms);
        shutdownDevice(engineState.renderer);
        lv::destroyWindow(window);
        window = nullptr;
        engineState.renderer = Renderer{};
        delete folder;
        folder = nullptr;
    }
    // Every test starts from the same state because tests change the shared engineState: sceneId
    // 10, no post chain active, 2500 ms, the standard bands and the standard camera.
    void SetUp() override {
        // A null context means the suite set-up failed; asserting here fails each test instead of
        // crashing on it.
        ASSERT_NE(engineState.renderer.context, nullptr);
        engineState.sceneId = 10;
        engineState.postProcessor.chainActive = false;
        setTime(2500);
        setBands();
        standardCamera();
    }

    // Clears the scene target to black and the depth to 1, binds them with a full viewport and
    // sends the frame constants, as a frame does before the timeline plays.
    void beginPicture() {
        // Frame constants are uploaded from engineState at the end, so a test wanting them to
        // reflect its time or camera must set those before calling this.
        Renderer& r = engineState.renderer;
        const FLOAT black[4] = {0, 0, 0, 0};
        r.context->ClearRenderTargetView(target.renderTargetView, black);
        r.context->ClearDepthStencilView(r.depthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
        r.context->OMSetRenderTargets(1, &target.renderTargetView, r.depthStencilView);
        const D3D11_VIEWPORT full = {0, 0, float(kWidth), float(kHeight), 0, 1};
        r.context->RSSetViewports(1, &full);
        // Starts with the depth test on, the state the scene rows' expected depth changes are
        // compared against.
        r.context->OMSetDepthStencilState(r.depthOnState, 1);
        uploadFrameConstants(engineState.renderer, engineState);
    }

    // Runs `name` through a tap that names the objects a scene binds; the calls it made.
    fake::Recorder runTapped(const char* name, bool* matched = nullptr) {
        fake::Tap tap(engineState.renderer.context);
        nameObjects(tap.calls);
        const bool found = runSceneRenderer(engineSceneContext(), name);
        if (matched) *matched = found;
        return tap.calls;
    }

    // Names each scene program's four objects after its source file's stem plus .cb, .vs, .ps or
    // .layout; a source Shaders3D.hlsl gives Shaders3D.vs, as the drawMesh test expects. The
    // sphere's buffers and textures are named only when the mesh loaded.
    static void nameObjects(fake::Recorder& tap) {
        const Renderer& r = engineState.renderer;
        tap.name(r.depthOnState, "depthOn");
        tap.name(r.depthOffState, "depthOff");
        tap.name(r.cullBackState, "cullBack");
        tap.name(r.cullFrontState, "cullFront");
        tap.name(r.samplerWrap, "wrap");
        tap.name(r.transformConstantsBuffer, "transform");
        tap.name(r.materialConstantsBuffer, "material");
        tap.name(r.defaultTexture, "default");
        tap.name(engineState.scenePrograms.noiseTexture, "noise");
        for (const SceneProgramSpec& spec : sceneProgramSpecs) {
            const ShaderProgram* p = engineState.scenePrograms.*spec.field;
            const std::string stem = std::filesystem::path(spec.sourcePath).stem().string();
            tap.name(p->constantBuffer, stem + ".cb");
            tap.name(p->vertexShader, stem + ".vs");
            tap.name(p->pixelShader, stem + ".ps");
            tap.name(p->inputLayout, stem + ".layout");
        }
        if (const Mesh* m = engineState.sphereMesh) {
            tap.name(m->vertexBuffer, "vertices");
            tap.name(m->indexBuffer, "indices");
            tap.name(m->cubeMapTexture, "cube");
            tap.name(m->baseTexture, "base");
        }
    }

    // Owns the scratch directory that relative Data/ and Shaders/ paths are written to and read
    // from for the whole suite.
    static ScratchFolder* folder;
    static HWND window;
    static RenderTarget target;
    // Filled by the progress callback during program creation and never cleared afterwards.
    static std::vector<int> progressSeen;
    // Messages logged while building the scene programs; the first test expects zero.
    static int buildMessages;
    // Messages logged by the post-processor's init; the effects test expects zero.
    static int postMessages;
};

ScratchFolder* SceneTest::folder = nullptr;
HWND SceneTest::window = nullptr;
// Filled in by createRenderTarget in SetUpTestSuite; its texture is what picture tests read back.
RenderTarget SceneTest::target;
std::vector<int> SceneTest::progressSeen;
int SceneTest::buildMessages = 0;
int SceneTest::postMessages = 0;

}  // namespace

TEST_F(SceneTest, ProgramsBuildInTableOrderWithTheLoadingBarSteps) {
    // Any logged message during the build fails here, and the last one is printed for diagnosis.
    EXPECT_EQ(buildMessages, 0) << lv::MessageLog::last();
    EXPECT_EQ(progressSeen, (std::vector<int>{40, 50, 60, 70, 80, 90}));
    const std::vector<ShaderProgram*>& registry = engineState.renderer.programRegistry;
    // The registry must hold the three 2D programs ahead of every scene program, so index 3 + i is
    // the program of row i.
    ASSERT_GE(registry.size(), size_t(3 + kSceneProgramCount));
    for (int i = 0; i < kSceneProgramCount; ++i) {
        const SceneProgramSpec& spec = sceneProgramSpecs[i];
        SCOPED_TRACE(spec.sourcePath);
        const ShaderProgram* p = engineState.scenePrograms.*spec.field;
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->vertexShader, nullptr);
        EXPECT_NE(p->pixelShader, nullptr);
        EXPECT_NE(p->inputLayout, nullptr);
        EXPECT_NE(p->constantBuffer, nullptr);
        EXPECT_EQ(p->pixelEntry, spec.pixelEntry);
        EXPECT_EQ(p->vertexEntry, "VS");
        // Rows whose pixel entry is RM_PS get 592-byte constant blocks; every other row gets 16
        // bytes.
        EXPECT_EQ(p->constantSize, std::string(spec.pixelEntry) == "RM_PS" ? 592u : 16u);
        // The mesh layout has three input elements; the full-screen layouts have two.
        EXPECT_EQ(p->layoutCount, spec.meshLayout ? 3u : 2u);
        EXPECT_EQ(registry[3 + i], p);  // after the three 2D programs, in table order
    }
    // The last table row is the 3D mesh program used by drawMesh, not a scene backdrop.
    EXPECT_TRUE(sceneProgramSpecs[kSceneProgramCount - 1].meshLayout);
    EXPECT_STREQ(sceneProgramSpecs[kSceneProgramCount - 1].pixelEntry, "DiffuseTextureCubemapPS");
    EXPECT_NE(engineState.scenePrograms.noiseTexture, nullptr);
    ASSERT_NE(engineState.sphereMesh, nullptr);
    // The index count must be a multiple of three, one triple per triangle.
    EXPECT_EQ(engineState.sphereMesh->indexCount % 3, 0);
}

// The blocks at 2500 ms: T16 and T592 start with 2.5, I16 with 0.5, P16 takes the music clock's
// seconds, M592 and C592 carry bands 0..2, C592 the camera's up, right, forward and position at
// bytes 528..591; every other byte is zero.
TEST(SceneBlocks, HoldTheClockTheBandsAndTheCamera) {
    // A plain FrameState, not engineState, so this test needs no device.
    FrameState frame;
    frame.timeMs = 2500;
    // timeSec is deliberately not timeMs / 1000, so P16 reading 2.504 proves it takes the seconds
    // clock while T16 and the rest read 2.5 from the milliseconds.
    frame.timeSec = 2.504f;
    // Band 3 is set to 9.0 so that a block copying more than three bands would show it instead of
    // the expected zero.
    frame.bands[0] = 0.25f, frame.bands[1] = 0.5f, frame.bands[2] = 0.75f, frame.bands[3] = 9.0f;
    Camera camera;
    // Distinct values in every component, including the position's fourth, so a swapped or shifted
    // vector is caught.
    const float position[4] = {1, 2, 3, 4}, forward[4] = {5, 6, 7, 0}, right[4] = {8, 9, 10, 0}, up[4] = {11, 12, 13, 0};
    std::memcpy(camera.position, position, sizeof position);
    std::memcpy(camera.forward, forward, sizeof forward);
    std::memcpy(camera.right, right, sizeof right);
    std::memcpy(camera.up, up, sizeof up);
    const struct {
        SceneBlock block;
        std::vector<float> head;  // the first floats; the camera's 16 follow at float 132 in C592
        bool camera;
    } cases[] = {
        {SceneBlock::T16, {2.5f}, false},
        {SceneBlock::T592, {2.5f}, false},
        {SceneBlock::I16, {0.5f}, false},
        {SceneBlock::P16, {2.504f}, false},
        {SceneBlock::O16, {2.5f, 0.2f, 2.5f, 0.0f}, false},
        {SceneBlock::M592, {2.5f, 0.25f, 0.5f, 0.75f}, false},
        {SceneBlock::C592, {2.5f, 0.25f, 0.5f, 0.75f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.block));
        unsigned char bytes[kSceneBlockMaxSize];
        // Filling with 0xAB first shows both that makeSceneBlock writes every byte of the block
        // (zeros where nothing else belongs) and that it writes nothing past the block's size.
        std::memset(bytes, 0xAB, sizeof bytes);
        makeSceneBlock(c.block, frame, camera, bytes);
        std::vector<float> expected(sceneBlockSize(c.block) / 4, 0.0f);
        for (std::size_t i = 0; i < c.head.size(); ++i) expected[i] = c.head[i];
        if (c.camera) {
            // The camera goes in up, right, forward, position order; float 132 is byte 528, so the
            // 16 floats end at byte 591.
            const float order[16] = {11, 12, 13, 0, 8, 9, 10, 0, 5, 6, 7, 0, 1, 2, 3, 4};
            for (int i = 0; i < 16; ++i) expected[132 + i] = order[i];
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            float v;
            std::memcpy(&v, bytes + i * 4, 4);
            EXPECT_EQ(v, expected[i]) << "byte " << i * 4;
        }
        // The byte just past the block can only be checked for blocks smaller than the buffer; a
        // 592-byte block may fill it.
        if (sceneBlockSize(c.block) < kSceneBlockMaxSize) {
            EXPECT_EQ(bytes[sceneBlockSize(c.block)], 0xAB);
        }
    }
}

// The scene table's rows: distinct names; every scene program drawn by a scene, and built with
// the size of the blocks its scenes fill.
TEST(SceneTable, NamesAreDistinctAndProgramsFitTheirBlocks) {
    std::set<std::string> names;
    // insert returns false in second for a name already seen, so any duplicate name fails and is
    // printed.
    for (const SceneRenderer& scene : sceneRenderers) EXPECT_TRUE(names.insert(scene.name).second) << scene.name;
    for (int row = 0; row < kSceneProgramCount; ++row) {
        const SceneProgramSpec& spec = sceneProgramSpecs[row];
        SCOPED_TRACE(spec.sourcePath);
        int scenes = 0;
        for (const SceneRenderer& scene : sceneRenderers) {
            // scene.program and spec.field are both pointers to members of ScenePrograms, so
            // equality means the scene draws with that row's program.
            if (scene.program != spec.field) continue;
            ++scenes;
            // Each scene's block must be exactly the size its program's constant buffer was built
            // with.
            EXPECT_EQ(sceneBlockSize(scene.block), sceneProgramConstantSize(row)) << scene.name;
        }
        // Every full-screen program must be used by at least one scene, and the mesh-layout
        // program by none.
        EXPECT_EQ(scenes > 0, !spec.meshLayout) << "every scene program is drawn by a scene; the 3D one by none";
    }
}

// Every scene as its row says: the block it uploads to its program (makeSceneBlock's bytes), the
// sceneId it leaves, the depth states around its pass and the sphere after it where it has one.
TEST_F(SceneTest, EveryRowDrawsItsBlockSceneIdAndDepthStates) {
    // One cleared target for all rows; the checks here are on recorded calls, not on the picture.
    beginPicture();
    for (const SceneRenderer& scene : sceneRenderers) {
        SCOPED_TRACE(scene.name);
        // Clock, bands, camera and sceneId are reset for every row because scenes may change them,
        // for example CloudTunnelObject placing its own camera.
        engineState.timeMs = 2500;
        engineState.timeSec = 2.504f;
        engineState.bands[0] = 0.25f, engineState.bands[1] = 0.5f, engineState.bands[2] = 0.75f;
        setCamera({1, 2, 3, 4}, {5, 6, 7, 0}, {8, 9, 10, 0}, {11, 12, 13, 0});
        // 99 is a sentinel: a row that leaves sceneId alone must leave exactly 99.
        engineState.sceneId = 99;
        unsigned char expected[kSceneBlockMaxSize];
        // The expected block is built from the same state the scene will read, so the upload must
        // match it byte for byte.
        makeSceneBlock(scene.block, engineState, engineState.camera, expected);

        bool matched = false;
        fake::Recorder tap = runTapped(scene.name, &matched);
        ASSERT_TRUE(matched);
        const ShaderProgram* program = engineState.scenePrograms.*scene.program;
        // Exactly one upload to the scene's own constant buffer per run.
        ASSERT_EQ(tap.uploads.count(program->constantBuffer), 1u);
        EXPECT_EQ(tap.uploads[program->constantBuffer],
                  std::string(reinterpret_cast<const char*>(expected), sceneBlockSize(scene.block)));
        EXPECT_EQ(engineState.sceneId, scene.sceneId == kSceneIdUnchanged ? 99 : scene.sceneId);

        std::vector<std::string> depthAndDraws;
        for (const std::string& line : tap.lines)
            if (line.rfind("OMSetDepthStencilState", 0) == 0 || line.rfind("Draw", 0) == 0) depthAndDraws.push_back(line);
        // A scene with default depth handling only issues its full-screen draw of 4 vertices from
        // vertex 0.
        std::vector<std::string> want = {"Draw 4 0"};
        if (scene.depth == SceneDepth::OffThenOn)
            want = {"OMSetDepthStencilState depthOff 1", "Draw 4 0", "OMSetDepthStencilState depthOn 1"};
        // Rows with a follow-up draw the sphere with all its indices and then turn the depth test
        // off.
        if (scene.after)  // the sphere, drawn with depth on, and the depth test off after it
            for (const std::string& line : {"DrawIndexed " + std::to_string(engineState.sphereMesh->indexCount) + " 0 0",
                                            std::string("OMSetDepthStencilState depthOff 1")})
                want.push_back(line);
        // The effects after a scene draw passes of their own (EffectsAfterScenesRunInOrderOnTheChain).
        if (scene.effectsAfter[0] == EffectId{}) EXPECT_EQ(depthAndDraws, want);
        else EXPECT_EQ(std::vector<std::string>(depthAndDraws.begin(), depthAndDraws.begin() + want.size()), want);
    }
}

// "Intro" binds the noise texture on pixel resource slot 0 before its pass.
TEST_F(SceneTest, IntroBindsTheNoiseTextureBeforeItsPass) {
    beginPicture();
    const fake::Recorder tap = runTapped("Intro");
    std::vector<std::string> relevant;
    for (const std::string& line : tap.lines)
        if (line.rfind("PSSetShaderResources", 0) == 0 || line.rfind("Draw", 0) == 0 ||
            line.rfind("PSSetShader ", 0) == 0)
            relevant.push_back(line);
    // The noise texture must be bound to slot 0 before the pixel shader is set and before the
    // draw.
    EXPECT_EQ(relevant, (std::vector<std::string>{"PSSetShaderResources 0 1 noise", "PSSetShader FractalCloud.ps",
                                                  "Draw 4 0"}));
}

// sceneId: only the scenes with a number set it, and it stays set for the frames after.
TEST_F(SceneTest, SceneIdOnlyChangesWithNumberedScenes) {
    beginPicture();
    // Set explicitly so the first check shows Intro changing it to 1.
    engineState.sceneId = 10;
    runTapped("Intro");
    EXPECT_EQ(engineState.sceneId, 1);
    // CloudTunnel has no scene number, so the 1 left by Intro must give way only to a numbered
    // scene; here it returns to 10.
    runTapped("CloudTunnel");
    EXPECT_EQ(engineState.sceneId, 10);
    for (const char* name : {"TerrainHeat", "CloudTunnelHeat", "Particles", "Smoke", "Ocean", "VuvevaredoHeat",
                             "CloudTunnel2Heat", "VuvevaredoTerrainHeat", "TerrainHeat"}) {
        runTapped(name);
        EXPECT_EQ(engineState.sceneId, 10) << name;
    }
}

// Names are compared exactly: another case, extra spaces, a prefix or nothing draws nothing.
TEST_F(SceneTest, UnknownOrWrongCaseNamesDrawNothing) {
    beginPicture();
    engineState.sceneId = 7;
    // Covers wrong case, leading and trailing spaces, a prefix ("Cloud"), a longer name
    // ("CloudTunnelObjects"), the empty string and a name from another table.
    for (const char* name : {"intro", "INTRO", "Intro ", " Intro", "Cloud", "CloudTunnelObjects", "", "Notify"}) {
        bool matched = true;
        const fake::Recorder tap = runTapped(name, &matched);
        EXPECT_FALSE(matched) << '"' << name << '"';
        // An unmatched name must make no context call at all, not even state changes.
        EXPECT_TRUE(tap.lines.empty()) << '"' << name << '"';
    }
    bool matched = true;
    // A null name is handled too: no match and no calls.
    const fake::Recorder tap = runTapped(nullptr, &matched);
    EXPECT_FALSE(matched);
    EXPECT_TRUE(tap.lines.empty());
    // None of the failed lookups may touch sceneId.
    EXPECT_EQ(engineState.sceneId, 7);
}

// Every scene paints a real picture while the show plays it (its spans in content/timeline.json,
// a quarter and three quarters in): not black, not one flat colour, no NaN or infinity.
TEST_F(SceneTest, EveryScenePaintsAPicture) {
    struct Case {
        const char* name;
        std::uint32_t start, end;
    };
    const Case cases[] = {
        {"Intro", 0, 7500},
        {"Ocean", 7500, 11250},
        {"Smoke", 11250, 13125},
        {"Particles", 13125, 15000},
        {"CloudTunnel", 15000, 18750},
        {"CloudTunnel2", 18750, 20625},
        {"CloudTunnelHeat", 20625, 21562},
        {"CloudTunnel2Heat", 21562, 22500},
        {"Vuvevaredo2", 22500, 26250},
        {"Terrain", 26250, 30000},
        {"Rings", 30000, 31875},
        {"CloudTunnelObject", 31875, 33750},
        {"TerrainHeat", 33750, 34687},
        {"VuvevaredoHeat", 34687, 35625},
        {"Vuvevaredo", 35625, 37500},
        {"VuvevaredoTerrainHeat", 37500, 41250},
    };
    // The table must list every scene renderer, so a new scene fails here until its span is added.
    ASSERT_EQ(std::size(cases), size_t(kSceneRendererCount));
    for (const Case& c : cases) {
        // Samples a quarter and three quarters into each span, with integer division: Intro (0 to
        // 7500) is drawn at 1875 and 5625 ms, Ocean (7500 to 11250) at 8437 and 10312 ms.
        for (std::uint32_t ms : {c.start + (c.end - c.start) / 4, c.start + (c.end - c.start) * 3 / 4}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ms) + " ms");
            setTime(ms);
            standardCamera();
            beginPicture();
            ASSERT_TRUE(runSceneRenderer(engineSceneContext(), c.name));
            const PictureStats s = statsOf(readBack(target.texture));
            EXPECT_TRUE(s.finite);
            // A peak luma above 0.05 rules out an all-black picture, and a deviation above 0.005
            // rules out one flat colour.
            EXPECT_GT(s.maxLuma, 0.05f);
            EXPECT_GT(s.deviation, 0.005f);
        }
    }
}

// drawMesh: constants and bindings in order for a mesh without a base texture and with a cube
// map, then with its own base texture, no cube map and front faces culled.
TEST_F(SceneTest, DrawMeshBindsConstantsBuffersTexturesAndStates) {
    Mesh* mesh = engineState.sphereMesh;
    ASSERT_NE(mesh, nullptr);
    const std::string n = std::to_string(mesh->indexCount);
    beginPicture();
    // The same camera CloudTunnelObject sets: eye at (0, 3, -6), looking along (0, -0.5, 1).
    setCamera({0, 3, -6, -4}, {0, -0.5f, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0});
    Matrix4 world = matrixIdentity();
    // Row 3 holds the translation, so this moves the mesh 0.25 along x; after transposition it
    // appears as float 3 of the upload.
    world.m[3][0] = 0.25f;
    const float tint[4] = {1, 0.5f, 0.25f, 1};

    // The mesh's own cube map for slot 1, and a base texture of our own.
    ID3D11ShaderResourceView* const cube = mesh->cubeMapTexture;
    ASSERT_NE(cube, nullptr);
    ID3D11ShaderResourceView* base = nullptr;
    // A base texture of the test's own, released at the end of the test.
    ASSERT_TRUE(SUCCEEDED(loadImageTexture(engineState.renderer.device, L"Data/noise.png", &base)));

    struct Case {
        bool cullFront;
        bool ownBase;
        std::vector<std::string> expected;
    };
    // Shared by both cases: both constant uploads, the input assembler bindings, back-face
    // culling, the vertex shader with constant slots 0 and 3, then the pixel shader.
    const std::vector<std::string> prefix = {
        "UpdateSubresource transform 0 nobox 0 0 bytes=288", "UpdateSubresource material 0 nobox 0 0 bytes=96",
        "IASetInputLayout Shaders3D.layout", "IASetVertexBuffers 0 1 vertices 32 0",
        "IASetIndexBuffer indices 42 0",     "IASetPrimitiveTopology 4",
        "RSSetState cullBack",               "VSSetShader Shaders3D.vs",
        "VSSetConstantBuffers 0 1 transform", "VSSetConstantBuffers 3 1 material",
        "PSSetShader Shaders3D.ps"};
    // All eight sampler slots get the wrap sampler.
    const std::string samplers = "PSSetSamplers 0 8 wrap wrap wrap wrap wrap wrap wrap wrap";
    const std::vector<std::string> tail = {"PSSetConstantBuffers 0 1 transform", "PSSetConstantBuffers 3 1 material",
                                           "DrawIndexed " + n + " 0 0"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Without a base texture the default texture fills slot 0 and the cube map slot 1; with its
    // own base and no cube map, slot 1 is not bound, front-face culling is set before the samplers
    // and back-face culling is restored after the draw.
    const Case cases[] = {
        {false, false, join(join(prefix, {"PSSetShaderResources 0 1 default", "PSSetShaderResources 1 1 cube", samplers}), tail)},
        {true, true,
         join(join(join(prefix, {"PSSetShaderResources 0 1 base", "RSSetState cullFront", samplers}), tail),
              {"RSSetState cullBack"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cullFront ? "own base texture, front faces culled" : "default texture, cube map");
        // These change the shared sphere; they are put back after the loop so later tests see the
        // mesh as loaded.
        mesh->cullFront = c.cullFront;
        mesh->baseTexture = c.ownBase ? base : nullptr;
        mesh->cubeMapTexture = c.ownBase ? nullptr : cube;
        Renderer& r = engineState.renderer;
        fake::Recorder tap;
        {
            // The tap lives only inside this block; the recorder is copied out before it ends.
            fake::Tap tapped(r.context);
            nameObjects(tapped.calls);
            drawMesh(engineState.renderer, engineState.sphereMesh, engineState.scenePrograms.mesh, engineState.camera, world, tint);
            tap = tapped.calls;
        }
        EXPECT_EQ(tap.lines, c.expected);

        // Transform block: matrices transposed (a matrix's first column in its first 16 bytes).
        const std::string& t = tap.uploads[r.transformConstantsBuffer];
        ASSERT_EQ(t.size(), 288u);
        EXPECT_EQ(floatAt(t, 0 * 4 + 3 * 4), 0.25f);          // world: translation x at [0][3]
        // Forward (0, -0.5, 1) normalised is (0, -0.4472, 0.8944); the negated dot with eye (0, 3,
        // -6) is -(-1.3416 - 5.3666) = 6.7082, and the orthogonalised up has y 0.8944.
        EXPECT_NEAR(floatAt(t, 64 + 11 * 4), 6.708204f, 1e-5f);  // view: fourth row (0, 0, 6.708204, 1)
        EXPECT_EQ(floatAt(t, 64 + 15 * 4), 1.0f);
        EXPECT_NEAR(floatAt(t, 64 + 5 * 4), 0.894427f, 1e-6f);   // view: yaxis.y
        // With a 45-degree field of view h = cot(22.5°) = 2.414214, w = h / (16/9) = 1.357995;
        // with near 0.01 and far 100, q = 100 / 99.99 = 1.0001 and -q * near = -0.010001.
        EXPECT_NEAR(floatAt(t, 128 + 5 * 4), 2.414214f, 1e-5f);  // projection h
        EXPECT_NEAR(floatAt(t, 128 + 0 * 4), 1.357995f, 1e-5f);  // projection w (aspect 16:9)
        EXPECT_NEAR(floatAt(t, 128 + 10 * 4), 1.0001f, 1e-6f);   // q
        EXPECT_EQ(floatAt(t, 128 + 14 * 4), 1.0f);
        EXPECT_NEAR(floatAt(t, 128 + 11 * 4), -0.010001f, 1e-7f);
        // The inverse view's translation is the eye (0, 3, -6), which after transposition sits in
        // the fourth column of each row.
        EXPECT_NEAR(floatAt(t, 192 + 7 * 4), 3.0f, 1e-5f);     // inverse view: eye y in its fourth row
        EXPECT_NEAR(floatAt(t, 192 + 11 * 4), -6.0f, 1e-5f);        // ... and eye z
        // The eye is written with w 0 even though the camera's position carries -4 in its fourth
        // component.
        const float tintAndEye[8] = {1, 0.5f, 0.25f, 1, 0, 3, -6, 0};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(floatAt(t, 256 + i * 4), tintAndEye[i]) << "byte " << 256 + i * 4;

        const std::string& m = tap.uploads[r.materialConstantsBuffer];
        ASSERT_EQ(m.size(), 96u);
        // The first 17 material floats are the same in both cases whatever the tint; the rest of
        // the 96 bytes (floats 17 to 23) must be zero.
        const float material[17] = {0.5f, 0.5f, 0.5f, 0, 0.8f, 0.8f, 0.8f, 0, 1, 1, 1, 1, 0, 0, -1, 0, 128};
        for (int i = 0; i < 17; ++i) EXPECT_EQ(floatAt(m, i * 4), material[i]) << "byte " << i * 4;
        for (int i = 17; i < 24; ++i) EXPECT_EQ(floatAt(m, i * 4), 0.0f) << "byte " << i * 4;
    }
    // Restores the shared sphere's culling and textures, and drops the test's reference to its
    // base texture.
    mesh->cullFront = false;
    mesh->baseTexture = nullptr;
    mesh->cubeMapTexture = cube;
    base->Release();
}

// "CloudTunnelObject": the camera it places, and the sphere in front of the backdrop where its
// world matrix puts it; without the sphere the backdrop alone is drawn.
TEST_F(SceneTest, CloudTunnelObjectDrawsTheSphereWithItsCamera) {
    // 6283 ms puts timeSec at 6.283, near a full turn, so sin(s) and the sphere's x are close to
    // zero.
    setTime(6283);  // about 2 pi seconds
    beginPicture();
    ASSERT_TRUE(runSceneRenderer(engineSceneContext(), "CloudTunnelObject"));
    const std::vector<float> withSphere = readBack(target.texture);
    const Camera& camera = engineState.camera;
    // The scene overwrites the camera's position, forward and up; right keeps the value the
    // fixture's standard camera gave it.
    EXPECT_EQ(std::vector<float>(camera.position, camera.position + 4), (std::vector<float>{0, 3, -6, -4}));
    EXPECT_EQ(std::vector<float>(camera.forward, camera.forward + 4), (std::vector<float>{0, -0.5f, 1, 0}));
    EXPECT_EQ(std::vector<float>(camera.up, camera.up + 4), (std::vector<float>{0, 1, 0, 0}));
    EXPECT_EQ(std::vector<float>(camera.right, camera.right + 4), (std::vector<float>{1, 0, 0, 0}));  // untouched

    Mesh* sphere = engineState.sphereMesh;
    // With no mesh the scene draws only its backdrop, giving a reference picture; the sphere is
    // put back right after.
    engineState.sphereMesh = nullptr;
    standardCamera();
    beginPicture();
    ASSERT_TRUE(runSceneRenderer(engineSceneContext(), "CloudTunnelObject"));
    const std::vector<float> backdrop = readBack(target.texture);
    engineState.sphereMesh = sphere;
    ASSERT_EQ(withSphere.size(), backdrop.size());

    // Where the sphere's centre lands on screen: its translation through view and projection.
    const float s = engineState.timeSec;
    // The test's own model of the sphere's path: at s ≈ 6.283 this gives roughly (0, 0.595,
    // -0.285).
    const float centre[3] = {float(std::sin(double(s))), 0.6f * float(std::sin(double(0.23f * s))),
                             0.3f * float(std::cos(double(0.55f * s)))};
    // Looks from the scene's eye to eye + forward: (0, 3, -6) + (0, -0.5, 1) = (0, 2.5, -5).
    const Matrix4 view = matrixLookAt({0, 3, -6}, {0, 2.5f, -5}, {0, 1, 0});
    const Matrix4 vp = matrixMultiply(view, matrixPerspective(0.7853982f, 1.7777778f, 0.01f, 100.0f));
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = centre[0] * vp.m[0][c] + centre[1] * vp.m[1][c] + centre[2] * vp.m[2][c] + vp.m[3][c];
    // Perspective divide, then NDC to pixels; y is flipped because screen rows grow downward.
    const int px = int((clip[0] / clip[3] * 0.5f + 0.5f) * kWidth);
    const int py = int((0.5f - clip[1] / clip[3] * 0.5f) * kHeight);
    // The centre must sit at least 10 pixels from each edge so the 11 by 11 window around it stays
    // inside the image.
    ASSERT_TRUE(px > 10 && px < kWidth - 10 && py > 10 && py < kHeight - 10) << px << "," << py;

    auto differs = [&](int x, int y) {
        const float* a = &withSphere[(std::size_t(y) * kWidth + x) * 4];
        const float* b = &backdrop[(std::size_t(y) * kWidth + x) * 4];
        // A pixel counts as different when the summed absolute RGB change exceeds 0.02, which
        // ignores alpha.
        return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) > 0.02f;
    };
    int covered = 0;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) covered += differs(px + dx, py + dy);
    // All 121 pixels of the 11 by 11 window around the centre must change, so the sphere covers
    // that whole area.
    EXPECT_EQ(covered, 121) << "the sphere covers the pixels around its centre";
    // The four corner pixels, one in from each edge, must be untouched backdrop.
    for (int y : {1, kHeight - 2})
        for (int x : {1, kWidth - 2}) EXPECT_FALSE(differs(x, y)) << "corner " << x << "," << y;
}

// A mesh file that is missing or damaged gives no mesh, and the scene still draws its backdrop
// without the sphere; without a device there is nothing to load into.
TEST_F(SceneTest, FailedMeshLoadIsSkipped) {
    {
        // While this folder is in scope the loader finds no sphere1.vbo; it goes away at the end
        // of the block.
        ScratchFolder empty;
        ASSERT_TRUE(empty.ok());
        EXPECT_EQ(loadMesh(engineState.renderer.device, kSphereMeshScale), nullptr);  // no file

        // A much smaller sphere (8 segments, 4 rings) so the damaged files stay small.
        const meshgen::SphereMesh sphere = meshgen::makeUvSphere(20.0f, 8, 4);
        std::vector<std::uint8_t> bytes = meshgen::encodeVbo(sphere);
        // Dropping the last four bytes leaves the file short of what its contents promise.
        std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 4);
        ASSERT_TRUE(writeBytes("Data/sphere1.vbo", truncated));
        EXPECT_EQ(loadMesh(engineState.renderer.device, kSphereMeshScale), nullptr);

        std::vector<std::uint8_t> badIndex = bytes;
        badIndex[badIndex.size() - 1] = 0x7f;  // the last index names a vertex far past the end
        ASSERT_TRUE(writeBytes("Data/sphere1.vbo", badIndex));
        EXPECT_EQ(loadMesh(engineState.renderer.device, kSphereMeshScale), nullptr);

        ASSERT_TRUE(writeBytes("Data/sphere1.vbo", bytes));
        ID3D11Device* device = engineState.renderer.device;
        // With a null device, even a good file must give no mesh; the device is restored right
        // after.
        engineState.renderer.device = nullptr;
        EXPECT_EQ(loadMesh(engineState.renderer.device, kSphereMeshScale), nullptr);
        engineState.renderer.device = device;

        // The good file written above loads at scale 2.0 with counts from the encoded sphere, no
        // textures and back faces culled.
        Mesh* small = loadMesh(engineState.renderer.device, 2.0f);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->vertexCount, int(sphere.vertices.size()));
        EXPECT_EQ(small->indexCount, int(sphere.indices.size()));
        EXPECT_EQ(small->baseTexture, nullptr);
        EXPECT_EQ(small->cubeMapTexture, nullptr);
        EXPECT_FALSE(small->cullFront);
        releaseMesh(small);
    }

    Mesh* sphere = engineState.sphereMesh;
    engineState.sphereMesh = nullptr;
    beginPicture();
    // Without the sphere the scene must issue its backdrop draw only, and still end with the depth
    // test off.
    const fake::Recorder tap = runTapped("CloudTunnelObject");
    engineState.sphereMesh = sphere;
    std::vector<std::string> draws;
    for (const std::string& line : tap.lines)
        if (line.rfind("Draw", 0) == 0) draws.push_back(line);
    EXPECT_EQ(draws, (std::vector<std::string>{"Draw 4 0"}));
    ASSERT_FALSE(tap.lines.empty());
    EXPECT_EQ(tap.lines.back(), "OMSetDepthStencilState depthOff 1");
    // The backdrop alone still paints something visible.
    EXPECT_GT(statsOf(readBack(target.texture)).maxLuma, 0.05f);

    // Nor does drawMesh draw without the 3D program.
    ShaderProgram* program = engineState.scenePrograms.mesh;
    // A null 3D program must stop drawMesh before any context call; the program is restored
    // afterwards.
    engineState.scenePrograms.mesh = nullptr;
    {
        fake::Tap none(engineState.renderer.context);
        drawMesh(engineState.renderer, engineState.sphereMesh, engineState.scenePrograms.mesh, engineState.camera, matrixIdentity(), std::array<float, 4>{1, 1, 1, 1}.data());
        EXPECT_TRUE(none.calls.lines.empty());
    }
    engineState.scenePrograms.mesh = program;
}

// The effects that follow a scene, in order, each moving the chain on by one; the image the
// frame ends with is still a picture (times inside each scene's span in the show).
TEST_F(SceneTest, EffectsAfterScenesRunInOrderOnTheChain) {
    // A failed post-processor init would make every effect check meaningless, so this stops the
    // test.
    ASSERT_EQ(postMessages, 0) << lv::MessageLog::last();
    PostProcessor& post = engineState.postProcessor;
    struct Case {
        const char* name;
        std::uint32_t ms;
        std::vector<std::string> effects;
    };
    const Case cases[] = {
        {"CloudTunnel", 16875, {"Bloom", "Glitch", "MPEGArtifact"}},
        {"Vuvevaredo2", 24375, {"FakeDOF", "Bloom"}},
        {"Particles", 14062, {"ChromaticAberration"}},
        {"VuvevaredoTerrainHeat", 39375, {"FakeDOF"}},
        {"Rings", 30937, {}},
        {"CloudTunnelObject", 32812, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTime(c.ms);
        standardCamera();
        Renderer& r = engineState.renderer;
        // Instead of beginPicture, the depth is cleared, frame constants uploaded and the
        // post-processor's frame started before each scene runs.
        r.context->ClearDepthStencilView(r.depthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
        uploadFrameConstants(engineState.renderer, engineState);
        post.beginFrame(engineState.renderer);

        fake::Recorder tap;
        {
            fake::Tap tapped(r.context);
            nameObjects(tapped.calls);
            // Bloom is recognised by its final pass's pixel shader; its earlier passes stay
            // unnamed and are not counted.
            tapped.calls.name(post.finalPassProgram->pixelShader, "Bloom");  // Bloom's last pass
            tapped.calls.name(post.glitchProgram->pixelShader, "Glitch");
            tapped.calls.name(post.mpegArtifactProgram->pixelShader, "MPEGArtifact");
            tapped.calls.name(post.kvDofProgram->pixelShader, "FakeDOF");
            tapped.calls.name(post.chromaticAberrationProgram->pixelShader, "ChromaticAberration");
            ASSERT_TRUE(runSceneRenderer(engineSceneContext(), c.name));
            tap = tapped.calls;
        }

        std::vector<std::string> effects;
        for (const std::string& line : tap.lines) {
            if (line.rfind("PSSetShader ", 0) != 0) continue;
            // Strips the 12 characters of "PSSetShader " to leave the bound shader's name.
            const std::string shader = line.substr(12);
            for (const char* e : {"Bloom", "Glitch", "MPEGArtifact", "FakeDOF", "ChromaticAberration"})
                if (shader == e) effects.push_back(e);
        }
        EXPECT_EQ(effects, c.effects);
        // Each effect moves the chain on by one, so chainPos equals the number of effects run.
        EXPECT_EQ(post.chainPos, c.effects.size());
        // The entry at chainPos holds the frame's last image; a scene with no effects leaves it at
        // entry 0.
        const PictureStats s = statsOf(readBack(post.chain[post.chainPos].texture));
        EXPECT_TRUE(s.finite);
        EXPECT_GT(s.maxLuma, 0.05f);
        EXPECT_GT(s.deviation, 0.005f);
        // Turned off so the next case's scene starts without a chain still running.
        post.chainActive = false;
    }
}
