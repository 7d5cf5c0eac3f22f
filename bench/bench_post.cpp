// The post-process effects on the graphics layer: milliseconds per application of each effect
// (all its passes, finished on the GPU) at 640 x 360 and 1280 x 720, over a frame with a few
// rectangles and a highlight drawn into chain target 0. Film grain runs on every frame of the
// show; the others when the timeline or a scene asks for them.
//
//   bench_post [--benchmark_filter=...]     (prints a summary table after the benchmark output)
//
// Works in a scratch folder: the shader packages are made from content/shaders of the source
// tree this file was built from, and the three PNG textures by texgen beside this program
// (without it the effects run with empty texture slots).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "platform/os/files.h"
#include "platform/os/window.h"
#include "post/post_processor.h"
#include "render/device.h"
#include "render/draw2d.h"
#include "render/shader_package.h"
#include "render/shader_source.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{640, 360}, {1280, 720}};

std::string gProgramDir;
std::string gFolder;
Size gCurrent = {0, 0};
HWND gWindow = nullptr;
std::map<std::pair<int, int>, double> gResults;  // (size index, effect id) -> ms

bool prepareFolder() {
    char pattern[] = "/tmp/lv-bench-post-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder || chdir(folder) != 0) return false;
    gFolder = folder;
    std::filesystem::create_directories("Shaders");
    std::filesystem::create_directories("Data");
    const std::filesystem::path shaders = std::filesystem::path(__FILE__).parent_path().parent_path() / "content/shaders";
    for (const char* name : {"Shaders2D.fx", "PostProcess.hlsl", "Bloom.hlsl"}) {
        std::string error;
        const std::string package = "Shaders/" + std::filesystem::path(name).stem().string() + ".shader";
        if (!packShaderSource((shaders / name).string(), package, &error)) {
            std::fprintf(stderr, "bench_post: %s\n", error.c_str());
            return false;
        }
    }
    const std::string texgen = gProgramDir + "/texgen";
    if (std::filesystem::exists(texgen)) {
        const std::string command =
            "\"" + texgen + "\" Data /usr/share/fonts/opentype/jura OstrelGrain5.png ZEB_lensdirt_proba.png LUT2.png";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_post: texgen failed; no textures\n");
    } else {
        std::fprintf(stderr, "bench_post: no texgen beside the program; effects run without textures\n");
    }
    return true;
}

void stopDevice() {
    engineState.postProcessor.release(engineState.renderer);
    shutdownDevice(engineState.renderer);
    lv::destroyWindow(gWindow);
    gWindow = nullptr;
    engineState.renderer = Renderer{};
    engineState.postProcessor = PostProcessor{};
    gCurrent = {0, 0};
}

bool useSize(Size size) {
    if (gCurrent.width == size.width && gCurrent.height == size.height) return true;
    stopDevice();
    gWindow = lv::createOffscreenWindow(size.width, size.height);
    if (!gWindow || !createDevice(engineState.renderer, gWindow, size.width, size.height, true)) return false;
    engineState.postProcessor.init(engineState.renderer);
    gCurrent = size;
    return engineState.postProcessor.chain[kChainLength - 1].shaderResourceView != nullptr;
}

// A frame's start with some shapes and one highlight above 1 in chain target 0.
void drawFrame() {
    engineState.postProcessor.beginFrame(engineState.renderer);
    drawRect(engineState.renderer, 0, 0, 1280, 720, {0.1f, 0.15f, 0.3f, 1.0f});
    drawRect(engineState.renderer, 200, 120, 400, 300, {0.8f, 0.5f, 0.2f, 1.0f});
    drawRect(engineState.renderer, 700, 380, 300, 200, {0.2f, 0.7f, 0.6f, 1.0f});
    drawRect(engineState.renderer, 900, 150, 24, 24, {4.0f, 3.5f, 3.0f, 1.0f});
}

void BM_Effect(benchmark::State& state, int sizeIndex, EffectId id) {
    if (!useSize(kSizes[sizeIndex])) {
        state.SkipWithError("no device or chain");
        return;
    }
    engineState.timeMs = 7250;
    engineState.timeSec = 7.25f;
    double total = 0.0;
    for (auto _ : state) {
        drawFrame();
        glFinish();
        const auto start = Clock::now();
        engineState.postProcessor.apply(engineState.renderer, engineState, id);
        glFinish();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        engineState.postProcessor.chainActive = false;
    }
    const double ms = total * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ms"] = ms;
    gResults[{sizeIndex, static_cast<int>(id)}] = ms;
}

}  // namespace

int main(int argc, char** argv) {
    gProgramDir = std::filesystem::absolute(argv[0]).parent_path().string();
    if (!prepareFolder()) return 1;
    for (int s = 0; s < 2; ++s) {
        for (int n = 1; n <= kMaxEffectsPerFrame; ++n) {
            const EffectId id = static_cast<EffectId>(n);
            const std::string name = std::string("BM_Effect/") + std::to_string(kSizes[s].width) + "x" +
                                     std::to_string(kSizes[s].height) + "/" + effectName(id);
            benchmark::RegisterBenchmark(name.c_str(), BM_Effect, s, id)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopDevice();
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);

    std::printf("\nms per application (all passes, finished)\n%-22s %10s %10s\n", "effect", "640x360", "1280x720");
    for (int n = 1; n <= kMaxEffectsPerFrame; ++n) {
        std::printf("%-22s", effectName(static_cast<EffectId>(n)));
        for (int s = 0; s < 2; ++s) {
            auto it = gResults.find({s, n});
            if (it == gResults.end())
                std::printf(" %10s", "-");
            else
                std::printf(" %10.2f", it->second);
        }
        std::printf("\n");
    }
    return 0;
}
