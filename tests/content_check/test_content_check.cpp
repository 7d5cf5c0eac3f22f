// lvtool check on runnable folders: a broken one made here (each fault reported once, nothing
// reported for what is sound), and the one the build makes from content/ (clean).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "render/shader_package.h"
#include "render/shader_program.h"
#include "tests/support/run_tool.h"
#include "tests/render/render_test_support.h"
#include "scenes/scenes.h"

namespace {

// "lvtool check" with the words of `arguments`, standard error and output together.
ToolRun runCheck(const std::string& arguments) {
    // Each whitespace-separated word of `arguments` becomes its own argument after "check", so
    // "dir --no-shaders" gives three words. Merging standard error into the output lets one search
    // in `out` cover both streams.
    std::vector<std::string> words{"check"};
    std::istringstream in(arguments);
    for (std::string word; in >> word;) words.push_back(word);
    ToolOptions options;
    options.mergeErr = true;
    return runTool(LVTOOL, words, options);
}

// Counts occurrences by resuming the search one character past each match, so overlapping matches
// count: "aa" occurs twice in "aaa".
int countOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Each test gets a fresh folder under /tmp with empty Data and Shaders subfolders, and the folder
// is removed afterwards.
class BrokenFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in the buffer itself, so `pattern` holds the created path.
        // If it fails, the assertion leaves SetUp with `dir` still empty.
        char pattern[] = "/tmp/lv-check-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/Data");
        std::filesystem::create_directories(dir + "/Shaders");
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Packs the JSON with packContainer and writes it as Data/scenes.dat, the timeline the check
    // reads.
    void writeTimeline(const std::string& json) {
        std::vector<unsigned char> packed;
        std::string error;
        ASSERT_TRUE(packContainer(json.data(), json.size(), packed, &error)) << error;
        ASSERT_TRUE(writeFileReplacing((dir + "/Data/scenes.dat").c_str(), packed, &error)) << error;
    }
    // Writes raw bytes at a path relative to the folder, with no packing.
    void writeFile(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string dir;
};

// Almost every command carries exactly one fault. The last two scenes add range faults: one
// reaches past the show's 46000 ms, and the other ends before it starts.
TEST_F(BrokenFolder, EveryTimelineFaultIsReported) {
    writeFile("Data/broken.png", "not a PNG at all");
    const std::string longMessage(300, 'm');
    writeTimeline(R"json({"scenes": [
      {"start": 0, "end": 1000, "functions": [
        {"function": "Notify", "message": "Intro"},
        {"function": "Notify", "message": "intro"},
        {"function": "PostProcess", "message": "Blooom"},
        {"function": "PostProcess", "message": "Colorize", "multiplier": "0.5*2"},
        {"function": "DrawSprit", "texture": "broken.png"},
        {"x": 5},
        {"function": "Bogus", "skip": true},
        {"function": "DrawSprite", "texture": "nothere.png", "x": "100+time"},
        {"function": "DrawSprite", "texture": "broken.png"},
        {"function": "DrawSprite", "color": [1, 1, "sqrt(0-1-time)", 1]},
        {"function": "DrawText", "message": "hello", "x": "600+40", "y": 360},
        {"function": "Strobo", "color": [1, 1, 1, 1]},
        {"function": "Strobo", "color": ["abs(1)", 1, 1, 1], "fadeout": {"from": 100, "to": 300}},
        {"function": "DrawText", "message": ")json" + longMessage + R"json("}
      ]},
      {"start": 45000, "end": 47000, "functions": [{"function": "PostProcess", "message": "Bloom"}]},
      {"start": 3000, "end": 2000, "functions": []}
    ]})json");
    // With --no-shaders no shader messages appear. The Shaders folder is empty, yet the exact
    // problem count below leaves no room for them.
    const ToolRun run = runCheck(dir + " --no-shaders");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    // Each line must appear exactly once. The total of "problem: " lines must also equal these 15
    // entries, so nothing extra is reported.
    const char* expected[] = {
        "no scene is named \"intro\"",
        "no effect is named \"Blooom\"",
        "\"multiplier\": the expression \"0.5*2\" is not used",
        "unknown command kind \"DrawSprit\"",
        "scene 1, command 6: no \"function\"",
        "texture file \"Data/nothere.png\" is missing",
        "texture file \"Data/broken.png\" does not load",
        "\"DrawSprite\" without a \"texture\"",
        "the expression \"sqrt(0-1-time)\" gives NaN at 0 ms",
        "\"x\": the expression \"600+40\" is not used",
        "\"Strobo\" without \"fadein\" or \"fadeout\" flashes nothing",
        "the expression \"abs(1)\" is not used",
        "\"message\" is 300 bytes",
        "(45000-47000 ms): outside the show's 0-46000 ms",
        "(3000-2000 ms): ends before it starts",
    };
    for (const char* line : expected) EXPECT_EQ(countOf(run.out, line), 1) << line << "\n" << run.out;
    EXPECT_EQ(countOf(run.out, "problem: "), static_cast<int>(std::size(expected))) << run.out;
    // The command with "skip": true has an unknown kind, yet it is never mentioned. The DrawSprite
    // using "100+time" has a missing texture that is reported, but its expression is not.
    EXPECT_EQ(countOf(run.out, "Bogus"), 0) << "a skipped command is not checked";
    EXPECT_EQ(countOf(run.out, "100+time"), 0) << "a sound expression is not reported";
}

TEST_F(BrokenFolder, UnreadableTimelineAndShaderErrors) {
    // Passing the length 11 explicitly keeps the zero bytes that a C string would end at.
    writeFile("Data/scenes.dat", std::string("\x10\0\0\0garbage", 11));
    std::string error;
    // Only Shaders2D is packaged, and its ColorPS refers to an undefined name. Every other package
    // the check expects is left missing.
    ASSERT_TRUE(writeShaderPackage((dir + "/Shaders/Shaders2D.shader").c_str(),
                                   "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                   "float4 ColorPS() : SV_Target { return undefinedThing; }\n",
                                   &error))
        << error;
    // The shaders are compiled this time, and the timeline's read failure is reported once with
    // the file's path.
    const ToolRun run = runCheck(dir);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(countOf(run.out, "problem: Data/scenes.dat: "), 1) << run.out;
    EXPECT_EQ(countOf(run.out, "ps_5_0 entry \"ColorPS\" does not compile"), 1) << run.out;
    EXPECT_GE(countOf(run.out, "undefinedThing"), 1) << "the compiler's text is shown\n" << run.out;
    // TTFPS is absent from the source, and it is reported as an entry that does not compile.
    EXPECT_EQ(countOf(run.out, "entry \"TTFPS\" does not compile"), 1) << run.out;
    // PostProcess.shader and Bloom.shader are missing. Each file name must appear exactly once in
    // the output.
    EXPECT_EQ(countOf(run.out, "PostProcess.shader"), 1) << "a missing package is reported once\n" << run.out;
    EXPECT_EQ(countOf(run.out, "Bloom.shader"), 1) << run.out;
}

// The programs the check compiles are exactly the ones the program builds at start-up: the 2D
// programs (createDevice), the post-process and bloom programs (PostProcessor::init) and the scene
// programs (createScenePrograms), by source and pixel entry.
TEST(CheckedPrograms, AreTheOnesTheProgramBuilds) {
    // The listing puts one program per line, and the lines are split on '\n'. Text after the last
    // newline would be dropped.
    const ToolRun list = runCheck("--list-programs");
    ASSERT_EQ(list.exitCode, 0) << list.out;
    std::vector<std::string> listed;
    for (std::size_t start = 0, end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1)
        listed.push_back(list.out.substr(start, end - start));

    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    // Every shader source except .md files is packaged into the scratch folder as
    // Shaders/<stem>.shader, where the start-up code loads them.
    const std::string shaders = std::string(LV_REPO_DIR) + "/content/shaders";
    for (const auto& entry : std::filesystem::directory_iterator(shaders)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".md") continue;
        const std::string text = sourceText(("content/shaders/" + name).c_str());
        ASSERT_TRUE(writePackage(("Shaders/" + entry.path().stem().string() + ".shader").c_str(), text)) << name;
    }
    // The renderer is reset and the log cleared, then the three start-up steps run on a small
    // offscreen window. An empty log afterwards shows that every program built.
    engineState.renderer = Renderer{};
    lv::MessageLog::clear();
    HWND window = lv::createOffscreenWindow(64, 36);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(createDevice(engineState.renderer, window, 64, 36, true));
    engineState.postProcessor.init(engineState.renderer);
    createScenePrograms(engineState.renderer, engineState.scenePrograms, nullptr);
    EXPECT_EQ(lv::MessageLog::count(), 0) << lv::MessageLog::last();
    std::vector<std::string> built;
    // Each built program is recorded as "sourcePath pixelEntry", the same form as a line of the
    // listing.
    for (const ShaderProgram* program : engineState.renderer.programRegistry)
        built.push_back(program->sourcePath + " " + program->pixelEntry);
    // The programs are released in the reverse order of creation. The renderer is reset so that
    // later tests start from an empty one.
    releaseScenePrograms(engineState.renderer, engineState.scenePrograms);
    engineState.postProcessor.release(engineState.renderer);
    shutdownDevice(engineState.renderer);
    lv::destroyWindow(window);
    engineState.renderer = Renderer{};

    // The two orders differ, so both lists are sorted before comparison. Equal sorted lists match
    // duplicates as well, and the count pins the number of programs at 41.
    std::sort(listed.begin(), listed.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(listed, built);
    EXPECT_EQ(built.size(), 41u);
}

#ifdef LV_RUN_DIR
// The runnable folder the build makes: the show's timeline and every shader program.
TEST(RunnableFolder, IsClean) {
    // Passes only if the check exits with 0, reports no problem and prints a single ": clean ("
    // summary.
    const ToolRun run = runCheck(LV_RUN_DIR);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(countOf(run.out, "problem: "), 0) << run.out;
    EXPECT_EQ(countOf(run.out, ": clean ("), 1) << run.out;
}
#endif

}  // namespace
