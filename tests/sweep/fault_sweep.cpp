// Fault sweep: every file the program reads, spoiled in turn (missing, empty, cut short at three
// places, bytes flipped at random with a fixed seed, a valid file of another kind under its name),
// each case played through the off-screen renderer over the whole piece at a small size; then,
// for each kind of fault applied to every file at once, the program itself started under a
// private X server (dialog answered, a few seconds played, Escape). A case passes when the
// process ends by itself with exit code 0, writes every frame, prints no sanitizer report and
// shows no message box other than those the program gives for a broken timeline or shader.
//
//   fault_sweep --content RUN_DIR --capture EXE --program EXE [--jobs N] [--only TEXT]
//               [--report FILE] [--no-program] [--keep]
//
// RUN_DIR holds Data/ and Shaders/ (a built runnable folder); the executables are best the
// sanitizer builds. Prints a table file x fault -> outcome (and writes it to --report as
// Markdown); exit code 0 when every case passed.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/content_files.h"
#include "render/shader_package.h"
#include "tests/os_window/xserver.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---- the faults ------------------------------------------------------------------------------

enum class Fault { None, Missing, Empty, CutHeader, CutHalf, CutLastByte, Flipped, WrongKind };
constexpr Fault kFaults[] = {Fault::Missing, Fault::Empty,   Fault::CutHeader, Fault::CutHalf,
                             Fault::CutLastByte, Fault::Flipped, Fault::WrongKind};

const char* faultName(Fault f) {
    switch (f) {
        case Fault::None: return "intact";
        case Fault::Missing: return "missing";
        case Fault::Empty: return "empty";
        case Fault::CutHeader: return "cut@8";
        case Fault::CutHalf: return "cut@half";
        case Fault::CutLastByte: return "cut@-1";
        case Fault::Flipped: return "flipped";
        case Fault::WrongKind: return "wrong kind";
    }
    return "?";
}

std::vector<std::uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A seed per file name, so every run spoils the same bytes.
std::uint64_t seedFor(const std::string& name) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h ? h : 1;
}

std::uint64_t xorshift(std::uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// The run folder's files the program reads: relative paths such as "Data/noise.png".
struct Content {
    fs::path root;
    std::vector<std::string> files;
};

// A valid file of another kind for `rel`: an image where a texture, mesh, font, music or
// timeline is expected; the timeline where a shader package is expected (both are zlib packed,
// so the unpacking succeeds and what follows must cope).
std::string otherKindFor(const Content& c, const std::string& rel) {
    const std::string ext = fs::path(rel).extension().string();
    auto first = [&](const std::string& wanted) -> std::string {
        for (const std::string& f : c.files)
            if (fs::path(f).extension() == wanted) return f;
        return {};
    };
    if (ext == ".shader") return "Data/scenes.dat";
    if (ext == ".dat") return first(".shader");
    if (ext == ".png") return first(".dds");
    return first(".png");
}

// Writes the spoiled version of `rel` into the case folder (or leaves it out).
void spoil(const Content& c, const std::string& rel, Fault fault, const fs::path& target) {
    std::vector<std::uint8_t> bytes = readBytes(c.root / rel);
    switch (fault) {
        case Fault::None: break;
        case Fault::Missing: return;
        case Fault::Empty: bytes.clear(); break;
        case Fault::CutHeader: bytes.resize(std::min<std::size_t>(bytes.size(), 8)); break;
        case Fault::CutHalf: bytes.resize(bytes.size() / 2); break;
        case Fault::CutLastByte:
            if (!bytes.empty()) bytes.pop_back();
            break;
        case Fault::Flipped: {
            std::uint64_t s = seedFor(rel);
            const std::size_t flips = std::clamp<std::size_t>(bytes.size() / 512, 8, 64);
            for (std::size_t i = 0; i < flips && !bytes.empty(); ++i) {
                const std::size_t at = xorshift(s) % bytes.size();
                bytes[at] ^= static_cast<std::uint8_t>(1u + xorshift(s) % 255u);
            }
            break;
        }
        case Fault::WrongKind: bytes = readBytes(c.root / otherKindFor(c, rel)); break;
    }
    writeBytes(target, bytes);
}

// A case folder: Data/ and Shaders/ with links to the intact files, and the spoiled ones written
// in their place (every file of `spoiled` gets the same fault). What a run before left in it goes.
bool makeCaseFolder(const Content& c, const fs::path& dir, const std::vector<std::string>& spoiled, Fault fault,
                    std::string& error) {
    std::error_code ec;
    fs::remove_all(dir, ec);  // a case made again (after the leak checker failed) starts afresh
    ec.clear();
    fs::create_directories(dir / "Data", ec);
    fs::create_directories(dir / "Shaders", ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    for (const std::string& rel : c.files) {
        if (std::find(spoiled.begin(), spoiled.end(), rel) != spoiled.end()) {
            spoil(c, rel, fault, dir / rel);
        } else {
            fs::create_symlink(c.root / rel, dir / rel, ec);
            if (ec) {
                error = "cannot link " + rel + ": " + ec.message();
                return false;
            }
        }
    }
    return true;
}

// ---- running a process -------------------------------------------------------------------

struct Finished {
    bool timedOut = false;
    int status = 0;
    double seconds = 0;
};

// Starts argv[0] in `dir` with its output in `log`; the X display is passed on only to the
// program (the off-screen renderer must not need one).
pid_t spawnIn(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& log, bool withDisplay) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!withDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
        env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(126);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

Finished waitOrKill(pid_t pid, int timeoutSeconds, Clock::time_point started) {
    Finished f;
    if (!lvtest::XServer::waitFor(pid, timeoutSeconds * 1000, &f.status)) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &f.status, 0);
        f.timedOut = true;
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return f;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Message boxes are printed as "[caption] text" lines when nobody can answer them.
std::vector<std::string> messageLines(const std::string& log) {
    std::vector<std::string> out;
    std::string text = log;
    std::replace(text.begin(), text.end(), '\r', '\n');  // progress lines redraw with CR
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t close = line.find("] ");
        if (line.size() < 3 || line[0] != '[' || close == std::string::npos) continue;
        const std::string caption = line.substr(1, close - 1);
        // A progress bar ("[#####.....] frame 3/92") is not a caption.
        if (caption.find_first_not_of("#=>.- ") == std::string::npos) continue;
        out.push_back(line);
    }
    return out;
}

// A message is expected only from the timeline loader ("Error json create.") and from the
// shader compiler, and only when the spoiled files include the timeline or a shader package.
bool messageExpected(const std::string& line, const std::vector<std::string>& spoiled) {
    bool timeline = false, shader = false;
    for (const std::string& f : spoiled) {
        timeline |= f == "Data/scenes.dat";
        shader |= fs::path(f).extension() == ".shader";
    }
    if (timeline && line.find("Error json create.") != std::string::npos) return true;
    return shader && (line.find("Shaders/") != std::string::npos || line.find("Shaders\\") != std::string::npos);
}

struct Outcome {
    bool pass = false;
    std::string cell;    // what the table shows
    std::string detail;  // for a failure: why, and the log's tail
    double seconds = 0;
};

std::string sanitizerReport(const std::string& log) {
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                               "ERROR: UndefinedBehaviorSanitizer", "AddressSanitizer:DEADLYSIGNAL"}) {
        if (log.find(marker) != std::string::npos) return marker;
    }
    return {};
}

std::string tail(const std::string& log, std::size_t lines) {
    std::size_t at = log.size();
    for (std::size_t n = 0; n <= lines && at > 0; ++n) {
        at = log.rfind('\n', at - 1);
        if (at == std::string::npos) return log;
    }
    return log.substr(at + 1);
}

Outcome judge(const Finished& f, const std::string& log, const std::vector<std::string>& spoiled, int framesWanted,
              int framesWritten) {
    Outcome o;
    o.seconds = f.seconds;
    std::string why;
    if (f.timedOut) {
        why = "hang (killed)";
    } else if (WIFSIGNALED(f.status)) {
        why = std::string("crash (") + strsignal(WTERMSIG(f.status)) + ")";
    } else if (std::string s = sanitizerReport(log); !s.empty()) {
        why = "sanitizer: " + s;
    } else if (WEXITSTATUS(f.status) != 0) {
        why = "exit " + std::to_string(WEXITSTATUS(f.status));
    } else if (framesWanted >= 0 && framesWritten != framesWanted) {
        why = "frames " + std::to_string(framesWritten) + "/" + std::to_string(framesWanted);
    }
    int messages = 0;
    for (const std::string& m : messageLines(log)) {
        if (!messageExpected(m, spoiled) && why.empty()) why = "unexpected message " + m;
        ++messages;
    }
    if (!why.empty()) {
        o.cell = "FAIL " + why;
        o.detail = why + "\n" + tail(log, 25);
        return o;
    }
    o.pass = true;
    o.cell = messages ? "ok, " + std::to_string(messages) + " msg" : "ok";
    return o;
}

int countFrames(const fs::path& dir) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".png") ++n;
    return n;
}

// ---- the sweep -----------------------------------------------------------------------------

struct Options {
    fs::path content, capture, program, report;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string only;
    bool runProgram = true;
    bool keep = false;
    // From 250 ms at 2 fps every scene of the piece (the shortest last 468 ms) is drawn at least
    // once; the size is as small as keeps every pass of the post-process chain at work.
    int fromMs = 250, toMs = 46000;
    double fps = 2;
    std::string size = "64x36";
    int captureTimeout = 240;
    int programSeconds = 6;  // from the demo window's appearance (loading included) to Escape
};

Outcome setupFailed(const std::string& error) { return Outcome{false, "FAIL setup", error, 0}; }

// How the table names a run of the program.
std::string programRunName(Fault f) {
    return f == Fault::None ? "intact content" : std::string("every file ") + faultName(f);
}

struct Case {
    std::string file;  // empty for the intact run
    Fault fault = Fault::None;
    Outcome outcome;
};

Outcome runCaptureOnce(const Options& o, const Content& c, const fs::path& work, const Case& k, int index) {
    const fs::path dir = work / ("case-" + std::to_string(index));
    std::string error;
    std::vector<std::string> spoiled;
    if (!k.file.empty()) spoiled.push_back(k.file);
    if (!makeCaseFolder(c, dir, spoiled, k.fault, error)) return setupFailed(error);
    const fs::path log = dir / "output.txt";
    const auto started = Clock::now();
    char fps[32];
    std::snprintf(fps, sizeof fps, "%g", o.fps);
    pid_t pid = spawnIn(dir, {o.capture.string(), "--size", o.size, "--fps", fps, "--from", std::to_string(o.fromMs),
                              "--to", std::to_string(o.toMs), "--png-dir", (dir / "frames").string()},
                        log, false);
    Finished f = waitOrKill(pid, o.captureTimeout, started);
    const int wanted = static_cast<int>((static_cast<long long>(o.toMs - o.fromMs) * o.fps + 999) / 1000);
    Outcome out = judge(f, readText(log), spoiled, wanted, countFrames(dir / "frames"));
    if (!o.keep && out.pass) fs::remove_all(dir);
    return out;
}

// The program itself under the X server: dialog answered with Return, a few seconds of the
// piece, Escape. Exit code 0 and no sanitizer report.
Outcome runProgramOnce(const Options& o, const Content& c, const fs::path& work, Fault fault) {
    const fs::path dir = work / (std::string("program-") + (fault == Fault::None ? "intact" : faultName(fault)));
    std::string error;
    std::vector<std::string> spoiled;
    if (fault != Fault::None) spoiled = c.files;
    if (!makeCaseFolder(c, dir, spoiled, fault, error)) return setupFailed(error);
    const fs::path log = dir / "output.txt";
    const auto started = Clock::now();
    pid_t pid = spawnIn(dir, {o.program.string()}, log, true);
    std::string note;
    if (!lvtest::keysTo("'^Tandrel$'", "Return", 60)) {
        note = "no settings dialog";
    } else if (lvtest::visibleWindow("'^Tandrel - Lumivane$'", 120).empty()) {
        note = "no demo window";
    } else {
        // Loading ends and the piece plays; let it run a little, then leave with Escape.
        std::this_thread::sleep_for(std::chrono::seconds(o.programSeconds));
        lvtest::keysTo("'^Tandrel - Lumivane$'", "Escape", 5);
    }
    Finished f = waitOrKill(pid, note.empty() ? 120 : 5, started);
    const std::string text = readText(log);
    Outcome out = judge(f, text, spoiled, -1, 0);
    if (!note.empty()) {  // said first: the kill that follows a missing window is its consequence
        out.pass = false;
        out.cell = "FAIL " + note + (f.timedOut ? " (killed)" : "");
        out.detail = note + "\n" + tail(text, 25);
    }
    if (!o.keep && out.pass) fs::remove_all(dir);
    return out;
}

// LeakSanitizer's leak check at exit stops the threads with a tracer process of its own; on a
// busy machine that tracer now and then crashes ("Tracer caught signal 11") and the run ends with
// "LeakSanitizer has encountered a fatal error" although the program did nothing wrong. That is
// the tool failing, not the case: such a run is made again (twice at most), and the table says so.
bool leakCheckerFailed(const Outcome& out) {
    return !out.pass && out.detail.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
           out.detail.find("ERROR: LeakSanitizer") == std::string::npos;
}

template <typename Run>
Outcome runRetryingLeakChecker(Run run) {
    Outcome out = run();
    for (int again = 1; again <= 2 && leakCheckerFailed(out); ++again) {
        out = run();
        if (out.pass) out.cell += " (leak checker failed once; run again)";
    }
    return out;
}

Outcome runCapture(const Options& o, const Content& c, const fs::path& work, const Case& k, int index) {
    return runRetryingLeakChecker([&] { return runCaptureOnce(o, c, work, k, index); });
}

Outcome runProgram(const Options& o, const Content& c, const fs::path& work, Fault fault) {
    return runRetryingLeakChecker([&] { return runProgramOnce(o, c, work, fault); });
}

std::string pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

int usage() {
    std::fprintf(stderr,
                 "usage: fault_sweep --content RUN_DIR --capture EXE --program EXE [--jobs N] [--only TEXT]\n"
                 "                   [--report FILE] [--no-program] [--keep]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--content") o.content = value();
        else if (a == "--capture") o.capture = value();
        else if (a == "--program") o.program = value();
        else if (a == "--report") o.report = value();
        else if (a == "--jobs") o.jobs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--only") o.only = value();
        else if (a == "--no-program") o.runProgram = false;
        else if (a == "--keep") o.keep = true;
        else return usage();
    }
    if (o.content.empty() || o.capture.empty() || (o.runProgram && o.program.empty())) return usage();
    o.content = fs::absolute(o.content);
    o.capture = fs::absolute(o.capture);
    if (!o.program.empty()) o.program = fs::absolute(o.program);

    // The program's own list of the files it reads (each shader by its package), then the sprite
    // textures: the images of Data/ that the list does not name (the timeline names them).
    Content c{o.content, {}};
    for (const ContentFile& file : kContentFiles) {
        std::string rel = file.path, error;
        if (file.kind == ContentKind::Shader && !shaderPackageName(file.path, rel, &error)) {
            std::fprintf(stderr, "fault_sweep: %s\n", error.c_str());
            return 2;
        }
        if (!fs::is_regular_file(o.content / rel)) {
            std::fprintf(stderr, "fault_sweep: %s has no %s (build the content first)\n", o.content.c_str(), rel.c_str());
            return 2;
        }
        c.files.push_back(rel);
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(o.content / kDataFolder, ec)) {
        const std::string rel = std::string(kDataFolder) + "/" + e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".png" &&
            std::find(c.files.begin(), c.files.end(), rel) == c.files.end())
            c.files.push_back(rel);
    }
    if (ec) {
        std::fprintf(stderr, "fault_sweep: cannot read %s/%s: %s\n", o.content.c_str(), kDataFolder, ec.message().c_str());
        return 2;
    }
    std::sort(c.files.begin(), c.files.end());
    if (c.files.empty()) {
        std::fprintf(stderr, "fault_sweep: no content files under %s\n", o.content.c_str());
        return 2;
    }

    char pattern[] = "/tmp/lv-sweep-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("fault_sweep: mkdtemp");
        return 2;
    }
    const fs::path work = pattern;
    // One compiled-shader cache for all cases: the intact run fills it, so the other cases pay
    // only for shaders their fault changes.
    setenv("MESA_SHADER_CACHE_DIR", (work / "mesa-cache").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The sanitizer settings of the test command, unless the caller gave its own.
    setenv("ASAN_OPTIONS", "detect_leaks=1", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
    setenv("LSAN_OPTIONS", "suppressions=" LV_SOURCE_DIR_PATH "/tests/sanitizer/lsan.supp", 0);
    setenv("LV_UNDER_TEST", "1", 1);

    std::vector<Case> cases;
    for (const std::string& f : c.files) {
        if (!o.only.empty() && f.find(o.only) == std::string::npos) continue;
        for (Fault fault : kFaults) cases.push_back({f, fault, {}});
    }
    const auto sweepStart = Clock::now();
    std::printf("fault sweep: %zu files x %zu faults = %zu cases, %d at a time, frames %s at %g fps over %d-%d ms\n",
                c.files.size(), std::size(kFaults), cases.size(), o.jobs, o.size.c_str(), o.fps, o.fromMs, o.toMs);
    std::fflush(stdout);

    // The intact content first, alone: it must pass, and it warms the shader cache.
    Case intact{"", Fault::None, {}};
    intact.outcome = runCapture(o, c, work, intact, 0);
    std::printf("  intact content: %s (%.1f s)\n", intact.outcome.cell.c_str(), intact.outcome.seconds);
    if (!intact.outcome.pass) std::printf("%s\n", intact.outcome.detail.c_str());
    std::fflush(stdout);

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex printing;
    auto worker = [&]() {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= cases.size()) return;
            cases[i].outcome = runCapture(o, c, work, cases[i], static_cast<int>(i + 1));
            std::lock_guard<std::mutex> lock(printing);
            const std::size_t n = ++done;
            std::printf("  [%3zu/%zu] %-34s %-10s %s (%.1f s)\n", n, cases.size(), cases[i].file.c_str(),
                        faultName(cases[i].fault), cases[i].outcome.cell.c_str(), cases[i].outcome.seconds);
            if (!cases[i].outcome.pass) std::printf("%s\n", cases[i].outcome.detail.c_str());
            std::fflush(stdout);
        }
    };
    // The program itself, beside the off-screen cases (it mostly waits for its window and for
    // the piece to play): intact, then each fault on every file at once.
    std::vector<std::pair<Fault, Outcome>> programRuns;
    lvtest::XServer server;  // started here, before any thread, as it sets DISPLAY
    std::string serverError;
    const bool haveServer = o.runProgram && server.start("1280x720x24", serverError);
    auto programWorker = [&]() {
        if (!haveServer) {
            std::lock_guard<std::mutex> lock(printing);
            std::printf("  program runs: FAIL %s\n", serverError.c_str());
            programRuns.push_back({Fault::None, Outcome{false, "FAIL " + serverError, serverError, 0}});
            return;
        }
        std::vector<Fault> runs{Fault::None};
        for (Fault f : kFaults) runs.push_back(f);
        for (Fault f : runs) {
            Outcome out = runProgram(o, c, work, f);
            std::lock_guard<std::mutex> lock(printing);
            std::printf("  program, %-27s %s (%.1f s)\n", programRunName(f).c_str(), out.cell.c_str(), out.seconds);
            if (!out.pass) std::printf("%s\n", out.detail.c_str());
            std::fflush(stdout);
            programRuns.push_back({f, out});
        }
    };
    std::vector<std::thread> workers;
    if (o.runProgram) workers.emplace_back(programWorker);
    for (int j = 0; j < o.jobs; ++j) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();

    // The table.
    std::ostringstream table;
    std::size_t width = 10;
    for (const std::string& f : c.files) width = std::max(width, f.size());
    table << "| " << pad("file", width) << " |";
    for (Fault f : kFaults) table << " " << faultName(f) << " |";
    table << "\n|" << std::string(width + 2, '-') << "|";
    for (Fault f : kFaults) table << std::string(std::strlen(faultName(f)) + 2, '-') << "|";
    table << "\n";
    int failed = intact.outcome.pass ? 0 : 1;
    for (const std::string& file : c.files) {
        bool any = false;
        std::ostringstream row;
        row << "| " << pad(file, width) << " |";
        for (Fault f : kFaults) {
            auto it = std::find_if(cases.begin(), cases.end(),
                                   [&](const Case& k) { return k.file == file && k.fault == f; });
            if (it == cases.end()) {
                row << " " << pad("-", std::strlen(faultName(f))) << " |";
                continue;
            }
            any = true;
            if (!it->outcome.pass) ++failed;
            row << " " << pad(it->outcome.cell, std::strlen(faultName(f))) << " |";
        }
        if (any) table << row.str() << "\n";
    }
    if (!programRuns.empty()) {
        table << "\nThe program under Xvfb (dialog answered, loading and playing for " << o.programSeconds << " s, Escape):\n\n";
        for (const auto& [f, out] : programRuns) {
            if (!out.pass) ++failed;
            table << "- " << programRunName(f) << ": "
                  << out.cell << "\n";
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - sweepStart).count();
    table << "\n" << (failed ? std::to_string(failed) + " case(s) failed" : "every case passed") << " ("
          << cases.size() + 1 << " off-screen runs, " << programRuns.size() << " program runs, "
          << static_cast<int>(total) << " s)\n";
    std::printf("\n%s", table.str().c_str());
    if (!o.report.empty()) {
        std::ofstream r(o.report);
        r << table.str();
    }
    if (!o.keep) {
        std::error_code ec;
        if (!failed) fs::remove_all(work, ec);
        else std::printf("failed cases kept in %s\n", work.c_str());
    } else {
        std::printf("case folders kept in %s\n", work.c_str());
    }
    return failed ? 1 : 0;
}
