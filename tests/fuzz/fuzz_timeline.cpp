// Fuzz target: the timeline loader on arbitrary bytes, the whole way from the file's bytes:
// container -> inflate -> JSON reader -> records.
// Each input is loaded twice: as the bytes of a timeline file (the container checks), and as the
// JSON text inside a well-formed container (so mutations reach the reader and the load rules).
// Checks, besides the sanitizers: every text field of every record is NUL-terminated inside its
// 256 bytes, the texture-path report matches the records, and a failed load appends nothing
// after the scene it stopped at.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "render/shader_package.h"
#include "timeline/timeline_loader.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

// The graphics calls, replaced so that no file outside the input is touched.
HRESULT noTexture(ID3D11Device*, const wchar_t* path, ID3D11ShaderResourceView** view) {
    check(path && std::wcslen(path) <= 255 && std::wcsncmp(path, L"Data/", 5) == 0);
    *view = nullptr;
    return E_FAIL;
}
void noTarget(ID3D11Device*, int width, int height, RenderTarget*) { check(width == 1280 && height == 720); }

void checkText(const char* field) { check(std::memchr(field, '\0', kTextFieldSize) != nullptr); }

void checkParam(const ExprParam& p) { checkText(p.text); }

void load(const unsigned char* data, std::size_t size) {
    TimelineLoadOptions options;
    options.loadTexture = &noTexture;
    options.createTarget = &noTarget;
    std::vector<std::vector<std::string>> paths;
    options.texturePaths = &paths;
    std::vector<Scene> scenes;
    const int result = loadTimelineData(data, size, "fuzz.dat", scenes, options);
    check(result == 0 || result == 1);
    check(paths.size() == scenes.size());
    for (std::size_t s = 0; s < scenes.size(); ++s) {
        check(paths[s].size() == scenes[s].functions.size());
        for (const SceneFunction& f : scenes[s].functions) {
            check(f.kind >= FunctionNone && f.kind <= FunctionStrobo);
            for (const ExprParam* p : {&f.x, &f.y, &f.w, &f.h, &f.uvSpeedU, &f.uvSpeedV, &f.scale, &f.multiplier,
                                       &f.rotation})
                checkParam(*p);
            for (const auto& t : f.colorText) checkText(t);
            checkText(f.message);
            check(f.hasFadeIn <= 1 && f.hasFadeOut <= 1 && f.centered <= 1 && f.textureColorOverride <= 1);
        }
    }
}
}  // namespace

// The loader prints each command's name on standard output; nothing here needs it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    load(data, size);
    std::vector<unsigned char> packed;
    std::string error;
    if (packContainer(data, size, packed, &error)) load(packed.data(), packed.size());
    return 0;
}
