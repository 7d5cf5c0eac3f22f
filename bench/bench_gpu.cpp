// The graphics layer against raw OpenGL on the same context and driver, side by side:
//  - full-screen passes at 1280x720 into RGBA32F targets (per-pass time and the ratio),
//  - the CPU cost of issuing one full-screen draw (state binding + draw),
//  - HLSL to ready-to-draw per program: compile, create, and the first draw against a steady one
//    (the driver's code generation shows up as the first-draw stall).
// Mesa's on-disk shader cache is off unless MESA_SHADER_CACHE_DISABLE is already set, so the
// compile figures are those of a first start.
//
//   bench_gpu [--benchmark_filter=...]     (prints a summary table after the benchmark output)
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "platform/gpu/d3d11.h"
#include "platform/gpu/d3dcompiler.h"
#include "platform/os/files.h"
#include "platform/os/window.h"
#include "render/device.h"
#include "render/shader_package.h"
#include "render/renderer.h"
#include "render/shader_program.h"
#include "render/shader_source.h"

namespace {

// Declared ahead because BM_FullScreenPasses calls it after its first run, while the definition
// sits further down, after the benchmarks.
void crossCheck();

using Clock = std::chrono::steady_clock;
// Milliseconds from t to now on the steady clock, kept as a double so sub-millisecond times
// survive; for example, 1500 microseconds gives 1.5.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Size of every full-screen target and of the source picture; the texel constant built from it is
// {1/1280, 1/720}.
constexpr int kWidth = 1280, kHeight = 720;
// Passes per timed batch, ping-ponging between two targets: pass i reads texture i&1 and writes
// (i+1)&1, so 0→1, 1→0, and the eighth pass (i = 7) reads 1 and writes 0.
constexpr int kPasses = 8;

// Shared by setup (VS and Blur4PS) and by two kPrograms rows. Blur13PS weights sample k by
// (7-|k|)/49 for k = -6..6, and 7 + 2·(6+5+4+3+2+1) = 49, so the weights sum to 1.
const char kBlurHlsl[] = R"(
cbuffer Pass : register(b0) { float4 texel; };
Texture2D source : register(t0);
SamplerState linearClamp : register(s0);
struct V { float4 position : SV_Position; float2 uv : TEXCOORD0; };
V VS(float3 position : POSITION, float2 texcoord : TEXCOORD0)
{
    V o;
    o.position = float4(position, 1.0);
    o.uv = float2(texcoord.x, 1.0 - texcoord.y);
    return o;
}
float4 Blur4PS(V i) : SV_Target
{
    float2 d = texel.xy;
    return 0.25 * (source.Sample(linearClamp, i.uv + float2(-d.x, -d.y)) + source.Sample(linearClamp, i.uv + float2(d.x, -d.y)) +
                   source.Sample(linearClamp, i.uv + float2(-d.x, d.y)) + source.Sample(linearClamp, i.uv + float2(d.x, d.y)));
}
float4 Blur13PS(V i) : SV_Target
{
    float4 sum = 0;
    [unroll] for (int k = -6; k <= 6; ++k)
        sum += source.Sample(linearClamp, i.uv + texel.xy * k) * (7.0 - abs(k)) / 49.0;
    return sum;
}
)";

// GLSL counterpart of VS in kBlurHlsl, for the raw GL side only; locations 0 and 1 match glVao's
// attributes, and the same v = 1 - texcoord.y flip keeps the two paths sampling alike.
const char kBlurVertexGlsl[] = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec2 uv;
void main() { gl_Position = vec4(position, 1.0); uv = vec2(texcoord.x, 1.0 - texcoord.y); }
)";
// GLSL counterpart of Blur4PS. Binding 0 for both the block and the sampler matches glPass's
// glBindBufferBase and glBindTextureUnit on unit 0, and the block reads the same 16 bytes as the
// layer's passConstants.
const char kBlurPixelGlsl[] = R"(#version 450 core
layout(std140, binding = 0) uniform Pass { vec4 texel; };
layout(binding = 0) uniform sampler2D source;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    vec2 d = texel.xy;
    color = 0.25 * (texture(source, uv + vec2(-d.x, -d.y)) + texture(source, uv + vec2(d.x, -d.y)) +
                    texture(source, uv + vec2(-d.x, d.y)) + texture(source, uv + vec2(d.x, d.y)));
}
)";

// A scene-like program: a sphere-traced field of spheres and a floor with simple shading.
const char kRayMarchHlsl[] = R"(
cbuffer Scene : register(b0) { float4 time; };
cbuffer Frame : register(b2) { int sceneId; float4 bands[32]; };
struct V { float4 position : SV_Position; float2 uv : TEXCOORD0; };
V VS(float3 position : POSITION, float2 texcoord : TEXCOORD0)
{
    V o;
    o.position = float4(position, 1.0);
    o.uv = texcoord * 2.0 - 1.0;
    return o;
}
float field(float3 p)
{
    float3 q = p;
    q.xz = fmod(abs(q.xz) + 2.0, 4.0) - 2.0;
    float spheres = length(q - float3(0.0, 1.0 + 0.3 * sin(time.x + bands[3].x), 0.0)) - 0.8;
    return min(spheres, p.y + 0.2);
}
float3 normalAt(float3 p)
{
    const float2 e = float2(0.001, 0.0);
    return normalize(float3(field(p + e.xyy) - field(p - e.xyy), field(p + e.yxy) - field(p - e.yxy),
                            field(p + e.yyx) - field(p - e.yyx)));
}
float4 RM_PS(V i) : SV_Target
{
    float3 origin = float3(0.0, 1.5, -5.0 + time.x);
    float3 direction = normalize(float3(i.uv.x * 1.7777778, i.uv.y, 1.5));
    float t = 0.0;
    [loop] for (int k = 0; k < 96; ++k)
    {
        float d = field(origin + direction * t);
        if (d < 0.001 * t || t > 60.0) break;
        t += d;
    }
    float3 p = origin + direction * t;
    float3 n = normalAt(p);
    float light = saturate(dot(n, normalize(float3(0.4, 0.8, -0.3))));
    float fog = exp(-0.04 * t);
    return float4(lerp(float3(0.1, 0.12, 0.2), float3(0.9, 0.8, 0.6) * light, fog), 1.0);
}
)";

// One row of BM_ProgramBuild. The vertex entry is always "VS" (vs_4_0); pixelEntry is compiled as
// ps_5_0 and also forms the middle part of the registered benchmark name.
struct Program {
    const char* name;
    const char* source;  // HLSL text, or null to read `path`
    // Relative to the repository root, and read only when source is null.
    const char* path;
    const char* pixelEntry;
};

// main registers one BM_ProgramBuild per row; rows whose name starts with "scene " are also summed
// into the start-up line of the summary.
const Program kPrograms[] = {
    {"2D color (Shaders2D.fx ColorPS)", nullptr, "content/shaders/Shaders2D.fx", "ColorPS"},
    {"2D text (Shaders2D.fx TTFPS)", nullptr, "content/shaders/Shaders2D.fx", "TTFPS"},
    {"4-tap blur", kBlurHlsl, nullptr, "Blur4PS"},
    {"13-tap blur", kBlurHlsl, nullptr, "Blur13PS"},
    {"96-step ray-march", kRayMarchHlsl, nullptr, "RM_PS"},
    // The scene programs the demo builds at start-up (vertex entry "VS", 2D layout).
    {"scene Vuvevaredo.hlsl", nullptr, "content/shaders/Vuvevaredo.hlsl", "RM_PS"},
    {"scene Terrain.hlsl", nullptr, "content/shaders/Terrain.hlsl", "RM_PS"},
    {"scene TerrainHeat.hlsl", nullptr, "content/shaders/TerrainHeat.hlsl", "RM_PS"},
    {"scene CloudTunnel2.hlsl", nullptr, "content/shaders/CloudTunnel2.hlsl", "RM_PS"},
    {"scene Rings.hlsl", nullptr, "content/shaders/Rings.hlsl", "RM_PS"},
    {"scene CloudTunnel.hlsl", nullptr, "content/shaders/CloudTunnel.hlsl", "CloudTunnelPS"},
    {"scene FractalCloud.hlsl", nullptr, "content/shaders/FractalCloud.hlsl", "FractalCloudPS"},
    {"scene Particles.hlsl", nullptr, "content/shaders/Particles.hlsl", "Effect4PS"},
    {"scene CloudTunnelHeat.hlsl", nullptr, "content/shaders/CloudTunnelHeat.hlsl", "CloudTunnelPS"},
    {"scene CloudTunnel2Heat.hlsl", nullptr, "content/shaders/CloudTunnel2Heat.hlsl", "RM_PS"},
    {"scene Smoke.hlsl", nullptr, "content/shaders/Smoke.hlsl", "Effect3PS"},
    {"scene Ocean.hlsl", nullptr, "content/shaders/Ocean.hlsl", "FractalCloudPS"},
    {"scene VuvevaredoHeat.hlsl", nullptr, "content/shaders/VuvevaredoHeat.hlsl", "RM_PS"},
    {"scene VuvevaredoTerrainHeat.hlsl", nullptr, "content/shaders/VuvevaredoTerrainHeat.hlsl", "RM_PS"},
};

// Inline text is returned as is. Otherwise LV_SOURCE_DIR is tried first, then the folder above
// /bench/ in __FILE__; the first base that flattens wins. An empty string means neither worked,
// which BM_ProgramBuild and BM_CreateDevice treat as a missing source.
std::string programSource(const Program& p) {
    if (p.source) return p.source;
    const char* root = std::getenv("LV_SOURCE_DIR");
    std::string thisFile = __FILE__;  // <repo>/bench/bench_gpu.cpp when built by CMake
    // Without "/bench/" in the path this is substr(0, 0), an empty base that the loop skips;
    // "/src/lv/bench/bench_gpu.cpp" gives "/src/lv".
    std::string fromBuild = thisFile.substr(0, thisFile.rfind("/bench/") == std::string::npos ? 0 : thisFile.rfind("/bench/"));
    // The text as the packer makes it: includes resolved.
    for (std::string base : {std::string(root ? root : ""), fromBuild}) {
        // error is filled by the flattener but never shown; a failing base just moves on to the
        // next one.
        std::string text, error;
        if (!base.empty() && flattenShaderSource(base + "/" + p.path, shaderSourceName(p.path), text, &error)) return text;
    }
    return {};
}

// Compiles one entry point with strictness and returns the bytecode, which the caller must
// Release, or null when compilation fails.
ID3DBlob* compile(const std::string& source, const char* name, const char* entry, const char* target) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = D3DCompile(source.data(), source.size(), name, nullptr, nullptr, entry, target,
                            D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors);
    // An error blob can come back on success too (warnings), so it is released either way; its
    // text is printed only when the compile failed.
    if (errors) {
        if (FAILED(hr)) std::fprintf(stderr, "%s\n", static_cast<const char*>(errors->GetBufferPointer()));
        errors->Release();
    }
    return SUCCEEDED(hr) ? code : nullptr;
}

// Returns the shader object even when it fails to compile, after printing the log; setup then
// catches the failure through GL_LINK_STATUS, which leaves ok false.
GLuint compileGl(GLenum stage, const char* text) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        // Log text beyond 2048 bytes is cut off.
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "raw GL shader: %s\n", log);
    }
    return shader;
}

// The device, the layer's pass resources and the raw GL twins, made once.
struct Setup {
    // Set only at the very end of setup, from the link status and the first framebuffer's
    // completeness; every benchmark and crossCheck stops when it is false.
    bool ok = false;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;

    // Layer side.
    ID3D11Buffer* quad = nullptr;
    // 16 bytes, one float4 holding {1/1280, 1/720, 0, 0}, bound at b0 for both stages by
    // layerPass.
    ID3D11Buffer* passConstants = nullptr;
    ID3D11Buffer* bigConstants = nullptr;  // 1024 bytes, room for any program's constants
    // VS and Blur4PS from kBlurHlsl; the input layout is built against the VS bytecode.
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11SamplerState* clamp = nullptr;
    // Two 1280x720 RGBA32F textures, each with a render-target view and a shader-resource view at
    // the same index, which the passes ping-pong between.
    ID3D11Texture2D* textures[2] = {};
    ID3D11RenderTargetView* targets[2] = {};
    ID3D11ShaderResourceView* views[2] = {};
    // 8x8 target for BM_DrawCallCpu, small enough that pixel work hardly counts and the timing is
    // mostly the cost of issuing.
    ID3D11Texture2D* smallTexture = nullptr;
    ID3D11RenderTargetView* smallTarget = nullptr;

    // Raw GL side.
    GLuint glProgram = 0, glVao = 0, glQuad = 0, glUbo = 0, glSampler = 0;
    // GL ping-pong textures and the framebuffers wrapping them, index i matching textures[i] on
    // the layer side.
    GLuint glTextures[2] = {}, glFbos[2] = {};
    // GL twin of smallTexture and smallTarget.
    GLuint glSmallTexture = 0, glSmallFbo = 0;
};

// The picture both paths start from: red ramps with x, green with y, blue is a 16-pixel
// checkerboard and alpha is 1. Pixel (20, 5) gives 20/16 + 5/16 = 1 + 0, which is odd, so its blue
// is 1.
std::vector<float> sourcePicture() {
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Row-major, four floats per pixel; pixel (x, y) starts at float (y·1280 + x)·4.
            float* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<float>(x) / kWidth;
            p[1] = static_cast<float>(y) / kHeight;
            p[2] = ((x / 16 + y / 16) & 1) ? 1.0f : 0.0f;
            p[3] = 1.0f;
        }
    return pixels;
}

// Builds everything on the first call. Later calls return the same Setup whether or not that
// attempt succeeded, so a failed start is never retried.
Setup& setup() {
    static Setup s;
    // Set before any work, so an early return below still counts as tried.
    static bool tried = false;
    if (tried) return s;
    tried = true;
    // Only feature level 11_0 is asked for; failure leaves the device null and ok false.
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                 &s.device, nullptr, &s.context))) {
        std::fprintf(stderr, "bench_gpu: no graphics device\n");
        return s;
    }
    // Uploaded into both layer textures and both GL textures, so every pass reads identical data.
    const std::vector<float> picture = sourcePicture();

    // Layer resources.
    D3D11_BUFFER_DESC quadDesc = {sizeof(fullScreenQuad), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA quadData = {fullScreenQuad, 0, 0};
    s.device->CreateBuffer(&quadDesc, &quadData, &s.quad);
    // One float4, exactly the size of the Pass cbuffer.
    D3D11_BUFFER_DESC cbDesc = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const float texel[4] = {1.0f / kWidth, 1.0f / kHeight, 0, 0};
    D3D11_SUBRESOURCE_DATA cbData = {texel, 0, 0};
    s.device->CreateBuffer(&cbDesc, &cbData, &s.passConstants);
    // 256 floats are the 1024 bytes of bigConstants, zeroed except the first two, which carry the
    // texel size like passConstants.
    std::vector<float> big(256, 0.0f);
    big[0] = texel[0];
    big[1] = texel[1];
    D3D11_BUFFER_DESC bigDesc = {1024, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA bigData = {big.data(), 0, 0};
    s.device->CreateBuffer(&bigDesc, &bigData, &s.bigConstants);
    // The same targets BM_ProgramBuild uses: vs_4_0 for the vertex stage and ps_5_0 for the pixel
    // stage.
    ID3DBlob* vsCode = compile(kBlurHlsl, "blur.hlsl", "VS", "vs_4_0");
    ID3DBlob* psCode = compile(kBlurHlsl, "blur.hlsl", "Blur4PS", "ps_5_0");
    // Either compile failing returns with ok still false.
    if (!vsCode || !psCode) return s;
    s.device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &s.vs);
    // The input layout is validated against the vertex shader's input signature, so it is made
    // from vsCode before that blob is released.
    s.device->CreateInputLayout(quadInputLayout, quadInputLayoutCount, vsCode->GetBufferPointer(),
                                vsCode->GetBufferSize(), &s.layout);
    s.device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &s.ps);
    vsCode->Release();
    psCode->Release();
    // Uses the engine's own sampler description with clamp addressing, so the layer pass samples
    // as the engine's post passes do.
    const D3D11_SAMPLER_DESC clampDesc = engineSamplerDesc(D3D11_TEXTURE_ADDRESS_CLAMP);
    s.device->CreateSamplerState(&clampDesc, &s.clamp);
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = kWidth;
    desc.Height = kHeight;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    // Row pitch 1280 pixels × 4 floats × 4 bytes = 20480 bytes.
    D3D11_SUBRESOURCE_DATA init = {picture.data(), kWidth * 16, 0};
    for (int i = 0; i < 2; ++i) {
        // A texture that can't be made returns with ok false.
        if (FAILED(s.device->CreateTexture2D(&desc, &init, &s.textures[i]))) return s;
        s.device->CreateRenderTargetView(s.textures[i], nullptr, &s.targets[i]);
        s.device->CreateShaderResourceView(s.textures[i], nullptr, &s.views[i]);
    }
    // desc is reused for an 8x8 target of the same format, with render-target binding only and no
    // initial data.
    desc.Width = desc.Height = 8;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    s.device->CreateTexture2D(&desc, nullptr, &s.smallTexture);
    s.device->CreateRenderTargetView(s.smallTexture, nullptr, &s.smallTarget);
    // The GL twins are built only when every layer object the passes bind exists.
    if (!s.vs || !s.ps || !s.layout || !s.quad || !s.clamp || !s.smallTarget) return s;

    // Raw GL twins (the layer's context is current).
    GLuint vs = compileGl(GL_VERTEX_SHADER, kBlurVertexGlsl);
    GLuint fs = compileGl(GL_FRAGMENT_SHADER, kBlurPixelGlsl);
    s.glProgram = glCreateProgram();
    glAttachShader(s.glProgram, vs);
    glAttachShader(s.glProgram, fs);
    glLinkProgram(s.glProgram);
    // Attached shaders are only flagged for deletion; the linked program keeps working without
    // them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    glCreateBuffers(1, &s.glQuad);
    // Flags 0 give immutable storage whose contents are fixed at creation.
    glNamedBufferStorage(s.glQuad, sizeof(fullScreenQuad), fullScreenQuad, 0);
    glCreateVertexArrays(1, &s.glVao);
    // One binding point with stride sizeof(QuadVertex): attribute 0 is three floats at offset 0
    // and attribute 1 two floats at offset 12, just after the 3×4 bytes of position. These must
    // follow QuadVertex's layout.
    glVertexArrayVertexBuffer(s.glVao, 0, s.glQuad, 0, sizeof(QuadVertex));
    glEnableVertexArrayAttrib(s.glVao, 0);
    glEnableVertexArrayAttrib(s.glVao, 1);
    glVertexArrayAttribFormat(s.glVao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(s.glVao, 1, 2, GL_FLOAT, GL_FALSE, 12);
    glVertexArrayAttribBinding(s.glVao, 0, 0);
    glVertexArrayAttribBinding(s.glVao, 1, 0);
    glCreateBuffers(1, &s.glUbo);
    // The same 16 texel bytes as passConstants.
    glNamedBufferStorage(s.glUbo, 16, texel, 0);
    glCreateSamplers(1, &s.glSampler);
    // Linear filtering with clamp-to-edge on both axes, matching the clamp addressing the layer's
    // sampler uses.
    glSamplerParameteri(s.glSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(s.glSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(s.glSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s.glSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCreateTextures(GL_TEXTURE_2D, 2, s.glTextures);
    glCreateFramebuffers(2, s.glFbos);
    for (int i = 0; i < 2; ++i) {
        // Immutable one-level RGBA32F storage, filled from the same picture rows as the layer
        // textures.
        glTextureStorage2D(s.glTextures[i], 1, GL_RGBA32F, kWidth, kHeight);
        glTextureSubImage2D(s.glTextures[i], 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, picture.data());
        glNamedFramebufferTexture(s.glFbos[i], GL_COLOR_ATTACHMENT0, s.glTextures[i], 0);
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &s.glSmallTexture);
    glTextureStorage2D(s.glSmallTexture, 1, GL_RGBA32F, 8, 8);
    glCreateFramebuffers(1, &s.glSmallFbo);
    glNamedFramebufferTexture(s.glSmallFbo, GL_COLOR_ATTACHMENT0, s.glSmallTexture, 0);
    GLint linked = 0;
    glGetProgramiv(s.glProgram, GL_LINK_STATUS, &linked);
    // Only the link and the first framebuffer are checked here; the earlier returns already cover
    // the layer side.
    s.ok = linked && glCheckNamedFramebufferStatus(s.glFbos[0], GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Waits for the uploads, so the first timed batch does not pay for them.
    glFinish();
    return s;
}

// The GL bindings the raw passes touch, kept aside so the layer finds its own state again.
struct GlBindings {
    // The state glPass and crossCheck's raw calls change: program, vertex array, both
    // framebuffers, unit-0 texture and sampler, uniform binding 0, array buffer, active unit and
    // viewport.
    GLint program, vao, drawFbo, readFbo, texture, sampler, ubo, arrayBuffer, activeTexture, viewport[4];
    // Must run before the raw GL work it guards, since it records whatever the layer last bound.
    void save() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        // glPass binds its source on unit 0, so unit 0's texture is the one recorded; the unit
        // that was active is already saved above.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        // Indexed binding 0, the one glPass replaces with glBindBufferBase.
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &ubo);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    // Puts back what save recorded. The texture is rebound with unit 0 active, and the saved
    // active unit is restored only afterwards.
    void restore() const {
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindSampler(0, sampler);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
        glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
        // Last among the bindings, because setting it earlier would aim the texture rebind at the
        // wrong unit.
        glActiveTexture(activeTexture);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
};

// One full-screen pass through the layer, bound as the engine binds a post pass.
void layerPass(Setup& s, ID3D11RenderTargetView* target, ID3D11ShaderResourceView* source, float width,
               float height) {
    // The state is rebuilt in full on every call, so each pass pays the full binding cost that the
    // draw-call benchmark measures.
    ID3D11DeviceContext* c = s.context;
    ID3D11ShaderResourceView* none = nullptr;
    // The texture this pass writes was read by the previous pass, so input slot 0 is cleared
    // before it is bound as the target; Direct3D does not keep one resource bound as both input
    // and output.
    c->PSSetShaderResources(0, 1, &none);
    c->OMSetRenderTargets(1, &target, nullptr);
    // The viewport comes from the arguments, so the 8x8 target in BM_DrawCallCpu is covered
    // exactly.
    const D3D11_VIEWPORT viewport = {0, 0, width, height, 0, 1};
    c->RSSetViewports(1, &viewport);
    c->PSSetShaderResources(0, 1, &source);
    c->PSSetSamplers(0, 1, &s.clamp);
    const UINT stride = sizeof(QuadVertex), offset = 0;
    c->IASetVertexBuffers(0, 1, &s.quad, &stride, &offset);
    c->IASetInputLayout(s.layout);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // passConstants goes to b0 in both stages, as the engine binds a post pass.
    c->VSSetShader(s.vs, nullptr, 0);
    c->VSSetConstantBuffers(0, 1, &s.passConstants);
    c->PSSetShader(s.ps, nullptr, 0);
    c->PSSetConstantBuffers(0, 1, &s.passConstants);
    // The four vertices of fullScreenQuad as a triangle strip, two triangles covering the target.
    c->Draw(4, 0);
}

// The same pass in raw OpenGL.
void glPass(Setup& s, GLuint fbo, GLuint source, int width, int height) {
    // Binds without saving anything; callers bracket it with GlBindings. Only the draw framebuffer
    // changes.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glUseProgram(s.glProgram);
    glBindVertexArray(s.glVao);
    // Unit 0 and uniform binding 0 match the binding = 0 layouts in kBlurPixelGlsl.
    glBindTextureUnit(0, source);
    glBindSampler(0, s.glSampler);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, s.glUbo);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Row title, then metric name, then the mean. std::map sorts both levels, so the summary prints
// alphabetically, not in run order; running a benchmark again overwrites its row.
std::map<std::string, std::map<std::string, double>> g_summary;

// Each iteration times eight layer passes and then eight raw GL passes, each batch ended by
// glFinish so GPU execution is counted; the reported iteration time is the two batches together.
void BM_FullScreenPasses(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) return state.SkipWithError("no graphics device");
    double layerMs = 0, glMs = 0;
    int batches = 0;
    GlBindings saved{};
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        // The targets and views indexes follow the ping-pong described at kPasses.
        for (int i = 0; i < kPasses; ++i) layerPass(s, s.targets[(i + 1) & 1], s.views[i & 1], kWidth, kHeight);
        // Also waits for the layer's work, since both paths run on one context; without it the
        // layer time would hold only command issue.
        glFinish();
        const double layer = msSince(t);

        // Saved after the layer batch, so restore hands the layer back exactly what it left bound.
        saved.save();
        t = Clock::now();
        for (int i = 0; i < kPasses; ++i) glPass(s, s.glFbos[(i + 1) & 1], s.glTextures[i & 1], kWidth, kHeight);
        glFinish();
        const double gl = msSince(t);
        saved.restore();

        layerMs += layer;
        glMs += gl;
        ++batches;
        // Seconds; 3.2 ms for the layer and 2.8 ms for GL give 0.006.
        state.SetIterationTime((layer + gl) / 1000.0);
    }
    const double passes = static_cast<double>(batches) * kPasses;
    state.counters["layer_ms_per_pass"] = layerMs / passes;
    state.counters["gl_ms_per_pass"] = glMs / passes;
    // Above 1 means the layer takes longer; 24 ms against 20 ms gives 1.2.
    state.counters["ratio"] = layerMs / glMs;
    g_summary["full-screen pass 1280x720 RGBA32F (4-tap)"] = {
        {"layer ms", layerMs / passes}, {"GL ms", glMs / passes}, {"ratio", layerMs / glMs}};
    // crossCheck runs only the first time this benchmark finishes its loop; a skipped run returns
    // before it.
    static bool checked = false;
    if (!checked) crossCheck();
    checked = true;
}
// MinTime applies to the manual times given through SetIterationTime.
BENCHMARK(BM_FullScreenPasses)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// CPU time to issue one pass (bindings + draw) into an 8x8 target, without waiting for it.
void BM_DrawCallCpu(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) return state.SkipWithError("no graphics device");
    // Draws per batch, to spread the clock's overhead over many calls.
    constexpr int kDraws = 64;
    double layerUs = 0, glUs = 0;
    int batches = 0;
    GlBindings saved{};
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        for (int i = 0; i < kDraws; ++i) layerPass(s, s.smallTarget, s.views[i & 1], 8, 8);
        // Read before glFinish, so only CPU issue time counts; ms × 1000 gives microseconds.
        const double layer = msSince(t) * 1000.0;
        // Drains the queued layer draws outside the timed span, so the GL batch does not wait on
        // them.
        glFinish();

        saved.save();
        t = Clock::now();
        for (int i = 0; i < kDraws; ++i) glPass(s, s.glSmallFbo, s.glTextures[i & 1], 8, 8);
        const double gl = msSince(t) * 1000.0;
        // The same drain for the GL batch, so the next iteration starts on an idle GPU.
        glFinish();
        saved.restore();

        layerUs += layer;
        glUs += gl;
        ++batches;
        // Microseconds converted to seconds.
        state.SetIterationTime((layer + gl) / 1e6);
    }
    const double draws = static_cast<double>(batches) * kDraws;
    state.counters["layer_us_per_draw"] = layerUs / draws;
    state.counters["gl_us_per_draw"] = glUs / draws;
    state.counters["ratio"] = layerUs / glUs;
    g_summary["draw-call CPU cost (bindings + draw), us"] = {
        {"layer us", layerUs / draws}, {"GL us", glUs / draws}, {"ratio", layerUs / glUs}};
}
BENCHMARK(BM_DrawCallCpu)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// HLSL to ready-to-draw for one program: compile both entries, create the shaders and the input
// layout, then the first 1280x720 RGBA32F draw against a second, steady one.
void BM_ProgramBuild(benchmark::State& state, const Program* program) {
    Setup& s = setup();
    if (!s.ok) return state.SkipWithError("no graphics device");
    // Read once, outside the loop, so file reading and flattening are never timed.
    const std::string source = programSource(*program);
    if (source.empty()) return state.SkipWithError("source not found");
    double compileMs = 0, createMs = 0, firstMs = 0, steadyMs = 0;
    int builds = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        // The program's name doubles as the source name in compiler messages.
        ID3DBlob* vsCode = compile(source, program->name, "VS", "vs_4_0");
        ID3DBlob* psCode = compile(source, program->name, program->pixelEntry, "ps_5_0");
        const double compiled = msSince(t);
        // A failure ends this program's benchmark; whichever blob was made is released first.
        if (!vsCode || !psCode) {
            if (vsCode) vsCode->Release();
            if (psCode) psCode->Release();
            return state.SkipWithError("does not compile");
        }
        t = Clock::now();
        ID3D11VertexShader* vs = nullptr;
        ID3D11PixelShader* ps = nullptr;
        ID3D11InputLayout* layout = nullptr;
        s.device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &vs);
        s.device->CreateInputLayout(quadInputLayout, quadInputLayoutCount, vsCode->GetBufferPointer(),
                                    vsCode->GetBufferSize(), &layout);
        s.device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &ps);
        const double created = msSince(t);
        vsCode->Release();
        psCode->Release();

        // draws[0] is the first draw with the new shaders and draws[1] repeats the identical
        // setup; their gap is the first-draw stall.
        double draws[2] = {};
        for (double& d : draws) {
            t = Clock::now();
            ID3D11DeviceContext* c = s.context;
            ID3D11ShaderResourceView* none = nullptr;
            c->PSSetShaderResources(0, 1, &none);
            // Draws into targets[0] from views[1], overwriting the layer's picture; crossCheck
            // uploads it again.
            c->OMSetRenderTargets(1, &s.targets[0], nullptr);
            const D3D11_VIEWPORT viewport = {0, 0, kWidth, kHeight, 0, 1};
            c->RSSetViewports(1, &viewport);
            c->PSSetShaderResources(0, 1, &s.views[1]);
            c->PSSetSamplers(0, 1, &s.clamp);
            const UINT stride = sizeof(QuadVertex), offset = 0;
            c->IASetVertexBuffers(0, 1, &s.quad, &stride, &offset);
            c->IASetInputLayout(layout);
            c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
            c->VSSetShader(vs, nullptr, 0);
            // bigConstants at slots 0, 2 and 3 in both stages, so scene cbuffers at those
            // registers (kRayMarchHlsl uses b0 and b2) find a buffer that is bound and large
            // enough.
            for (UINT slot : {0u, 2u, 3u}) {
                c->VSSetConstantBuffers(slot, 1, &s.bigConstants);
                c->PSSetConstantBuffers(slot, 1, &s.bigConstants);
            }
            c->PSSetShader(ps, nullptr, 0);
            c->Draw(4, 0);
            // Waiting here puts any code generation done at first use inside the timed draw.
            glFinish();
            d = msSince(t);
        }
        if (layout) layout->Release();
        if (ps) ps->Release();
        if (vs) vs->Release();
        compileMs += compiled;
        createMs += created;
        firstMs += draws[0];
        steadyMs += draws[1];
        ++builds;
        // The steady draw stays out of the iteration time, which covers compile, create and first
        // draw: the ready-to-draw cost.
        state.SetIterationTime((compiled + created + draws[0]) / 1000.0);
    }
    // Means over the three iterations main fixes for each program.
    state.counters["compile_ms"] = compileMs / builds;
    state.counters["create_ms"] = createMs / builds;
    state.counters["first_draw_ms"] = firstMs / builds;
    state.counters["steady_draw_ms"] = steadyMs / builds;
    g_summary[std::string("program: ") + program->name] = {{"compile ms", compileMs / builds},
                                                            {"create ms", createMs / builds},
                                                            {"first draw ms", firstMs / builds},
                                                            {"steady draw ms", steadyMs / builds}};
}

// The two paths must draw the same thing, or the timings compare different work.
void crossCheck() {
    // Compares one layer pass with one GL pass from identical sources, reading both results back
    // to the CPU.
    Setup& s = setup();
    if (!s.ok) return;
    GlBindings saved{};
    // Both sources start again from the same picture (the program builds drew over the layer's).
    const std::vector<float> picture = sourcePicture();
    // Only texture 0 on each side is reset; the pass writes texture 1, so what it held before does
    // not matter.
    s.context->UpdateSubresource(s.textures[0], 0, nullptr, picture.data(), kWidth * 16, 0);
    layerPass(s, s.targets[1], s.views[0], kWidth, kHeight);
    saved.save();
    glTextureSubImage2D(s.glTextures[0], 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, picture.data());
    glPass(s, s.glFbos[1], s.glTextures[0], kWidth, kHeight);
    saved.restore();
    // Both outputs must be finished before they are read back.
    glFinish();
    std::vector<float> layer(static_cast<size_t>(kWidth) * kHeight * 4), gl(layer.size());
    D3D11_TEXTURE2D_DESC desc = {};
    s.textures[1]->GetDesc(&desc);
    // A copy of texture 1 with CPU read access, since the default-usage target itself cannot be
    // mapped.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(s.device->CreateTexture2D(&desc, nullptr, &staging))) return;
    s.context->CopyResource(staging, s.textures[1]);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(s.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        // RowPitch may exceed 1280 × 16 = 20480 bytes, so rows are copied one by one into a tight
        // layout.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&layer[static_cast<size_t>(y) * kWidth * 4],
                        static_cast<const char*>(mapped.pData) + static_cast<size_t>(y) * mapped.RowPitch, kWidth * 16);
        s.context->Unmap(staging, 0);
    }
    staging->Release();
    saved.save();
    // The size is in bytes: four bytes per float.
    glGetTextureImage(s.glTextures[1], 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(gl.size() * 4), gl.data());
    saved.restore();
    // Compared as they are, and with the rows of one mirrored: a layer that keeps Direct3D's
    // top-down rows in GL memory bottom-up still does the same work.
    double worst = 0, worstMirrored = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int i = 0; i < kWidth * 4; ++i) {
            const float a = layer[static_cast<size_t>(y) * kWidth * 4 + i];
            worst = std::max(worst, static_cast<double>(std::fabs(a - gl[static_cast<size_t>(y) * kWidth * 4 + i])));
            // Row y against row 719 - y; row 0, for example, meets row 719.
            worstMirrored = std::max(
                worstMirrored,
                static_cast<double>(std::fabs(a - gl[static_cast<size_t>(kHeight - 1 - y) * kWidth * 4 + i])));
        }
    // Either ordering within 1e-5 counts as the same picture.
    const bool same = worst < 1e-5 || worstMirrored < 1e-5;
    std::printf("cross-check: largest difference between the layer's and raw GL's pass: %g (rows mirrored: %g)%s\n",
                worst, worstMirrored, same ? ", same picture" : "  <-- the two paths draw different pictures");
}

// The engine's start-up of the device: swap chain, views, states, buffers and the three 2D
// programs of Shaders2D.fx (from a package written to a scratch folder), on a 1280x720
// off-screen window.
void BM_CreateDevice(benchmark::State& state) {
    // Only this row's source is used here; its pixelEntry plays no part.
    const Program twoD = kPrograms[0];
    const std::string source = programSource(twoD);
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char folder[] = "/tmp/lv-bench-gpu-XXXXXX";
    if (source.empty() || !mkdtemp(folder)) return state.SkipWithError("no Shaders2D.fx source or scratch folder");
    // createDevice is run from the scratch folder so it finds Shaders/Shaders2D.shader; each path
    // out after the folder change restores the previous directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(std::string(folder) + "/Shaders");
    std::filesystem::current_path(folder);
    std::string error;
    // Written once; every run reads the same package.
    if (!writeShaderPackage("Shaders/Shaders2D.shader", source, &error)) {
        std::filesystem::current_path(previous);
        return state.SkipWithError(error.c_str());
    }
    HWND window = lv::createOffscreenWindow(kWidth, kHeight);
    double totalMs = 0;
    size_t programs = 0;
    int runs = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        // The program count is read while the device is up, before shutdownDevice.
        const bool ok = createDevice(engineState.renderer, window, kWidth, kHeight, true);
        const double ms = msSince(t);
        programs = engineState.renderer.programRegistry.size();
        // Each run ends its device, so the next one starts from nothing.
        shutdownDevice(engineState.renderer);
        // A failed run ends the loop, and its time is not added.
        if (!ok) {
            state.SkipWithError("createDevice failed");
            break;
        }
        totalMs += ms;
        ++runs;
        state.SetIterationTime(ms / 1000.0);
    }
    lv::destroyWindow(window);
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // With no completed run there are no means to report.
    if (runs == 0) return;
    state.counters["create_device_ms"] = totalMs / runs;
    state.counters["programs"] = static_cast<double>(programs);
    g_summary["createDevice 1280x720 (3 2D programs)"] = {{"ms", totalMs / runs},
                                                          {"programs", static_cast<double>(programs)}};
}

}  // namespace

int main(int argc, char** argv) {
    // Overwrite flag 0 keeps a value the user already set.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // Names come out as BM_ProgramBuild/<pixel entry>/<name>; &p points into the static kPrograms
    // array, so it outlives the run.
    for (const Program& p : kPrograms)
        benchmark::RegisterBenchmark(("BM_ProgramBuild/" + std::string(p.pixelEntry) + "/" + p.name).c_str(),
                                     BM_ProgramBuild, &p)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Last: it makes and ends devices of its own.
    benchmark::RegisterBenchmark("BM_CreateDevice", BM_CreateDevice)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    double sceneCreate = 0, sceneCompile = 0;
    int scenes = 0;
    for (const auto& [name, values] : g_summary)
        if (name.rfind("program: scene ", 0) == 0) {
            sceneCompile += values.at("compile ms");
            sceneCreate += values.at("create ms");
            ++scenes;
        }
    // The start-up row is added only when at least one scene program was measured.
    if (scenes)
        g_summary["start-up: all scene programs built"] = {
            {"programs", static_cast<double>(scenes)}, {"compile ms", sceneCompile}, {"create ms", sceneCreate}};
    std::printf("\nsummary (means over the measured iterations)\n");
    for (const auto& [name, values] : g_summary) {
        std::printf("  %-48s", name.c_str());
        for (const auto& [key, value] : values) std::printf("  %s %.3f", key.c_str(), value);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
