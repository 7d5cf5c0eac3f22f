// Output format of "lvtool json", which scripts rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Puts the "json" subcommand first, so each test passes only the file and its options.
ToolRun lvtool(std::vector<std::string> args) {
    args.insert(args.begin(), "json");
    return runTool(LVTOOL_PATH, args);
}

std::string writeFile(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("lv_json_tool_" + name);
    // Binary mode writes the bytes unchanged, including control and high bytes.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

TEST(LvtoolJson, ListsEveryNodeInDocumentOrder) {
    const std::string file = writeFile("doc.json", R"({
  "scenes": [ {"start": 0, "end": 1500.50, "functions": []} ],
  "q\"b\\s": "tab\there\u00e9 \u007f",
  "flags": [true, false, null, -0, 1e3]
})" "\n");
    const ToolRun r = lvtool({file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "0 object - 3\n"
              "1 array \"scenes\" 1\n"
              "2 object - 3\n"
              "3 integer \"start\" \"0\"\n"
              "3 real \"end\" \"1500.50\"\n"
              "3 array \"functions\" 0\n"
              "1 text \"q\\\"b\\\\s\" \"tab\\x09here? ?\"\n"
              "1 array \"flags\" 5\n"
              "2 boolean - \"true\"\n"
              "2 boolean - \"false\"\n"
              "2 null - \"null\"\n"
              "2 integer - \"-0\"\n"
              "2 real - \"1e3\"\n");
}

TEST(LvtoolJson, RawBytesAreHexEscaped) {
    const std::string file = writeFile("bytes.json", "[\"\x01\xC3\xA9~ \x7F\"]");
    // Raw bytes below the blank and from 0x7F up are written as uppercase \xHH, while '~' and the
    // blank stay as they are.
    EXPECT_EQ(lvtool({file}).out, "0 array - 1\n1 text - \"\\x01\\xC3\\xA9~ \\x7F\"\n");
}

TEST(LvtoolJson, PoolOptionAndFailures) {
    const std::string file = writeFile("pool.json", "[1,[2,3]]");
    // [1,[2,3]] needs five slots: the root, 1, the inner array, 2 and 3.
    EXPECT_EQ(lvtool({file, "--pool", "5"}).exitCode, 0);
    const ToolRun small = lvtool({file, "--pool", "4"});
    EXPECT_EQ(small.out, "error\n");
    EXPECT_EQ(small.exitCode, 1);

    std::string big = "[";
    for (int i = 0; i < 2048; ++i) big += "0 ";
    const std::string bigFile = writeFile("big.json", big + "]");
    // 2048 values plus the root make 2049 nodes, one more than the default 2048. Blanks alone
    // separate the values.
    EXPECT_EQ(lvtool({bigFile}).out, "error\n");  // the loader's 2048 nodes hold 2047 values
    EXPECT_EQ(lvtool({bigFile, "--pool", "2049"}).exitCode, 0);

    const ToolRun bad = lvtool({writeFile("bad.json", "{\"a\":01}")});
    EXPECT_EQ(bad.out, "error\n");
    EXPECT_EQ(bad.exitCode, 1);
    const ToolRun missing = lvtool({"/nonexistent/lv.json"});
    EXPECT_EQ(missing.out, "error\n");
    EXPECT_EQ(missing.exitCode, 1);
    // Usage mistakes exit with 2, unlike a parse or file failure, which prints "error" and exits
    // with 1: here a missing file argument, --pool with no value, and a negative pool.
    EXPECT_EQ(lvtool({}).exitCode, 2);
    EXPECT_EQ(lvtool({file, "--pool"}).exitCode, 2);
    EXPECT_EQ(lvtool({file, "--pool", "-1"}).exitCode, 2);
}

}  // namespace
