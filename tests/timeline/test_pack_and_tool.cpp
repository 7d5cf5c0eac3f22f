// The timeline packer, and lvtool's timeline and pack commands run as a content author runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/run_tool.h"
#include "timeline/json.h"
#include "timeline/timeline_loader.h"
#include "timeline/timeline_pack.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {
// Gives lvtest::TempFolder the name "lv_timeline_pack", so every test in this file builds its
// folder the same way.
struct TempDir : lvtest::TempFolder {
    TempDir() : TempFolder("lv_timeline_pack") {}
};

// Binary mode stores the test bytes exactly, including the NUL and high bytes used by the error
// cases. The stream is a temporary, so it is flushed and closed before the function returns.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
// Binary mode returns the bytes exactly as stored. A file that cannot be opened gives an empty
// string, because the iterator over a failed stream starts at its end.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs lvtool with the words of `args` (the paths here hold no spaces).
ToolRun lvtool(const std::string& args, const TempDir&) {
    // Splits on any run of whitespace with >>, so an argument holding a space would become two
    // words.
    std::vector<std::string> words;
    std::istringstream in(args);
    for (std::string word; in >> word;) words.push_back(word);
    return runTool(LVTOOL, words);
}

// Covers each form a field can take: plain numbers, expression strings, mixed arrays, a fadein
// object, a boolean, escaped characters, a skipped command and a scene with no functions. The
// round trips below compare text byte for byte, so the exact spacing matters.
const char kTimeline[] = R"J({"scenes": [
  {"start": 0, "end": 4000, "functions": [
    {"function": "DrawSprite", "texture": "logo.png", "x": "640-time*10", "y": 100,
     "color": [1, 0.5, "abs(sin(time))", 1], "uvspeed": [0.25, "time"], "fadein": {"a": 0, "b": 1000},
     "centered": true, "message": "tab\there \"quoted\""},
    {"function": "Strobo", "skip": true},
    {"function": "PostProcess", "message": "Bloom", "animspeed": "2.5", "column": 3}
  ]},
  {"start": 2000, "end": 6000, "functions": []}
]})J";

// The order in which lvtool timeline prints each function's fields. The test compares names in
// order, so adding or moving a field on the tool side means changing this list too.
const char* const kFieldNames[] = {
    "kind",      "x",           "y",           "w",           "h",          "uvSpeedU",     "uvSpeedV",
    "color",     "colorText",   "scale",       "multiplier",  "rotation",   "texture",      "column",
    "row",       "animSpeed",   "message",     "fadeInStart", "fadeInEnd",  "fadeOutStart", "fadeOutEnd",
    "hasFadeIn", "hasFadeOut",  "centered",    "textureColorOverride"};

// The JSON document after the "---" line, parsed with the engine's reader.
struct Document {
    // Kept as a member so the buffer handed to jsonParse lives as long as the Document.
    std::string text;
    std::vector<JsonNode> nodes = std::vector<JsonNode>(100000);
    // Declared after nodes, so nodes is already built when the pool takes nodes.data(). Members
    // are constructed in declaration order.
    JsonPool pool{nodes.data(), 100000, 0};
    // Stays null when the output has no "---\n" line; otherwise holds whatever jsonParse returns.
    JsonNode* root = nullptr;
    explicit Document(const std::string& output) {
        // find takes the first separator, so the loader's lines printed before it are skipped. sep
        // + 4 steps over the three dashes and the newline.
        const std::size_t sep = output.find("---\n");
        if (sep == std::string::npos) return;
        text = output.substr(sep + 4);
        root = jsonParse(text.data(), &pool);
    }
};

// Gives the text of a scalar property, or "(missing)" when the object is null, the key is absent,
// or the property is an array or object. A failed lookup then shows in the EXPECT_STREQ message
// instead of dereferencing null.
const char* value(JsonNode* object, const char* key) {
    JsonNode* n = object ? jsonFindProperty(object, key) : nullptr;
    return n && !jsonIsContainer(n) ? jsonValue(n) : "(missing)";
}

// Walks the sibling list to the zero-based index. A null array, or an index at or past the end,
// gives null, which the tests use to check array lengths.
JsonNode* element(JsonNode* array, int index) {
    JsonNode* n = array ? jsonFirstChild(array) : nullptr;
    while (n && index--) n = jsonNext(n);
    return n;
}
}  // namespace

// Packing and then unpacking must return the input text exactly, so the packed form keeps the JSON
// as written and not a re-serialised tree.
TEST(TimelinePack, RoundTripAndRefusals) {
    std::vector<unsigned char> packed;
    std::string error, json;
    ASSERT_TRUE(packTimelineText(kTimeline, packed, &error)) << error;
    ASSERT_TRUE(unpackTimelineData(packed.data(), packed.size(), json, &error)) << error;
    EXPECT_EQ(json, kTimeline);

    // An array of 2048 zeros, checked against an error that mentions 2047 values.
    std::string tooMany = "[";
    for (int i = 0; i < 2048; ++i) tooMany += "0 ";
    const struct {
        std::string json;
        const char* reason;
    } refused[] = {
        {R"({"scenes": [})", "JSON error at line 1, column 13: '}' where the array needs ']' or a value"},
        {"", "JSON error at line 1, column 1: a document starts with '{' or '['"},
        {tooMany + "]", "2047 values"},
        {std::string("{}\0{}", 5), "NUL byte at offset 2"},
    };
    // packed still holds the successful result from above when the loop starts. Each refusal must
    // therefore empty it, as well as failing and giving its reason.
    for (const auto& r : refused) {
        EXPECT_FALSE(packTimelineText(r.json, packed, &error)) << r.json.substr(0, 20);
        EXPECT_THAT(error, HasSubstr(r.reason));
        EXPECT_TRUE(packed.empty());
    }
}

// A failed pack must name the input file in the error and leave an existing output file untouched.
TEST(TimelinePack, FileErrorsNameTheFileAndKeepTheOldOutput) {
    TempDir dir;
    std::string error;
    // Seeded with known content so the test can tell whether either failed pack wrote to it.
    writeFile(dir / "out.dat", "previous");
    EXPECT_FALSE(packTimelineFile((dir / "missing.json").c_str(), (dir / "out.dat").c_str(), &error));
    EXPECT_THAT(error, HasSubstr("missing.json"));
    writeFile(dir / "bad.json", R"({"scenes": [)");
    EXPECT_FALSE(packTimelineFile((dir / "bad.json").c_str(), (dir / "out.dat").c_str(), &error));
    EXPECT_THAT(error, HasSubstr("bad.json"));
    EXPECT_EQ(readFile(dir / "out.dat"), "previous");

    // These bytes are not a valid package. Unpacking them must fail, name the file, and create no
    // output.
    writeFile(dir / "scenes.dat", "\xff\xff\xff\x0f junk");
    EXPECT_FALSE(unpackTimelineFile((dir / "scenes.dat").c_str(), (dir / "x.json").c_str(), &error));
    EXPECT_THAT(error, HasSubstr("scenes.dat"));
    EXPECT_FALSE(fs::exists(dir / "x.json"));
}

// Packs the sample with the tool, then runs timeline on the result. It checks both the loader
// lines before "---" and the JSON document after it.
TEST(LvtoolTimeline, PrintsTheLoaderOutputThenEveryField) {
    TempDir dir;
    writeFile(dir / "t.json", kTimeline);
    // ASSERT, because every later check reads t.dat.
    ASSERT_EQ(lvtool("pack-timeline " + (dir / "t.json") + " " + (dir / "t.dat"), dir).exitCode, 0);

    const ToolRun r = lvtool("timeline " + (dir / "t.dat"), dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind starting at position 0 matches only at the start, so the output must begin with
    // exactly these lines. There is one line per loaded function, and Strobo is absent because of
    // its skip flag.
    ASSERT_EQ(r.out.rfind("function: DrawSprite\nfunction: PostProcess\n---\n", 0), 0u) << r.out;
    Document d(r.out);
    ASSERT_NE(d.root, nullptr) << d.text;
    // 0 is the success value; the failure test below expects 1.
    EXPECT_STREQ(value(d.root, "result"), "0");
    JsonNode* scenes = jsonFindProperty(d.root, "scenes");
    // Index 1 present and index 2 absent means exactly two scenes, including the one whose
    // function list is empty.
    ASSERT_NE(element(scenes, 1), nullptr);
    EXPECT_EQ(element(scenes, 2), nullptr);
    EXPECT_STREQ(value(element(scenes, 1), "start"), "2000");
    EXPECT_STREQ(value(element(scenes, 0), "end"), "4000");

    JsonNode* functions = jsonFindProperty(element(scenes, 0), "functions");
    JsonNode* sprite = element(functions, 0);
    ASSERT_NE(sprite, nullptr);
    std::vector<std::string> names;
    // Collects keys in printed order so that extra, missing or reordered fields all fail the
    // comparison.
    for (JsonNode* n = jsonFirstChild(sprite); n; n = jsonNext(n)) names.push_back(jsonName(n));
    EXPECT_THAT(names, testing::ElementsAreArray(kFieldNames));

    EXPECT_STREQ(value(sprite, "kind"), "1");
    EXPECT_STREQ(value(sprite, "texture"), "Data/logo.png");  // the path that would have loaded
    // x was written as an expression, so its source appears under text while value is 0. y was a
    // plain number and prints its value.
    EXPECT_STREQ(value(jsonFindProperty(sprite, "x"), "text"), "640-time*10");
    EXPECT_STREQ(value(jsonFindProperty(sprite, "x"), "value"), "0");
    EXPECT_STREQ(value(jsonFindProperty(sprite, "y"), "value"), "100");
    EXPECT_STREQ(value(jsonFindProperty(sprite, "uvSpeedV"), "text"), "time");
    // color keeps the numbers by position (index 1 is 0.5), and colorText keeps the expression
    // strings by the same positions (index 2).
    EXPECT_STREQ(jsonValue(element(jsonFindProperty(sprite, "color"), 1)), "0.5");
    EXPECT_STREQ(jsonValue(element(jsonFindProperty(sprite, "colorText"), 2)), "abs(sin(time))");
    // The escaped tab and quotes must survive both the tool's printing and the reader's parsing
    // unchanged.
    EXPECT_STREQ(value(sprite, "message"), "tab\there \"quoted\"");
    // The fadein object's b becomes fadeInEnd, and its presence sets hasFadeIn.
    EXPECT_STREQ(value(sprite, "fadeInEnd"), "1000");
    EXPECT_STREQ(value(sprite, "hasFadeIn"), "1");
    EXPECT_STREQ(value(sprite, "centered"), "1");

    JsonNode* post = element(functions, 1);
    EXPECT_STREQ(value(post, "kind"), "5");
    // A function with no texture prints texture as JSON null, not as an empty string.
    EXPECT_EQ(jsonType(jsonFindProperty(post, "texture")), JsonNull);
    // animspeed was given as the string "2.5" and still prints as 2.5.
    EXPECT_STREQ(value(post, "animSpeed"), "2.5");
    EXPECT_STREQ(value(post, "column"), "3");
    EXPECT_EQ(element(functions, 2), nullptr);  // the skipped command
}

// A missing file and a corrupt file must both exit 1 and still print "---" followed by a parseable
// document with result 1 and no scenes.
TEST(LvtoolTimeline, FailuresStillPrintADocument) {
    TempDir dir;
    // The explicit length 19 keeps the embedded NUL bytes; constructing from the bare literal
    // would stop at the first one.
    writeFile(dir / "corrupt.dat", std::string("\x20\0\0\0not zlib at all", 19));
    const struct {
        std::string file;
        const char* stderrHas;
    } cases[] = {
        {dir / "missing.dat", "missing.dat"},
        {dir / "corrupt.dat", "[ERROR] Error json create."},
    };
    for (const auto& c : cases) {
        const ToolRun r = lvtool("timeline " + c.file, dir);
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_EQ(r.out, "---\n{\"result\": 1, \"scenes\": []}\n") << c.file;
        EXPECT_THAT(r.err, HasSubstr(c.stderrHas));
        Document d(r.out);
        EXPECT_NE(d.root, nullptr);
    }
    // With no file argument the tool exits 2, which keeps usage errors apart from the exit 1 for a
    // file that fails.
    EXPECT_EQ(lvtool("timeline", dir).exitCode, 2);
}

// Tool round trips for shaders and timelines, a shader package whose header claims too much, and
// error cases that must each name the failing path.
TEST(LvtoolPack, ShaderAndTimelineRoundTripsAndErrors) {
    TempDir dir;
    const std::string hlsl = "float4 PS() : SV_Target { return 0; }\n";
    writeFile(dir / "Bloom.hlsl", hlsl);
    ASSERT_EQ(lvtool("pack-shader " + (dir / "Bloom.hlsl") + " " + (dir / "Bloom.shader"), dir).exitCode, 0);
    ASSERT_EQ(lvtool("unpack-shader " + (dir / "Bloom.shader") + " " + (dir / "Back.hlsl"), dir).exitCode, 0);
    EXPECT_EQ(readFile(dir / "Back.hlsl"), hlsl);

    writeFile(dir / "t.json", kTimeline);
    ASSERT_EQ(lvtool("pack-timeline " + (dir / "t.json") + " " + (dir / "t.dat"), dir).exitCode, 0);
    ASSERT_EQ(lvtool("unpack-timeline " + (dir / "t.dat") + " " + (dir / "back.json"), dir).exitCode, 0);
    EXPECT_EQ(readFile(dir / "back.json"), kTimeline);

    // A package whose header announces more than the stream holds: the stream's text is what counts.
    std::string package = readFile(dir / "Bloom.shader");
    package[0] = static_cast<char>(package[0] + 10);
    // Raising the first byte by 10 makes the header claim more. unpack-shader still exits 0, warns
    // with "announces" on stderr, and writes only the text the stream holds.
    writeFile(dir / "Long.shader", package);
    ToolRun r = lvtool("unpack-shader " + (dir / "Long.shader") + " " + (dir / "Long.hlsl"), dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("announces"));
    EXPECT_EQ(readFile(dir / "Long.hlsl"), hlsl);

    // Each case must exit 1 and name the path at fault on stderr. The cases are a missing input, a
    // text file given to an unpacker, HLSL given to pack-timeline, the lengthened package given to
    // unpack-timeline, and an output inside a folder that does not exist.
    const struct {
        std::string args;
        const char* named;
    } errors[] = {
        {"pack-shader " + (dir / "Nope.hlsl") + " " + (dir / "Nope.shader"), "Nope.hlsl"},
        {"unpack-shader " + (dir / "Bloom.hlsl") + " " + (dir / "x"), "Bloom.hlsl"},
        {"pack-timeline " + (dir / "Bloom.hlsl") + " " + (dir / "x.dat"), "Bloom.hlsl"},
        {"unpack-timeline " + (dir / "Long.shader") + " " + (dir / "x.json"), "Long.shader"},  // length must match
        {"pack-shader " + (dir / "Bloom.hlsl") + " " + (dir / "no/such/dir/B.shader"), "no/such/dir/B.shader"},
    };
    for (const auto& e : errors) {
        r = lvtool(e.args, dir);
        EXPECT_EQ(r.exitCode, 1) << e.args;
        EXPECT_THAT(r.err, HasSubstr(e.named)) << e.args;
    }
    // A missing output argument is a usage error, so the tool exits 2.
    EXPECT_EQ(lvtool("pack-shader " + (dir / "Bloom.hlsl"), dir).exitCode, 2);
}
