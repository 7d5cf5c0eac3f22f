#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/os/files.h"
#include "platform/os/win32.h"

TEST(Files, BackslashPathsOpenTheSameFile) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "lv_files_test";
    fs::create_directories(dir / "Data");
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
    EXPECT_FALSE(lv::readWholeFile(back.c_str(), bytes, 2));
    EXPECT_TRUE(bytes.empty());
    fs::remove_all(dir);
}

TEST(MessageBox, UnderTestItIsAnsweredAtOnceAndLogged) {
    ASSERT_TRUE(lv::headlessMessages());  // the test runner sets LV_UNDER_TEST
    lv::MessageLog::clear();
    EXPECT_EQ(MessageBoxA(nullptr, "Error json create.", "ERROR", MB_OK), IDOK);
    EXPECT_EQ(lv::MessageLog::count(), 1);
    EXPECT_STREQ(lv::MessageLog::last(), "ERROR: Error json create.");
}

TEST(TickCount, AdvancesWithSleep) {
    DWORD a = GetTickCount();
    Sleep(20);
    DWORD elapsed = GetTickCount() - a;  // unsigned: safe across a wrap
    EXPECT_GE(elapsed, 19u);
}
