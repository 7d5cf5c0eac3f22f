// Start-up and the first playback, with the driver's shader cache empty ("cold") and filled by
// the run before ("warm"), from the runnable folder, off-screen (no display needed):
//  - the time of each loading step, and Run -> first frame: the device, the loading sequence, the
//    show's warm-up (which the program runs while the full bar shows for its 500 ms) and the
//    first frame, the pause not counted (wall time, and the CPU time of every thread);
//  - per program: HLSL translation, GL compile and link, and the driver's code generation in
//    warm-up draws, each as wall and CPU time of the thread that did it;
//  - a playback run: 46 seconds of frames on the wall clock, as the program plays them, each
//    frame's time with the timeline scene it belongs to, and every frame longer than twice the
//    median frame of its scene, with the draws in it that made the driver generate code.
//
//   bench_startup [--run-dir=DIR] [--size=WxH] [--runs=N] [--warm-runs=N]
//                 [--playback=cold|warm|both|none]
//
// DIR is the runnable folder (default: "run" beside the folder this program sits in). Each run
// makes a new empty cache folder and starts this program with MESA_SHADER_CACHE_DIR set to it:
// once cold, then --warm-runs times warm ("warm", "warm2", ...; the driver may not have written
// all of its cache in the run before). Default size 640 x 360, one run, one warm run, playback in
// the cold run.
// Wall times grow with other load on the machine; the CPU times and the load average printed
// with each run tell how much.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "app/engine_state.h"
#include "app/offscreen.h"
#include "platform/gpu/gpu_trace.h"
#include "render/content_files.h"
#include "timeline/timeline.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double cpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

std::string loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// --- what a child run records -----------------------------------------------------------------

struct Mark {
    std::string step;  // empty: loading done
    double wallMs, cpuMs;
};

struct Event {
    lv::gpu::TraceKind kind;
    std::string source, entry, pixelSource, pixelEntry;
    double wallMs, cpuMs, atMs;
    bool reused;
    bool mainThread;
};

FILE* g_out = stdout;  // the report (the engine's own output goes elsewhere in a child run)
Clock::time_point g_start;
std::thread::id g_mainThread;
std::mutex g_mutex;
std::vector<Mark> g_marks;
std::vector<Event> g_events;

double sinceStart() { return std::chrono::duration<double, std::milli>(Clock::now() - g_start).count(); }

void onStep(const char* step) { g_marks.push_back({step ? step : "", sinceStart(), processCpuMs()}); }

void onTrace(const lv::gpu::TraceEvent& e) {
    const double at = sinceStart();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back({e.kind, e.source, e.entry, e.pixelSource, e.pixelEntry, e.wallMs, e.cpuMs, at, e.reused,
                        std::this_thread::get_id() == g_mainThread});
}

std::string programName(const std::string& source, const std::string& entry) { return source + " " + entry; }

// The timeline scenes with a scene renderer ("Notify") active at t, as "#index Name".
std::string sceneAt(std::uint32_t t) {
    std::string label;
    for (std::size_t i = 0; i < engineState.scenes.size(); ++i) {
        const Scene& s = engineState.scenes[i];
        if (!(s.start <= t && t < s.end)) continue;
        for (const SceneFunction& f : s.functions)
            if (f.kind == FunctionNotify) {
                if (!label.empty()) label += " + ";
                label += '#';
                label += std::to_string(i);
                label += ' ';
                label += f.message;
                break;
            }
    }
    return label.empty() ? "(no scene)" : label;
}

// --- the report of a child run -----------------------------------------------------------------

struct ProgramRow {
    double translateWall = 0, translateCpu = 0, linkWall = 0, linkCpu = 0, warmWall = 0, warmCpu = 0;
    int translations = 0, reusedTranslations = 0, links = 0, reusedLinks = 0, warmDraws = 0, codegenDraws = 0;
    bool translatedOffMain = false;
};

void printStartup(const char* label, double firstFrameWall, double firstFrameCpu, double beforeCpu) {
    std::fprintf(g_out, "\n## %s start: loading steps (off-screen, %d x %d)\n\n", label, engineState.renderer.width,
                 engineState.renderer.height);
    std::fprintf(g_out, "| step | wall ms | CPU ms (all threads) |\n|---|---:|---:|\n");
    double prevWall = 0.0, prevCpu = beforeCpu;
    std::string prevStep = "device (createDevice: context, states, 2D programs)";
    double loadedWall = -1.0, warmWall = 0.0, endWall = 0.0, endCpu = 0.0;
    for (const Mark& m : g_marks) {
        if (!prevStep.empty()) {
            std::string name = prevStep;
            if (name == "show warm-up") {
                warmWall = m.wallMs - prevWall;
                name += " (the program runs it during the 500 ms pause with the full bar)";
            }
            std::fprintf(g_out, "| %s | %.0f | %.0f |\n", name.c_str(), m.wallMs - prevWall, m.cpuMs - prevCpu);
        }
        if (m.step.empty() && loadedWall < 0) loadedWall = m.wallMs;
        prevWall = endWall = m.wallMs;
        prevCpu = endCpu = m.cpuMs;
        prevStep = m.step;
    }
    if (loadedWall < 0) loadedWall = endWall;
    // The program: loading, then the warm-up during the pause, which lasts at least 500 ms.
    const double pause = 500.0;
    const double runToFirst = loadedWall + std::max(warmWall, pause) + firstFrameWall;
    const double cpu = endCpu - beforeCpu + firstFrameCpu;
    std::fprintf(g_out, "| first frame (t = 0, read back) | %.0f | %.0f |\n", firstFrameWall, firstFrameCpu);
    std::fprintf(g_out, "| Run -> first frame: the steps, the pause at least 500 ms | %.0f | %.0f |\n", runToFirst, cpu);
    std::fprintf(g_out, "| **Run -> first frame, the 500 ms pause not counted** | **%.0f** | |\n\n", runToFirst - pause);
    std::fprintf(g_out, "SUMMARY %s run_to_first_frame_ms %.0f without_pause_ms %.0f cpu_ms %.0f warm_up_ms %.0f\n", label,
                 runToFirst, runToFirst - pause, cpu, warmWall);
    const double loadedForEvents = endWall;
    int firstFrameCodegen = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Event& e : g_events)
            if (e.atMs > endWall && e.kind == lv::gpu::TraceKind::Draw) ++firstFrameCodegen;
    }
    std::fprintf(g_out, "Draws of the first frame that made the driver generate code: %d\n\n", firstFrameCodegen);

    // Per program, in the order the programs were first met.
    std::vector<std::string> order;
    std::map<std::string, ProgramRow> rows;
    auto row = [&](const std::string& name) -> ProgramRow& {
        if (!rows.count(name)) order.push_back(name);
        return rows[name];
    };
    double totals[4][2] = {};
    int startupDraws = 0;
    for (const Event& e : g_events) {
        if (e.atMs > loadedForEvents) continue;
        const int k = static_cast<int>(e.kind);
        totals[k][0] += e.wallMs;
        totals[k][1] += e.cpuMs;
        switch (e.kind) {
            case lv::gpu::TraceKind::Translate: {
                ProgramRow& r = row(programName(e.source, e.entry));
                r.translateWall += e.wallMs;
                r.translateCpu += e.cpuMs;
                ++r.translations;
                if (e.reused) ++r.reusedTranslations;
                if (!e.mainThread) r.translatedOffMain = true;
                break;
            }
            case lv::gpu::TraceKind::Link: {
                ProgramRow& r = row(programName(e.source, e.entry));
                r.linkWall += e.wallMs;
                r.linkCpu += e.cpuMs;
                ++r.links;
                if (e.reused) ++r.reusedLinks;
                break;
            }
            case lv::gpu::TraceKind::Warm:
            case lv::gpu::TraceKind::Draw: {
                if (e.kind == lv::gpu::TraceKind::Draw) ++startupDraws;
                ProgramRow& r = row(programName(e.pixelSource.empty() ? e.source : e.pixelSource,
                                                e.pixelSource.empty() ? e.entry : e.pixelEntry));
                r.warmWall += e.wallMs;
                r.warmCpu += e.cpuMs;
                ++r.warmDraws;
                if (e.cpuMs >= 1.0) ++r.codegenDraws;
                break;
            }
        }
    }
    std::fprintf(g_out, "### %s start: per shader entry point (wall / CPU ms of the thread that did it)\n\n", label);
    std::fprintf(g_out, "Translation: HLSL to GLSL (\"w\": on a worker thread; \"r\": calls answered by an earlier identical "
                "one). Link: GL compile and link (\"r\": a program shared with an identical one). Code generation: "
                "the driver's, in warm-up draws and in other draws during loading that kept the thread busy 1 ms or more (\"N of M\": N of the M draws "
                "kept the thread busy 1 ms or more: a new state, new code).\n\n");
    std::fprintf(g_out, "| entry point | translation | link | code generation (draws) |\n|---|---:|---:|---:|\n");
    for (const std::string& name : order) {
        const ProgramRow& r = rows[name];
        std::string translate = "-", link = "-", warm = "-";
        char text[96];
        if (r.translations) {
            std::snprintf(text, sizeof text, "%.0f / %.0f (%d%s%s)", r.translateWall, r.translateCpu, r.translations,
                          r.reusedTranslations ? (", " + std::to_string(r.reusedTranslations) + " r").c_str() : "",
                          r.translatedOffMain ? ", w" : "");
            translate = text;
        }
        if (r.links) {
            std::snprintf(text, sizeof text, "%.0f / %.0f (%d%s)", r.linkWall, r.linkCpu, r.links,
                          r.reusedLinks ? (", " + std::to_string(r.reusedLinks) + " r").c_str() : "");
            link = text;
        }
        if (r.warmDraws) {
            std::snprintf(text, sizeof text, "%.0f / %.0f (%d of %d)", r.warmWall, r.warmCpu, r.codegenDraws,
                          r.warmDraws);
            warm = text;
        }
        std::fprintf(g_out, "| %s | %s | %s | %s |\n", name.c_str(), translate.c_str(), link.c_str(), warm.c_str());
    }
    std::fprintf(g_out, "| **total** | %.0f / %.0f | %.0f / %.0f | %.0f / %.0f |\n\n", totals[0][0], totals[0][1],
                totals[1][0], totals[1][1], totals[2][0] + totals[3][0], totals[2][1] + totals[3][1]);
    std::fprintf(g_out, "SUMMARY %s translate_cpu_ms %.0f link_cpu_ms %.0f codegen_cpu_ms %.0f loading_draws_with_codegen %d\n",
                label, totals[0][1], totals[1][1], totals[2][1] + totals[3][1], startupDraws);
}

// A frame is "over" when its time is more than twice the median of its scene's frames. On a busy
// machine the wall time of a frame also holds the time other processes had the cores; the CPU time
// of the frame (all threads of this process: the caller and the rasterizer's workers) does not,
// and the driver's code generation shows in it as well, so both are listed.
void playback(const char* label) {
    struct Frame {
        std::uint32_t timeMs;
        double wallMs, cpuMs;
        std::string scene;
        std::vector<std::string> codegen;  // draws in the frame that made the driver generate code
    };
    std::vector<Frame> frames;
    OffscreenImage image;
    const double cpu0 = processCpuMs();
    const Clock::time_point start = Clock::now();
    std::size_t seen;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        seen = g_events.size();
    }
    for (;;) {
        const Clock::time_point a = Clock::now();
        const double elapsed = std::chrono::duration<double, std::milli>(a - start).count();
        if (elapsed > kDemoWallTimeMs) break;
        const auto t = static_cast<std::uint32_t>(elapsed);
        const double c = processCpuMs();
        renderOffscreenFrame(t, image);
        Frame f{t, std::chrono::duration<double, std::milli>(Clock::now() - a).count(), processCpuMs() - c, sceneAt(t),
                {}};
        std::lock_guard<std::mutex> lock(g_mutex);
        for (; seen < g_events.size(); ++seen) {
            const Event& e = g_events[seen];
            char text[256];
            std::snprintf(text, sizeof text, "%s %s %.0f ms", e.pixelSource.c_str(), e.pixelEntry.c_str(), e.cpuMs);
            f.codegen.push_back(text);
        }
        frames.push_back(std::move(f));
    }
    const double cpu = processCpuMs() - cpu0;

    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> wallByScene, cpuByScene;
    for (const Frame& f : frames) {
        if (!wallByScene.count(f.scene)) order.push_back(f.scene);
        wallByScene[f.scene].push_back(f.wallMs);
        cpuByScene[f.scene].push_back(f.cpuMs);
    }
    std::map<std::string, double> wallMedian, cpuMedian;
    for (auto& [scene, times] : wallByScene) wallMedian[scene] = median(times);
    for (auto& [scene, times] : cpuByScene) cpuMedian[scene] = median(times);
    auto overWall = [&](const Frame& f) { return f.wallMs > 2.0 * wallMedian[f.scene]; };
    auto overCpu = [&](const Frame& f) { return f.cpuMs > 2.0 * cpuMedian[f.scene]; };

    std::fprintf(g_out, "\n## %s playback: %zu frames in 46 s of wall time (CPU %.0f ms, all threads)\n\n", label,
                 frames.size(), cpu);
    std::fprintf(g_out, "Scenes are the timeline's scenes with a scene renderer (\"#index name\").\n\n");
    std::fprintf(g_out, "| scene | frames | median ms (wall) | max ms (wall) | over 2x (wall) | median ms (CPU) | "
                        "max ms (CPU) | over 2x (CPU) |\n|---|---:|---:|---:|---:|---:|---:|---:|\n");
    int wallOver = 0, cpuOver = 0, codegenFrames = 0;
    for (const std::string& scene : order) {
        int w = 0, c = 0;
        double wallMax = 0, cpuMax = 0;
        for (const Frame& f : frames) {
            if (f.scene != scene) continue;
            w += overWall(f);
            c += overCpu(f);
            wallMax = std::max(wallMax, f.wallMs);
            cpuMax = std::max(cpuMax, f.cpuMs);
        }
        wallOver += w;
        cpuOver += c;
        std::fprintf(g_out, "| %s | %zu | %.1f | %.1f | %d | %.1f | %.1f | %d |\n", scene.c_str(),
                     wallByScene[scene].size(), wallMedian[scene], wallMax, w, cpuMedian[scene], cpuMax, c);
    }
    for (const Frame& f : frames) codegenFrames += !f.codegen.empty();
    std::fprintf(g_out, "\n%s playback: frames over twice their scene's median: %d by wall time, %d by CPU time; "
                        "frames in which the driver generated code: %d\n",
                 label, wallOver, cpuOver, codegenFrames);
    if (wallOver || cpuOver || codegenFrames) {
        std::fprintf(g_out, "\n| time ms | scene | wall ms (median) | CPU ms (median) | over by | draws that generated "
                            "code (CPU ms) |\n|---:|---|---:|---:|---|---|\n");
        for (const Frame& f : frames) {
            if (!overWall(f) && !overCpu(f) && f.codegen.empty()) continue;
            std::string draws;
            for (const std::string& d : f.codegen) {
                if (!draws.empty()) draws += "; ";
                draws += d;
            }
            const char* by = overWall(f) && overCpu(f) ? "wall, CPU" : overWall(f) ? "wall" : overCpu(f) ? "CPU" : "-";
            std::fprintf(g_out, "| %u | %s | %.1f (%.1f) | %.1f (%.1f) | %s | %s |\n", f.timeMs, f.scene.c_str(),
                         f.wallMs, wallMedian[f.scene], f.cpuMs, cpuMedian[f.scene], by,
                         draws.empty() ? "none" : draws.c_str());
        }
    }
    std::fprintf(g_out, "\nSUMMARY %s playback_frames %zu over_2x_median_wall %d over_2x_median_cpu %d "
                        "frames_with_codegen %d\n",
                 label, frames.size(), wallOver, cpuOver, codegenFrames);
}

// Total bytes of the files under dir, and their number.
std::uintmax_t folderBytes(const fs::path& dir, std::size_t& files) {
    std::uintmax_t bytes = 0;
    files = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        bytes += it->file_size(ec);
        ++files;
    }
    return bytes;
}

// The driver writes its cache on a thread of the lowest priority and drops what is still queued
// when the process ends: a cold run that ended at once would leave the next run a cache with
// holes. Waits until the folder has not grown for 1.5 s (at most two minutes); on a busy machine
// the writer may be starved that long and still have work queued.
void waitForShaderCache() {
    const char* dir = std::getenv("MESA_SHADER_CACHE_DIR");
    if (!dir) return;
    const Clock::time_point start = Clock::now();
    std::size_t files = 0;
    std::uintmax_t last = folderBytes(dir, files);
    int stable = 0;
    while (stable < 3 && Clock::now() - start < std::chrono::seconds(120)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::uintmax_t now = folderBytes(dir, files);
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    std::fprintf(g_out, "\nshader cache: %zu files, %ju KiB, settled after %.1f s\n", files, last / 1024,
                 std::chrono::duration<double>(Clock::now() - start).count());
}

int runChild(const char* label, int width, int height, bool withPlayback, bool settle) {
    // The engine prints to standard output as it loads; the report goes to the original one.
    g_out = fdopen(dup(fileno(stdout)), "w");
    if (!g_out || !std::freopen("/dev/null", "w", stdout)) {
        std::fprintf(stderr, "bench_startup: cannot set up the report\n");
        return 1;
    }
    g_mainThread = std::this_thread::get_id();
    loadingStepHook = &onStep;
    lv::gpu::setTraceSink(&onTrace);
    std::fprintf(g_out, "\n# %s run: MESA_SHADER_CACHE_DIR=%s, load average %s\n", label,
                std::getenv("MESA_SHADER_CACHE_DIR") ? std::getenv("MESA_SHADER_CACHE_DIR") : "(unset)",
                loadAverage().c_str());
    const double cpu0 = processCpuMs();
    g_start = Clock::now();
    std::string error;
    if (!startOffscreen(width, height, &error)) {
        std::fprintf(stderr, "bench_startup: cannot start the engine off-screen: %s\n", error.c_str());
        return 1;
    }
    const double cpu1 = processCpuMs();
    const Clock::time_point a = Clock::now();
    OffscreenImage image;
    renderOffscreenFrame(0, image);
    const double firstWall = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    const double firstCpu = processCpuMs() - cpu1;
    printStartup(label, firstWall, firstCpu, cpu0);
    if (withPlayback) playback(label);
    lv::gpu::setTraceSink(nullptr);
    stopOffscreen();
    if (settle) waitForShaderCache();
    std::fprintf(g_out, "\n%s run done, load average %s\n", label, loadAverage().c_str());
    std::fclose(g_out);
    return 0;
}

// Starts this program as a child run with its own cache folder; returns its exit status.
int spawn(const std::string& label, const fs::path& cacheDir, const std::string& runDir, const std::string& size,
          bool withPlayback, bool settle) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setenv("MESA_SHADER_CACHE_DIR", cacheDir.c_str(), 1);
        const std::string child = "--child=" + label;
        const std::string dir = "--run-dir=" + runDir;
        const std::string sz = "--size=" + size;
        const char* play = withPlayback ? "--playback=both" : "--playback=none";
        const char* then = settle ? "--settle" : "--no-settle";
        execl("/proc/self/exe", "bench_startup", child.c_str(), dir.c_str(), sz.c_str(), play, then,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string runDir;
    std::string child;
    std::string size = "640x360";
    std::string play = "cold";
    int runs = 1, warmRuns = 1;
    bool settle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* prefix) { return arg.substr(std::strlen(prefix)); };
        if (arg.rfind("--run-dir=", 0) == 0) runDir = value("--run-dir=");
        else if (arg.rfind("--child=", 0) == 0) child = value("--child=");
        else if (arg.rfind("--size=", 0) == 0) size = value("--size=");
        else if (arg.rfind("--playback=", 0) == 0) play = value("--playback=");
        else if (arg.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(value("--runs=").c_str()));
        else if (arg.rfind("--warm-runs=", 0) == 0) warmRuns = std::max(0, std::atoi(value("--warm-runs=").c_str()));
        else if (arg == "--settle" || arg == "--no-settle") settle = arg == "--settle";
        else {
            std::fprintf(stderr,
                         "usage: bench_startup [--run-dir=DIR] [--size=WxH] [--runs=N] [--warm-runs=N] "
                         "[--playback=cold|warm|both|none]\n");
            return 2;
        }
    }
    int width = 0, height = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "bench_startup: bad size '%s' (WxH)\n", size.c_str());
        return 2;
    }
    if (play != "cold" && play != "warm" && play != "both" && play != "none") {
        std::fprintf(stderr, "bench_startup: --playback takes cold, warm, both or none\n");
        return 2;
    }
    if (runDir.empty()) runDir = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "run").string();
    std::error_code ec;
    fs::current_path(runDir, ec);
    if (ec || !fs::exists(kTimelineFile)) {
        std::fprintf(stderr, "bench_startup: %s is not a runnable folder (no %s)\n", runDir.c_str(), kTimelineFile);
        return 1;
    }
    runDir = fs::current_path().string();
    if (!child.empty()) return runChild(child.c_str(), width, height, play != "none", settle);

    std::fprintf(g_out, "# bench_startup: %d run(s) at %s from %s, %u cores\n", runs, size.c_str(), runDir.c_str(),
                std::thread::hardware_concurrency());
    for (int r = 0; r < runs; ++r) {
        char pattern[] = "/tmp/lv-shader-cache-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("bench_startup: mkdtemp");
            return 1;
        }
        const fs::path cacheDir = pattern;
        bool ok = spawn("cold", cacheDir, runDir, size, play == "cold" || play == "both", warmRuns > 0) == 0;
        for (int w = 1; ok && w <= warmRuns; ++w)
            ok = spawn(w == 1 ? "warm" : "warm" + std::to_string(w), cacheDir, runDir, size,
                       w == 1 && (play == "warm" || play == "both"), w < warmRuns) == 0;
        fs::remove_all(cacheDir, ec);
        if (!ok) {
            std::fprintf(stderr, "bench_startup: a child run failed\n");
            return 1;
        }
    }
    return 0;
}
