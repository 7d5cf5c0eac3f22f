#pragma once
// The command line shared by the texture inspectors: `lvtool CMD FILE [--feature-level L]`.

#include <cstdio>
#include <cstring>

namespace lvtool {

// Direct3D feature level by its usual name ("9_1" ... "11_1"); false for any other text.
inline bool parseFeatureLevel(const char* text, unsigned* level) {
    static const struct {
        const char* name;
        unsigned value;
    } levels[] = {{"9_1", 0x9100}, {"9_2", 0x9200}, {"9_3", 0x9300}, {"10_0", 0xa000},
                  {"10_1", 0xa100}, {"11_0", 0xb000}, {"11_1", 0xb100}};
    for (const auto& l : levels)
        if (!std::strcmp(text, l.name)) {
            *level = l.value;
            return true;
        }
    return false;
}

// Reads FILE and an optional --feature-level into *file and *level (left as given when absent).
// Returns true when the arguments are usable; otherwise prints the problem or the usage line
// for `command` on standard error and returns false (the caller exits with 2).
inline bool parseFileAndFeatureLevel(const char* command, int argc, char** argv, const char** file, unsigned* level) {
    *file = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--feature-level") && i + 1 < argc) {
            if (!parseFeatureLevel(argv[++i], level)) {
                std::fprintf(stderr, "lvtool %s: unknown feature level '%s' (9_1, 9_2, 9_3, 10_0, 10_1, 11_0, 11_1)\n",
                             command, argv[i]);
                return false;
            }
        } else if (!*file && argv[i][0] != '-') {
            *file = argv[i];
        } else {
            *file = nullptr;
            break;
        }
    }
    if (!*file) {
        std::fprintf(stderr, "usage: lvtool %s FILE [--feature-level 11_0]\n", command);
        return false;
    }
    return true;
}

}  // namespace lvtool
