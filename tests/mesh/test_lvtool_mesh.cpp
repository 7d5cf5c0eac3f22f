/*
 * Runs the lvtool executable's mesh subcommand and checks its one JSON line and its exit codes: 0
 * for a good mesh, 1 for a refused file with the error in the JSON, and 2 for a bad command line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh_fixture.h"
#include "tests/support/run_tool.h"

using namespace meshtest;

namespace {

ToolRun lvtool(std::vector<std::string> args) {
    // Callers pass only the subcommand's own arguments; "mesh" goes in front of them.
    args.insert(args.begin(), "mesh");
    return runTool(LVTOOL_PATH, args);
}

}  // namespace

TEST(LvtoolMesh, ReportsCountsOrTheError) {
    const auto dir = scratchDir("lv_lvtool_mesh_test");
    const std::string good = writeFile(dir / "tri.vbo", triangleBytes());
    ToolRun ok = lvtool({good, "--scale", "2"});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "{\"ok\": true, \"vertexCount\": 3, \"indexCount\": 3}\n");

    std::vector<unsigned char> cut = triangleBytes();
    // 20 bytes keep the header and only 12 bytes of the first vertex, so the file is refused as
    // truncated.
    cut.resize(20);
    const std::string bad = writeFile(dir / "cut \"x\".vbo", cut);
    ToolRun refused = lvtool({bad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out.rfind("{\"ok\": false, \"vertexCount\": 0, \"indexCount\": 0, \"error\": \"", 0), 0u)
        << refused.out;
    // The file name is in the message, its quotes escaped for JSON.
    EXPECT_NE(refused.out.find("cut \\\"x\\\".vbo: truncated"), std::string::npos) << refused.out;

    EXPECT_EQ(lvtool({}).exitCode, 2);
    EXPECT_EQ(lvtool({good, "--scale", "abc"}).exitCode, 2);
    std::filesystem::remove_all(dir);
}
