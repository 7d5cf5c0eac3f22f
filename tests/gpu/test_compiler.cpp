// D3DCompile: HLSL constant-buffer packing, register bindings per stage, language features,
// errors that name the source and line, and repeated calls answered alike from any thread.

#include <atomic>
#include <mutex>
#include <thread>

#include "gpu_fixture.h"
#include "platform/gpu/gpu_trace.h"

namespace {

// Each case declares the buffer's members, fills it word by word and checks the one pixel the
// shader writes.
struct PackingCase {
    const char* name;
    const char* cbuffer;  // members of cbuffer C : register(b0)
    const char* result;   // float4 expression returned by the pixel shader
    std::vector<float> words;  // buffer contents, 4 bytes each (ints are written as floats' bits below)
    // Parallel to intValues: word intWords[k] receives the bits of integer intValues[k].
    std::vector<int> intWords;  // word index -> integer value written there instead
    std::vector<int> intValues;
    Color expect;
};

// HLSL packing: members never straddle a 16-byte boundary, arrays and matrices start on one
// and have a 16-byte element stride, and the bytes in between are simply skipped.
const PackingCase kPacking[] = {
    {"float then float3 packs at 4", "float a; float3 b;", "float4(b, a)", {1, 2, 3, 4}, {}, {}, {2, 3, 4, 1}},
    {"float3 then float fills the slot", "float3 b; float a; float2 c;", "float4(b.z, a, c)", {1, 2, 3, 4, 5, 6}, {}, {}, {3, 4, 5, 6}},
    {"float2 after float3 moves to the next slot", "float3 b; float2 c;", "float4(c, b.x, 0)", {1, 2, 3, 9, 5, 6}, {}, {}, {5, 6, 1, 0}},
    {"array stride is 16", "float arr[4]; float tail;", "float4(arr[1], arr[2], arr[3], tail)",
     {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 5}, {}, {}, {2, 3, 4, 5}},
    {"dynamic index into an array", "float arr[3]; int k;", "float4(arr[k], 0, 0, 1)", {7, 0, 0, 0, 8, 0, 0, 0, 9, 0}, {9}, {2},
     {9, 0, 0, 1}},
    {"int and float mixed", "int a; float3 b; uint c; float d; bool e;", "float4(a + b.x, c * d, e ? 1 : 0, b.z)",
     {0, 2, 3, 4, 0, 0.5f, 0}, {0, 4, 6}, {3, 6, 1}, {5, 3, 1, 4}},
    {"float4 array with float after", "float4 v[2]; float s;", "v[1] * s", {1, 2, 3, 4, 5, 6, 7, 8, 0.5f}, {}, {},
     {2.5f, 3, 3.5f, 4}},
    {"struct member, array of structs, and what follows a struct", "S one; S two[2]; float after;",
     "float4(one.y, two[1].x + after, two[0].y.y)", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0.5f}, {}, {}, {2, 3, 7.5f, 6}},
    // Row vector times matrix: row_major stores rows contiguously, column_major columns.
    {"row_major float4x4 with mul(v, M)", "row_major float4x4 m;", "mul(float4(1, 1, 0, 0), m)",
     {1, 2, 3, 4, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, {11, 22, 33, 44}},
    {"column_major float4x4 with mul(v, M)", "column_major float4x4 m;", "mul(float4(1, 1, 0, 0), m)",
     {1, 2, 3, 4, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, {3, 30, 0, 0}},
    {"default float4x4 is column_major", "float4x4 m;", "mul(m, float4(1, 0, 0, 0))",
     {1, 2, 3, 4, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, {1, 2, 3, 4}},
    {"float3x3 columns at 16-byte stride", "float3x3 m; float after;", "float4(mul(float3(0, 1, 0), m), after)",
     {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 42}, {}, {}, {2, 5, 8, 42}},
    {"matrix element access", "row_major float2x3 m;", "float4(m[0][2], m[1][0], m._m11, 0)",
     {1, 2, 3, 0, 4, 5, 6, 0}, {}, {}, {3, 4, 5, 0}},
};

// The fixture under its own name, grouping the compiler tests.
class GpuCompile : public GpuTest {};

TEST_F(GpuCompile, ConstantBufferPacking) {
    Target t;
    makeTarget(t, 1, 1);
    for (const PackingCase& c : kPacking) {
        SCOPED_TRACE(c.name);
        // S is declared before the buffer so cases may use it; kPassVS supplies the VS entry and
        // PSIn.
        std::string src = std::string("struct S { float x; float2 y; };\ncbuffer C : register(b0) { ") + c.cbuffer + " };\n" + kPassVS +
                          "float4 PS(PSIn i) : SV_Target { return " + c.result + "; }\n";
        Program p;
        ASSERT_TRUE(makeProgram(src, "PS", p));
        std::vector<float> words = c.words;
        // Rounds up to whole 16-byte slots and adds one zero slot, e.g. 6 words become 12, so
        // members past the given data read zeros.
        words.resize((words.size() + 3) / 4 * 4 + 4, 0.0f);
        // Bits are copied, not converted; in "int and float mixed", a = 3 at word 0 plus b.x = 2
        // gives 5, uint 6 × 0.5 gives 3, and bool 1 at word 6 gives 1.
        for (size_t k = 0; k < c.intWords.size(); ++k) std::memcpy(&words[c.intWords[k]], &c.intValues[k], 4);
        Com<ID3D11Buffer> cb = constantBuffer(words.data(), static_cast<UINT>(words.size() * 4));
        ID3D11Buffer* b = cb.get();
        context->PSSetConstantBuffers(0, 1, &b);
        drawQuad(p, t);
        // Every value is exact in floating point, so the tolerance only absorbs conversion.
        EXPECT_COLOR(pixel(t, 0, 0), c.expect.r, c.expect.g, c.expect.b, c.expect.a, 1e-6);
    }
}

// Constant buffers per stage and slot; rewriting a bound buffer takes effect at the next draw;
// a slot with nothing bound reads zeros.
TEST_F(GpuCompile, ConstantBufferSlotsAndUpdates) {
    // V feeds the vertex stage at b0 while F and M feed the pixel stage at b2 and b3; M is never
    // bound, so material reads zeros.
    const std::string src = R"(
cbuffer V : register(b0) { float4 offset; };
cbuffer F : register(b2) { float4 frame; };
cbuffer M : register(b3) { float4 material; };
struct VSIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct PSIn { float4 pos : SV_Position; float4 c : COLOR0; };
PSIn VS(VSIn i) { PSIn o; o.pos = float4(i.pos, 1); o.c = offset; return o; }
float4 PS(PSIn i) : SV_Target { return i.c + frame + material; }
)";
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p));
    Target t;
    makeTarget(t, 1, 1);
    const float v[4] = {1, 0, 0, 0}, f[4] = {0, 2, 0, 0};
    Com<ID3D11Buffer> vb = constantBuffer(v, 16), fb = constantBuffer(f, 16);
    ID3D11Buffer* b = vb.get();
    context->VSSetConstantBuffers(0, 1, &b);
    b = fb.get();
    context->PSSetConstantBuffers(2, 1, &b);
    drawQuad(p, t);
    // offset (1,0,0,0) passed through COLOR0 plus frame (0,2,0,0) plus an unbound material gives
    // exactly (1,2,0,0).
    EXPECT_COLOR(pixel(t, 0, 0), 1, 2, 0, 0, 0);
    const float f2[4] = {0, 0, 3, 0};
    // The buffer is rewritten in place; the next Draw sees (0,0,3,0) without rebinding.
    context->UpdateSubresource(fb.get(), 0, nullptr, f2, 0, 0);
    // Only Draw is needed, since drawQuad's target, viewport, shaders and buffers stay bound in
    // the context.
    context->Draw(4, 0);
    EXPECT_COLOR(pixel(t, 0, 0), 1, 0, 3, 0, 0);
    // The same buffer on slot 0 of the pixel stage is not slot 2: binding it there changes nothing.
    b = vb.get();
    // The pixel shader reads only b2 and b3, so a buffer in slot 0 leaves the result at (1,0,3,0).
    context->PSSetConstantBuffers(0, 1, &b);
    context->Draw(4, 0);
    EXPECT_COLOR(pixel(t, 0, 0), 1, 0, 3, 0, 0);
}

// Textures and samplers bind by register per stage; one texture sampled with two samplers and
// a texture read without a sampler both work; the vertex stage has its own slots.
TEST_F(GpuCompile, TextureAndSamplerRegistersPerStage) {
    // Pixel-stage resources are at t0, t3, s0 and s5, vertex-stage ones at t1 and s2, so each
    // stage's slots are exercised apart.
    const std::string src = R"(
Texture2D A : register(t0);
Texture2D B : register(t3);
Texture2D VT : register(t1);
SamplerState Point : register(s0);
SamplerState Wrap : register(s5);
SamplerState VPoint : register(s2);
struct VSIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct PSIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 v : TEXCOORD1; };
PSIn VS(VSIn i) { PSIn o; o.pos = float4(i.pos, 1); o.uv = i.uv; o.v = VT.SampleLevel(VPoint, float2(0.5, 0.5), 0); return o; }
float4 PS(PSIn i) : SV_Target {
    float4 a = A.Sample(Point, float2(0.25, 0.5));
    float4 b = B.Sample(Wrap, float2(1.25, 0.5));
    float4 c = B.Load(int3(1, 0, 0));
    float4 d = B.Sample(Point, float2(0.75, 0.5));
    return float4(a.r, b.g, c.b + d.a, i.v.a);
}
)";
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p));
    // Two texels per row: point sampling at u = 0.25 lands in texel 0 and at u = 0.75 in texel 1.
    const float a[2][4] = {{0.5f, 0, 0, 0}, {0.9f, 0, 0, 0}};
    const float b[2][4] = {{0, 0.25f, 0, 0}, {0, 0.75f, 0.125f, 0.0625f}};
    const float v[1][4] = {{0, 0, 0, 0.375f}};
    // A pitch of 32 is two RGBA32F texels of 16 bytes; the 1×1 texture uses 16.
    auto ta = texture2D(2, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, a, 32);
    auto tb = texture2D(2, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, b, 32);
    auto tv = texture2D(1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, v, 16);
    auto point = sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
    auto wrap = sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP);
    // Slots 1 and 2 stay empty so that B really comes from t3.
    ID3D11ShaderResourceView* views[4] = {ta.get(), nullptr, nullptr, tb.get()};
    context->PSSetShaderResources(0, 4, views);
    ID3D11ShaderResourceView* vview = tv.get();
    context->VSSetShaderResources(1, 1, &vview);
    ID3D11SamplerState* s = point.get();
    context->PSSetSamplers(0, 1, &s);
    // The same sampler object is bound again for the vertex stage, which does not share the pixel
    // stage's slots.
    context->VSSetSamplers(2, 1, &s);
    s = wrap.get();
    // With clamp instead of wrap, u = 1.25 would read texel 1 and give green 0.75, not 0.25.
    context->PSSetSamplers(5, 1, &s);
    Target t;
    makeTarget(t, 1, 1);
    drawQuad(p, t);
    // a: texel 0 of A; b: u = 1.25 wraps to texel 0 of B; c: texel 1 of B's blue; d: texel 1's alpha.
    EXPECT_COLOR(pixel(t, 0, 0), 0.5f, 0.25f, 0.125f + 0.0625f, 0.375f, 1e-6);
}

// Each snippet is appended to kPassVS and drawn into the same 1×1 target.
TEST_F(GpuCompile, LanguageFeatures) {
    struct Case {
        const char* name;
        const char* code;
        Color expect;
    };
    // The sums are 0.25 + 0.5 + 0.125 = 0.875, four iterations before the break, and 1, 0.25, 2,
    // 0.5 from the intrinsics; the texture case binds nothing, so its 1 means the sample read
    // zeros.
    const Case cases[] = {
        {"static const array and [unroll]",
         "static const float w[3] = {0.25, 0.5, 0.125};\n"
         "float4 PS(PSIn i) : SV_Target { float s = 0; [unroll] for (int k = 0; k < 3; ++k) s += w[k]; return s; }",
         {0.875f, 0.875f, 0.875f, 0.875f}},
        {"[loop] with break",
         "float4 PS(PSIn i) : SV_Target { float s = 0; [loop] for (int k = 0; k < 100; ++k) { if (k == 4) break; s += 1; } "
         "return float4(s, 0, 0, 1); }",
         {4, 0, 0, 1}},
        {"texture passed to a function",
         "Texture2D T : register(t0); SamplerState S : register(s0);\n"
         "float4 get(Texture2D t, SamplerState s) { return t.Sample(s, float2(0.5, 0.5)); }\n"
         "float4 PS(PSIn i) : SV_Target { return get(T, S) + 1; }",
         {1, 1, 1, 1}},
        {"intrinsics", "float4 PS(PSIn i) : SV_Target { return float4(saturate(2.0), frac(1.25), lerp(0, 4, 0.5), rsqrt(4.0)); }",
         {1, 0.25f, 2, 0.5f}},
    };
    Target t;
    makeTarget(t, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        ASSERT_TRUE(makeProgram(std::string(kPassVS) + c.code, "PS", p));
        drawQuad(p, t);
        EXPECT_COLOR(pixel(t, 0, 0), c.expect.r, c.expect.g, c.expect.b, c.expect.a, 1e-6);
    }
}

// Each source is compiled as "Shaders/Broken.fx"; the messages must name file and line as
// file(line).
TEST_F(GpuCompile, ErrorsNameTheSourceAndLine) {
    struct Case {
        const char* name;
        const char* source;
        const char* entry;
        const char* target;
        HRESULT code;
        std::vector<std::string> mustContain;
    };
    const Case cases[] = {
        {"undeclared identifier", "float4 PS() : SV_Target\n{\n  return missing;\n}\n", "PS", "ps_5_0", E_FAIL,
         {"Shaders/Broken.fx(3)", "error", "missing"}},
        {"syntax error", "float4 PS() : SV_Target { return float4(1,1,1,1) }\n", "PS", "ps_5_0", E_FAIL,
         {"Shaders/Broken.fx(1)", "error"}},
        // A packed source with an include: the message names the include's file and line.
        {"error in an include", "#line 1 \"Shaders/include/x.hlsli\"\nfloat f() { return 1; }\nfloat g() { return nope; }\n"
         "#line 2 \"Shaders/Broken.fx\"\nfloat4 PS() : SV_Target { return g(); }\n", "PS", "ps_5_0", E_FAIL,
         {"Shaders/include/x.hlsli(2)", "error", "nope"}},
        {"missing entry point", "float4 PS() : SV_Target { return 1; }\n", "Nope", "ps_5_0", E_FAIL,
         {"Shaders/Broken.fx", "Nope"}},
        {"unknown target", "float4 PS() : SV_Target { return 1; }\n", "PS", "ps_9_9", E_INVALIDARG,
         {"Shaders/Broken.fx", "ps_9_9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = c.source;
        Com<ID3DBlob> code, errors;
        HRESULT hr = D3DCompile(src.data(), src.size(), "Shaders/Broken.fx", nullptr, nullptr, c.entry, c.target, 0x800, 0,
                                code.out(), errors.out());
        EXPECT_EQ(hr, c.code);
        EXPECT_FALSE(code);
        ASSERT_TRUE(errors);
        std::string text(static_cast<const char*>(errors->GetBufferPointer()));
        // The blob holds the text plus one terminating zero, so its size is the string length plus
        // one.
        EXPECT_EQ(text.size() + 1, errors->GetBufferSize());  // zero-terminated text
        for (const std::string& s : c.mustContain) EXPECT_NE(text.find(s), std::string::npos) << text;
    }
    // No error blob asked for: only the code.
    std::string src = "float4 PS() : SV_Target { return x; }";
    Com<ID3DBlob> code;
    // A failing compile still returns E_FAIL when the caller asks for no error blob.
    EXPECT_EQ(D3DCompile(src.data(), src.size(), "a.fx", nullptr, nullptr, "PS", "ps_5_0", 0, 0, code.out(), nullptr), E_FAIL);
}

// Bytecode of another stage, corrupt bytecode and input layouts that do not feed the vertex
// shader are refused.
TEST_F(GpuCompile, BytecodeAndInputLayoutChecks) {
    std::string err;
    std::string src = std::string(kPassVS) + "float4 PS(PSIn i) : SV_Target { return 1; }";
    Com<ID3DBlob>* vs = compile(src, "VS", "vs_4_0", &err);
    Com<ID3DBlob>* ps = compile(src, "PS", "ps_5_0", &err);
    ASSERT_TRUE(*vs && *ps) << err;
    Com<ID3D11PixelShader> wrongPs;
    Com<ID3D11VertexShader> wrongVs;
    EXPECT_EQ(device->CreatePixelShader((*vs)->GetBufferPointer(), (*vs)->GetBufferSize(), nullptr, wrongPs.out()), E_INVALIDARG);
    EXPECT_EQ(device->CreateVertexShader((*ps)->GetBufferPointer(), (*ps)->GetBufferSize(), nullptr, wrongVs.out()), E_INVALIDARG);
    EXPECT_EQ(device->CreateVertexShader((*vs)->GetBufferPointer(), (*vs)->GetBufferSize() - 3, nullptr, wrongVs.out()),
              E_INVALIDARG);
    EXPECT_FALSE(wrongPs);
    EXPECT_FALSE(wrongVs);

    struct Case {
        const char* name;
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        HRESULT expect;
    };
    // The shader reads POSITION as float3 at byte 0 and TEXCOORD0 as float2 at byte 12; extra
    // elements and differently cased names pass, while a missing input, another index or an
    // unusable format fails.
    const Case cases[] = {
        {"exact", {kQuadLayout[0], kQuadLayout[1]}, S_OK},
        {"extra element the shader does not read",
         {kQuadLayout[0], kQuadLayout[1], {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0}},
         S_OK},
        {"semantic names ignore case", {{"position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
                                        {"TexCoord", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}},
         S_OK},
        {"missing TEXCOORD", {kQuadLayout[0]}, E_INVALIDARG},
        {"wrong semantic index", {kQuadLayout[0], {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}},
         E_INVALIDARG},
        {"integer format for a float input",
         {kQuadLayout[0], {"TEXCOORD", 0, DXGI_FORMAT_R32G32_UINT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}}, E_INVALIDARG},
        {"not a vertex format", {kQuadLayout[0], {"TEXCOORD", 0, DXGI_FORMAT_BC1_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}},
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Com<ID3D11InputLayout> layout;
        EXPECT_EQ(device->CreateInputLayout(c.elements.data(), static_cast<UINT>(c.elements.size()), (*vs)->GetBufferPointer(),
                                            (*vs)->GetBufferSize(), layout.out()),
                  c.expect);
        // A layout object exists exactly when creation returned S_OK.
        EXPECT_EQ(static_cast<bool>(layout), c.expect == S_OK);
    }
}

// Translations are kept: the same call again, from any thread and while others run, gives the
// same bytecode or the same error text, answered from what was kept, while a call that differs
// in its text, name, entry point or target is translated on its own.
std::atomic<int> g_translations{0}, g_reused{0};
// Trace sink counting Translate events and how many of them were answered from kept results; other
// event kinds are ignored.
void countTranslations(const lv::gpu::TraceEvent& e) {
    if (e.kind != lv::gpu::TraceKind::Translate) return;
    ++g_translations;
    if (e.reused) ++g_reused;
}

TEST_F(GpuCompile, RepeatedCallsAreAnsweredAlikeFromAnyThread) {
    const std::string red = std::string(kPassVS) + "float4 PS(PSIn i) : SV_Target { return float4(1, 0, 0, 1); }\n";
    const std::string green = std::string(kPassVS) + "float4 PS(PSIn i) : SV_Target { return float4(0, 1, 0, 1); }\n";
    const std::string broken = "float4 PS() : SV_Target\n{\n  return missing;\n}\n";
    struct Call {
        const std::string* source;
        const char* name;
        const char* entry;
        const char* target;
    };
    // Call 1 is the reference; calls 2, 3 and 4 each differ from it in only the name, the text or
    // the target, and call 0 uses the VS entry and target, so every call is distinct.
    const Call calls[] = {
        {&red, "a.hlsl", "VS", "vs_4_0"}, {&red, "a.hlsl", "PS", "ps_5_0"},   {&red, "b.hlsl", "PS", "ps_5_0"},
        {&green, "a.hlsl", "PS", "ps_5_0"}, {&red, "a.hlsl", "PS", "ps_4_0"}, {&broken, "a.hlsl", "PS", "ps_5_0"},
    };
    constexpr int kCalls = sizeof calls / sizeof calls[0];
    struct Result {
        HRESULT hr = S_OK;
        std::vector<unsigned char> code;
        std::string errors;
        bool operator==(const Result& o) const { return hr == o.hr && code == o.code && errors == o.errors; }
    };
    // The bytecode and error text are copied out so each Result outlives its blobs.
    auto run = [](const Call& c) {
        Com<ID3DBlob> code, errors;
        Result r;
        r.hr = D3DCompile(c.source->data(), c.source->size(), c.name, nullptr, nullptr, c.entry, c.target, 0x800, 0,
                          code.out(), errors.out());
        if (code) {
            const auto* p = static_cast<const unsigned char*>(code->GetBufferPointer());
            r.code.assign(p, p + code->GetBufferSize());
        }
        if (errors) r.errors = static_cast<const char*>(errors->GetBufferPointer());
        return r;
    };
    Result first[kCalls];
    // The first pass runs before the sink is installed, so it is not counted; its results are the
    // baseline every later call must equal.
    for (int i = 0; i < kCalls; ++i) first[i] = run(calls[i]);
    EXPECT_TRUE(SUCCEEDED(first[1].hr) && SUCCEEDED(first[3].hr));
    // Red and green must give different bytecode, so distinct texts are never answered from the
    // same kept result.
    EXPECT_FALSE(first[1].code == first[3].code) << "another text, another translation";
    EXPECT_EQ(first[5].hr, E_FAIL);
    EXPECT_NE(first[5].errors.find("a.hlsl(3)"), std::string::npos) << first[5].errors;

    // Installed only now, so each counted event comes from a call already made once.
    lv::gpu::setTraceSink(&countTranslations);
    std::mutex mutex;
    std::vector<std::string> differences;
    std::vector<std::thread> threads;
    constexpr int kThreads = 4, kRounds = 3;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (int k = 0; k < kCalls; ++k) {
                    // (k + t) % kCalls staggers the start, e.g. thread 2 begins with call 2, so
                    // threads run different calls at the same moment.
                    const int i = (k + t) % kCalls;
                    if (run(calls[i]) == first[i]) continue;
                    // The lock is taken only to record a mismatch.
                    std::lock_guard<std::mutex> lock(mutex);
                    differences.push_back(std::string(calls[i].name) + " " + calls[i].entry + " " + calls[i].target);
                }
        });
    for (std::thread& t : threads) t.join();
    lv::gpu::setTraceSink(nullptr);
    EXPECT_TRUE(differences.empty()) << differences.size() << " differing results, first: " << differences.front();
    // Exactly one Translate event per call: 4 threads × 3 rounds × 6 calls = 72.
    EXPECT_EQ(g_translations.load(), kThreads * kRounds * kCalls);
    // All 72 must be reused, since each repeats a call from the first pass.
    EXPECT_EQ(g_reused.load(), g_translations.load()) << "every repeated call is answered from what was kept";
}

}  // namespace
