// lumivane-live as its author meets it: its refusals (one line, exit code 2), and the whole
// program on a private X server, driven with keys (pause holds the picture, a seek changes it,
// Escape ends it with 0) while its timeline is edited, broken and mended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/os_window/x_screen.h"
#include "tests/os_window/xserver.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowTitle = "'^Tandrel - Lumivane \\(live\\)$'";

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes as an editor saves: a temporary file renamed over the old one.
void save(const fs::path& path, const std::string& text) {
    std::ofstream(path.string() + ".tmp", std::ios::binary) << text;
    fs::rename(path.string() + ".tmp", path);
}

class LiveProgram : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("lv-live-program-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "content");
        fs::copy(fs::path(LV_SOURCE_DIR_PATH) / "content" / "shaders", root_ / "content" / "shaders",
                 fs::copy_options::recursive);
        fs::copy_file(fs::path(LV_SOURCE_DIR_PATH) / "content" / "timeline.json", root_ / "content" / "timeline.json");
        fs::create_directories(root_ / "run" / "Data");
        for (const auto& entry : fs::directory_iterator(fs::path(LV_RUN_DIR) / "Data"))
            fs::create_symlink(entry.path(), root_ / "run" / "Data" / entry.path().filename());
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!HasFailure()) fs::remove_all(root_);
    }

    // Starts lumivane-live in the test's runnable folder; `display` false takes the display away.
    void start(const std::vector<std::string>& args, bool display = true, const std::string& program = LV_LIVE_PROGRAM) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir((root_ / "run").c_str()) != 0) _exit(120);
            FILE* out = std::fopen((root_ / "output.txt").c_str(), "w");
            if (out) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!display) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    // The exit code once it ends (within `seconds`), -1 if it does not.
    int waitExit(int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string output() const { return readText(root_ / "output.txt"); }

    fs::path root_;
    pid_t pid_ = -1;
};

// Pixels that differ between two pictures of the window, in rows [y0, y1).
long changed(const lvtest::Shot& a, const lvtest::Shot& b, int y0, int y1) {
    if (a.width != b.width || a.height != b.height) return -1;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

// Takes pictures of the window until `done` says yes (within `seconds`); the last one.
template <class Done>
lvtest::Shot shotUntil(unsigned long window, Done done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    lvtest::Shot shot;
    do {
        shot = lvtest::grab(window);
        if (shot.width > 0 && done(shot)) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "the window did not show what was waited for";
    return shot;
}

}  // namespace

TEST_F(LiveProgram, RefusalsAreOneLineAndExitCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        bool display;
        std::string says;
    };
    const std::string content = (root_ / "content").string();
    const Case cases[] = {
        {{"--at", "50000"}, true, "bad time '50000' for --at"},
        {{"--loop", "3-2"}, true, "empty range '3-2' for --loop"},
        {{"--content", (root_ / "nowhere").string()}, true, "no content folder " + (root_ / "nowhere").string()},
        {{"--content", content}, false, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    };
    for (const Case& c : cases) {
        start(c.args, c.display);
        EXPECT_EQ(waitExit(30), 2) << c.says;
        const std::string said = output();
        EXPECT_EQ(said, "lumivane-live: " + c.says + said.substr(std::min(said.size(), 15 + c.says.size())));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // A copy of the program without the build's note of the source tree (as a release has it)
    // has no default folder.
    fs::copy_file(LV_LIVE_PROGRAM, root_ / "lumivane-live");
    start({}, true, (root_ / "lumivane-live").string());
    EXPECT_EQ(waitExit(30), 2);
    EXPECT_EQ(output(), "lumivane-live: no content folder: --content DIR names the folder with timeline.json and shaders/\n");
    // Outside a runnable folder.
    fs::remove_all(root_ / "run" / "Data");
    start({"--content", content});
    EXPECT_EQ(waitExit(30), 2);
    EXPECT_NE(output().find("no Data/ folder in "), std::string::npos) << output();
}

TEST_F(LiveProgram, KeysAndAnEditedTimelineUnderX) {
    lvtest::XServer server;
    std::string error;
    ASSERT_TRUE(server.start("1280x720x24", error)) << error;
    start({"--content", (root_ / "content").string(), "--size", "640x360", "--at", "22600", "--paused"});
    const std::string id = lvtest::visibleWindow(kWindowTitle, 60);
    ASSERT_FALSE(id.empty()) << output();
    const unsigned long window = std::stoul(id);
    // The first picture, once loading is over: the timeline strip along the bottom (the loading
    // bar leaves the bottom black) and the picture above it.
    const lvtest::Shot first = shotUntil(
        window,
        [](const lvtest::Shot& s) { return s.nonBlack(0, s.height - 40, s.width, s.height) > 3000 && s.nonBlack(0, 60, s.width, 240) > 5000; },
        120);
    ASSERT_EQ(first.width, 640) << output();

    // Paused, the picture holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(changed(lvtest::grab(window), first, 0, first.height), 0);

    // A second on: another picture (the drop's sponge has moved on).
    ASSERT_TRUE(lvtest::keysTo(kWindowTitle, "Right", 10));
    const lvtest::Shot later = shotUntil(window, [&](const lvtest::Shot& s) { return changed(s, first, 60, 240) > 2000; });

    // The timeline edited while it runs: the drop's scene becomes the ocean.
    const fs::path timeline = root_ / "content" / "timeline.json";
    const std::string good = readText(timeline);
    std::string edited = good;
    edited.replace(edited.find("\"Vuvevaredo2\""), 13, "\"Ocean\"");
    save(timeline, edited);
    const lvtest::Shot ocean = shotUntil(window, [&](const lvtest::Shot& s) { return changed(s, later, 60, 240) > 2000; });

    // Broken: the problems panel shows under the top line, over the picture, which stays the
    // ocean; mended, the panel goes and the window is the ocean's picture again (below the top
    // line, whose frame rate may read differently). The overlay is laid out on the engine's
    // 1280 x 720 canvas, here at half size.
    save(timeline, good.substr(0, good.size() / 2));
    const lvtest::Shot broken = shotUntil(window, [&](const lvtest::Shot& s) { return changed(s, ocean, 20, 34) > 6000; });
    EXPECT_EQ(changed(broken, ocean, 150, 240), 0);
    save(timeline, edited);
    shotUntil(window, [&](const lvtest::Shot& s) { return changed(s, ocean, 16, s.height) == 0; });
    EXPECT_NE(output().find("timeline.json: JSON error at line"), std::string::npos) << output();
    EXPECT_NE(output().find("timeline.json: fixed"), std::string::npos) << output();

    ASSERT_TRUE(lvtest::keysTo(kWindowTitle, "Escape", 10));
    EXPECT_EQ(waitExit(60), 0) << output();
}
