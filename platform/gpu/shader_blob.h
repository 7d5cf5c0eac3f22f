#pragma once
// The bytecode of this graphics layer: what D3DCompile produces and CreateVertexShader /
// CreatePixelShader / CreateInputLayout read. It is GLSL 4.50 text plus the reflection the
// device needs to bind Direct3D resources to it. Internal to the graphics layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lv::gpu {

enum class ShaderStage : std::uint32_t { Vertex = 0, Pixel = 1 };
enum class ScalarType : std::uint32_t { Float = 0, Int = 1, Uint = 2, Bool = 3 };

// One uniform that stands for a run of constant-buffer bytes. Arrays of scalars, vectors and
// matrices are one member with count > 1; arrays of structures are expanded element by element.
struct ConstantMember {
    std::string glslName;      // e.g. "lv_cb0.m3" or "lv_cb0.m4[2].m0"
    std::uint32_t offset = 0;  // byte offset of element 0 inside the constant buffer
    ScalarType type = ScalarType::Float;
    std::uint32_t vecSize = 1;  // rows of a matrix, components of a vector
    std::uint32_t columns = 1;  // columns of a matrix (1 for scalars and vectors)
    std::uint32_t count = 1;    // array elements (1 when not an array)
    std::uint32_t arrayStride = 0;
    std::uint32_t matrixStride = 0;
    std::uint32_t rowMajor = 0;  // storage of the matrix in bytes: rows (1) or columns (0) contiguous
};

struct ConstantBufferInfo {
    std::uint32_t slot = 0;  // register(bN)
    std::uint32_t size = 0;  // declared byte size
    std::vector<ConstantMember> members;
};

// A GLSL sampler standing for one (texture register, sampler register) pair used together.
struct CombinedSampler {
    std::string glslName;
    std::uint32_t textureSlot = 0;  // register(tN)
    std::int32_t samplerSlot = -1;  // register(sN), -1 for texture loads without a sampler
    std::uint32_t target = 0;       // GL texture target the shader expects
};

struct SignatureElement {
    std::string semantic;  // upper case, without the index
    std::uint32_t index = 0;
    std::uint32_t location = 0;
    ScalarType type = ScalarType::Float;
    std::uint32_t components = 4;
};

struct ShaderBlob {
    ShaderStage stage = ShaderStage::Vertex;
    std::string sourceName;
    std::string entryPoint;
    std::string glsl;
    std::vector<ConstantBufferInfo> constantBuffers;
    std::vector<CombinedSampler> samplers;
    std::vector<SignatureElement> inputs;  // vertex stage: the input signature
    // Vertex stage: the shader clips against the near and far planes itself, through two clip
    // distances switched by the uniform lv_depthClip (see the compiler).
    std::uint32_t depthClipUniform = 0;
};

std::vector<unsigned char> serialize(const ShaderBlob& blob);
// False when the bytes are not a complete blob of this layer.
bool deserialize(const void* data, std::size_t size, ShaderBlob& blob);

// Process-wide attribute / varying locations by semantic, so that separately compiled stages
// and input layouts agree. -1 when no location is left.
int vertexInputLocation(const std::string& semantic, std::uint32_t index);
int varyingLocation(const std::string& semantic, std::uint32_t index);

}  // namespace lv::gpu
