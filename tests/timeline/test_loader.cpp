/*
 * Tests the timeline loader, which turns a packed JSON document into scenes of commands and parses
 * each command's keys into SceneFunction fields. The helpers pack JSON with packContainer and pass
 * it to loadTimelineData with recording texture and render-target callbacks. They capture standard
 * output, standard error and the message-box count into a Load record. loadBytes clears the global
 * request logs and the message log first, so each load is checked on its own. Later tests cover
 * the file entry points, node and size limits, tampered containers and texture names in different
 * locales.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"
#include "render/shader_package.h"
#include "tests/support/runnable_folder.h"
#include "timeline/timeline_loader.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {
// Stand-ins for the graphics calls, so the tests see what the loader asks for.
std::vector<std::wstring> g_textureRequests;
// Width and height of each render target the loader asks for, in request order.
std::vector<std::pair<int, int>> g_targetRequests;
// Fixed pointer values that the two callbacks hand out; tests compare against them by identity
// only.
ID3D11ShaderResourceView* const kFakeView = reinterpret_cast<ID3D11ShaderResourceView*>(0x5EED);
ID3D11Texture2D* const kFakeTexture = reinterpret_cast<ID3D11Texture2D*>(0x7A6E);

// Records the wide path and reports success with kFakeView, so a command's texture equals
// kFakeView exactly when a load was requested for it.
HRESULT fakeLoadTexture(ID3D11Device*, const wchar_t* path, ID3D11ShaderResourceView** view) {
    g_textureRequests.push_back(path);
    *view = kFakeView;
    return S_OK;
}
// Records the requested size and sets only the target's texture, to kFakeTexture.
void fakeCreateTarget(ID3D11Device*, int width, int height, RenderTarget* target) {
    g_targetRequests.push_back({width, height});
    target->texture = kFakeTexture;
}

// A packing failure fails the current test and shows the error, but the function still returns the
// bytes it has.
std::vector<unsigned char> packed(const std::string& json) {
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(packContainer(json.data(), json.size(), bytes, &error)) << error;
    return bytes;
}

// Result of one load: the return code (-1 until set), scenes, texture paths per scene and command,
// captured output and the number of message boxes shown.
struct Load {
    int result = -1;
    std::vector<Scene> scenes;
    std::vector<std::vector<std::string>> paths;
    std::string out, err;
    int boxes = 0;
};

// Clearing the logs first makes request and box counts belong to this load alone. Each capture is
// read back right after the call, pairing every Capture with one Get.
Load loadBytes(const std::vector<unsigned char>& bytes) {
    g_textureRequests.clear();
    g_targetRequests.clear();
    lv::MessageLog::clear();
    Load l;
    TimelineLoadOptions options;
    options.loadTexture = &fakeLoadTexture;
    options.createTarget = &fakeCreateTarget;
    options.texturePaths = &l.paths;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // "scenes.dat" is the name the loader puts in its error notes.
    l.result = loadTimelineData(bytes.data(), bytes.size(), "scenes.dat", l.scenes, options);
    l.out = testing::internal::GetCapturedStdout();
    l.err = testing::internal::GetCapturedStderr();
    l.boxes = lv::MessageLog::count();
    return l;
}
Load loadJson(const std::string& json) { return loadBytes(packed(json)); }

// One scene 0..1000 holding the given commands.
std::string doc(const std::string& commands) {
    // Wraps the comma-separated command objects in the functions array of a single scene.
    return R"({"scenes": [{"start": 0, "end": 1000, "functions": [)" + commands + "]}]}";
}
}  // namespace

// Going by the cases, non-empty text of only digits, minus signs and dots goes through atof into
// value and empties text: "1-2" gives 1 and "-" gives 0. Any other text, the empty one included,
// replaces text and leaves value at 7.
TEST(ParseParam, PlainNumbersAndExpressions) {
    const struct {
        std::string text;
        float value;  // starting value 7
        const char* stored;
    } cases[] = {
        {"100", 100, ""},
        {"-0.5", -0.5f, ""},
        {"1-2", 1, ""},  // atof stops at the second "-"
        {"12.", 12, ""},
        {"-", 0, ""},
        {"1e3", 7, "1e3"},
        {"+5", 7, "+5"},
        {" 1", 7, " 1"},
        {"640-time*10", 7, "640-time*10"},
        {"true", 7, "true"},
        {"", 7, ""},
        {std::string(255, 'x'), 7, nullptr},  // fits exactly
        {"1" + std::string(400, '0'), INFINITY, ""},
    };
    // Each case starts from value 7 and text "old", so both an untouched value and an overwritten
    // text can be seen.
    for (const auto& c : cases) {
        ExprParam p;
        p.value = 7;
        std::strcpy(p.text, "old");
        EXPECT_TRUE(parseParam(c.text.c_str(), &p)) << c.text;
        EXPECT_EQ(p.value, c.value) << c.text;
        EXPECT_EQ(std::string(p.text), c.stored ? c.stored : c.text) << c.text;
    }
    // 256 characters are one too many: parseParam fails and leaves both value and text as they
    // were.
    ExprParam p;
    p.value = 7;
    std::strcpy(p.text, "old");
    EXPECT_FALSE(parseParam(std::string(256, 'x').c_str(), &p));
    EXPECT_EQ(p.value, 7);
    EXPECT_STREQ(p.text, "old");
}

// Each case loads a one-command scene and checks the parsed fields; every load must succeed with
// no message box.
TEST(TimelineLoader, KeysAndLoadRules) {
    const struct {
        const char* command;
        std::function<void(const SceneFunction&)> check;
    } cases[] = {
        {R"({})", [](const SceneFunction& f) {
             EXPECT_EQ(f.kind, FunctionNone);
             EXPECT_EQ(f.x.value, 0);
             EXPECT_EQ(f.scale.value, 1);
             EXPECT_EQ(f.multiplier.value, 1);
             EXPECT_EQ(f.color[0] + f.color[1] + f.color[2] + f.color[3], 4);
             EXPECT_EQ(f.column, 1);
             EXPECT_EQ(f.row, 1);
             EXPECT_EQ(f.animSpeed, 1.0f);
             EXPECT_EQ(f.texture, nullptr);
             EXPECT_STREQ(f.message, "");
             EXPECT_EQ(f.hasFadeIn + f.hasFadeOut + f.centered + f.textureColorOverride, 0);
         }},
        {R"({"x": 100, "y": "100", "w": "640-time*10", "h": "1e3"})", [](const SceneFunction& f) {
             EXPECT_EQ(f.x.value, 100);
             EXPECT_STREQ(f.x.text, "");
             EXPECT_EQ(f.y.value, 100);
             EXPECT_STREQ(f.y.text, "");
             EXPECT_EQ(f.w.value, 0);
             EXPECT_STREQ(f.w.text, "640-time*10");
             EXPECT_STREQ(f.h.text, "1e3");
         }},
        {R"({"scale": true, "multiplier": null, "rotation": -45.50})", [](const SceneFunction& f) {
             EXPECT_EQ(f.scale.value, 1);
             EXPECT_STREQ(f.scale.text, "true");
             EXPECT_STREQ(f.multiplier.text, "null");
             EXPECT_EQ(f.rotation.value, -45.5f);
         }},
        {R"J({"color": [1, 0.5, "abs(sin(time))", 1], "uvspeed": [0.25, "time", 9]})J", [](const SceneFunction& f) {
             EXPECT_EQ(f.color[0], 1);
             EXPECT_EQ(f.color[1], 0.5f);
             EXPECT_EQ(f.color[2], 1);
             EXPECT_EQ(f.color[3], 1);
             EXPECT_STREQ(f.colorText[2], "abs(sin(time))");
             EXPECT_STREQ(f.colorText[0], "");
             EXPECT_EQ(f.uvSpeedU.value, 0.25f);
             EXPECT_STREQ(f.uvSpeedV.text, "time");
         }},
        {R"({"color": "red", "uvspeed": {"u": 1, "v": 2}})", [](const SceneFunction& f) {
             EXPECT_EQ(f.color[0], 1);
             EXPECT_EQ(f.uvSpeedU.value, 0);
         }},
        {R"({"fadein": {"a": 1000, "b": 2000.7}, "fadeout": [3000, 4000]})", [](const SceneFunction& f) {
             EXPECT_EQ(f.hasFadeIn, 1);
             EXPECT_EQ(f.fadeInStart, 1000u);
             EXPECT_EQ(f.fadeInEnd, 2000u);
             EXPECT_EQ(f.hasFadeOut, 0);
         }},
        {R"({"fadeout": {"to": "5000", "from": 4000}})", [](const SceneFunction& f) {
             EXPECT_EQ(f.hasFadeOut, 1);  // member order counts, not names
             EXPECT_EQ(f.fadeOutStart, 5000u);
             EXPECT_EQ(f.fadeOutEnd, 4000u);
         }},
        {R"({"centered": true, "texturecoloroverride": "true"})", [](const SceneFunction& f) {
             EXPECT_EQ(f.centered, 1);
             EXPECT_EQ(f.textureColorOverride, 1);
         }},
        {R"({"centered": 1, "texturecoloroverride": "TRUE"})", [](const SceneFunction& f) {
             EXPECT_EQ(f.centered, 0);
             EXPECT_EQ(f.textureColorOverride, 0);
         }},
        {R"({"column": "7", "row": 2.9, "animspeed": "2.5x"})", [](const SceneFunction& f) {
             EXPECT_EQ(f.column, 7);
             EXPECT_EQ(f.row, 2);
             EXPECT_EQ(f.animSpeed, 2.5f);
         }},
        {R"({"function": "Notify", "message": "Terrain"})", [](const SceneFunction& f) {
             EXPECT_EQ(f.kind, FunctionNotify);
             EXPECT_STREQ(f.message, "Terrain");
         }},
        {R"({"function": "drawtext", "message": 42})", [](const SceneFunction& f) {
             EXPECT_EQ(f.kind, FunctionNone);
             EXPECT_STREQ(f.message, "42");
         }},
        {R"({"function": "Strobo", "function": "DrawText"})", [](const SceneFunction& f) {
             EXPECT_EQ(f.kind, FunctionStrobo);  // the first of two equal keys
         }},
        {R"({"x": [1], "message": {"a": 1}})", [](const SceneFunction& f) {
             EXPECT_EQ(f.x.value, 0);
             EXPECT_STREQ(f.message, "");
         }},
    };
    for (const auto& c : cases) {
        Load l = loadJson(doc(c.command));
        SCOPED_TRACE(c.command);
        ASSERT_EQ(l.result, 0) << l.err;
        ASSERT_EQ(l.scenes.size(), 1u);
        ASSERT_EQ(l.scenes[0].functions.size(), 1u);
        c.check(l.scenes[0].functions[0]);
        EXPECT_EQ(l.boxes, 0);
    }
}

// The seven names map to kinds 1 to 7 in this order.
TEST(TimelineLoader, EveryKindName) {
    const char* names[] = {"DrawSprite", "DrawSpriteAnim", "Notify", "DrawShader", "PostProcess", "DrawText", "Strobo"};
    std::string commands;
    // Joins the command objects with commas, with none before the first.
    for (const char* n : names) commands += std::string(commands.empty() ? "" : ",") + R"({"function": ")" + n + "\"}";
    Load l = loadJson(doc(commands));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.scenes[0].functions.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(l.scenes[0].functions[i].kind, i + 1) << names[i];
}

// Each malformed value leaves that key's defaults (white, U speed 0, no fades) and loading still
// succeeds. Standard error names the key in quotes followed by "key ignored".
TEST(TimelineLoader, MalformedArraysAndFadesAreIgnoredWithANote) {
    const struct {
        const char* command;
        const char* key;
    } cases[] = {
        {R"({"uvspeed": [1]})", "uvspeed"},
        {R"({"color": [0, 0, 0]})", "color"},
        {R"({"color": [0, [0], 0, 0]})", "color"},
        {R"({"fadein": {"from": 1000}})", "fadein"},
        {R"({"fadeout": {"from": 1000, "to": {}}})", "fadeout"},
    };
    for (const auto& c : cases) {
        Load l = loadJson(doc(c.command));
        ASSERT_EQ(l.result, 0) << c.command;
        ASSERT_EQ(l.scenes[0].functions.size(), 1u) << c.command;
        const SceneFunction& f = l.scenes[0].functions[0];
        EXPECT_EQ(f.color[0], 1) << c.command;
        EXPECT_EQ(f.uvSpeedU.value, 0) << c.command;
        EXPECT_EQ(f.hasFadeIn + f.hasFadeOut, 0) << c.command;
        EXPECT_THAT(l.err, HasSubstr(std::string("\"") + c.key + "\"")) << c.command;
        EXPECT_THAT(l.err, HasSubstr("key ignored")) << c.command;
    }
}

// A "skip" of any primitive, even false, 0, null or "no", drops the command, while object or array
// values do not. Non-object entries (5, "text", []) are dropped too, leaving the commands with x =
// 1, 2 and 3.
TEST(TimelineLoader, SkipLeavesOutCommandsWhateverThePrimitiveValue) {
    Load l = loadJson(doc(R"({"skip": false, "function": "Strobo"}, {"skip": 0}, {"skip": null}, {"skip": "no"},
                              {"skip": {}, "x": 1}, {"skip": [], "x": 2}, 5, "text", [], {"x": 3})"));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.scenes[0].functions.size(), 3u);
    EXPECT_EQ(l.scenes[0].functions[0].x.value, 1);
    EXPECT_EQ(l.scenes[0].functions[1].x.value, 2);
    EXPECT_EQ(l.scenes[0].functions[2].x.value, 3);
    EXPECT_EQ(l.out, "");  // a skipped command prints nothing
}

// Non-object scene entries are dropped and the rest keep file order even when their times overlap.
// Keys may come in any order. Times are truncated or read from a string's leading digits, and
// "abc" gives 0.
TEST(TimelineLoader, ScenesKeepFileOrderTheirOwnTimesAndOverlaps) {
    Load l = loadJson(R"({"scenes": [
        {"start": 1500.9, "end": "3000", "functions": []},
        7, "x", [],
        {"end": 2500, "start": 1000, "functions": [{"function": "Strobo"}]},
        {"start": "abc", "end": -1, "functions": []}]})");
    ASSERT_EQ(l.result, 0) << l.err;
    ASSERT_EQ(l.scenes.size(), 3u);
    EXPECT_EQ(l.scenes[0].start, 1500u);
    EXPECT_EQ(l.scenes[0].end, 3000u);
    EXPECT_EQ(l.scenes[1].start, 1000u);
    EXPECT_EQ(l.scenes[1].end, 2500u);
    EXPECT_EQ(l.scenes[1].functions.size(), 1u);
    EXPECT_EQ(l.scenes[2].start, 0u);
    EXPECT_EQ(l.scenes[2].end, 0xFFFFFFFFu);  // atoi's -1 as an unsigned time
}

// The second, empty command carries none of the first one's kind, texture, message or x.
TEST(TimelineLoader, EachCommandStartsEmpty) {
    Load l = loadJson(doc(R"({"function": "DrawText", "message": "hello", "texture": "a.png", "x": 5}, {})"));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.scenes[0].functions.size(), 2u);
    const SceneFunction& first = l.scenes[0].functions[0];
    const SceneFunction& second = l.scenes[0].functions[1];
    EXPECT_EQ(first.kind, FunctionDrawText);
    EXPECT_EQ(first.texture, kFakeView);
    EXPECT_EQ(second.kind, FunctionNone);
    EXPECT_EQ(second.texture, nullptr);
    EXPECT_STREQ(second.message, "");
    EXPECT_EQ(second.x.value, 0);
}

// Texture values get the "Data/" prefix: a number is used as its text, and an array requests
// nothing. The path list has one entry per scene, holding one string per command, empty where no
// texture was requested.
TEST(TimelineLoader, TexturesLoadFromDataWithABackslash) {
    Load l = loadJson(doc(R"({"texture": "sprites/logo.png"}, {"texture": 12}, {"texture": ["no.png"]}, {})"));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(g_textureRequests.size(), 2u);
    EXPECT_EQ(g_textureRequests[0], L"Data/sprites/logo.png");
    EXPECT_EQ(g_textureRequests[1], L"Data/12");
    EXPECT_EQ(l.scenes[0].functions[0].texture, kFakeView);  // the loader's result, unchanged
    EXPECT_EQ(l.scenes[0].functions[2].texture, nullptr);
    ASSERT_EQ(l.paths.size(), 1u);
    EXPECT_EQ(l.paths[0], (std::vector<std::string>{"Data/sprites/logo.png", "Data/12", "", ""}));
}

// Uses the call without options and relies on the global device still being null, so neither a
// texture nor a render target is made.
TEST(TimelineLoader, WithoutADeviceTexturesAndTargetsStayEmpty) {
    ASSERT_EQ(engineState.renderer.device, nullptr);
    std::vector<Scene> scenes;
    const auto bytes = packed(doc(R"({"texture": "missing.png", "function": "DrawShader", "message": "Rings"})"));
    testing::internal::CaptureStdout();
    const int result = loadTimelineData(bytes.data(), bytes.size(), "scenes.dat", scenes);
    // The output is read back only to keep the "function:" line out of the test log.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0);
    ASSERT_EQ(scenes[0].functions.size(), 1u);
    EXPECT_EQ(scenes[0].functions[0].texture, nullptr);
    EXPECT_EQ(scenes[0].functions[0].renderTarget.texture, nullptr);
}

// Only a DrawShader command with a message asks for a target, sized 1280 x 720. A DrawShader
// without a message, or a Notify with one, gets none.
TEST(TimelineLoader, DrawShaderWithAMessageGetsARenderTarget) {
    Load l = loadJson(doc(R"({"message": "Rings", "function": "DrawShader"}, {"function": "DrawShader"},
                              {"function": "Notify", "message": "Rings"})"));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(g_targetRequests.size(), 1u);
    EXPECT_EQ(g_targetRequests[0], std::make_pair(1280, 720));
    EXPECT_EQ(l.scenes[0].functions[0].renderTarget.texture, kFakeTexture);
    EXPECT_EQ(l.scenes[0].functions[1].renderTarget.texture, nullptr);
}

// A string or numeric function value is printed whether known or not; an object value prints
// nothing.
TEST(TimelineLoader, PrintsEachFunctionName) {
    Load l = loadJson(doc(R"({"function": "DrawSprite"}, {"function": "Unknown"}, {"function": 5}, {"function": {}},
                              {"function": "Notify"})"));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "function: DrawSprite\nfunction: Unknown\nfunction: 5\nfunction: Notify\n");
}

// A text longer than 255 characters, or a texture path longer than 255 with its five-character
// prefix, drops the whole command with a note.
TEST(TimelineLoader, OverlongTextsLeaveTheCommandOut) {
    const std::string s255(255, 'm'), s256(256, 'm');
    const struct {
        std::string command;
        bool kept;
        const char* key;
    } cases[] = {
        {R"({"message": ")" + s255 + "\"}", true, ""},
        {R"({"message": ")" + s256 + "\"}", false, "\"message\""},
        {R"({"x": ")" + s256 + "\"}", false, "\"x\""},
        {R"({"rotation": ")" + s256 + "\"}", false, "\"rotation\""},
        {R"({"color": [1, 1, ")" + s256 + "\", 1]}", false, "\"color\""},
        {R"({"uvspeed": [")" + s256 + "\", 1]}", false, "\"uvspeed\""},
        {R"({"x": 1.)" + std::string(300, '5') + "}", true, ""},                // a plain number needs no text
        {R"({"color": [1, 1, ")" + s256 + "\"]}", true, "key ignored"},        // the key is ignored anyway
        {R"({"texture": ")" + std::string(250, 't') + "\"}", true, ""},         // "Data\" + 250 = 255
        {R"({"texture": ")" + std::string(251, 't') + "\"}", false, "texture path"},
    };
    for (const auto& c : cases) {
        // The case sits between a Strobo and a Notify. A dropped command therefore leaves 2
        // functions, and the last one still being Notify shows that loading went on after it.
        Load l = loadJson(doc(R"({"function": "Strobo"},)" + c.command + R"(,{"function": "Notify"})"));
        SCOPED_TRACE(c.command.substr(0, 20));
        ASSERT_EQ(l.result, 0);
        ASSERT_EQ(l.scenes[0].functions.size(), c.kept ? 3u : 2u);
        EXPECT_EQ(l.scenes[0].functions.back().kind, FunctionNotify);
        // When a command is kept without a note, standard error is empty and a 255-character
        // message is stored whole.
        if (c.kept && !*c.key) {
            EXPECT_EQ(l.err, "");
            if (c.command.find("message") != std::string::npos) {
                EXPECT_EQ(std::string(l.scenes[0].functions[1].message), s255);
            }
        } else {
            // Notes give the position as scene and command counted from 1; the case under test is
            // the second command.
            EXPECT_THAT(l.err, HasSubstr("scene 1, command 2"));
            EXPECT_THAT(l.err, HasSubstr(c.key));
        }
        if (!c.kept) {
            EXPECT_THAT(l.err, HasSubstr("command left out"));
        }
        // A texture is requested only for a kept command, so an over-long path never reaches the
        // loader.
        EXPECT_EQ(g_textureRequests.size(), c.kept && c.command.find("texture") != std::string::npos ? 1u : 0u);
    }
}

// Parse failures (too many nodes, empty, not JSON, unclosed) show one message box with fixed text.
// A parsed document without a "scenes" array fails with no box. A scene lacking "start", "end" or
// a "functions" array, or with a non-scalar start, stops loading and keeps only the scenes before
// it.
TEST(TimelineLoader, DocumentFailures) {
    std::string many = R"({"scenes": [)";
    for (int i = 0; i < 2046; ++i) many += "1,";
    const std::string atLimit = many + "]}";    // root + "scenes" + 2046 = 2048 nodes
    const std::string overLimit = many + "1]}";  // one more
    const struct {
        std::string json;
        int result;
        int boxes;
        std::size_t scenes;
    } cases[] = {
        {atLimit, 0, 0, 0},
        {overLimit, 1, 1, 0},
        {"", 1, 1, 0},
        {"   ", 1, 1, 0},
        {"hello", 1, 1, 0},
        {R"({"scenes": [})", 1, 1, 0},
        {R"({"scenes": [)", 1, 1, 0},
        {"[1, 2]", 1, 0, 0},                 // parses, but has no "scenes"
        {R"({"Scenes": []})", 1, 0, 0},
        {R"({"scenes": {}})", 1, 0, 0},
        {R"({"scenes": []})", 0, 0, 0},
        {R"({"scenes": [{"start": 0, "end": 1, "functions": []}, {"start": 1, "end": 2}]})", 1, 0, 1},
        {R"({"scenes": [{"start": 0, "end": 1, "functions": []}, {"start": 1, "end": 2, "functions": {}}]})", 1, 0, 1},
        {R"({"scenes": [{"end": 2, "functions": []}, {"start": 0, "end": 1, "functions": []}]})", 1, 0, 0},
        {R"({"scenes": [{"start": 0, "functions": []}]})", 1, 0, 0},
        {R"({"scenes": [{"start": [0], "end": 1, "functions": []}]})", 1, 0, 0},
    };
    for (const auto& c : cases) {
        Load l = loadJson(c.json);
        SCOPED_TRACE(c.json.substr(0, 80));
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.boxes, c.boxes);
        // Every failure that shows a box shows this one message.
        if (c.boxes) {
            EXPECT_STREQ(lv::MessageLog::last(), "ERROR: Error json create.");
        }
        EXPECT_EQ(l.scenes.size(), c.scenes);
        // Every failed load names the file in its note on standard error.
        if (c.result) {
            EXPECT_THAT(l.err, HasSubstr("scenes.dat: "));
        }
    }
}

// Each tampered container fails with result 1, no scenes and a note naming the file; only the
// empty input shows no message box.
TEST(TimelineLoader, HostileContainers) {
    const std::string json = doc(R"({"function": "Strobo"})");
    const auto good = packed(json);
    // Copies the good container and overwrites its first 4 bytes with n, low byte first, as the
    // length header.
    auto withLength = [&](std::uint32_t n) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(n >> (8 * i));
        return b;
    };
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        int boxes;
    } cases[] = {
        {"empty file", {}, 0},
        {"three bytes", {1, 2, 3}, 1},
        {"header only", {0, 0, 0, 0}, 1},
        {"length one more than the text", withLength(json.size() + 1), 1},
        {"length one less than the text", withLength(json.size() - 1), 1},
        {"length over 64 MiB", withLength(64u * 1024 * 1024 + 1), 1},
        {"length 0xFFFFFFFF", withLength(0xFFFFFFFFu), 1},
        {"length 64 MiB from a tiny stream", withLength(64u * 1024 * 1024), 1},
        {"stream cut short", {good.begin(), good.end() - 5}, 1},
        {"not a zlib stream", {10, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 1},
    };
    for (const auto& c : cases) {
        Load l = loadBytes(c.bytes);
        EXPECT_EQ(l.result, 1) << c.what;
        EXPECT_EQ(l.boxes, c.boxes) << c.what;
        EXPECT_TRUE(l.scenes.empty()) << c.what;
        EXPECT_THAT(l.err, HasSubstr("scenes.dat")) << c.what;
    }
    // The untampered bytes still load, so each failure above comes from its one change.
    EXPECT_EQ(loadBytes(good).result, 0);
}

// A caller can take the notes itself; then nothing goes to standard error.
TEST(TimelineLoader, NotesCanGoToTheCaller) {
    // The first scene's one-entry uvspeed gives an ignored-key note. The second scene lacks "end",
    // which stops loading and makes the result 1.
    const auto bytes = packed(R"({"scenes": [{"start": 0, "end": 10, "functions": [{"uvspeed": [1]}]}, {"start": 5}]})");
    std::vector<Scene> scenes;
    std::vector<std::string> notes;
    TimelineLoadOptions options;
    options.loadTexture = &fakeLoadTexture;
    options.createTarget = &fakeCreateTarget;
    options.notes = &notes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadTimelineData(bytes.data(), bytes.size(), "scenes.dat", scenes, options), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(notes, (std::vector<std::string>{"scene 1, command 1: \"uvspeed\" needs 2 numbers or expressions; key ignored",
                                               "scene 2 has no \"end\"; loading stops here"}));
}

// loadTimeline reads Data/scenes.dat relative to the working folder. A missing or empty file, or a
// folder given to loadTimelineFile, returns 1 with a note naming the path and no message box.
TEST(TimelineLoader, ReadsDataScenesDatFromTheWorkingFolder) {
    const ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    const fs::path dir = scratch.path();
    engineState.scenes.clear();
    lv::MessageLog::clear();

    testing::internal::CaptureStderr();
    EXPECT_EQ(loadTimeline(engineState.scenes, engineState.renderer.device, engineState.window), 1);  // missing: no message box
    { std::ofstream("Data/scenes.dat", std::ios::binary); }
    EXPECT_EQ(loadTimeline(engineState.scenes, engineState.renderer.device, engineState.window), 1);  // empty: no message box
    EXPECT_EQ(loadTimelineFile("Data", engineState.scenes), 1);  // a folder: no message box
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Data/scenes.dat"));
    EXPECT_EQ(lv::MessageLog::count(), 0);

    {
        // The stream is closed at the end of this block, so the bytes are on disk before
        // loadTimeline reads them.
        const auto bytes = packed(doc(R"({"function": "Strobo"})"));
        std::ofstream("Data/scenes.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadTimeline(engineState.scenes, engineState.renderer.device, engineState.window), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "function: Strobo\n");
    ASSERT_EQ(engineState.scenes.size(), 1u);
    EXPECT_EQ(engineState.scenes[0].functions[0].kind, FunctionStrobo);

    std::vector<Scene> scenes;  // the same file under a "\" name
    testing::internal::CaptureStdout();
    // An absolute name with backslash separators reaches the same file.
    EXPECT_EQ(loadTimelineFile((dir.string() + "\\Data\\scenes.dat").c_str(), scenes), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scenes.size(), 1u);

    // Clears the global scenes so later tests do not see this load.
    engineState.scenes.clear();
}

// Sprite names are widened with the user's character set: in a UTF-8 locale a UTF-8 name becomes
// the wide path of the file of that name (it opens), in the C locale or as bytes that are not
// UTF-8 it is reported with the command and nothing is loaded.
TEST(TimelineLoader, SpriteNamesInTheUsersCharacterSet) {
    // Per-process folder holding a Data file whose name is the UTF-8 byte sequence used in the
    // first case.
    const fs::path dir = fs::temp_directory_path() / ("lv-utf8-" + std::to_string(getpid()));
    fs::create_directories(dir / "Data");
    std::ofstream(dir / "Data" / "caf\xC3\xA9.png") << "sprite";
    struct Case {
        const char* locale;
        const char* name;  // as the JSON text holds it
        bool opens;
    } const cases[] = {
        {"C.UTF-8", "caf\xC3\xA9.png", true},
        {"C", "caf\xC3\xA9.png", false},
        {"C.UTF-8", "caf\xE9.png", false},  // Latin-1 bytes: not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.name);
        // Each case needs its locale to exist, and asserts that it does.
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr);
        std::string command = R"({"function": "DrawSprite", "texture": ")";
        command += c.name;
        command += "\"}";
        Load l = loadJson(doc(command));
        // Restores the C locale right after loading, so later cases and tests start from it.
        std::setlocale(LC_CTYPE, "C");
        ASSERT_EQ(l.result, 0);
        if (c.opens) {
            ASSERT_EQ(g_textureRequests.size(), 1u);
            EXPECT_EQ(g_textureRequests[0], L"Data/caf\u00e9.png");
            // nativePath narrows the wide name, which needs the UTF-8 locale again; the locale
            // returns to C straight afterwards.
            ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr);
            const std::string file = (dir / lv::nativePath(g_textureRequests[0].c_str())).string();
            std::setlocale(LC_CTYPE, "C");
            // Opening the narrowed name shows that the requested wide path names the file written
            // above.
            EXPECT_TRUE(std::ifstream(file).good()) << file;
            EXPECT_EQ(l.err, "");
        } else {
            EXPECT_TRUE(g_textureRequests.empty());
            EXPECT_THAT(l.err, HasSubstr("scene 1, command 1: the texture name"));
            EXPECT_THAT(l.err, HasSubstr("is not valid text in this locale; no texture loaded"));
        }
    }
    // Removes the folder and its sprite file.
    fs::remove_all(dir);
}
