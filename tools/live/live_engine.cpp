#include "tools/live/live_engine.h"

#include <cstdio>
#include <memory>

#include "app/engine_state.h"
#include "platform/image/png_decoder.h"
#include "render/mesh.h"
#include "render/shader_program.h"
#include "textures/dds.h"
#include "textures/image_texture.h"
#include "timeline/scenes.h"

namespace {

std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::wstring wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

// The post-processor's programs (source, pixel entry, constant bytes, field), as init builds them.
struct PostRow {
    const char* source;
    const char* entry;
    UINT constantSize;
    ShaderProgram* PostProcessor::*member;
};
const PostRow kPostRows[] = {
    {"Shaders/PostProcess.hlsl", "PS", 32, &PostProcessor::copyProgram},
    {"Shaders/PostProcess.hlsl", "GlitchPS", 32, &PostProcessor::glitchProgram},
    {"Shaders/PostProcess.hlsl", "PixelatePS", 32, &PostProcessor::pixelateProgram},
    {"Shaders/PostProcess.hlsl", "ChromaticAberrationPS", 32, &PostProcessor::chromaticAberrationProgram},
    {"Shaders/PostProcess.hlsl", "BokehPS", 32, &PostProcessor::bokehProgram},
    {"Shaders/PostProcess.hlsl", "RGBPS", 32, &PostProcessor::rgbProgram},
    {"Shaders/PostProcess.hlsl", "GrayscalePS", 32, &PostProcessor::grayscaleProgram},
    {"Shaders/PostProcess.hlsl", "ColorizePS", 32, &PostProcessor::colorizeProgram},
    {"Shaders/PostProcess.hlsl", "DOFBlurPS", 512, &PostProcessor::dofBlurProgram},
    {"Shaders/PostProcess.hlsl", "DOFPS", 32, &PostProcessor::dofProgram},
    {"Shaders/PostProcess.hlsl", "MPEGArtifactPS", 32, &PostProcessor::mpegArtifactProgram},
    {"Shaders/PostProcess.hlsl", "LensDistortPS", 32, &PostProcessor::lensDistortProgram},
    {"Shaders/PostProcess.hlsl", "KaleidoscopePS", 32, &PostProcessor::kaleidoscopeProgram},
    {"Shaders/PostProcess.hlsl", "HexablurPS", 32, &PostProcessor::hexablurProgram},
    {"Shaders/PostProcess.hlsl", "Kv_Dof_PS", 32, &PostProcessor::kvDofProgram},
    {"Shaders/PostProcess.hlsl", "VHSPS", 32, &PostProcessor::vhsProgram},
    {"Shaders/PostProcess.hlsl", "FilmGrainPS", 32, &PostProcessor::filmGrainProgram},
    {"Shaders/Bloom.hlsl", "DownScale4x4PS", 512, &PostProcessor::downScale4x4Program},
    {"Shaders/Bloom.hlsl", "BrightPassPS", 32, &PostProcessor::brightPassProgram},
    {"Shaders/Bloom.hlsl", "GaussBlur5x5PS", 512, &PostProcessor::gaussBlur5x5Program},
    {"Shaders/Bloom.hlsl", "GaussBlur15x1PS", 512, &PostProcessor::gaussBlur15x1Program},
    {"Shaders/Bloom.hlsl", "FinalPassPS", 32, &PostProcessor::finalPassProgram},
    {"Shaders/Bloom.hlsl", "StarPS", 512, &PostProcessor::starProgram},
};

}  // namespace

std::vector<ProgramSlot> engineProgramSlots() {
    std::vector<ProgramSlot> slots;
    Renderer& r = engineState.renderer;
    for (ShaderProgram** p : {&r.ttfProgram, &r.colorProgram, &r.texture2DProgram}) {
        const char* entry = p == &r.ttfProgram ? "TTFPS" : p == &r.colorProgram ? "ColorPS" : "Texture2DPS";
        slots.push_back({p, "Shaders/Shaders2D.fx", entry, quadInputLayout, quadInputLayoutCount, 16});
    }
    for (const PostRow& row : kPostRows)
        slots.push_back({&(engineState.postProcessor.*row.member), slashes(row.source), row.entry, quadInputLayout,
                         quadInputLayoutCount, row.constantSize});
    for (const SceneProgramSpec& spec : sceneProgramSpecs)
        slots.push_back({&(engineState.scenePrograms.*spec.field), slashes(spec.sourcePath), spec.pixelEntry,
                         spec.meshLayout ? meshInputLayout : quadInputLayout,
                         spec.meshLayout ? meshInputLayoutCount : quadInputLayoutCount, spec.constantSize});
    return slots;
}

std::vector<TextureSlot> engineTextureSlots() {
    PostProcessor& post = engineState.postProcessor;
    return {
        {&engineState.scenePrograms.noiseTexture, "Data/noise.png"},
        {&post.grainTexture, "Data/OstrelGrain5.png"},
        {&post.lensDirtTexture, "Data/ZEB_lensdirt_proba.png"},
        {&post.lutTexture, "Data/LUT2.png"},
        {engineState.sphereMesh ? &engineState.sphereMesh->cubeMapTexture : nullptr, "Data/LobbyCube.dds"},
        {&engineState.renderer.defaultTexture, "Data/seafloor.dds"},
    };
}

std::string describeLoadFailure(HRESULT result) {
    switch (result) {
        case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): return "the file is not there";
        case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF): return "the file ends too soon";
        case E_OUTOFMEMORY: return "the image is too large";
        case E_INVALIDARG: return "the file's header is not valid";
        case WINCODEC_ERR_COMPONENTNOTFOUND: return "not a PNG image";
        case WINCODEC_ERR_BADHEADER: return "the image header is damaged";
        case WINCODEC_ERR_BADIMAGE:
        case WINCODEC_ERR_BADSTREAMDATA: return "the image data is damaged";
        case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT: return "a pixel format the loader does not take";
        case WINCODEC_ERR_IMAGESIZEOUTOFRANGE: return "the image is too large";
        default: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "it cannot be loaded (0x%08X)", static_cast<unsigned>(result));
    return text;
}

bool loadTextureFile(const std::string& file, ID3D11ShaderResourceView** view, std::string* reason) {
    *view = nullptr;
    ID3D11Device* device = engineState.renderer.device;
    const std::wstring path = wide(file);
    HRESULT hr = E_FAIL;
    const bool dds = file.size() >= 4 && (file.compare(file.size() - 4, 4, ".dds") == 0 ||
                                          file.compare(file.size() - 4, 4, ".DDS") == 0);
    if (dds) {
        std::unique_ptr<std::uint8_t[]> data;
        const DdsHeader* header = nullptr;
        const std::uint8_t* bits = nullptr;
        std::size_t bitSize = 0;
        hr = loadDdsFile(path.c_str(), &data, &header, &bits, &bitSize);
        if (SUCCEEDED(hr)) hr = createTextureFromDds(device, header, bits, bitSize, view);
    } else {
        hr = loadImageTexture(device, path.c_str(), view);
    }
    if (SUCCEEDED(hr) && *view) return true;
    if (*view) (*view)->Release();
    *view = nullptr;
    if (reason) *reason = describeLoadFailure(FAILED(hr) ? hr : E_FAIL);
    return false;
}
