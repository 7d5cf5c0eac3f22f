#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "mesh_fixture.h"

using namespace meshtest;

namespace {

struct ToolRun {
    int exitCode;
    std::string out;
};

ToolRun lvtool(const std::string& args) {
    const std::string command = std::string(LVTOOL_PATH) + " mesh " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (!pipe) return run;
    std::array<char, 512> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST(LvtoolMesh, ReportsCountsOrTheError) {
    const auto dir = scratchDir("lv_lvtool_mesh_test");
    const std::string good = writeFile(dir / "tri.vbo", triangleBytes());
    ToolRun ok = lvtool("'" + good + "' --scale 2");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "{\"ok\": true, \"vertexCount\": 3, \"indexCount\": 3}\n");

    std::vector<unsigned char> cut = triangleBytes();
    cut.resize(20);
    const std::string bad = writeFile(dir / "cut \"x\".vbo", cut);
    ToolRun refused = lvtool("'" + bad + "'");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out.rfind("{\"ok\": false, \"vertexCount\": 0, \"indexCount\": 0, \"error\": \"", 0), 0u)
        << refused.out;
    // The file name is in the message, its quotes escaped for JSON.
    EXPECT_NE(refused.out.find("cut \\\"x\\\".vbo: truncated"), std::string::npos) << refused.out;

    EXPECT_EQ(lvtool("").exitCode, 2);
    EXPECT_EQ(lvtool("'" + good + "' --scale abc").exitCode, 2);
    std::filesystem::remove_all(dir);
}
