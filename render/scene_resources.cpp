// Constant buffers shared by every shader, and the texture 3D drawing falls back to.
#include "render/scene_resources.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/gpu/d3d11.h"
#include "render/content_files.h"
#include "render/renderer.h"
#include "render/scene_constants.h"
#include "textures/dds.h"

namespace {

// Creates a default-usage constant buffer of `size` bytes with no initial contents. The sizes
// passed here (288, 96 and 528) are multiples of 16, as Direct3D 11 requires for constant buffers.
// On failure the out pointer is left null.
bool createConstantBuffer(ID3D11Device* device, UINT size, ID3D11Buffer** buffer) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = size;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    if (FAILED(device->CreateBuffer(&desc, nullptr, buffer)) || !*buffer) {
        *buffer = nullptr;
        return false;
    }
    return true;
}

// Releases and nulls a field, so each object is released once however often this runs.
template <class T>
void releaseOnce(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

// The three buffers are created in a fixed order, and the first failure returns at once, leaving
// the later fields untouched. The default texture is attempted only after all three exist.
bool createSceneResources(Renderer& r, std::string* why) {
    const auto missing = [why](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    ID3D11Device* device = r.device;
    if (!device) return missing("no graphics device for the shared constant buffers");
    if (!createConstantBuffer(device, transformConstantsSize, &r.transformConstantsBuffer))
        return missing("the transform constant buffer could not be created");
    if (!createConstantBuffer(device, materialConstantsSize, &r.materialConstantsBuffer))
        return missing("the material constant buffer could not be created");
    if (!createConstantBuffer(device, frameConstantsSize, &r.frameConstantsBuffer))
        return missing("the frame constant buffer could not be created");

    // The field is cleared first, so a failed load leaves no earlier view in it.
    r.defaultTexture = nullptr;
    std::unique_ptr<std::uint8_t[]> ddsData;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bitData = nullptr;
    std::size_t bitSize = 0;
    // A failing load skips texture creation, and its HRESULT is carried into the message.
    HRESULT hr = loadDdsFile(widePath(kDefaultTextureFile).c_str(), &ddsData, &header, &bitData, &bitSize);
    ID3D11ShaderResourceView* view = nullptr;
    if (SUCCEEDED(hr)) hr = createTextureFromDds(device, header, bitData, bitSize, &view);
    if (FAILED(hr)) {
        char code[16];
        // The code is printed as 0x followed by eight uppercase hex digits.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return missing(std::string(kDefaultTextureFile) + ": does not load (" + code + ")");
    }
    r.defaultTexture = view;
    // The file's bytes are freed here; only the view is kept.
    return true;
}

// Each field is nulled after its release, so calling this twice or after a partial
// createSceneResources releases nothing twice.
void releaseSceneResources(Renderer& r) {
    releaseOnce(r.transformConstantsBuffer);
    releaseOnce(r.materialConstantsBuffer);
    releaseOnce(r.frameConstantsBuffer);
    releaseOnce(r.defaultTexture);
}

// Without a context nothing is uploaded or bound. With one, the slot-2 binding happens even when
// the buffer is null, which leaves no buffer in that pixel slot. Only the pixel stage is bound.
void uploadFrameConstants(const Renderer& r, const FrameState& frame) {
    if (!r.context) return;
    // UpdateSubresource replaces the whole buffer from this block, so the block must be exactly
    // the buffer's size.
    static_assert(sizeof(FrameConstants) == frameConstantsSize);
    const FrameConstants block = makeFrameConstants(frame);
    if (r.frameConstantsBuffer) r.context->UpdateSubresource(r.frameConstantsBuffer, 0, nullptr, &block, 0, 0);
    ID3D11Buffer* buffer = r.frameConstantsBuffer;
    r.context->PSSetConstantBuffers(2, 1, &buffer);
}
