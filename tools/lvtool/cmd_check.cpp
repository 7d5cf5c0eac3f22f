// lvtool check [RUN_DIR]: the content check of a runnable folder (default: the current folder).
//
// Works from inside RUN_DIR, as the program does, and reports every problem it finds as one line
// "problem: ...", then a summary. Exit code 0 when the folder is clean, 1 when it has problems,
// 2 for bad arguments.
//
// The timeline: Data/scenes.dat is unpacked and parsed with the program's JSON reader (with the
// program's pool of 2048 values), then loaded with the program's loader, sprite textures through
// the program's PNG loader on a headless device; whatever the loader notes (commands left out,
// keys ignored) is a problem. Then, per command: a "function" that is missing or names no command
// kind, a "Notify" whose message names no scene, a "PostProcess" whose message names no effect, a
// sprite without a texture or whose texture file is missing or does not load, an expression that
// gives NaN at the scene's start, middle or last millisecond, an expression given where the
// command reads the stored number (x and y of "DrawText", colours of "Strobo", the multiplier of
// "Colorize"), a "Strobo" without a fade (it flashes nothing); per scene: times outside
// 0-46000 ms or an end not after the start.
//
// The shaders: every program the program builds (the three 2D programs, the 23 post-process and
// bloom programs, the 15 scene and 3D programs) is compiled from its package with the program's
// targets and flags, and its shaders and input layout are created on the headless device.
// Compiler errors are problems; compiler warnings are printed as notes.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/d3dcompiler.h"
#include "platform/os/files.h"
#include "post/post_processor.h"
#include "render/content_files.h"
#include "render/device.h"
#include "render/mesh.h"
#include "render/shader_package.h"
#include "render/shader_program.h"
#include "textures/image_texture.h"
#include "timeline/eval_param.h"
#include "timeline/json.h"
#include "timeline/playback.h"
#include "scenes/scenes.h"
#include "timeline/timeline_loader.h"
#include "tools/lvtool/command.h"

namespace {

// Scenes that start or end after this are reported as outside the show; the message in
// checkTimeline spells out 46000 too, so the two must change together.
constexpr std::uint32_t kShowLength = 46000;  // ms: the demo ends after this
// Node count given to jsonParse; the messages treat kJsonPool - 1 (2047) as the most values a
// timeline may hold.
constexpr std::uint32_t kJsonPool = 2048;     // the loader's pool

// Usage text handed to the command registration at the end; "--list-programs" is only honoured as
// the sole argument (see run).
const char kUsage[] =
    "[RUN_DIR] [--no-shaders] | --list-programs\n"
    "      checks a runnable folder (default: the current one): the timeline Data/scenes.dat\n"
    "      (command kinds, scene and effect names, sprite textures, expressions, scene times)\n"
    "      and, unless --no-shaders, that every shader program compiles from its package.\n"
    "      Prints one line per problem; exit code 0 when clean, 1 with problems.\n"
    "      --list-programs prints the programs it compiles (\"SOURCE PIXEL_ENTRY\" per line).";

// Order matters: checkTimeline names kind k (1..7) as kKindNames[k - 1], and checkKinds accepts a
// "function" string only when it equals one of these exactly.
const char* const kKindNames[] = {"DrawSprite", "DrawSpriteAnim", "Notify", "DrawShader",
                                  "PostProcess", "DrawText", "Strobo"};

// Each problem is printed at once and also kept, so run can count them for the summary and the
// exit code; notes are only printed and counted, and never make the exit code 1.
struct Report {
    std::vector<std::string> problems;
    int notes = 0;
    void problem(const std::string& text) {
        std::printf("problem: %s\n", text.c_str());
        problems.push_back(text);
    }
    void note(const std::string& text) {
        std::printf("note: %s\n", text.c_str());
        ++notes;
    }
};

// The attribute lets the compiler check the arguments against the format; results longer than 1023
// characters are cut off by vsnprintf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Releases a COM object and nulls the pointer, so a second call, or one on null, does nothing.
template <class T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// ---- the headless device -------------------------------------------------------------------

struct Device {
    // Released in the destructor context first, then device; either may stay null when
    // D3D11CreateDevice fails.
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ~Device() {
        release(context);
        release(device);
    }
};

// ---- the timeline --------------------------------------------------------------------------

// Runs `body` with standard output discarded and standard error captured; returns the lines
// written to standard error (the loader's notes).
template <class Body>
std::vector<std::string> captureNotes(Body body) {
    // Flushing before redirecting keeps text already buffered on its real stream instead of
    // letting it land in the capture or in /dev/null.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* errors = std::tmpfile();
    FILE* null = std::fopen("/dev/null", "w");
    const int savedOut = dup(fileno(stdout));
    const int savedErr = dup(fileno(stderr));
    // When tmpfile or /dev/null cannot be opened, that stream is left as it was, and with no
    // tmpfile no notes come back.
    if (null) dup2(fileno(null), fileno(stdout));
    if (errors) dup2(fileno(errors), fileno(stderr));
    body();
    // Flushed again so everything the body buffered reaches the temporary file or /dev/null before
    // the saved descriptors are put back.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, fileno(stdout));
    dup2(savedErr, fileno(stderr));
    close(savedOut);
    close(savedErr);
    if (null) std::fclose(null);
    std::vector<std::string> lines;
    if (errors) {
        // Rewound to read back from the start what the body wrote.
        std::rewind(errors);
        char line[2048];
        // Lines longer than 2047 characters come back as several entries; trailing CR/LF are
        // stripped and empty lines dropped.
        while (std::fgets(line, sizeof line, errors)) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (!text.empty()) lines.push_back(text);
        }
        std::fclose(errors);
    }
    return lines;
}

// Sprite textures go through the program's PNG loader on the check's device; every failure is
// remembered by its native path.
ID3D11Device* g_textureDevice = nullptr;
// The texture hook has a fixed signature with no room for extra data, so its device, the failure
// map and the list of views made reach it through these globals, which checkTimeline sets before
// the load.
std::map<std::string, HRESULT>* g_textureFailures = nullptr;
std::vector<ID3D11ShaderResourceView*>* g_textureViews = nullptr;

// Ignores the device the loader passes and uses g_textureDevice, giving E_FAIL when there is none;
// every view made is kept for release, and a failure, or success without a view, is recorded under
// the native path (E_FAIL in the latter case).
HRESULT loadTextureForCheck(ID3D11Device*, const wchar_t* path, ID3D11ShaderResourceView** view) {
    *view = nullptr;
    const HRESULT hr = g_textureDevice ? loadImageTexture(g_textureDevice, path, view) : E_FAIL;
    if (*view) g_textureViews->push_back(*view);
    if (FAILED(hr) || !*view) (*g_textureFailures)[lv::nativePath(path)] = FAILED(hr) ? hr : E_FAIL;
    return hr;
}

// Render-target hook that creates nothing: the check draws nothing.
void noTarget(ID3D11Device*, int, int, RenderTarget*) {}

// Exact, case-sensitive match against the name of each entry of sceneRenderers.
bool isSceneName(const char* name) {
    for (const SceneRenderer& renderer : sceneRenderers)
        if (std::strcmp(name, renderer.name) == 0) return true;
    return false;
}

// A file counts as existing when it opens for reading.
bool fileExists(const std::string& path) {
    FILE* f = lv::openFile(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// "function" of every command the loader reads (objects without a non-container "skip"), from
// the JSON document: missing or unknown kinds.
void checkKinds(JsonNode* root, Report& report) {
    JsonNode* scenes = jsonFindProperty(root, "scenes");
    if (!scenes || jsonType(scenes) != JsonArray) return;  // the loader says so
    // Scene and command numbers are 1-based positions in the JSON arrays, counting entries that
    // are not objects too, so they match the order in the file.
    int sceneIndex = 0;
    for (JsonNode* s = jsonFirstChild(scenes); s; s = jsonNext(s)) {
        ++sceneIndex;
        if (jsonType(s) != JsonObject) continue;
        JsonNode* functions = jsonFindProperty(s, "functions");
        if (!functions || jsonType(functions) != JsonArray) continue;
        int commandIndex = 0;
        for (JsonNode* c = jsonFirstChild(functions); c; c = jsonNext(c)) {
            ++commandIndex;
            if (jsonType(c) != JsonObject) continue;
            JsonNode* skip = jsonFindProperty(c, "skip");
            // Any "skip" that is not an object or array takes the command out of this check,
            // whatever its value.
            if (skip && !jsonIsContainer(skip)) continue;
            JsonNode* function = jsonFindProperty(c, "function");
            const std::string where = format("scene %d, command %d", sceneIndex, commandIndex);
            // A "function" given as an object or array counts as missing.
            if (!function || jsonIsContainer(function)) {
                report.problem(where + ": no \"function\" (the command does nothing)");
                continue;
            }
            bool known = false;
            for (const char* name : kKindNames) known = known || std::strcmp(jsonValue(function), name) == 0;
            if (!known) report.problem(where + ": unknown command kind \"" + jsonValue(function) + "\"");
        }
    }
}

// Pairs the JSON key used in messages with the parameter evaluated.
struct NamedParam {
    const char* key;
    const ExprParam* param;
};

// NaN at the scene's first, middle or last millisecond.
void checkExpression(const std::string& where, const char* key, const ExprParam& param, const Scene& scene,
                     Report& report) {
    // Empty text means no expression was given: nothing to evaluate.
    if (!param.text[0]) return;
    // For a scene of 1000-2000 ms: last is 1999, the middle 1000 + 999 / 2 = 1499, so 1000, 1499
    // and 1999 are tried (as seconds); a scene with end <= start tries its start three times.
    const std::uint32_t last = scene.end > scene.start ? scene.end - 1 : scene.start;
    for (std::uint32_t ms : {scene.start, scene.start + (last - scene.start) / 2, last}) {
        const float value = evalParam(param, static_cast<float>(ms) / 1000.0f);
        if (std::isnan(value)) {
            report.problem(format("%s: \"%s\": the expression \"%s\" gives NaN at %u ms (it does not parse, or "
                                  "is undefined there)",
                                  where.c_str(), key, param.text, ms));
            // At most one problem per parameter: the first NaN ends the check.
            return;
        }
    }
}

void checkCommand(const Scene& scene, const SceneFunction& f, const std::string& texturePath,
                  const std::string& where, const std::map<std::string, HRESULT>& textureFailures, Report& report) {
    // Colours are stored as separate number and text arrays; each component is copied into an
    // ExprParam so checkExpression can evaluate it like the other fields.
    ExprParam colour[4];
    for (int i = 0; i < 4; ++i) {
        colour[i].value = f.color[i];
        std::memcpy(colour[i].text, f.colorText[i], kTextFieldSize);
    }
    // Both speed components are reported as "uvspeed" and all four colour components as "color",
    // matching the JSON keys.
    const NamedParam params[] = {{"x", &f.x},         {"y", &f.y},
                                 {"w", &f.w},         {"h", &f.h},
                                 {"uvspeed", &f.uvSpeedU}, {"uvspeed", &f.uvSpeedV},
                                 {"color", &colour[0]}, {"color", &colour[1]},
                                 {"color", &colour[2]}, {"color", &colour[3]},
                                 {"scale", &f.scale}, {"multiplier", &f.multiplier},
                                 {"rotation", &f.rotation}};
    for (const NamedParam& p : params) checkExpression(where, p.key, *p.param, scene, report);

    // Reports an expression given for a field that this kind reads as the stored number.
    auto unusedExpression = [&](const char* key, const char* text, const char* reads) {
        if (text[0])
            report.problem(format("%s: \"%s\": the expression \"%s\" is not used: %s", where.c_str(), key, text,
                                  reads));
    };
    switch (f.kind) {
        case FunctionDrawSprite:
            if (texturePath.empty()) {
                report.problem(where + ": \"DrawSprite\" without a \"texture\"");
            } else {
                // Compared in native form because loadTextureForCheck keys failures by
                // lv::nativePath.
                const std::string native = lv::nativePath(texturePath.c_str());
                if (!fileExists(native)) {
                    report.problem(where + ": texture file \"" + native + "\" is missing");
                } else if (auto failed = textureFailures.find(native); failed != textureFailures.end()) {
                    report.problem(format("%s: texture file \"%s\" does not load (0x%08X)", where.c_str(),
                                          native.c_str(), static_cast<unsigned>(failed->second)));
                }
            }
            break;
        case FunctionNotify:
            if (!isSceneName(f.message)) report.problem(where + ": \"Notify\": no scene is named \"" + f.message + "\"");
            break;
        case FunctionPostProcess:
            // An id of 0 is taken as no effect of that name; the "Colorize" check runs only for a
            // known effect.
            if (effectIdOfName(f.message) == 0) {
                report.problem(where + ": \"PostProcess\": no effect is named \"" + f.message + "\"");
            } else if (std::strcmp(f.message, "Colorize") == 0) {
                unusedExpression("multiplier", f.multiplier.text, "\"Colorize\" takes the stored number of \"multiplier\"");
            }
            break;
        case FunctionDrawText:
            unusedExpression("x", f.x.text, "text is drawn at the stored numbers of \"x\" and \"y\"");
            unusedExpression("y", f.y.text, "text is drawn at the stored numbers of \"x\" and \"y\"");
            break;
        case FunctionStrobo:
            for (int i = 0; i < 4; ++i) unusedExpression("color", f.colorText[i], "a flash takes the stored colour numbers");
            // Without either fade the command is reported even when its colours are fine.
            if (!f.hasFadeIn && !f.hasFadeOut)
                report.problem(where + ": \"Strobo\" without \"fadein\" or \"fadeout\" flashes nothing");
            break;
        default: break;
    }
}

// Reads and unpacks the packed timeline, parses it once to report the value count and command
// kinds, then loads the packed bytes with the program's loader and checks every scene and command
// it keeps. sceneCount is set; commandCount is only added to, so the caller starts it at 0.
void checkTimeline(Report& report, ID3D11Device* device, int* sceneCount, int* commandCount) {
    const char* path = kTimelineFile;
    std::vector<unsigned char> bytes;
    std::string error, text;
    if (!readFileBytes(path, kMaxPackedFileSize, bytes, &error)) {
        report.problem(error);
        return;
    }
    // Any unpacking error stops the timeline check; the loader is never run on such a file.
    if (!unpackContainer(bytes.data(), bytes.size(), PackedLengthRule::Exact, text, &error)) {
        report.problem(std::string(path) + ": " + error);
        return;
    }
    // jsonParse gets a writable copy of the text ending in a NUL.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<JsonNode> nodes(kJsonPool);
    // The pool starts empty; pool.next after parsing is printed as the number of values used.
    JsonPool pool{nodes.data(), kJsonPool, 0};
    JsonNode* root = jsonParse(buffer.data(), &pool);
    if (!root) {
        // A null root does not tell a syntax error from a full pool, so the message names both.
        report.problem(format("%s: the JSON text has a syntax error or more than %u values", path, kJsonPool - 1));
        return;
    }
    std::printf("timeline: %s: %u JSON values of at most %u\n", path, pool.next, kJsonPool - 1);
    checkKinds(root, report);

    std::vector<Scene> scenes;
    std::vector<std::vector<std::string>> paths;
    std::map<std::string, HRESULT> failures;
    std::vector<ID3D11ShaderResourceView*> views;
    // The texture hook's globals point at this function's locals during the load.
    g_textureDevice = device;
    g_textureFailures = &failures;
    g_textureViews = &views;
    TimelineLoadOptions options;
    options.loadTexture = &loadTextureForCheck;
    options.createTarget = &noTarget;
    options.texturePaths = &paths;
    int result = 0;
    // The loader's standard output is thrown away; what it writes to standard error becomes
    // problems below.
    const std::vector<std::string> notes =
        captureNotes([&] { result = loadTimelineData(bytes.data(), bytes.size(), path, scenes, options); });
    // Views are released as soon as the load ends: the check keeps only whether each texture
    // loaded.
    for (ID3D11ShaderResourceView* view : views) view->Release();
    g_textureDevice = nullptr;
    for (const std::string& note : notes)
        if (note.rfind("[ERROR]", 0) != 0) report.problem(note);  // the message box repeats a note
    // A non-zero result from the loader is one more problem, on top of any notes it wrote.
    if (result != 0) report.problem(std::string(path) + ": the loader fails (the scenes after the failure are lost)");

    *sceneCount = static_cast<int>(scenes.size());
    for (std::size_t s = 0; s < scenes.size(); ++s) {
        const Scene& scene = scenes[s];
        // E.g. "scene #3 (1000-2500 ms)", 1-based like the command numbers below.
        const std::string label = format("scene #%zu (%u-%u ms)", s + 1, scene.start, scene.end);
        // 46000 itself is inside; only times after it are reported.
        if (scene.start > kShowLength || scene.end > kShowLength)
            report.problem(label + ": outside the show's 0-46000 ms");
        if (scene.end <= scene.start) report.problem(label + ": ends before it starts (it never plays)");
        for (std::size_t i = 0; i < scene.functions.size(); ++i) {
            const SceneFunction& f = scene.functions[i];
            // A kind outside 1..7 is named "no kind" in the messages.
            const char* kind = f.kind >= 1 && f.kind <= 7 ? kKindNames[f.kind - 1] : "no kind";
            const std::string where = format("%s, command #%zu (%s)", label.c_str(), i + 1, kind);
            // The texture paths are indexed by scene and command in step with scenes and their
            // functions.
            checkCommand(scene, f, paths[s][i], where, failures, report);
            ++*commandCount;
        }
    }
}

// ---- the shaders ---------------------------------------------------------------------------

struct ProgramEntry {
    // source names the package, pixelEntry the pixel shader entry, and meshLayout picks the mesh
    // input layout instead of the 2D one.
    const char* source;
    const char* pixelEntry;
    bool meshLayout;
};


// Keeps at most maxLines non-empty lines, later ones indented by four spaces, and adds "..." when
// text is left; "a\n\nb\nc" with 2 lines gives "a", "    b", "    ..." (the empty line is skipped
// and not counted).
std::string trimmed(const std::string& text, int maxLines) {
    std::string out;
    int lines = 0;
    std::size_t start = 0;
    while (start < text.size() && lines < maxLines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            out += (lines ? "\n    " : "") + text.substr(start, end - start);
            ++lines;
        }
        start = end + 1;
    }
    if (start < text.size()) out += "\n    ...";
    return out;
}

// Compiles one entry of an unpacked package; null (and a problem) on failure.
ID3DBlob* compileEntry(const std::string& package, const std::string& hlsl, const char* source, const char* entry,
                       const char* target, Report& report) {
    // The source name is passed so messages name the file; with no defines and no include handler,
    // the package text has to compile on its own.
    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    const HRESULT hr = D3DCompile(hlsl.data(), hlsl.size(), source, nullptr, nullptr, entry, target,
                                  D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &messages);
    std::string text;
    if (messages) {
        text.assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
        while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
        messages->Release();
    }
    if (FAILED(hr) || !code) {
        release(code);
        report.problem(format("%s: %s entry \"%s\" does not compile (0x%08X)%s%s", package.c_str(), target, entry,
                              static_cast<unsigned>(hr), text.empty() ? "" : ":\n    ",
                              trimmed(text, 12).c_str()));
        return nullptr;
    }
    // Messages on a successful compile are notes, not problems, so they leave the exit code alone.
    if (!text.empty())
        report.note(format("%s: %s entry \"%s\" compiles with warnings:\n    %s", package.c_str(), target, entry,
                           trimmed(text, 12).c_str()));
    return code;
}

// One per shader source: the package is read once and its "VS" compiled once, then reused for
// every pixel entry of that source; vertexTried keeps a failing "VS" from being compiled and
// reported again.
struct PackageCache {
    bool read = false;
    bool ok = false;
    std::string name, hlsl;
    ID3DBlob* vertexCode = nullptr;
    bool vertexTried = false;
};

void checkProgram(const ProgramEntry& program, ID3D11Device* device, std::map<std::string, PackageCache>& packages,
                  Report& report) {
    // Creates the entry the first time a source is seen.
    PackageCache& package = packages[program.source];
    if (!package.read) {
        package.read = true;
        std::string error;
        // A failed name or read leaves read true and ok false, so later programs of the same
        // source stop without another problem.
        if (!shaderPackageName(program.source, package.name, &error)) {
            report.problem(error);
            return;
        }
        package.ok = readShaderPackageFile(package.name.c_str(), package.hlsl, &error);
        if (!package.ok) report.problem(error);
    }
    if (!package.ok) return;
    if (!package.vertexTried) {
        package.vertexTried = true;
        package.vertexCode = compileEntry(package.name, package.hlsl, program.source, "VS", "vs_4_0", report);
        if (package.vertexCode) {
            ID3D11VertexShader* shader = nullptr;
            const HRESULT hr = device->CreateVertexShader(package.vertexCode->GetBufferPointer(),
                                                          package.vertexCode->GetBufferSize(), nullptr, &shader);
            if (FAILED(hr))
                report.problem(format("%s: the vertex shader \"VS\" is refused by the device (0x%08X)",
                                      package.name.c_str(), static_cast<unsigned>(hr)));
            release(shader);
        }
    }
    // The input layout is tried for each program, since meshLayout can differ between programs of
    // one package, and it is tried even when the device refused the vertex shader.
    if (package.vertexCode) {
        ID3D11InputLayout* layout = nullptr;
        const HRESULT hr =
            program.meshLayout
                ? device->CreateInputLayout(meshInputLayout, meshInputLayoutCount, package.vertexCode->GetBufferPointer(),
                                            package.vertexCode->GetBufferSize(), &layout)
                : device->CreateInputLayout(quadInputLayout, quadInputLayoutCount, package.vertexCode->GetBufferPointer(),
                                            package.vertexCode->GetBufferSize(), &layout);
        if (FAILED(hr))
            report.problem(format("%s: \"VS\" does not take the %s input layout (0x%08X)", package.name.c_str(),
                                  program.meshLayout ? "mesh" : "2D", static_cast<unsigned>(hr)));
        release(layout);
    }
    // Pixel entries are compiled per program; the blob is released once the shader has been
    // created.
    ID3DBlob* code = compileEntry(package.name, package.hlsl, program.source, program.pixelEntry, "ps_5_0", report);
    if (!code) return;
    ID3D11PixelShader* shader = nullptr;
    const HRESULT hr = device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &shader);
    if (FAILED(hr))
        report.problem(format("%s: the pixel shader \"%s\" is refused by the device (0x%08X)", package.name.c_str(),
                              program.pixelEntry, static_cast<unsigned>(hr)));
    release(shader);
    code->Release();
}

// Lists every program from the program's tables, the same list that --list-programs prints.
std::vector<ProgramEntry> allPrograms() {
    // The program's own tables, in the order it builds them: the 2D programs, the post-process
    // and bloom programs, the scene and 3D programs.
    std::vector<ProgramEntry> programs;
    for (const QuadProgramRow& row : quadProgramRows) programs.push_back({kShaders2DSource, row.pixelEntry, false});
    for (const PostProgramRow& row : postProgramRows) programs.push_back({row.source, row.entry, false});
    for (const SceneProgramSpec& spec : sceneProgramSpecs)
        programs.push_back({spec.sourcePath, spec.pixelEntry, spec.meshLayout});
    return programs;
}

// Returns how many programs were checked, whether or not they passed; the cached "VS" blobs are
// released at the end.
int checkShaders(ID3D11Device* device, Report& report) {
    const std::vector<ProgramEntry> programs = allPrograms();
    std::map<std::string, PackageCache> packages;
    for (const ProgramEntry& program : programs) checkProgram(program, device, packages, report);
    for (auto& [source, package] : packages) release(package.vertexCode);
    return static_cast<int>(programs.size());
}

// Arguments: "--no-shaders", "--list-programs" alone, and at most one folder; anything else
// starting with "--" is an error (exit 2).
int run(int argc, char** argv) {
    std::string dir = ".";
    bool shaders = true;
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-shaders") == 0) {
            shaders = false;
        } else if (std::strcmp(argv[i], "--list-programs") == 0 && argc == 1) {
            for (const ProgramEntry& program : allPrograms()) std::printf("%s %s\n", program.source, program.pixelEntry);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "lvtool check: unknown option %s (lvtool --help shows the usage)\n", argv[i]);
            return 2;
        } else if (positional++ == 0) {
            dir = argv[i];
        } else {
            std::fprintf(stderr, "lvtool check: expected at most one folder (lvtool --help shows the usage)\n");
            return 2;
        }
    }
    // Entering the folder lets the relative paths of the timeline, textures and shader packages
    // resolve inside it; failing to enter exits with 1.
    if (chdir(lv::nativePath(dir.c_str()).c_str()) != 0) {
        std::fprintf(stderr, "lvtool check: cannot enter the folder %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }

    Report report;
    Device device;
    // Only a hardware device at feature level 11_0 is asked for.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION,
                                         &device.device, nullptr, &device.context);
    // Without a device the check goes on: texture loads fail with E_FAIL, shaders are skipped, and
    // this problem makes the exit code 1.
    if (FAILED(hr) || !device.device)
        report.problem(format("no headless graphics device (0x%08X): textures and shaders are not checked",
                              static_cast<unsigned>(hr)));

    int scenes = 0, commands = 0, programs = 0;
    checkTimeline(report, device.device, &scenes, &commands);
    // Shaders are checked only with a device and without "--no-shaders".
    if (shaders && device.device) programs = checkShaders(device.device, report);

    std::fflush(stdout);
    if (report.problems.empty()) {
        std::printf("lvtool check: %s: clean (%d scenes, %d commands%s)\n", dir.c_str(), scenes, commands,
                    shaders ? format(", %d shader programs", programs).c_str() : "");
        return 0;
    }
    // "problem" or "problems" by the count.
    std::printf("lvtool check: %s: %zu problem%s\n", dir.c_str(), report.problems.size(),
                report.problems.size() == 1 ? "" : "s");
    return 1;
}

// Hands the name "check", the usage text and run to LvCommand.
LvCommand cmd("check", kUsage, &run);

}  // namespace
