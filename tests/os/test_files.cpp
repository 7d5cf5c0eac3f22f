#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "platform/os/files.h"
#include "platform/os/win32.h"

TEST(Files, BackslashPathsOpenTheSameFile) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("lv_files_test_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Data");
    // The file is created through forward slashes only, so the read through the mixed path below
    // shows the backslash is taken as a separator.
    const std::string slash = (dir / "Data/x.bin").string();
    {
        FILE* f = std::fopen(slash.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("abc", f);
        std::fclose(f);
    }
    const std::string back = dir.string() + "/Data\\x.bin";
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(lv::readWholeFile(back.c_str(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    const std::wstring wide(back.begin(), back.end());
    FILE* f = lv::openFile(wide.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(lv::readWholeFile((dir.string() + "/Data\\missing.bin").c_str(), bytes));
    EXPECT_TRUE(bytes.empty());
    // A folder opens on Linux but is no file; a file over the caller's limit is refused whole.
    EXPECT_FALSE(lv::readWholeFile(dir.string().c_str(), bytes));
    // The limit of 2 is under the file's 3 bytes, so the read fails instead of returning a prefix.
    EXPECT_FALSE(lv::readWholeFile(back.c_str(), bytes, 2));
    EXPECT_TRUE(bytes.empty());
    fs::remove_all(dir);
}

TEST(Files, MountedFilesStandInForFilesOnDisk) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("lv_mount_test_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Shaders");
    const std::string onDisk = (dir / "Shaders/Rings.shader").string();
    std::FILE* w = std::fopen(onDisk.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    std::fputs("on disk", w);
    std::fclose(w);
    const std::string backslashed = dir.string() + "/Shaders\\Rings.shader";

    // Eleven bytes ending in a zero and a one, so the size check shows the contents are not cut at
    // the zero.
    lv::mountFile(onDisk.c_str(), {'i', 'n', ' ', 'm', 'e', 'm', 'o', 'r', 'y', 0, 1});
    EXPECT_TRUE(lv::isMounted(backslashed.c_str()));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(lv::readWholeFile(backslashed.c_str(), bytes));
    EXPECT_EQ(bytes.size(), 11u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 9), "in memory");
    FILE* f = lv::openFile(onDisk.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    struct stat info {};
    ASSERT_EQ(fstat(fileno(f), &info), 0);  // what the loaders look at before reading
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The size is the mounted length, 11, not the 7 bytes on disk.
    EXPECT_EQ(info.st_size, 11);
    lv::mountFile(onDisk.c_str(), {'n', 'e', 'w'});  // an open stream keeps what it has
    char first[3] = {};
    // The two bytes read are "in" from the first mount, not "ne" from the second.
    ASSERT_EQ(std::fread(first, 1, 2, f), 2u);
    EXPECT_EQ(std::string(first), "in");
    std::fclose(f);
    ASSERT_TRUE(lv::readWholeFile(onDisk.c_str(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
    EXPECT_EQ(lv::openFile(onDisk.c_str(), "wb"), nullptr);  // not for writing
    // A mounted path needs no file on disk; unmounted, the disk is read again.
    const std::string nowhere = (dir / "Data/scenes.dat").string();
    // An empty vector still mounts a file: the read succeeds with no bytes.
    lv::mountFile(nowhere.c_str(), {});
    EXPECT_TRUE(lv::readWholeFile(nowhere.c_str(), bytes));
    EXPECT_TRUE(bytes.empty());
    lv::unmountAllFiles();
    EXPECT_FALSE(lv::readWholeFile(nowhere.c_str(), bytes));
    ASSERT_TRUE(lv::readWholeFile(onDisk.c_str(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "on disk");
    fs::remove_all(dir);
}

TEST(MessageBox, UnderTestItIsAnsweredAtOnceAndLogged) {
    ASSERT_TRUE(lv::headlessMessages());  // the test runner sets LV_UNDER_TEST
    lv::MessageLog::clear();
    // Under test the box returns IDOK at once, and the log joins caption and text with ": ".
    EXPECT_EQ(MessageBoxA(nullptr, "Error json create.", "ERROR", MB_OK), IDOK);
    EXPECT_EQ(lv::MessageLog::count(), 1);
    EXPECT_STREQ(lv::MessageLog::last(), "ERROR: Error json create.");
}

TEST(MessageBox, ASinkTakesBoxesAndDebugOutputInstead) {
    // Static so the lambda can reach it without capturing anything.
    static std::vector<std::string> seen;
    seen.clear();
    lv::setMessageSink([](const char* caption, const char* text) {
        // Debug output reaches the sink with a null caption, shown here as "(debug)".
        seen.push_back(std::string(caption ? caption : "(debug)") + "|" + text);
    });
    lv::MessageLog::clear();
    EXPECT_EQ(MessageBoxA(nullptr, "broken.hlsl(3): error: x", "Error", MB_OK), IDOK);
    OutputDebugStringA("a line\n");
    lv::setMessageSink(nullptr);
    // The box is still logged while a sink is set; the debug line is not.
    EXPECT_EQ(lv::MessageLog::count(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Error|broken.hlsl(3): error: x", "(debug)|a line\n"}));
}

TEST(TickCount, AdvancesWithSleep) {
    DWORD a = GetTickCount();
    Sleep(20);
    DWORD elapsed = GetTickCount() - a;  // unsigned: safe across a wrap
    EXPECT_GE(elapsed, 19u);
}
