// bench_live_reload: how long an author waits in lumivane-live between saving a file and seeing
// the first frame with the change, for the timeline and for each scene shader.
//
// A plain program (not Google Benchmark). It runs the live tool's session on the headless device
// (tools/live/live_session.h: the same loading, watcher, reloads and frames as the tool, without
// the window and the overlay), over a copy of the authored content, from the runnable folder.
// Each run saves a file as an editor does (a temporary file renamed over it), then polls the
// session's watcher every millisecond as the tool's loop does each turn until the reload is done,
// draws the frame at a time where the change shows, and reads it back (which waits for the
// rendering to finish). Reported per file: the whole wait, and in it the watcher's quiet spell
// (a burst of saves makes one reload), the reload and the frame.
//
//   bench_live_reload [--run-dir=DIR] [--content=DIR] [--size=WxH] [--runs=N] [--only=NAME]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/engine_state.h"
#include "app/offscreen.h"
#include "render/content_files.h"
#include "scenes/scenes.h"
#include "tools/live/live_session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMs() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000.0 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000.0;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void save(const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".saving";
    std::ofstream(temp, std::ios::binary) << text;
    fs::rename(temp, path);
}

std::string loadAverage() {
    std::string text = readText("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Target {
    std::string label;   // "timeline.json" or the shader's file name
    fs::path file;
    std::uint32_t atMs;  // where the change shows
    std::vector<std::string> texts;  // the saves, in turn
};

struct Run {
    double totalMs, quietMs, reloadMs, frameMs, cpu;
};

// The source of the program the scene named `name` draws with, from the scenes' own tables; ""
// for a name no scene has.
std::string sceneSource(const char* name) {
    for (const SceneRenderer& scene : sceneRenderers) {
        if (std::strcmp(scene.name, name) != 0) continue;
        for (const SceneProgramSpec& spec : sceneProgramSpecs)
            if (spec.field == scene.program) return spec.sourcePath;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path bin = fs::absolute(argv[0]).parent_path();
    std::string runDir = (bin.parent_path() / "run").string();
    std::string contentDir = LV_SOURCE_CONTENT_DIR;
    int width = 1280, height = 720, runs = 5;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) { return a.compare(0, std::strlen(name), name) == 0 ? a.substr(std::strlen(name)) : std::string(); };
        if (!value("--run-dir=").empty()) runDir = value("--run-dir=");
        else if (!value("--content=").empty()) contentDir = value("--content=");
        else if (!value("--runs=").empty()) runs = std::max(1, std::atoi(value("--runs=").c_str()));
        else if (!value("--only=").empty()) only = value("--only=");
        else if (!value("--size=").empty() && std::sscanf(value("--size=").c_str(), "%dx%d", &width, &height) == 2) {
        } else {
            std::fprintf(stderr, "usage: bench_live_reload [--run-dir=DIR] [--content=DIR] [--size=WxH] [--runs=N] [--only=NAME]\n");
            return 2;
        }
    }
    if (!fs::is_directory(fs::path(runDir) / kDataFolder)) {
        std::fprintf(stderr, "bench_live_reload: %s has no Data/ (build lv_content, or name one with --run-dir=DIR)\n", runDir.c_str());
        return 2;
    }

    // The content is edited, so a copy of it.
    const fs::path work = fs::temp_directory_path() / ("lv-bench-live-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(contentDir, work / "content", fs::copy_options::recursive);
    fs::current_path(runDir);

    const std::string loadBefore = loadAverage();
    LiveSession session;
    LiveSession::Config config;
    config.contentDir = (work / "content").string();
    config.width = width;
    config.height = height;
    config.audioDevice = 0;
    std::string why;
    const Clock::time_point started = Clock::now();
    if (!session.start(config, &why)) {
        std::fprintf(stderr, "bench_live_reload: the session did not start: %s\n", why.c_str());
        fs::remove_all(work);
        return 1;
    }
    std::printf("session started in %.0f ms (%d x %d, from %s)\n", msSince(started), width, height, runDir.c_str());
    session.transport().start(0, true);

    // The targets: the timeline (one scene's renderer swapped and back), and every scene shader
    // whose scene the timeline names (a new comment each save: a new text, compiled in full).
    std::vector<Target> targets;
    const fs::path timeline = work / "content" / "timeline.json";
    {
        const std::string good = readText(timeline);
        std::string edited = good;
        const std::size_t at = edited.find("\"Vuvevaredo2\"");
        if (at != std::string::npos) {
            edited.replace(at, 13, "\"Ocean\"");
            targets.push_back({"timeline.json", timeline, 23600, {edited, good}});
        }
    }
    for (const Scene& scene : engineState.scenes)
        for (const SceneFunction& f : scene.functions) {
            if (f.kind != FunctionNotify) continue;
            const std::string source = sceneSource(f.message);
            if (source.empty()) continue;
            const fs::path file = work / "content" / "shaders" / fs::path(source).filename();
            const bool known = std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.file == file; });
            if (known || !fs::exists(file)) continue;
            const std::string text = readText(file);
            Target t{file.filename().string(), file, scene.start + (scene.end - scene.start) / 2, {}};
            for (int k = 0; k < runs; ++k) t.texts.push_back(text + "\n// save " + std::to_string(k) + "\n");
            targets.push_back(t);
        }

    struct Result {
        std::string label;
        std::vector<Run> runs;
    };
    std::vector<Result> results;
    for (const Target& target : targets) {
        if (!only.empty() && target.label.find(only) == std::string::npos) continue;
        Result result{target.label, {}};
        OffscreenImage image;
        session.transport().seekTo(target.atMs);
        session.drawPicture(target.atMs, session.transport().takeJump());
        session.readPicture(image);
        for (int k = 0; k < runs; ++k) {
            const std::string& text = target.texts[static_cast<std::size_t>(k) % target.texts.size()];
            const double cpu0 = cpuMs();
            const Clock::time_point saved = Clock::now();
            save(target.file, text);
            double reloadMs = 0;
            for (;;) {
                const Clock::time_point poll = Clock::now();
                if (session.takeSaves()) {
                    reloadMs = msSince(poll);
                    break;
                }
                if (msSince(saved) > 60000) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const double untilReloaded = msSince(saved);
            const Clock::time_point frame = Clock::now();
            session.drawPicture(target.atMs, false);
            session.readPicture(image);
            const double frameMs = msSince(frame);
            result.runs.push_back({msSince(saved), untilReloaded - reloadMs, reloadMs, frameMs, cpuMs() - cpu0});
            if (!session.problems().empty())
                std::fprintf(stderr, "bench_live_reload: %s: %s\n", target.label.c_str(), session.problems().back().text.c_str());
        }
        std::fprintf(stderr, "  %s done\n", target.label.c_str());
        results.push_back(result);
    }
    session.stop();
    fs::remove_all(work);

    std::printf("\nSave -> first frame with the change, %d x %d, %d runs each (milliseconds; medians, max of the whole)\n\n",
                width, height, runs);
    std::printf("| file | save -> frame | max | watcher's quiet spell | reload | first frame | CPU, all threads |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) {
        auto total = [](const Result& r) {
            std::vector<double> v;
            for (const Run& x : r.runs) v.push_back(x.totalMs);
            return median(v);
        };
        return (a.label == "timeline.json") != (b.label == "timeline.json") ? a.label == "timeline.json" : total(a) > total(b);
    });
    for (const Result& r : results) {
        std::vector<double> total, quiet, reload, frame, cpu;
        for (const Run& x : r.runs) {
            total.push_back(x.totalMs);
            quiet.push_back(x.quietMs);
            reload.push_back(x.reloadMs);
            frame.push_back(x.frameMs);
            cpu.push_back(x.cpu);
        }
        std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f |\n", r.label.c_str(), median(total),
                    *std::max_element(total.begin(), total.end()), median(quiet), median(reload), median(frame), median(cpu));
    }
    std::printf("\nload average (1, 5 min) before %s, after %s\n", loadBefore.c_str(), loadAverage().c_str());
    return 0;
}
