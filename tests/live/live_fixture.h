#pragma once
// A live session on the headless device, over a copy of the authored content that the test may
// edit, in a runnable folder of its own (Data/ links to the build's files, so a test can replace
// one of them), and the capture tool's frame of the same content to compare with.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/offscreen.h"
#include "tests/support/run_tool.h"
#include "tools/live/live_session.h"

namespace livetest {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const fs::path& path, const std::string& text) {
    // As an editor saves: a temporary file renamed over the old one.
    const fs::path temp = path.string() + ".saving";
    std::ofstream(temp, std::ios::binary) << text;
    fs::rename(temp, path);
}

inline void replaceOnce(const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = readText(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << path;
    text.replace(at, from.size(), to);
    writeText(path, text);
}

// Runs a program to its end in `cwd`; its exit code (-1 when it did not exit), what it said
// (standard output and error together) into `out`.
inline int run(const std::vector<std::string>& args, const fs::path& cwd, std::string* out = nullptr) {
    ToolOptions options;
    options.cwd = cwd.string();
    options.mergeErr = true;
    const ToolRun result = runTool(args.front(), std::vector<std::string>(args.begin() + 1, args.end()), options);
    if (out) *out = result.out;
    return result.exitCode;
}

inline bool readPng(const std::string& path, OffscreenImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

// Pixels that differ, and the largest difference of a channel.
struct Difference {
    long pixels = 0;
    int largest = 0;
};
inline Difference compare(const OffscreenImage& a, const OffscreenImage& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) {
        d.pixels = -1;
        return d;
    }
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        if (most) ++d.pixels;
        d.largest = std::max(d.largest, most);
    }
    return d;
}

// Waits for `done` (polled every 20 ms), at most `seconds`.
inline bool waitFor(const std::function<bool()>& done, double seconds = 20.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class LiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() / ("lv-live-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(content());
        previous_ = fs::current_path();
        fs::copy(fs::path(LV_SOURCE_DIR_PATH) / "content" / "shaders", content() / "shaders",
                 fs::copy_options::recursive);
        fs::copy_file(fs::path(LV_SOURCE_DIR_PATH) / "content" / "timeline.json", content() / "timeline.json");
        linkData(runDir());
        fs::current_path(runDir());
        config_.contentDir = content().string();
        config_.width = kWidth;
        config_.height = kHeight;
        config_.audioDevice = 0;  // the silent output
    }
    void TearDown() override {
        session_.stop();
        fs::current_path(previous_);
        if (!HasFailure()) fs::remove_all(root_);
    }

    fs::path content() const { return root_ / "content"; }
    fs::path runDir() const { return root_ / "run"; }

    // Data/ of a runnable folder: a link to each of the build's files.
    static void linkData(const fs::path& dir) {
        fs::create_directories(dir / "Data");
        for (const auto& entry : fs::directory_iterator(fs::path(LV_RUN_DIR) / "Data"))
            fs::create_symlink(entry.path(), dir / "Data" / entry.path().filename());
    }

    void startSession() {
        std::string why;
        ASSERT_TRUE(session_.start(config_, &why)) << why;
        session_.transport().start(0, true);
    }

    // The picture of the session at `ms` (the transport sought there, paused).
    OffscreenImage pictureAt(std::uint32_t ms) {
        Transport& t = session_.transport();
        if (!t.paused()) t.togglePause();
        t.seekTo(ms);
        session_.drawPicture(t.now(), t.takeJump());
        return picture();
    }
    OffscreenImage picture() {
        OffscreenImage image;
        std::string why;
        EXPECT_TRUE(session_.readPicture(image, &why)) << why;
        return image;
    }

    // The capture tool's frame at `ms` of the content as it now stands in content(): packed into
    // a runnable folder of its own by lvtool, as the build packs it, Data/ from runDir().
    OffscreenImage capture(std::uint32_t ms) {
        const fs::path dir = root_ / "capture-run";
        fs::remove_all(dir);
        fs::create_directories(dir / "Data");
        fs::create_directories(dir / "Shaders");
        for (const auto& entry : fs::directory_iterator(runDir() / "Data"))
            fs::copy(entry.path(), dir / "Data" / entry.path().filename(), fs::copy_options::copy_symlinks);
        fs::remove(dir / "Data" / "scenes.dat");
        std::string out;
        EXPECT_EQ(run({LV_LVTOOL_PROGRAM, "pack-timeline", (content() / "timeline.json").string(),
                       (dir / "Data" / "scenes.dat").string()},
                      dir, &out),
                  0)
            << out;
        for (const auto& entry : fs::directory_iterator(content() / "shaders")) {
            if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
            EXPECT_EQ(run({LV_LVTOOL_PROGRAM, "pack-shader", entry.path().string(),
                           (dir / "Shaders" / entry.path().stem()).string() + ".shader"},
                          dir, &out),
                      0)
                << out;
        }
        const fs::path png = root_ / ("capture-" + std::to_string(ms) + ".png");
        EXPECT_EQ(run({LV_CAPTURE_PROGRAM, "--frame", std::to_string(ms), "--size",
                       std::to_string(kWidth) + "x" + std::to_string(kHeight), "--out", png.string()},
                      dir, &out),
                  0)
            << out;
        OffscreenImage image;
        EXPECT_TRUE(readPng(png.string(), image)) << png;
        return image;
    }

    // Waits until the session has taken in a save and reloaded what it feeds.
    void awaitReload() {
        const std::uint64_t before = session_.reloads();
        ASSERT_TRUE(waitFor([&] {
            session_.takeSaves();
            return session_.reloads() > before;
        })) << "no reload";
    }

    std::string problemText() const {
        std::string text;
        for (const LiveProblem& p : session_.problems()) text += p.text + "\n";
        return text;
    }

    fs::path root_, previous_;
    LiveSession::Config config_;
    LiveSession session_;
};

}  // namespace livetest
