// Timeline loader: Data/scenes.dat (4-byte length + zlib stream of JSON) into scenes and their
// fixed-size commands.
//
// What each failure does:
//   file missing, unreadable or empty        -> 1; a line on stderr, no message box
//   container broken (short header, length    -> 1; a line on stderr naming the problem, and the
//   over the limit or not what the stream        "Error json create." box, as for text the JSON
//   inflates to, corrupt or truncated stream)    reader refuses
//   no "scenes" array in the document         -> 1; a line on stderr
//   a scene without "start", "end" or a       -> 1; a line on stderr; the scenes before it stay
//   "functions" array
//   a text longer than its 255-byte field     -> that command is left out, with a line on stderr
//   (message, expression, "Data\name" path)      naming scene, command and key; loading goes on
//   "uvspeed"/"color" arrays with too few     -> that key is ignored, with a line on stderr
//   values, "fadein"/"fadeout" objects with
//   fewer than two members, or nested values
//   where numbers belong
// Every command starts from the starting values: nothing carries over from the command before.

#include <sys/stat.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/gpu/d3d11.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"
#include "render/content_files.h"
#include "render/render_target.h"
#include "render/shader_package.h"
#include "textures/image_texture.h"
#include "timeline/json.h"
#include "timeline/timeline.h"
#include "timeline/timeline_loader.h"

namespace {
constexpr std::uint32_t kPoolSize = 2048;
constexpr std::size_t kMaxText = kTextFieldSize - 1;
constexpr int kTargetWidth = 1280;
constexpr int kTargetHeight = 720;

const char* const kKindNames[] = {"DrawSprite", "DrawSpriteAnim", "Notify", "DrawShader",
                                  "PostProcess", "DrawText", "Strobo"};
const char* const kParamKeys[] = {"x", "y", "w", "h", "scale", "multiplier", "rotation"};

// double -> float as the hardware rounds it, without an out-of-range conversion.
float narrowToFloat(double d) {
    const double overflow = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);  // rounds to infinity
    if (d >= overflow) return INFINITY;
    if (d <= -overflow) return -INFINITY;
    return static_cast<float>(d);
}

bool isPlainNumber(const char* text) {
    if (!*text) return false;
    for (const char* c = text; *c; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == '-')) return false;
    return true;
}

// Value text of a member that is not a container, or null when absent or a container.
const char* primitiveText(JsonNode* object, const char* key) {
    JsonNode* n = jsonFindProperty(object, key);
    return n && !jsonIsContainer(n) ? jsonValue(n) : nullptr;
}

// Texts of the first `count` children of a container, when it has that many and none of them is
// itself a container.
bool firstValues(JsonNode* container, int count, const char** out) {
    JsonNode* c = jsonFirstChild(container);
    for (int i = 0; i < count; ++i, c = jsonNext(c)) {
        if (!c || jsonIsContainer(c)) return false;
        out[i] = jsonValue(c);
    }
    return true;
}

// "Data/" + the widened name, or false when the name is not valid in the current locale.
bool texturePathOf(const char* name, std::wstring& path) {
    std::mbstate_t state{};
    const char* src = name;
    const std::size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
    if (n == static_cast<std::size_t>(-1)) return false;
    std::wstring wide(n, L'\0');
    state = {};
    src = name;
    std::mbsrtowcs(wide.data(), &src, n, &state);
    path = widePath(kDataFolder) + L"/" + wide;
    return true;
}

// The render target of a "DrawShader" command, on the device the timeline loads with.
void createTimelineTarget(ID3D11Device* device, int width, int height, RenderTarget* target) {
    createRenderTarget(device, width, height, target);
}

class Loader {
public:
    Loader(const char* name, std::vector<Scene>& scenes, const TimelineLoadOptions& options)
        : name_(name ? name : "timeline"), scenes_(scenes), options_(options) {}

    int run(const unsigned char* data, std::size_t size) {
        if (size == 0) {
            note("the file is empty");
            return 1;
        }
        std::string text, why;
        if (!unpackContainer(data, size, PackedLengthRule::Exact, text, &why)) {
            note("%s", why.c_str());
            return refuseDocument();
        }
        return runText(text.data());
    }

private:
    const char* name_;
    std::vector<Scene>& scenes_;
    const TimelineLoadOptions& options_;
    int sceneIndex_ = 0;
    int commandIndex_ = 0;

    void note(const char* format, ...) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        emit(text);
    }
    void commandNote(const char* format, const char* key, std::size_t length = 0) {
        char detail[400];
        std::snprintf(detail, sizeof detail, format, key, length);
        char text[512];
        std::snprintf(text, sizeof text, "scene %d, command %d: %s", sceneIndex_, commandIndex_, detail);
        emit(text);
    }
    void emit(const char* text) {
        if (options_.notes)
            options_.notes->push_back(text);
        else
            std::fprintf(stderr, "timeline: %s: %s\n", name_, text);
    }

    int refuseDocument() {
        MessageBoxA(options_.messageOwner, "Error json create.", "ERROR", MB_OK);
        return 1;
    }

    int runText(char* text) {
        const char* first = text + std::strspn(text, " \n\r\t\f");
        if (*first != '{' && *first != '[') {
            note("the text is not a JSON object or array");
            return refuseDocument();
        }
        JsonNode nodes[kPoolSize];
        JsonPool pool{nodes, kPoolSize, 0};
        JsonNode* root = jsonParse(text, &pool);
        if (!root) {
            note("the JSON text has a syntax error or more than %u values", kPoolSize - 1);
            return refuseDocument();
        }
        JsonNode* list = jsonFindProperty(root, "scenes");
        if (!list || jsonType(list) != JsonArray) {
            note("the document has no \"scenes\" array");
            return 1;
        }
        for (JsonNode* s = jsonFirstChild(list); s; s = jsonNext(s)) {
            ++sceneIndex_;
            if (jsonType(s) != JsonObject) continue;
            if (!loadScene(s)) return 1;
        }
        return 0;
    }

    bool loadScene(JsonNode* object) {
        const char* start = primitiveText(object, "start");
        const char* end = primitiveText(object, "end");
        JsonNode* functions = jsonFindProperty(object, "functions");
        const char* missing = !start ? "\"start\"" : !end ? "\"end\"" : nullptr;
        if (!missing && (!functions || jsonType(functions) != JsonArray)) missing = "a \"functions\" array";
        if (missing) {
            note("scene %d has no %s; loading stops here", sceneIndex_, missing);
            return false;
        }
        Scene scene;
        scene.start = static_cast<std::uint32_t>(std::atoi(start));
        scene.end = static_cast<std::uint32_t>(std::atoi(end));
        std::vector<std::string> paths;
        commandIndex_ = 0;
        for (JsonNode* c = jsonFirstChild(functions); c; c = jsonNext(c)) {
            ++commandIndex_;
            if (jsonType(c) != JsonObject) continue;
            if (primitiveText(c, "skip")) continue;
            if (!fitsRecord(c)) continue;
            std::string path;
            loadCommand(c, scene, path);
            paths.push_back(std::move(path));
        }
        scenes_.push_back(std::move(scene));
        if (options_.texturePaths) options_.texturePaths->push_back(std::move(paths));
        return true;
    }

    // False (with a note) when a text of the command does not fit its 255-byte field.
    bool fitsRecord(JsonNode* c) {
        auto expressionFits = [&](const char* text, const char* key) {
            if (!text || isPlainNumber(text) || std::strlen(text) <= kMaxText) return true;
            commandNote("\"%s\" is an expression of %zu bytes, at most 255 fit; command left out", key,
                        std::strlen(text));
            return false;
        };
        for (const char* key : kParamKeys)
            if (!expressionFits(primitiveText(c, key), key)) return false;
        const char* values[4];
        JsonNode* uv = jsonFindProperty(c, "uvspeed");
        if (uv && jsonType(uv) == JsonArray && firstValues(uv, 2, values))
            for (int i = 0; i < 2; ++i)
                if (!expressionFits(values[i], "uvspeed")) return false;
        JsonNode* color = jsonFindProperty(c, "color");
        if (color && jsonType(color) == JsonArray && firstValues(color, 4, values))
            for (int i = 0; i < 4; ++i)
                if (!expressionFits(values[i], "color")) return false;
        if (const char* message = primitiveText(c, "message"); message && std::strlen(message) > kMaxText) {
            commandNote("\"%s\" is %zu bytes, at most 255 fit; command left out", "message", std::strlen(message));
            return false;
        }
        std::wstring path;
        if (const char* texture = primitiveText(c, "texture"); texture && texturePathOf(texture, path) &&
                                                               path.size() > kMaxText) {
            commandNote("the texture path \"Data/%s\" is %zu characters, at most 255 fit; command left out", texture,
                        path.size());
            return false;
        }
        return true;
    }

    void readParam(JsonNode* c, const char* key, ExprParam& param) {
        if (const char* text = primitiveText(c, key)) parseParam(text, &param);
    }

    // The first `count` values of an array-valued key, or false when the key is absent, not an
    // array (both silently ignored) or an array that does not hold `count` plain values (noted).
    bool arrayValues(JsonNode* c, const char* key, int count, const char** values) {
        JsonNode* n = jsonFindProperty(c, key);
        if (!n || jsonType(n) != JsonArray) return false;
        if (firstValues(n, count, values)) return true;
        commandNote(count == 2 ? "\"%s\" needs 2 numbers or expressions; key ignored"
                               : "\"%s\" needs 4 numbers or expressions; key ignored",
                    key);
        return false;
    }

    bool readFade(JsonNode* c, const char* key, std::uint32_t& from, std::uint32_t& to) {
        JsonNode* n = jsonFindProperty(c, key);
        if (!n || jsonType(n) != JsonObject) return false;
        const char* values[2];
        if (!firstValues(n, 2, values)) {
            commandNote("\"%s\" needs two members holding times; key ignored", key);
            return false;
        }
        from = static_cast<std::uint32_t>(std::atoi(values[0]));
        to = static_cast<std::uint32_t>(std::atoi(values[1]));
        return true;
    }

    void loadCommand(JsonNode* c, Scene& scene, std::string& reportedPath) {
        SceneFunction f;  // the starting values
        if (const char* function = primitiveText(c, "function")) {
            std::printf("function: %s\n", function);
            for (int i = 0; i < 7; ++i)
                if (!std::strcmp(function, kKindNames[i])) f.kind = static_cast<FunctionKind>(i + 1);
        }
        if (const char* texture = primitiveText(c, "texture")) {
            std::wstring path;
            if (texturePathOf(texture, path)) {
                auto load = options_.loadTexture ? options_.loadTexture : &loadImageTexture;
                load(options_.device, path.c_str(), &f.texture);
                reportedPath = std::string(kDataFolder) + "/" + texture;
            } else {
                commandNote("the texture name \"%s\" is not valid text in this locale; no texture loaded", texture);
            }
        }
        static const struct {
            const char* key;
            ExprParam SceneFunction::*field;
        } kParams[] = {{"x", &SceneFunction::x},         {"y", &SceneFunction::y},
                       {"w", &SceneFunction::w},         {"h", &SceneFunction::h},
                       {"scale", &SceneFunction::scale}, {"multiplier", &SceneFunction::multiplier}};
        for (const auto& p : kParams) readParam(c, p.key, f.*p.field);
        const char* values[4];
        if (arrayValues(c, "uvspeed", 2, values)) {
            parseParam(values[0], &f.uvSpeedU);
            parseParam(values[1], &f.uvSpeedV);
        }
        if (arrayValues(c, "color", 4, values))
            for (int i = 0; i < 4; ++i) parseParam(values[i], &f.color[i], f.colorText[i]);
        if (const char* column = primitiveText(c, "column")) f.column = std::atoi(column);
        if (const char* row = primitiveText(c, "row")) f.row = std::atoi(row);
        if (const char* speed = primitiveText(c, "animspeed")) f.animSpeed = narrowToFloat(std::atof(speed));
        const char* message = primitiveText(c, "message");
        if (message) std::memcpy(f.message, message, std::strlen(message) + 1);  // length checked by fitsRecord
        if (f.kind == FunctionDrawShader && message) {
            auto create = options_.createTarget ? options_.createTarget : &createTimelineTarget;
            create(options_.device, kTargetWidth, kTargetHeight, &f.renderTarget);
        }
        if (readFade(c, "fadein", f.fadeInStart, f.fadeInEnd)) f.hasFadeIn = 1;
        if (readFade(c, "fadeout", f.fadeOutStart, f.fadeOutEnd)) f.hasFadeOut = 1;
        readParam(c, "rotation", f.rotation);
        if (const char* centered = primitiveText(c, "centered")) f.centered = !std::strcmp(centered, "true");
        if (const char* over = primitiveText(c, "texturecoloroverride"))
            f.textureColorOverride = !std::strcmp(over, "true");
        scene.functions.push_back(f);
    }
};
}  // namespace

bool parseParam(const char* text, float* value, char (&textField)[kTextFieldSize]) {
    if (isPlainNumber(text)) {
        *value = narrowToFloat(std::atof(text));
        textField[0] = '\0';
        return true;
    }
    const std::size_t length = std::strlen(text);
    if (length > kMaxText) return false;
    std::memcpy(textField, text, length + 1);
    return true;
}

bool parseParam(const char* text, ExprParam* param) { return parseParam(text, &param->value, param->text); }

int loadTimelineData(const unsigned char* data, std::size_t size, const char* name, std::vector<Scene>& scenes,
                     const TimelineLoadOptions& options) {
    return Loader(name, scenes, options).run(data, size);
}

int loadTimelineFile(const char* path, std::vector<Scene>& scenes, const TimelineLoadOptions& options) {
    FILE* f = lv::openFile(path, "rb");
    if (!f) {
        std::fprintf(stderr, "timeline: %s: cannot be opened: %s\n", path, std::strerror(errno));
        return 1;
    }
    struct stat info {};
    const bool regular = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
    if (regular && static_cast<std::uint64_t>(info.st_size) > kMaxPackedFileSize) {
        std::fclose(f);
        std::fprintf(stderr, "timeline: %s: %lld bytes, more than any timeline file can be\n", path,
                     static_cast<long long>(info.st_size));
        MessageBoxA(options.messageOwner, "Error json create.", "ERROR", MB_OK);
        return 1;
    }
    std::vector<unsigned char> bytes(regular ? static_cast<std::size_t>(info.st_size) : 0);
    const bool ok = regular && (bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "timeline: %s: %s\n", path, regular ? "cannot be read" : "is not a regular file");
        return 1;
    }
    return loadTimelineData(bytes.data(), bytes.size(), path, scenes, options);
}

int loadTimeline(std::vector<Scene>& scenes, ID3D11Device* device, HWND__* messageOwner) {
    TimelineLoadOptions options;
    options.device = device;
    options.messageOwner = messageOwner;
    return loadTimelineFile(kTimelineFile, scenes, options);
}

void releaseTimeline(std::vector<Scene>& scenes) {
    for (Scene& scene : scenes)
        for (SceneFunction& function : scene.functions) {
            if (function.texture) {
                function.texture->Release();
                function.texture = nullptr;
            }
            releaseRenderTarget(&function.renderTarget);
        }
    scenes.clear();
}
