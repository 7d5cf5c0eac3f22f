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
