#pragma once
// Shared by the render tests: a scratch folder that becomes the working directory (so the
// engine's relative "Shaders/..." and "Data\..." names land in it; tests/support), and package
// writing.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "render/shader_package.h"
#include "render/shader_source.h"
#include "tests/support/runnable_folder.h"

// The repository's shader source `relative` (for example "content/shaders/Shaders2D.fx") as the
// packer makes it, its includes resolved: from LV_SOURCE_DIR when the environment has it, else
// from the source tree this test was built from.
inline std::string sourceText(const char* relative) {
    const char* root = std::getenv("LV_SOURCE_DIR");
    for (std::string base : {std::string(root ? root : ""), std::string(LV_REPO_DIR)}) {
        std::string text, error;
        if (!base.empty() && flattenShaderSource(base + "/" + relative, shaderSourceName(relative), text, &error))
            return text;
    }
    return {};
}

inline bool writePackage(const char* packagePath, const std::string& hlsl) {
    std::string error;
    bool ok = writeShaderPackage(packagePath, hlsl, &error);
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok;
}

inline bool writeTextFile(const char* path, const std::string& text) {
    FILE* f = lv::openFile(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}
