// Meshes on the device: the sphere's buffers, and the one 3D draw with its constants and bindings.
#include <string>

#include "platform/gpu/d3d11.h"
#include "platform/os/win32.h"
#include "render/content_files.h"
#include "render/camera.h"
#include "render/math3d.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "render/scene_constants.h"
#include "render/shader_program.h"

// One vertex stream in slot 0 with three per-vertex elements: a 3-float position at byte 0, a
// 2-float texture coordinate at byte 12 and a 3-float normal at byte 20, so each vertex spans 32
// bytes.
const D3D11_INPUT_ELEMENT_DESC meshInputLayout[3] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

namespace {

// Releases the object and nulls the caller's pointer through the reference, so a second call on
// the same field does nothing.
template <class T>
void releaseOnce(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// A buffer whose contents are given at creation: default usage, no CPU access.
ID3D11Buffer* createFilledBuffer(ID3D11Device* device, const void* data, UINT byteWidth, UINT bindFlags) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = byteWidth;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = data;
    ID3D11Buffer* buffer = nullptr;
    if (FAILED(device->CreateBuffer(&desc, &initial, &buffer))) return nullptr;
    return buffer;
}

}  // namespace

// Reads the sphere mesh file with positions multiplied by `scale` and uploads it into two buffers
// filled at creation. It returns a new Mesh that the caller must hand to releaseMesh, or null with
// `why` set when given.
Mesh* loadMesh(ID3D11Device* device, float scale, std::string* why) {
    // Every failure goes to the debugger output and, when the caller passed a string, into `why`
    // as well.
    const auto report = [why](const std::string& text) {
        OutputDebugStringA((text + "\n").c_str());
        if (why) *why = text;
    };
    if (!device) {
        report(std::string(kSphereMeshFile) + ": no graphics device to hold the mesh");
        return nullptr;
    }
    MeshData data;
    std::string error;
    // Each message readMeshFile returns already starts with the path, so it is passed on
    // unchanged.
    if (readMeshFile(kSphereMeshFile, scale, data, &error) != MeshFileStatus::Ok) {
        report(error);
        return nullptr;
    }
    // The reader bounds both counts so that the byte widths fit in 32 bits.
    auto* mesh = new Mesh();
    mesh->vertexCount = static_cast<std::int32_t>(data.vertices.size());
    mesh->indexCount = static_cast<std::int32_t>(data.indices.size());
    mesh->vertexBuffer = createFilledBuffer(device, data.vertices.data(),
                                            static_cast<UINT>(data.vertices.size() * sizeof(MeshVertex)),
                                            D3D11_BIND_VERTEX_BUFFER);
    // The index buffer is only attempted once the vertex buffer exists. A present vertex buffer
    // beside a null index buffer therefore means the index buffer failed, and the message picks
    // "index" or "vertex" from that.
    if (mesh->vertexBuffer)
        mesh->indexBuffer = createFilledBuffer(device, data.indices.data(),
                                               static_cast<UINT>(data.indices.size() * sizeof(std::uint32_t)),
                                               D3D11_BIND_INDEX_BUFFER);
    if (!mesh->vertexBuffer || !mesh->indexBuffer) {
        report(std::string(kSphereMeshFile) + ": cannot create the mesh's " +
               (mesh->vertexBuffer ? "index" : "vertex") + " buffer");
        // releaseMesh frees the partly built Mesh together with whichever buffer was created.
        releaseMesh(mesh);
        return nullptr;
    }
    return mesh;
}

// Accepts null. Releases each device object the Mesh holds, including textures attached after
// loading, then deletes the Mesh, so the pointer must not be used afterwards.
void releaseMesh(Mesh* mesh) {
    if (!mesh) return;
    releaseOnce(mesh->vertexBuffer);
    releaseOnce(mesh->indexBuffer);
    releaseOnce(mesh->baseTexture);
    releaseOnce(mesh->cubeMapTexture);
    delete mesh;
}

// Issues one indexed triangle-list draw with the given world matrix and tint. It returns without
// drawing when the context, mesh, program or either buffer is missing, or when there are no
// indices. Its input layout, shaders, buffers, textures and samplers stay bound afterwards, and
// the rasterizer is left culling back faces.
void drawMesh(const Renderer& r, const Mesh* mesh, ShaderProgram* program, const Camera& camera, const Matrix4& world,
              const float tint[4]) {
    ID3D11DeviceContext* context = r.context;
    if (!context || !mesh || !program || !mesh->vertexBuffer || !mesh->indexBuffer || mesh->indexCount <= 0) return;

    // makeTransformConstants builds the view from these three vectors, looking from eye toward eye
    // + forward.
    const Float3 eye{camera.position[0], camera.position[1], camera.position[2]};
    const Float3 forward{camera.forward[0], camera.forward[1], camera.forward[2]};
    const Float3 up{camera.up[0], camera.up[1], camera.up[2]};
    const TransformConstants transform = makeTransformConstants(world, tint, eye, forward, up);
    // UpdateSubresource replaces the whole buffer from the 288-byte block. A missing shared buffer
    // is skipped here and bound as null further down.
    if (r.transformConstantsBuffer) context->UpdateSubresource(r.transformConstantsBuffer, 0, nullptr, &transform, 0, 0);
    // The material block is rebuilt and uploaded on every draw, though its values never change.
    const MaterialConstants material = makeMaterialConstants();
    if (r.materialConstantsBuffer) context->UpdateSubresource(r.materialConstantsBuffer, 0, nullptr, &material, 0, 0);

    ID3D11Buffer* vertexBuffer = mesh->vertexBuffer;
    // The stride is the same MeshVertex size that loadMesh used to size the vertex buffer.
    const UINT stride = sizeof(MeshVertex);
    const UINT offset = 0;
    context->IASetInputLayout(program->inputLayout);
    context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    // 32-bit indices match the std::uint32_t array that loadMesh uploaded.
    context->IASetIndexBuffer(mesh->indexBuffer, DXGI_FORMAT_R32_UINT, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    // Back-face culling is set before the cullFront choice below, so a mesh without cullFront
    // never keeps front culling from an earlier draw.
    context->RSSetState(r.cullBackState);

    ID3D11Buffer* transformBuffer = r.transformConstantsBuffer;
    ID3D11Buffer* materialBuffer = r.materialConstantsBuffer;
    context->VSSetShader(program->vertexShader, nullptr, 0);
    // The transform goes to vertex slot 0 and the material to slot 3, the slots TransformConstants
    // and MaterialConstants are described for.
    context->VSSetConstantBuffers(0, 1, &transformBuffer);
    context->VSSetConstantBuffers(3, 1, &materialBuffer);

    context->PSSetShader(program->pixelShader, nullptr, 0);
    // A mesh without its own base texture samples the renderer's default texture at slot 0.
    ID3D11ShaderResourceView* base = mesh->baseTexture ? mesh->baseTexture : r.defaultTexture;
    context->PSSetShaderResources(0, 1, &base);
    // Slot 1 is only rebound when the mesh has a cube map; otherwise the view already bound there
    // stays.
    if (mesh->cubeMapTexture) {
        ID3D11ShaderResourceView* cube = mesh->cubeMapTexture;
        context->PSSetShaderResources(1, 1, &cube);
    }
    // Front-face culling applies to this draw only; the state goes back to back-face culling once
    // the draw is issued.
    if (mesh->cullFront) context->RSSetState(r.cullFrontState);

    ID3D11SamplerState* samplers[8];
    // All eight pixel sampler slots get the wrapping sampler.
    for (ID3D11SamplerState*& s : samplers) s = r.samplerWrap;
    context->PSSetSamplers(0, 8, samplers);

    // The program's own constant buffer is not bound: slot 0 carries the transform here.
    context->PSSetConstantBuffers(0, 1, &transformBuffer);
    context->PSSetConstantBuffers(3, 1, &materialBuffer);

    // Draws indexCount indices starting at index 0, with no base-vertex offset.
    context->DrawIndexed(static_cast<UINT>(mesh->indexCount), 0, 0);

    if (mesh->cullFront) context->RSSetState(r.cullBackState);
}
