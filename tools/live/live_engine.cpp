/*
 * Builds the tables lumivane-live uses to replace engine resources in place. Each ProgramSlot
 * points at the engineState field that holds a program, together with the source, entry point,
 * input layout and constant size it is built with. Each TextureSlot points at a texture field
 * together with its file. The pointers are read from engineState at the time of the call, and the
 * cube map slot is null while the sphere mesh is missing. loadTextureFile loads a replacement by
 * its extension, and describeLoadFailure puts its HRESULT into words.
 */
#include "tools/live/live_engine.h"

#include <cstdio>
#include <memory>

#include "app/engine_state.h"
#include "platform/image/png_decoder.h"
#include "post/post_processor.h"
#include "render/content_files.h"
#include "render/device.h"
#include "render/mesh.h"
#include "render/shader_program.h"
#include "textures/dds.h"
#include "textures/image_texture.h"
#include "scenes/scenes.h"

namespace {

// Turns backslashes into /, so the slots built from the post and scene tables use one separator.
std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Widens each char to one wchar_t, without decoding, for the wide-path loaders.
std::wstring wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

}  // namespace

std::vector<ProgramSlot> engineProgramSlots() {
    // Each layer's own table of the programs it builds, in the loading order.
    std::vector<ProgramSlot> slots;
    for (const QuadProgramRow& row : quadProgramRows)
        slots.push_back({&(engineState.renderer.*row.member), kShaders2DSource, row.pixelEntry, quadInputLayout,
                         quadInputLayoutCount, quadProgramConstantSize});
    for (const PostProgramRow& row : postProgramRows)
        slots.push_back({&(engineState.postProcessor.*row.member), slashes(row.source), row.entry, quadInputLayout,
                         quadInputLayoutCount, row.constantSize});
    // Each scene spec chooses the mesh or the quad input layout, and its constant size is looked
    // up by row.
    for (int row = 0; row < kSceneProgramCount; ++row) {
        const SceneProgramSpec& spec = sceneProgramSpecs[row];
        slots.push_back({&(engineState.scenePrograms.*spec.field), slashes(spec.sourcePath), spec.pixelEntry,
                         spec.meshLayout ? meshInputLayout : quadInputLayout,
                         spec.meshLayout ? meshInputLayoutCount : quadInputLayoutCount,
                         sceneProgramConstantSize(row)});
    }
    return slots;
}

std::vector<TextureSlot> engineTextureSlots() {
    PostProcessor& post = engineState.postProcessor;
    return {
        {&engineState.scenePrograms.noiseTexture, kNoiseTextureFile},
        {&post.grainTexture, kGrainTextureFile},
        {&post.lensDirtTexture, kLensDirtTextureFile},
        {&post.lutTexture, kLutTextureFile},
        {engineState.sphereMesh ? &engineState.sphereMesh->cubeMapTexture : nullptr, kCubeMapFile},
        {&engineState.renderer.defaultTexture, kDefaultTextureFile},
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
    // Codes not listed above appear as eight hex digits, so E_FAIL reads 0x80004005.
    std::snprintf(text, sizeof text, "it cannot be loaded (0x%08X)", static_cast<unsigned>(result));
    return text;
}

bool loadTextureFile(const std::string& file, ID3D11ShaderResourceView** view, std::string* reason) {
    *view = nullptr;
    ID3D11Device* device = engineState.renderer.device;
    const std::wstring path = wide(file);
    HRESULT hr = E_FAIL;
    // Only the spellings .dds and .DDS take the DDS path. Any other ending, including .Dds, goes
    // to the image loader.
    const bool dds = file.size() >= 4 && (file.compare(file.size() - 4, 4, ".dds") == 0 ||
                                          file.compare(file.size() - 4, 4, ".DDS") == 0);
    if (dds) {
        std::unique_ptr<std::uint8_t[]> data;
        const DdsHeader* header = nullptr;
        const std::uint8_t* bits = nullptr;
        std::size_t bitSize = 0;
        // data owns the file bytes that header and bits point into, so texture creation has to
        // happen inside this block, before data is freed.
        hr = loadDdsFile(path.c_str(), &data, &header, &bits, &bitSize);
        if (SUCCEEDED(hr)) hr = createTextureFromDds(device, header, bits, bitSize, view);
    } else {
        hr = loadImageTexture(device, path.c_str(), view);
    }
    // Success needs both a success code and a view. A success code with no view is reported as
    // E_FAIL, and any view left by a failed call is released, so *view is null whenever this
    // returns false.
    if (SUCCEEDED(hr) && *view) return true;
    if (*view) (*view)->Release();
    *view = nullptr;
    if (reason) *reason = describeLoadFailure(FAILED(hr) ? hr : E_FAIL);
    return false;
}
