// Constant buffers shared by every shader, and the texture 3D drawing falls back to.
#include "render/scene_resources.h"

#include <memory>

#include "app/engine_state.h"
#include "app/frame_constants.h"
#include "platform/gpu/d3d11.h"
#include "render/content_files.h"
#include "textures/dds.h"

namespace {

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

template <class T>
void releaseOnce(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

void createSceneResources() {
    Renderer& r = engineState.renderer;
    ID3D11Device* device = r.device;
    if (!device) return;
    if (!createConstantBuffer(device, transformConstantsSize, &r.transformConstantsBuffer)) return;
    if (!createConstantBuffer(device, materialConstantsSize, &r.materialConstantsBuffer)) return;
    if (!createConstantBuffer(device, frameConstantsSize, &r.frameConstantsBuffer)) return;

    r.defaultTexture = nullptr;
    std::unique_ptr<std::uint8_t[]> ddsData;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bitData = nullptr;
    std::size_t bitSize = 0;
    if (SUCCEEDED(loadDdsFile(widePath(kDefaultTextureFile).c_str(), &ddsData, &header, &bitData, &bitSize))) {
        ID3D11ShaderResourceView* view = nullptr;
        if (SUCCEEDED(createTextureFromDds(device, header, bitData, bitSize, &view))) r.defaultTexture = view;
    }
    // The file's bytes are freed here; only the view is kept.
}

void releaseSceneResources() {
    Renderer& r = engineState.renderer;
    releaseOnce(r.transformConstantsBuffer);
    releaseOnce(r.materialConstantsBuffer);
    releaseOnce(r.frameConstantsBuffer);
    releaseOnce(r.defaultTexture);
}

void uploadFrameConstants() {
    Renderer& r = engineState.renderer;
    if (!r.context) return;
    static_assert(sizeof(FrameConstants) == frameConstantsSize);
    const FrameConstants block = makeFrameConstants(engineState.sceneId, engineState.bands);
    if (r.frameConstantsBuffer) r.context->UpdateSubresource(r.frameConstantsBuffer, 0, nullptr, &block, 0, 0);
    r.context->PSSetConstantBuffers(2, 1, &r.frameConstantsBuffer);
}
