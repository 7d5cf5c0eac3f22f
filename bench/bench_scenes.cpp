// The show's cost per frame on the graphics layer, from the runnable folder the build makes:
//  - every scene renderer alone: one frame of its full-screen pass, the effects the renderer
//    applies itself, the final copy to the back buffer, finished on the GPU each frame, at
//    640 x 360 and 1280 x 720; and at 32 x 18, where the pixels cost next to nothing, so the
//    figure is the frame's fixed cost (host calls, driver, waiting on the rasterizer threads);
//  - the whole demo frame (app/offscreen.h: clock, music analysis, playTimeline with its sprites,
//    flashes, timeline effects and film grain, final copy, present, read-back) in the middle of
//    the first stretch of the timeline where each scene plays, and in the silence at the end;
//  - the CPU time per frame spent outside the GPU, as the calling thread's CPU time (the
//    rasterizer's worker threads do the pixel work; waiting on them costs the caller no CPU):
//    the host calls of a scene frame, playTimeline alone, and the expression evaluation alone
//    (every parameter of every active command, as playback evaluates them).
//
//   bench_scenes [--run-dir=DIR] [--benchmark_filter=...]
//
// DIR is the runnable folder (Data/ with scenes.dat and the music, Shaders/ with the packages);
// by default the "run" folder of the build tree this program sits in (bin/../run), which the
// target lv_content fills. The folder is only read. A summary in markdown follows the benchmark
// output. Scene and show times come from the packed timeline.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/engine_state.h"
#include "app/offscreen.h"
#include "platform/gpu/d3d11.h"
#include "platform/os/win32.h"
#include "post/post_processor.h"
#include "render/draw2d.h"
#include "render/scene_resources.h"
#include "timeline/eval_param.h"
#include "timeline/playback.h"
#include "scenes/scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    int width, height;
    const char* label;
};
constexpr Size kSmall = {640, 360, "640x360"};
constexpr Size kLarge = {1280, 720, "1280x720"};
constexpr Size kTiny = {32, 18, "32x18"};
constexpr int kWarmUpFrames = 2;   // the first draw of a program makes the rasterizer compile it
constexpr int kTimedFrames = 5;
constexpr int kSplitFrames = 3;    // frames for playTimeline's own CPU time
constexpr int kExprRounds = 200;   // rounds of expression evaluation (microseconds each)
constexpr std::uint32_t kSilenceMs = 45500;
constexpr double kBudgetMs = 40.0;  // a frame at 640 x 360, for 24 frames a second and more

double cpuSeconds(clockid_t clock) {
    timespec ts = {};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
// The calling thread alone: the host side of the work.
double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
// Every thread of the process, the rasterizer's workers included: the work a frame costs, which
// other load on the machine does not inflate as it does the wall time.
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

std::string loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", load[0], load[1], load[2]);
    return text;
}

// --- results -----------------------------------------------------------------------------------

struct SceneResult {
    double wallMs = -1;   // frame, finished
    double hostMs = -1;   // calling thread's CPU time for the frame's host calls
    double allCpuMs = -1; // CPU time of every thread for the frame
    int effects = -1;     // effects the renderer applied (chain position after it)
};
struct ShowResult {
    double wallMs = -1;      // renderOffscreenFrame: the whole frame, presented and read back
    double frameCpuMs = -1;  // calling thread's CPU time for all of it
    double allCpuMs = -1;    // CPU time of every thread for it
    double timelineCpuMs = -1;  // playTimeline alone
    double exprCpuMs = -1;      // expression evaluation alone
};
std::map<std::string, std::map<std::string, SceneResult>> gScenes;  // size label -> scene -> result
std::map<std::string, std::map<std::uint32_t, ShowResult>> gShow;   // size label -> time -> result

// --- the runnable folder and the session ---------------------------------------------------------

std::string gRunDir;
Size gCurrent = {0, 0, ""};
std::string gSessionError;
std::map<std::string, std::uint32_t> gSceneTime;  // scene name -> a time inside its first stretch
std::vector<std::uint32_t> gShowTimes;
std::map<std::uint32_t, std::string> gShowNames;  // what plays at each show time
std::map<std::uint32_t, int> gShowExpressions;    // expression parameters active then

bool checkRunDir(const std::string& dir) {
    namespace fs = std::filesystem;
    const char* needed[] = {"Data/scenes.dat", "Shaders/PostProcess.shader", "Shaders/Vuvevaredo.shader"};
    for (const char* file : needed) {
        if (!fs::exists(fs::path(dir) / file)) {
            std::fprintf(stderr,
                         "bench_scenes: %s has no %s. Build the runnable folder first "
                         "(cmake --build <build> --target lv_content), or name one with --run-dir=DIR.\n",
                         dir.c_str(), file);
            return false;
        }
    }
    if (!fs::exists(fs::path(dir) / "Data/KAV_rev_cut2_45s.ogg"))
        std::fprintf(stderr, "bench_scenes: %s has no music; the frames are analysed as silence\n", dir.c_str());
    return true;
}

// The loader names every command on standard output; that stays out of the benchmark's report.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

bool useSize(Size size) {
    if (gCurrent.width == size.width && gCurrent.height == size.height) return gSessionError.empty();
    stopOffscreen();
    gCurrent = size;
    gSessionError.clear();
    lv::MessageLog::clear();
    bool ok;
    {
        QuietStdout quiet;
        ok = startOffscreen(size.width, size.height, &gSessionError);
    }
    if (!ok) {
        if (gSessionError.empty()) gSessionError = "the off-screen session did not start";
        return false;
    }
    if (lv::MessageLog::count() > 0)
        std::fprintf(stderr, "bench_scenes: %d message(s) while loading at %s, the last: %s\n", lv::MessageLog::count(),
                     size.label, lv::MessageLog::last());
    if (engineState.scenes.empty()) {
        gSessionError = "the timeline did not load (Data/scenes.dat)";
        return false;
    }
    return true;
}

void setTime(std::uint32_t ms) {
    engineState.timeMs = ms;
    engineState.timeSec = float(ms) / 1000.0f;
}

// Reads the loaded timeline: for each scene name the middle of the first scene record that
// names it, and what plays at each of those times.
void readTimeline() {
    for (const Scene& scene : engineState.scenes)
        for (const SceneFunction& f : scene.functions)
            if (f.kind == FunctionNotify && !gSceneTime.count(f.message))
                gSceneTime[f.message] = scene.start + (scene.end - scene.start) / 2;
    std::set<std::uint32_t> times;
    for (const auto& [name, t] : gSceneTime) times.insert(t);
    times.insert(kSilenceMs);
    gShowTimes.assign(times.begin(), times.end());
    for (std::uint32_t t : gShowTimes) {
        std::string scenes, effects;
        int sprites = 0, texts = 0, flashes = 0, expressions = 0;
        for (const Scene& scene : engineState.scenes) {
            if (!(scene.start <= t && t < scene.end)) continue;
            for (const SceneFunction& f : scene.functions) {
                for (const ExprParam* p : {&f.uvSpeedU, &f.uvSpeedV, &f.x, &f.y, &f.w, &f.h, &f.scale, &f.rotation})
                    expressions += p->text[0] != '\0';
                for (const auto& text : f.colorText) expressions += text[0] != '\0';
                switch (f.kind) {
                    case FunctionNotify: scenes += (scenes.empty() ? "" : ", ") + std::string(f.message); break;
                    case FunctionPostProcess: effects += (effects.empty() ? "" : ", ") + std::string(f.message); break;
                    case FunctionDrawSprite: ++sprites; break;
                    case FunctionDrawText: ++texts; break;
                    case FunctionStrobo: {
                        float fraction = 0.0f;
                        if ((f.hasFadeIn && stroboFraction(f.fadeInStart, f.fadeInEnd, t, &fraction)) ||
                            (f.hasFadeOut && stroboFraction(f.fadeOutStart, f.fadeOutEnd, t, &fraction)))
                            ++flashes;
                        break;
                    }
                    default: break;
                }
            }
        }
        std::string what = scenes.empty() ? "(no scene)" : scenes;
        if (!effects.empty()) what += " + " + effects;
        if (sprites) what += "; " + std::to_string(sprites) + " sprite(s)";
        if (texts) what += "; " + std::to_string(texts) + " text(s)";
        if (flashes) what += "; " + std::to_string(flashes) + " flash(es) lit";
        gShowNames[t] = what;
        gShowExpressions[t] = expressions;
    }
}

std::uint32_t sceneTime(const char* name) {
    auto it = gSceneTime.find(name);
    return it == gSceneTime.end() ? 10000u : it->second;
}

// The final copy of the frame loop: the current chain target over the letterboxed viewport.
void finalCopy() {
    Renderer& r = engineState.renderer;
    PostProcessor& post = engineState.postProcessor;
    post.chainActive = false;
    r.context->OMSetRenderTargets(1, &r.backBufferView, r.depthStencilView);
    const D3D11_VIEWPORT viewport = {r.viewport.topLeftX, r.viewport.topLeftY, r.viewport.width,
                                     r.viewport.height,   r.viewport.minDepth, r.viewport.maxDepth};
    r.context->RSSetViewports(1, &viewport);
    drawQuad(engineState.renderer, post.copyProgram, post.chain[post.chainPos].shaderResourceView, 0.0f, 0.0f, canvasWidth, canvasHeight,
             0.0f, 0.0f, 1.0f, 1.0f);
}

// Clear, frame constants, the chain's start: as the frame loop does before the timeline.
void beginFrame() {
    Renderer& r = engineState.renderer;
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    r.context->ClearRenderTargetView(r.backBufferView, kBlack);
    r.context->ClearDepthStencilView(r.depthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    uploadFrameConstants(engineState.renderer, engineState);
    engineState.postProcessor.beginFrame(engineState.renderer);
}

// One frame of a scene alone: its pass and its own effects, then the final copy. Returns the
// calling thread's CPU seconds for the host calls (not the wait for the GPU).
double sceneFrame(const char* name) {
    const double cpu0 = threadCpuSeconds();
    beginFrame();
    runSceneRenderer(engineSceneContext(), name);
    finalCopy();
    return threadCpuSeconds() - cpu0;
}

void BM_Scene(benchmark::State& state, Size size, std::string name) {
    if (!useSize(size)) {
        state.SkipWithError(gSessionError.c_str());
        return;
    }
    const std::uint32_t t = sceneTime(name.c_str());
    // A whole frame at the scene's time first: the music bands of that moment and the camera
    // as the show leaves it there.
    OffscreenImage image;
    renderOffscreenFrame(t, image);
    setTime(t);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        sceneFrame(name.c_str());
        glFinish();
    }
    SceneResult result;
    result.effects = int(engineState.postProcessor.chainPos);
    double wall = 0, host = 0, all = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double all0 = processCpuSeconds();
        host += sceneFrame(name.c_str());
        glFinish();
        all += processCpuSeconds() - all0;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    const double n = double(state.iterations());
    result.wallMs = wall * 1000.0 / n;
    result.hostMs = host * 1000.0 / n;
    result.allCpuMs = all * 1000.0 / n;
    state.counters["ms"] = result.wallMs;
    state.counters["all_cpu_ms"] = result.allCpuMs;
    state.counters["host_ms"] = result.hostMs;
    state.counters["effects"] = result.effects;
    gScenes[size.label][name] = result;
}

// Every parameter of every command active at the current time, evaluated as playback does.
float evaluateActive() {
    const std::uint32_t timeMs = engineState.timeMs;
    const float timeSec = engineState.timeSec;
    float sum = 0.0f;
    for (const Scene& scene : engineState.scenes) {
        if (!(scene.start <= timeMs && timeMs < scene.end)) continue;
        for (const SceneFunction& f : scene.functions) {
            sum += evalParam(f.uvSpeedU, timeSec) + evalParam(f.uvSpeedV, timeSec);
            sum += evalParam(f.x, timeSec) + evalParam(f.y, timeSec) + evalParam(f.w, timeSec) +
                   evalParam(f.h, timeSec);
            for (int i = 0; i < 4; ++i) {
                ExprParam component;
                component.value = f.color[i];
                std::memcpy(component.text, f.colorText[i], kTextFieldSize);
                sum += evalParam(component, timeSec);
            }
            sum += evalParam(f.scale, timeSec) + evalParam(f.rotation, timeSec);
        }
    }
    return sum;
}

void BM_Show(benchmark::State& state, Size size, std::uint32_t t) {
    if (!useSize(size)) {
        state.SkipWithError(gSessionError.c_str());
        return;
    }
    OffscreenImage image;
    for (int i = 0; i < kWarmUpFrames; ++i) renderOffscreenFrame(t, image);
    ShowResult result;
    double wall = 0, cpu = 0, all = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double all0 = processCpuSeconds();
        const double cpu0 = threadCpuSeconds();
        std::string why;
        if (!renderOffscreenFrame(t, image, &why)) {
            state.SkipWithError(("the frame could not be rendered or read back: " + why).c_str());
            return;
        }
        cpu += threadCpuSeconds() - cpu0;
        all += processCpuSeconds() - all0;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    const double n = double(state.iterations());
    result.wallMs = wall * 1000.0 / n;
    result.frameCpuMs = cpu * 1000.0 / n;
    result.allCpuMs = all * 1000.0 / n;

    // playTimeline on its own, with the state the whole frame left (bands, camera, sceneId).
    double timeline = 0;
    setTime(t);
    for (int i = 0; i < kSplitFrames; ++i) {
        beginFrame();
        const double cpu0 = threadCpuSeconds();
        playTimeline(engineState.scenes, engineSceneContext());
        timeline += threadCpuSeconds() - cpu0;
        finalCopy();
        glFinish();
    }
    result.timelineCpuMs = timeline * 1000.0 / kSplitFrames;

    const double cpu0 = threadCpuSeconds();
    for (int i = 0; i < kExprRounds; ++i) benchmark::DoNotOptimize(evaluateActive());
    result.exprCpuMs = (threadCpuSeconds() - cpu0) * 1000.0 / kExprRounds;

    state.counters["ms"] = result.wallMs;
    state.counters["frame_cpu_ms"] = result.frameCpuMs;
    state.counters["all_cpu_ms"] = result.allCpuMs;
    state.counters["timeline_cpu_ms"] = result.timelineCpuMs;
    state.counters["expr_cpu_ms"] = result.exprCpuMs;
    gShow[size.label][t] = result;
}

// --- the summary -----------------------------------------------------------------------------------

// No frame can take less wall time than its CPU time spread over every core: a bound that other
// load on the machine does not move, against the measured wall time, which it inflates.
double wallFloorMs(double allCpuMs) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return allCpuMs < 0 ? -1 : allCpuMs / cores;
}

// The 640 x 360 budget mark: certain when even the floor is above it, else when the wall is.
std::string budgetMark(double wallMs, double allCpuMs) {
    if (wallFloorMs(allCpuMs) > kBudgetMs) return " **over**";
    if (wallMs > kBudgetMs) return " (over)";
    return "";
}

std::string cell(double v, int decimals = 1) {
    if (v < 0) return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

void printSummary(const std::string& loadBefore) {
    std::printf("\n## Scenes alone (pass + the renderer's own effects + final copy)\n\n");
    std::printf("ms: wall time per frame, GPU work finished. all-CPU: CPU time of every thread (the rasterizer's\n"
                "workers too) per frame. host: CPU time of the calling thread per frame (the work outside the\n"
                "GPU). floor: all-CPU over the %u cores, the least wall time the frame can take on this\n"
                "machine. %s: the frame's fixed cost, the pixels costing next to nothing.\n\n",
                std::max(1u, std::thread::hardware_concurrency()), kTiny.label);
    std::printf("| scene | effects | %s ms | all-CPU ms | floor ms | %s ms | all-CPU ms | host ms %s | host ms %s | %s ms |\n",
                kSmall.label, kLarge.label, kSmall.label, kLarge.label, kTiny.label);
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<std::pair<double, std::string>> heaviest;
    for (const SceneRenderer& renderer : sceneRenderers) {
        const std::string name = renderer.name;
        auto get = [&](const Size& s) {
            auto bySize = gScenes.find(s.label);
            if (bySize == gScenes.end()) return SceneResult{};
            auto it = bySize->second.find(name);
            return it == bySize->second.end() ? SceneResult{} : it->second;
        };
        const SceneResult small = get(kSmall), large = get(kLarge), tiny = get(kTiny);
        const int effects = std::max({small.effects, large.effects, tiny.effects});
        const std::string smallCell = cell(small.wallMs) + budgetMark(small.wallMs, small.allCpuMs);
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(),
                    effects < 0 ? "—" : std::to_string(effects).c_str(), smallCell.c_str(), cell(small.allCpuMs).c_str(),
                    cell(wallFloorMs(small.allCpuMs)).c_str(), cell(large.wallMs).c_str(), cell(large.allCpuMs).c_str(),
                    cell(small.hostMs, 2).c_str(), cell(large.hostMs, 2).c_str(), cell(tiny.wallMs, 2).c_str());
        if (small.allCpuMs >= 0) heaviest.push_back({small.allCpuMs, name});
    }
    std::sort(heaviest.rbegin(), heaviest.rend());
    if (!heaviest.empty()) {
        std::printf("\nHeaviest at %s (all-CPU per frame):", kSmall.label);
        for (std::size_t i = 0; i < heaviest.size() && i < 4; ++i)
            std::printf("%s %s (%.1f ms)", i ? "," : "", heaviest[i].second.c_str(), heaviest[i].first);
        std::printf("\n");
    }

    std::printf("\n## Whole demo frames (renderOffscreenFrame)\n\n");
    std::printf("The frame at the middle of the first stretch where each scene plays: clock, music analysis,\n"
                "playTimeline (sprites, text, flashes, timeline effects, film grain), final copy, present and\n"
                "the read-back of the picture. frame host: CPU time of the calling thread for all of it;\n"
                "playTimeline host: the timeline alone; expressions: parameters written as expressions among\n"
                "the active commands, and the time to evaluate every parameter of those commands.\n\n");
    std::printf("| time ms | what plays | %s ms | all-CPU ms | floor ms | %s ms | all-CPU ms | frame host ms | "
                "playTimeline host ms | expressions | evaluation µs |\n",
                kSmall.label, kLarge.label);
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::uint32_t t : gShowTimes) {
        auto get = [&](const Size& s) {
            auto bySize = gShow.find(s.label);
            if (bySize == gShow.end()) return ShowResult{};
            auto it = bySize->second.find(t);
            return it == bySize->second.end() ? ShowResult{} : it->second;
        };
        const ShowResult small = get(kSmall), large = get(kLarge);
        const ShowResult& host = small.frameCpuMs >= 0 ? small : large;
        const std::string smallCell = cell(small.wallMs) + budgetMark(small.wallMs, small.allCpuMs);
        std::printf("| %u | %s | %s | %s | %s | %s | %s | %s | %s | %d | %s |\n", t, gShowNames[t].c_str(),
                    smallCell.c_str(), cell(small.allCpuMs).c_str(), cell(wallFloorMs(small.allCpuMs)).c_str(),
                    cell(large.wallMs).c_str(), cell(large.allCpuMs).c_str(),
                    cell(host.frameCpuMs, 2).c_str(), cell(host.timelineCpuMs, 2).c_str(), gShowExpressions[t],
                    cell(host.exprCpuMs * 1000.0, 1).c_str());
    }
    std::printf("\nHost columns of whole frames at %s. At %s, against %.0f ms a frame: **over** when even the floor "
                "is above it, (over) when only the measured wall time is. Load average (1, 5, 15 min) before the "
                "run: %s; after: %s.\n",
                kSmall.label, kSmall.label, kBudgetMs, loadBefore.c_str(), loadAverage().c_str());
}

void registerAll() {
    auto addScenes = [](Size size) {
        for (const SceneRenderer& renderer : sceneRenderers) {
            const std::string name = std::string("BM_Scene/") + size.label + "/" + renderer.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_Scene, size, std::string(renderer.name))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(kTimedFrames);
        }
    };
    auto addShow = [](Size size) {
        for (std::uint32_t t : gShowTimes) {
            const std::string name = std::string("BM_Show/") + size.label + "/" + std::to_string(t) + "ms";
            benchmark::RegisterBenchmark(name.c_str(), BM_Show, size, t)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(kTimedFrames);
        }
    };
    // Grouped by size: each size is one session (its start builds every program).
    addScenes(kSmall);
    addShow(kSmall);
    addScenes(kLarge);
    addShow(kLarge);
    addScenes(kTiny);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    gRunDir = (fs::absolute(argv[0]).parent_path().parent_path() / "run").string();
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--run-dir=", 10) == 0)
            gRunDir = fs::absolute(argv[i] + 10).string();
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    if (!checkRunDir(gRunDir)) return 1;
    const std::string loadBefore = loadAverage();
    if (chdir(gRunDir.c_str()) != 0) {
        std::perror(gRunDir.c_str());
        return 1;
    }
    // The first session reads the timeline, which decides the times the benchmarks use.
    if (!useSize(kSmall)) {
        std::fprintf(stderr, "bench_scenes: %s\n", gSessionError.c_str());
        return 1;
    }
    readTimeline();
    registerAll();
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopOffscreen();
    printSummary(loadBefore);
    return 0;
}
