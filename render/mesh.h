#pragma once
// Triangle meshes: the GPU vertex, the mesh record and the ".vbo" file reader.
//
// ".vbo" file, little-endian, no header beyond the two counts:
//   uint32 V (vertex count), uint32 I (index count),
//   V vertices of 8 floats: position x y z, normal x y z, texture u v,
//   I uint32 indices, three per triangle.
// The file stores the normal before the texture coordinate; MeshVertex stores it after.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ID3D11Buffer;
struct ID3D11ShaderResourceView;

// GPU vertex, 32 bytes: POSITION at 0, TEXCOORD at 12, NORMAL at 20.
struct MeshVertex {
    float position[3];
    float texcoord[2];
    float normal[3];
};
static_assert(sizeof(MeshVertex) == 32);
static_assert(offsetof(MeshVertex, position) == 0);
static_assert(offsetof(MeshVertex, texcoord) == 12);
static_assert(offsetof(MeshVertex, normal) == 20);

struct Mesh {
    ID3D11Buffer* vertexBuffer = nullptr;  // vertexCount x 32 bytes of MeshVertex
    ID3D11Buffer* indexBuffer = nullptr;   // indexCount x 4 bytes, unsigned 32-bit
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    ID3D11ShaderResourceView* baseTexture = nullptr;     // slot 0; defaultTexture when null
    ID3D11ShaderResourceView* cubeMapTexture = nullptr;  // slot 1 when present
    bool cullFront = false;
};

// The CPU side of a mesh as read from a file: what the vertex and index buffers are made of.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

constexpr std::size_t kMeshFileHeaderSize = 8;
constexpr std::size_t kMeshFileVertexSize = 32;
constexpr std::size_t kMeshFileIndexSize = 4;
// Largest mesh file accepted (1 GiB): a hostile header cannot make the reader allocate more,
// and both counts and both buffer sizes stay within 32-bit signed range.
constexpr std::uint64_t kMeshMaxFileSize = std::uint64_t(1) << 30;

enum class MeshFileStatus {
    Ok,
    CannotOpen,       // the file cannot be opened
    ReadError,        // the file could not be read
    Truncated,        // shorter than its counts say
    Empty,            // no vertices or no indices: nothing a buffer can be made of
    TooLarge,         // the counts describe a file over kMeshMaxFileSize
    IndexOutOfRange,  // an index names a vertex the file does not have
};

// Decodes a whole ".vbo" image held in memory. Positions are multiplied by `scale`, normals
// and texture coordinates are copied unchanged. Bytes after the indices are ignored.
// On failure `out` is left empty and, when `error` is given, it receives a description.
MeshFileStatus parseMeshBytes(const unsigned char* data, std::size_t size, float scale, MeshData& out,
                              std::string* error = nullptr);

// Reads a ".vbo" file ("\" or "/" separators) with the same rules. The counts are checked
// against the file's length before anything is allocated, and nothing is read past the end.
// Error texts start with the file name.
MeshFileStatus readMeshFile(const char* path, float scale, MeshData& out, std::string* error = nullptr);

// ---------------------------------------------------------------------------------------------
// Meshes on the device and 3D drawing.

struct Camera;
struct Matrix4;
struct Renderer;
struct ShaderProgram;
struct ID3D11Device;
struct D3D11_INPUT_ELEMENT_DESC;

// The scale that turns the sphere's file units (kSphereMeshFile, render/content_files.h) into
// world units.
constexpr float kSphereMeshScale = 0.05f;

// The 3D input layout: "POSITION" three floats at byte 0, "TEXCOORD" two floats at byte 12,
// "NORMAL" three floats at byte 20; input slot 0, per vertex.
extern const D3D11_INPUT_ELEMENT_DESC meshInputLayout[3];
constexpr unsigned meshInputLayoutCount = 3;

// Reads kSphereMeshFile with positions multiplied by `scale` into a vertex buffer
// (vertexCount x 32 bytes) and an index buffer (indexCount x 4 bytes) on `device`; the textures
// stay null and cullFront false. Returns null, with the reason on the
// debugger output (and in `why`, when given), when there is no device, the file cannot be read or
// is damaged (too short for its counts, an index past the last vertex), or a buffer cannot be made.
Mesh* loadMesh(ID3D11Device* device, float scale, std::string* why = nullptr);

// Releases the mesh's buffers and texture views (each once) and deletes the record. The demo
// keeps its sphere for the life of the process; tools and tests give theirs back.
void releaseMesh(Mesh* mesh);

// Draws `mesh` with the 3D `program` through `camera` (eye = position, looking along forward,
// with up), with the renderer's shared buffers, states and samplers: the transform constants (world, view,
// projection, inverse view, tint, eye) on slot 0 and the material constants on slot 3 of both
// stages, the base texture (defaultTexture when the mesh has none) on pixel resource slot 0,
// the cube map on slot 1 when the mesh has one, samplerWrap on samplers 0 to 7, back faces
// culled (front faces when cullFront is set). The caller's render target, viewport and depth
// state are used. Draws nothing when the mesh failed to load (null) or there is no program.
void drawMesh(const Renderer& renderer, const Mesh* mesh, ShaderProgram* program, const Camera& camera,
              const Matrix4& world, const float tint[4]);
