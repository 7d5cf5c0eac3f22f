// lvtool timeline FILE: runs the timeline loader on FILE as the program does (no graphics device,
// so textures are failed loads), lets it print what it prints, then a line "---" and one JSON
// document with every field of every command:
//   {"result": 0|1, "scenes": [{"start", "end", "functions": [{ kind, x, y, ... }]}]}
// Each ExprParam is {"value": number, "text": string}; `texture` is the path the loader was asked
// to load, or null. Numbers too large for a float print as 1e999 / -1e999, a NaN as null.
// Bytes of texts that are not valid UTF-8 print as \u00XX. Exit code: the loader's result.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "timeline/timeline_loader.h"
#include "tools/lvtool/command.h"

namespace {
// Length of the valid UTF-8 sequence starting at s (at most `left` bytes), or 0.
int utf8Length(const unsigned char* s, std::size_t left) {
    const unsigned char c = s[0];
    int n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (left < static_cast<std::size_t>(n)) return 0;
    if (s[1] < lo || s[1] > hi) return 0;
    for (int i = 2; i < n; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return n;
}

void printString(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t left = std::char_traits<char>::length(text);
    std::putchar('"');
    while (left) {
        const unsigned char c = *s;
        if (c == '"' || c == '\\') {
            std::printf("\\%c", c);
        } else if (c == '\n') {
            std::fputs("\\n", stdout);
        } else if (c == '\t') {
            std::fputs("\\t", stdout);
        } else if (c == '\r') {
            std::fputs("\\r", stdout);
        } else if (c < 0x20 || c == 0x7F) {
            std::printf("\\u%04x", c);
        } else if (c >= 0x80) {
            const int n = utf8Length(s, left);
            if (n == 0) {
                std::printf("\\u%04x", c);
            } else {
                std::fwrite(s, 1, n, stdout);
                s += n - 1;
                left -= n - 1;
            }
        } else {
            std::putchar(c);
        }
        ++s;
        --left;
    }
    std::putchar('"');
}

void printNumber(float v) {
    if (std::isnan(v)) std::fputs("null", stdout);
    else if (std::isinf(v)) std::fputs(v > 0 ? "1e999" : "-1e999", stdout);
    else std::printf("%.9g", static_cast<double>(v));
}

void printParam(const char* name, const ExprParam& p) {
    std::printf(", \"%s\": {\"value\": ", name);
    printNumber(p.value);
    std::fputs(", \"text\": ", stdout);
    printString(p.text);
    std::putchar('}');
}

void printFunction(const SceneFunction& f, const std::string& texturePath) {
    std::printf("{\"kind\": %d", static_cast<int>(f.kind));
    printParam("x", f.x);
    printParam("y", f.y);
    printParam("w", f.w);
    printParam("h", f.h);
    printParam("uvSpeedU", f.uvSpeedU);
    printParam("uvSpeedV", f.uvSpeedV);
    std::fputs(", \"color\": [", stdout);
    for (int i = 0; i < 4; ++i) {
        if (i) std::fputs(", ", stdout);
        printNumber(f.color[i]);
    }
    std::fputs("], \"colorText\": [", stdout);
    for (int i = 0; i < 4; ++i) {
        if (i) std::fputs(", ", stdout);
        printString(f.colorText[i]);
    }
    std::putchar(']');
    printParam("scale", f.scale);
    printParam("multiplier", f.multiplier);
    printParam("rotation", f.rotation);
    std::fputs(", \"texture\": ", stdout);
    if (texturePath.empty()) std::fputs("null", stdout);
    else printString(texturePath.c_str());
    std::printf(", \"column\": %d, \"row\": %d, \"animSpeed\": ", f.column, f.row);
    printNumber(f.animSpeed);
    std::fputs(", \"message\": ", stdout);
    printString(f.message);
    std::printf(", \"fadeInStart\": %u, \"fadeInEnd\": %u, \"fadeOutStart\": %u, \"fadeOutEnd\": %u", f.fadeInStart,
                f.fadeInEnd, f.fadeOutStart, f.fadeOutEnd);
    std::printf(", \"hasFadeIn\": %u, \"hasFadeOut\": %u, \"centered\": %u, \"textureColorOverride\": %u}",
                f.hasFadeIn, f.hasFadeOut, f.centered, f.textureColorOverride);
}

int run(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "lvtool timeline: expected one file name (lvtool --help)\n");
        return 2;
    }
    std::vector<Scene> scenes;
    std::vector<std::vector<std::string>> paths;
    TimelineLoadOptions options;
    options.texturePaths = &paths;
    const int result = loadTimelineFile(argv[0], scenes, options);
    std::printf("---\n{\"result\": %d, \"scenes\": [", result);
    for (std::size_t s = 0; s < scenes.size(); ++s) {
        std::printf("%s\n  {\"start\": %u, \"end\": %u, \"functions\": [", s ? "," : "", scenes[s].start,
                    scenes[s].end);
        const auto& functions = scenes[s].functions;
        for (std::size_t i = 0; i < functions.size(); ++i) {
            std::fputs(i ? ",\n    " : "\n    ", stdout);
            printFunction(functions[i], paths[s][i]);
        }
        std::fputs("]}", stdout);
    }
    std::fputs(scenes.empty() ? "]}\n" : "\n]}\n", stdout);
    std::fflush(stdout);
    return result;
}

LvCommand cmd("timeline", "FILE   load a timeline file as the program does and print its records as JSON", &run);
}  // namespace
