// Folders watched while an author saves into them: every way of saving is seen, a burst of
// changes comes out once, and folders that go away and come back are watched again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/folder_watch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Watcher = lv::FolderWatcher;

namespace {

class FolderWatch : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lv-watch-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "shaders");
        write("timeline.json", "{}");
        std::string why;
        ASSERT_TRUE(watcher_.ready(&why)) << why;
        ASSERT_TRUE(watcher_.add(dir_.string()));
        ASSERT_TRUE(watcher_.add((dir_ / "shaders").string()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // What the watcher reports once the quiet spell after the changes made so far is over,
    // having first checked that nothing comes out before it.
    std::vector<std::string> settle() {
        t_ += 1s;
        EXPECT_TRUE(watcher_.changes(t_, 100ms).empty()) << "reported before the quiet spell";
        t_ += 100ms;
        return watcher_.changes(t_, 100ms);
    }

    fs::path dir_;
    Watcher watcher_;
    Watcher::Clock::time_point t_ = Watcher::Clock::now();
};

}  // namespace

TEST_F(FolderWatch, EveryWayOfSavingIsSeenAndABurstIsReportedOnce) {
    write("timeline.json", "{\"scenes\": []}");  // in place
    EXPECT_EQ(settle(), std::vector<std::string>{at("timeline.json")});
    EXPECT_TRUE(watcher_.changes(t_ + 10s).empty());  // reported once

    // An editor's save: a temporary file written, then renamed over the old one; three saves of
    // two files in a burst come out as one report naming each file once.
    for (int i = 0; i < 3; ++i) {
        write("shaders/.Rings.hlsl.tmp", "// save " + std::to_string(i));
        fs::rename(dir_ / "shaders/.Rings.hlsl.tmp", dir_ / "shaders/Rings.hlsl");
        write("timeline.json", "{}");
    }
    EXPECT_EQ(settle(), (std::vector<std::string>{at("shaders/.Rings.hlsl.tmp"), at("shaders/Rings.hlsl"),
                                                  at("timeline.json")}));

    // Deleted, and created again; a renamed-away file is reported too; a touch asks for a reload.
    fs::remove(dir_ / "timeline.json");
    EXPECT_EQ(settle(), std::vector<std::string>{at("timeline.json")});
    write("timeline.json", "{}");
    fs::rename(dir_ / "shaders/Rings.hlsl", dir_ / "shaders/Rings.hlsl~");
    EXPECT_EQ(settle(), (std::vector<std::string>{at("shaders/Rings.hlsl"), at("shaders/Rings.hlsl~"),
                                                  at("timeline.json")}));
    fs::last_write_time(dir_ / "timeline.json", fs::file_time_type::clock::now());
    EXPECT_EQ(settle(), std::vector<std::string>{at("timeline.json")});

    // Sub-folders are not watched unless added.
    fs::create_directories(dir_ / "shaders/include");
    write("shaders/include/noise.hlsli", "//");
    EXPECT_TRUE(settle().empty());
}

TEST_F(FolderWatch, AFolderThatGoesAwayOrIsNotThereYetIsWatchedWhenItComes) {
    fs::remove_all(dir_ / "shaders");
    EXPECT_TRUE(settle().empty());
    fs::create_directories(dir_ / "shaders");
    write("shaders/Rings.hlsl", "//");
    EXPECT_EQ(settle(), std::vector<std::string>{at("shaders/Rings.hlsl")});
    write("shaders/Rings.hlsl", "// again");
    EXPECT_EQ(settle(), std::vector<std::string>{at("shaders/Rings.hlsl")});

    // Renamed away and another folder put in its place.
    fs::rename(dir_ / "shaders", dir_ / "old-shaders");
    fs::create_directories(dir_ / "shaders");
    write("shaders/Ocean.hlsl", "//");
    EXPECT_EQ(settle(), std::vector<std::string>{at("shaders/Ocean.hlsl")});
    write("old-shaders/Rings.hlsl", "// not watched any more");
    EXPECT_TRUE(settle().empty());

    ASSERT_TRUE(watcher_.add((dir_ / "later").string()));
    fs::create_directories(dir_ / "later");
    write("later/x.png", "x");
    EXPECT_EQ(settle(), std::vector<std::string>{at("later/x.png")});
}
