// texgen: writes the demo's PNG textures into a folder.
//   texgen OUTDIR FONTDIR [NAME...]
// FONTDIR holds the Jura fonts (Jura-Light/Regular/Medium.otf). Without names every texture is
// written; with names only those.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/texgen/texgen.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: texgen OUTDIR FONTDIR [NAME...]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    texgen::FontSet fonts;
    std::string error;
    if (!texgen::loadFonts(argv[2], fonts, &error)) {
        std::fprintf(stderr, "texgen: %s\n", error.c_str());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        bool known = false;
        for (const auto& spec : texgen::textureList()) known = known || !std::strcmp(spec.fileName, argv[i]);
        if (!known) {
            std::fprintf(stderr, "texgen: unknown texture '%s'\n", argv[i]);
            return 2;
        }
    }
    for (const auto& spec : texgen::textureList()) {
        bool wanted = argc == 3;
        for (int i = 3; i < argc; ++i) wanted = wanted || !std::strcmp(spec.fileName, argv[i]);
        if (!wanted) continue;
        texgen::Image image = spec.make(fonts);
        if (!texgen::writeFile(outDir + "/" + spec.fileName, texgen::encodePng(image), &error)) {
            std::fprintf(stderr, "texgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
