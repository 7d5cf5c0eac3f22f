// Shaders, input layouts and the state objects over OpenGL 4.5.

#include "platform/gpu/gl_device.h"

#include <algorithm>
#include <cstdio>

#include "platform/gpu/gl_enums.h"
#include "platform/gpu/gl_internal.h"
#include "platform/gpu/trace_timer.h"

namespace lv::gpu {

// --- shaders ---------------------------------------------------------------------------------------

HRESULT ShaderProgramGl::build(GLenum stage, GLint firstUnit) {
    // The GL error queue is cleared first so that glFailed at the end reports only errors raised
    // by this build; glCreateShaderProgramv compiles and links the one stage as its own program.
    const char* src = blob.glsl.c_str();
    clearGlErrors();
    const TraceTimer timer;
    program = glCreateShaderProgramv(stage, 1, &src);
    timer.emit(TraceKind::Link, blob.sourceName.c_str(), blob.entryPoint.c_str());
    GLint linked = 0;
    // linked stays 0 when no program name came back, so a missing program and a failed link both
    // take the error path.
    if (program) glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!program || !linked) {
        if (program) {
            // The log is cut at 2047 characters; on failure the program is deleted and program is
            // left 0, so destroy has nothing to delete.
            char log[2048] = {};
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            std::fprintf(stderr, "%s (%s): GL program failed: %s\n", blob.sourceName.c_str(), blob.entryPoint.c_str(), log);
            glDeleteProgram(program);
        }
        program = 0;
        return E_INVALIDARG;
    }
    // Samplers take consecutive units in blob order from firstUnit: with firstUnit 16 and three
    // samplers, units 16, 17 and 18. The unit advances even when a uniform was removed by the
    // linker (location -1), so each sampler's unit still matches its position in blob.samplers.
    GLint unit = firstUnit;
    for (const CombinedSampler& s : blob.samplers) {
        GLint loc = glGetUniformLocation(program, s.glslName.c_str());
        if (loc >= 0) glProgramUniform1i(program, loc, unit);
        ++unit;
    }
    // Only blobs that asked for the depth-clip uniform look it up; otherwise depthClipLocation
    // keeps its earlier value.
    if (blob.depthClipUniform) depthClipLocation = glGetUniformLocation(program, "lv_depthClip");
    // Each Buffer points into blob.constantBuffers and its members, so those vectors must stay in
    // place while the program is used.
    buffers.clear();
    for (const ConstantBufferInfo& cb : blob.constantBuffers) {
        Buffer b;
        b.info = &cb;
        for (const ConstantMember& m : cb.members) {
            // An array is found by the name of element 0, where the whole array is uploaded;
            // members with no location are left out.
            GLint loc = glGetUniformLocation(program, m.count > 1 ? (m.glslName + "[0]").c_str() : m.glslName.c_str());
            if (loc >= 0) b.members.push_back({loc, &m});
        }
        buffers.push_back(std::move(b));
    }
    // Any GL error since the clear, such as one from a uniform call, fails the build even after a
    // successful link.
    return glFailed() ? E_INVALIDARG : S_OK;
}

// Setting program to 0 makes a second call do nothing.
void ShaderProgramGl::destroy() {
    if (program) glDeleteProgram(program);
    program = 0;
}

// With no device, no GL call is made.
InputLayout::~InputLayout() {
    if (device() && vao) glDeleteVertexArrays(1, &vao);
}

// --- states ----------------------------------------------------------------------------------------

namespace {

// An address mode not listed gives 0, an invalid wrap mode for GL, so the error shows up in
// glFailed after makeSampler.
GLenum addressMode(D3D11_TEXTURE_ADDRESS_MODE m) {
    switch (m) {
        case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
        case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return 0;
    }
}

}  // namespace

GLuint makeSampler(const D3D11_SAMPLER_DESC& d) {
    GLuint s = 0;
    glCreateSamplers(1, &s);
    // Each filter choice is one bit of the Filter value; the anisotropic bit makes min, mag and
    // mip filtering all linear.
    const UINT f = static_cast<UINT>(d.Filter);
    const bool anisotropic = (f & 0x40) != 0;
    const bool minLinear = (f & 0x10) != 0 || anisotropic;
    const bool magLinear = (f & 0x04) != 0 || anisotropic;
    const bool mipLinear = (f & 0x01) != 0 || anisotropic;
    // The min filter always samples mipmaps; for example min linear with mip point gives
    // GL_LINEAR_MIPMAP_NEAREST.
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, addressMode(d.AddressU));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, addressMode(d.AddressV));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, addressMode(d.AddressW));
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.MipLODBias);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.MinLOD);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.MaxLOD);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, d.BorderColor);
    // A MaxAnisotropy of 0 is raised to 1.
    if (anisotropic) glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::max(1u, d.MaxAnisotropy)));
    // Without this bit the sampler keeps GL's default of no depth comparison.
    if (f & 0x80) {
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, gl::compare(d.ComparisonFunc));
    }
    return s;
}

SamplerState::~SamplerState() {
    if (device() && name) glDeleteSamplers(1, &name);
}

HRESULT SamplerState::init() {
    // The description is checked before any GL object is made, and errors are cleared so glFailed
    // reports only what makeSampler raised.
    if (!api::validSamplerDesc(desc)) return E_INVALIDARG;
    clearGlErrors();
    name = makeSampler(desc);
    return glFailed() ? E_INVALIDARG : S_OK;
}

}  // namespace lv::gpu
