// D3DCompile: HLSL -> glslang (HLSL front end) -> SPIR-V -> SPIRV-Cross -> GLSL 4.50, with the
// reflection the device needs (constant-buffer members at their HLSL offsets, texture/sampler
// registers of each combined sampler, the vertex input signature).

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gpu/compile_ahead.h"
#include "platform/gpu/d3dcompiler.h"
#include "platform/gpu/gl_formats.h"
#include "platform/gpu/shader_blob.h"
#include "platform/gpu/trace_timer.h"

namespace lv::gpu {

// The browser build's graphics layer (WebGL2) reads GLSL ES 3.00: one linked program per
// vertex/pixel pair, so uniforms are named per stage and varyings by semantic, and Direct3D's
// clip space (depth 0..w, y up = row 0) is turned into GL's in the vertex shader.
#ifdef __EMSCRIPTEN__
constexpr bool kGlslEs = true;
#else
constexpr bool kGlslEs = false;
#endif

// A refcounted byte block.
class Blob final : public ID3DBlob {
public:
    explicit Blob(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3DBlob) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }
    LPVOID GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    SIZE_T GetBufferSize() override { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
    ULONG refs_ = 1;
};

ID3DBlob* makeBlob(std::vector<unsigned char> bytes) { return new (std::nothrow) Blob(std::move(bytes)); }

namespace {

ID3DBlob* textBlob(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return makeBlob(std::move(bytes));
}

void initGlslang() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// glslang reports "ERROR: name:line: message"; turn each into "name(line): error: message".
std::string formatLog(const std::string& log, const std::string& name) {
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::string kind = "error";
        std::string rest = line;
        if (rest.rfind("ERROR: ", 0) == 0) {
            rest = rest.substr(7);
        } else if (rest.rfind("WARNING: ", 0) == 0) {
            kind = "warning";
            rest = rest.substr(9);
        } else {
            continue;
        }
        if (rest.find("compilation errors.") != std::string::npos || rest.find("No code generated") != std::string::npos)
            continue;
        // "file:line: message", where the file is the source name or one a #line directive gave
        // (the name itself may hold ':' only as a drive letter; not here)
        std::string where, msg = rest;
        const std::size_t c1 = rest.compare(0, name.size(), name) == 0 && rest.size() > name.size() &&
                                       rest[name.size()] == ':'
                                   ? name.size()
                                   : rest.find(':');
        if (c1 != std::string::npos && c1 > 0) {
            const std::size_t c2 = rest.find(':', c1 + 1);
            const std::string number = c2 == std::string::npos ? std::string() : rest.substr(c1 + 1, c2 - c1 - 1);
            if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
                where = rest.substr(0, c1) + "(" + number + ")";
                msg = rest.substr(c2 + 1);
            }
        }
        while (!msg.empty() && msg[0] == ' ') msg.erase(0, 1);
        out += (where.empty() ? name : where) + ": " + kind + ": " + msg + "\n";
    }
    return out;
}

struct Target {
    ShaderStage stage;
    EShLanguage language;
};

bool parseTarget(const char* target, Target& t) {
    if (!target) return false;
    static const char* vs[] = {"vs_4_0", "vs_4_1", "vs_5_0"};
    static const char* ps[] = {"ps_4_0", "ps_4_1", "ps_5_0"};
    for (const char* v : vs)
        if (std::strcmp(target, v) == 0) {
            t = {ShaderStage::Vertex, EShLangVertex};
            return true;
        }
    for (const char* p : ps)
        if (std::strcmp(target, p) == 0) {
            t = {ShaderStage::Pixel, EShLangFragment};
            return true;
        }
    return false;
}

void splitSemantic(const char* raw, std::string& name, std::uint32_t& index) {
    std::string s = raw ? raw : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t end = s.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(s[end - 1]))) --end;
    name = s.substr(0, end);
    index = end < s.size() ? static_cast<std::uint32_t>(std::stoul(s.substr(end))) : 0;
}

ScalarType scalarOf(spvc_basetype t, bool& ok) {
    switch (t) {
        case SPVC_BASETYPE_FP32: return ScalarType::Float;
        case SPVC_BASETYPE_INT32: return ScalarType::Int;
        case SPVC_BASETYPE_UINT32: return ScalarType::Uint;
        case SPVC_BASETYPE_BOOLEAN: return ScalarType::Bool;
        default: ok = false; return ScalarType::Float;
    }
}

struct CrossState {
    spvc_context context = nullptr;
    ~CrossState() {
        if (context) spvc_context_destroy(context);
    }
};

constexpr std::uint32_t roundUp16(std::uint32_t v) { return (v + 15u) & ~15u; }

// Gives every member of the structure a plain name and records its leaves at the offsets the
// Direct3D compiler gives them: a member never straddles a 16-byte register; arrays, matrices
// and structures start on a register; array elements (and matrix columns or rows) take one
// register each except the last, which the following member may share; a structure makes the
// following member start on a new register. Returns the packed size, or 0 with `error` set.
std::uint32_t walkStruct(spvc_compiler c, spvc_type_id structId, std::uint32_t base, const std::string& prefix,
                         std::vector<ConstantMember>& out, std::string& error) {
    spvc_type st = spvc_compiler_get_type_handle(c, structId);
    const unsigned n = spvc_type_get_num_member_types(st);
    std::uint32_t cursor = 0;
    for (unsigned i = 0; i < n; ++i) {
        std::string memberName(1, 'm');
        memberName += std::to_string(i);
        spvc_compiler_set_member_name(c, structId, i, memberName.c_str());
        spvc_type_id mid = spvc_type_get_member_type(st, i);
        spvc_type mt = spvc_compiler_get_type_handle(c, mid);
        const std::string name = prefix + "." + memberName;
        const unsigned dims = spvc_type_get_num_array_dimensions(mt);
        if (dims > 1) {
            error = "multi-dimensional arrays in constant buffers are not supported";
            return 0;
        }
        const unsigned count = dims == 1 ? spvc_type_get_array_dimension(mt, 0) : 1;
        if (count == 0) {
            error = "unsized arrays in constant buffers are not supported";
            return 0;
        }
        const spvc_basetype bt = spvc_type_get_basetype(mt);
        if (bt == SPVC_BASETYPE_STRUCT) {
            const spvc_type_id elem = spvc_type_get_base_type_id(mt);
            cursor = roundUp16(cursor);
            std::uint32_t elemSize = 0;
            for (unsigned k = 0; k < count; ++k) {
                std::string en = dims == 1 ? name + "[" + std::to_string(k) + "]" : name;
                std::vector<ConstantMember> inner;
                elemSize = walkStruct(c, elem, base + cursor + k * roundUp16(elemSize), en, inner, error);
                if (!error.empty()) return 0;
                out.insert(out.end(), inner.begin(), inner.end());
            }
            cursor = roundUp16(cursor + roundUp16(elemSize) * (count - 1) + elemSize);
            continue;
        }
        bool ok = true;
        ConstantMember m;
        m.type = scalarOf(bt, ok);
        if (!ok) {
            error = "constant buffer member of an unsupported type";
            return 0;
        }
        m.glslName = name;
        m.vecSize = spvc_type_get_vector_size(mt);
        m.columns = spvc_type_get_columns(mt);
        m.count = count;
        std::uint32_t size = 4 * m.vecSize;
        if (m.columns > 1) {
            m.rowMajor = spvc_compiler_has_member_decoration(c, structId, i, SpvDecorationRowMajor) ? 1 : 0;
            m.matrixStride = 16;
            // Registers hold columns (or rows, for row-major storage) of the matrix.
            const std::uint32_t registers = m.rowMajor ? m.vecSize : m.columns;
            const std::uint32_t components = m.rowMajor ? m.columns : m.vecSize;
            size = 16 * (registers - 1) + 4 * components;
        }
        if (count > 1 || m.columns > 1) {
            cursor = roundUp16(cursor);
            m.arrayStride = roundUp16(size);
            size = m.arrayStride * (count - 1) + size;
        } else if ((cursor % 16) + size > 16) {
            cursor = roundUp16(cursor);
        }
        m.offset = base + cursor;
        cursor += size;
        out.push_back(std::move(m));
    }
    return cursor;
}

std::uint32_t glTargetOf(spvc_type t) {
    bool arrayed = spvc_type_get_image_arrayed(t);
    switch (spvc_type_get_image_dimension(t)) {
        case SpvDim1D: return arrayed ? GL_TEXTURE_1D_ARRAY : GL_TEXTURE_1D;
        case SpvDim2D:
            if (spvc_type_get_image_multisampled(t)) return arrayed ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
            return arrayed ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
        case SpvDim3D: return GL_TEXTURE_3D;
        case SpvDimCube: return arrayed ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
        case SpvDimBuffer: return GL_TEXTURE_BUFFER;
        default: return 0;
    }
}

// Names of a stage's uniforms: "lv_cb0", "lv_s0" on the desktop (separate programs per stage);
// "lv_vcb0", "lv_ps0", ... in GLSL ES, where both stages share one program's uniform names.
std::string stagePrefix(ShaderStage stage, const char* kind) {
    if (!kGlslEs) return std::string("lv_") + kind;
    return std::string(stage == ShaderStage::Vertex ? "lv_v" : "lv_p") + kind;
}

// The name a vertex output and the pixel input of the same semantic share in GLSL ES, where
// stages meet by name.
std::string varyingName(const std::string& semantic, std::uint32_t index) {
    return "lv_io_" + semantic + std::to_string(index);
}

// Near/far clipping done by the vertex shader. The device keeps GL's depth clamp on at all
// times and switches clipping through a uniform, so that a rasterizer state with
// DepthClipEnable false (depth clamp on Direct3D) does not make the driver generate new machine
// code for every program drawn after it. Left out when the shader writes clip distances itself.
void addDepthClip(ShaderBlob& blob) {
    std::string& g = blob.glsl;
    const std::string block = "out gl_PerVertex\n{\n    vec4 gl_Position;\n";
    const std::string entry = "\nvoid main()\n";
    const std::size_t b = g.find(block);
    const std::size_t m = g.find(entry);
    if (b == std::string::npos || m == std::string::npos || g.find("gl_ClipDistance") != std::string::npos ||
        g.find("lv_entry") != std::string::npos)
        return;
    g.replace(m, entry.size(), "\nvoid lv_entry()\n");
    g.insert(b + block.size(), "    float gl_ClipDistance[2];\n");
    g += "\nuniform float lv_depthClip;\n\n"
         "void main()\n{\n"
         "    lv_entry();\n"
         "    gl_ClipDistance[0] = lv_depthClip != 0.0 ? gl_Position.z : 1.0;\n"
         "    gl_ClipDistance[1] = lv_depthClip != 0.0 ? gl_Position.w - gl_Position.z : 1.0;\n"
         "}\n";
    blob.depthClipUniform = 1;
}

// SPIR-V -> GLSL with reflection. Returns false with `error` set when SPIRV-Cross refuses.
bool crossCompile(const std::vector<unsigned>& spirv, ShaderBlob& blob, std::string& error) {
    CrossState cs;
    if (spvc_context_create(&cs.context) != SPVC_SUCCESS) {
        error = "cannot create the SPIR-V cross-compiler";
        return false;
    }
    spvc_parsed_ir ir = nullptr;
    spvc_compiler c = nullptr;
    spvc_compiler_options options = nullptr;
    if (spvc_context_parse_spirv(cs.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cs.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &c) !=
            SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(c, &options) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(cs.context);
        return false;
    }
    if constexpr (kGlslEs) {
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 300);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_TRUE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_FLOAT_PRECISION_HIGHP, SPVC_TRUE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_INT_PRECISION_HIGHP, SPVC_TRUE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_FALSE);
        if (blob.stage == ShaderStage::Vertex) {
            spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_TRUE);
            spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_TRUE);
        }
    } else {
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    }
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    // Constant buffers become plain uniforms: any HLSL packing can be uploaded member by member.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS,
                                   SPVC_TRUE);
    spvc_compiler_install_compiler_options(c, options);

    spvc_variable_id dummySampler = 0;
    spvc_compiler_build_dummy_sampler_for_combined_images(c, &dummySampler);
    if (spvc_compiler_build_combined_image_samplers(c) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(cs.context);
        return false;
    }

    spvc_resources res = nullptr;
    if (spvc_compiler_create_shader_resources(c, &res) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(cs.context);
        return false;
    }
    const spvc_reflected_resource* list = nullptr;
    size_t n = 0;

    // Constant buffers.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &n);
    for (size_t i = 0; i < n; ++i) {
        ConstantBufferInfo cb;
        cb.slot = spvc_compiler_get_decoration(c, list[i].id, SpvDecorationBinding);
        if (cb.slot >= 14) {
            error = "constant buffer register b" + std::to_string(cb.slot) + " is out of range";
            return false;
        }
        // Two buffers of one source may share a register (each entry point using one of them):
        // each gets a name of its own, so that the names the members are found by are the
        // names in the GLSL (which would otherwise be renamed behind the reflection's back).
        std::string instance = stagePrefix(blob.stage, "cb") + std::to_string(cb.slot);
        for (const ConstantBufferInfo& earlier : blob.constantBuffers)
            if (earlier.slot == cb.slot) instance = stagePrefix(blob.stage, "cb") + std::to_string(cb.slot) + "_" + std::to_string(i);
        spvc_compiler_set_name(c, list[i].id, instance.c_str());
        const std::uint32_t packed = walkStruct(c, list[i].base_type_id, 0, instance, cb.members, error);
        if (!error.empty()) return false;
        cb.size = roundUp16(packed);
        blob.constantBuffers.push_back(std::move(cb));
    }

    // Combined samplers: texture register, sampler register, target.
    const spvc_combined_image_sampler* combos = nullptr;
    size_t ncombo = 0;
    spvc_compiler_get_combined_image_samplers(c, &combos, &ncombo);
    const spvc_reflected_resource* images = nullptr;
    size_t nimages = 0;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &images, &nimages);
    for (size_t i = 0; i < ncombo; ++i) {
        CombinedSampler s;
        s.glslName = stagePrefix(blob.stage, "s") + std::to_string(i);
        s.textureSlot = spvc_compiler_get_decoration(c, combos[i].image_id, SpvDecorationBinding);
        s.samplerSlot = (dummySampler != 0 && combos[i].sampler_id == dummySampler)
                            ? -1
                            : static_cast<std::int32_t>(
                                  spvc_compiler_get_decoration(c, combos[i].sampler_id, SpvDecorationBinding));
        s.target = 0;
        for (size_t k = 0; k < nimages; ++k)
            if (images[k].id == combos[i].image_id) s.target = glTargetOf(spvc_compiler_get_type_handle(c, images[k].type_id));
        if (s.textureSlot >= 128 || s.samplerSlot >= 16 || s.target == 0 || s.target == GL_TEXTURE_BUFFER) {
            error = "unsupported texture or sampler binding";
            return false;
        }
        spvc_compiler_set_name(c, combos[i].combined_id, s.glslName.c_str());
        blob.samplers.push_back(std::move(s));
    }

    // Stage inputs and outputs: locations by semantic so separately built stages meet.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &n);
    for (size_t i = 0; i < n; ++i) {
        const char* sem = spvc_compiler_get_decoration_string(c, list[i].id, SpvDecorationUserSemantic);
        SignatureElement e;
        splitSemantic(sem, e.semantic, e.index);
        spvc_type t = spvc_compiler_get_type_handle(c, list[i].type_id);
        bool ok = true;
        e.type = scalarOf(spvc_type_get_basetype(t), ok);
        e.components = spvc_type_get_vector_size(t);
        int loc = blob.stage == ShaderStage::Vertex ? vertexInputLocation(e.semantic, e.index)
                                                    : varyingLocation(e.semantic, e.index);
        if (loc < 0 || !ok || spvc_type_get_columns(t) > 1 || spvc_type_get_num_array_dimensions(t) > 0) {
            error = std::string("unsupported input semantic ") + (sem ? sem : "(none)");
            return false;
        }
        e.location = static_cast<std::uint32_t>(loc);
        spvc_compiler_set_decoration(c, list[i].id, SpvDecorationLocation, e.location);
        if (kGlslEs && blob.stage == ShaderStage::Pixel)
            spvc_compiler_set_name(c, list[i].id, varyingName(e.semantic, e.index).c_str());
        if (blob.stage == ShaderStage::Vertex) blob.inputs.push_back(std::move(e));
    }
    if (blob.stage == ShaderStage::Vertex) {
        spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &n);
        for (size_t i = 0; i < n; ++i) {
            const char* sem = spvc_compiler_get_decoration_string(c, list[i].id, SpvDecorationUserSemantic);
            std::string name;
            std::uint32_t index = 0;
            splitSemantic(sem, name, index);
            int loc = varyingLocation(name, index);
            if (loc < 0) {
                error = std::string("too many distinct output semantics at ") + (sem ? sem : "(none)");
                return false;
            }
            spvc_compiler_set_decoration(c, list[i].id, SpvDecorationLocation, static_cast<unsigned>(loc));
            if (kGlslEs) spvc_compiler_set_name(c, list[i].id, varyingName(name, index).c_str());
        }
    }

    const char* source = nullptr;
    if (spvc_compiler_compile(c, &source) != SPVC_SUCCESS || !source) {
        error = spvc_context_get_last_error_string(cs.context);
        return false;
    }
    blob.glsl = source;
    if (blob.stage == ShaderStage::Vertex && !kGlslEs) addDepthClip(blob);
    return true;
}

}  // namespace
}  // namespace lv::gpu

using namespace lv::gpu;

HRESULT D3DCreateBlob(SIZE_T Size, ID3DBlob** ppBlob) {
    if (!ppBlob) return E_INVALIDARG;
    *ppBlob = makeBlob(std::vector<unsigned char>(Size, 0));
    return *ppBlob ? S_OK : E_OUTOFMEMORY;
}

namespace {

HRESULT translate(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO* pDefines,
                  LPCSTR pEntrypoint, LPCSTR pTarget, ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs) {
    if (ppCode) *ppCode = nullptr;
    if (ppErrorMsgs) *ppErrorMsgs = nullptr;
    std::string name = pSourceName ? pSourceName : "source";
    auto fail = [&](HRESULT hr, const std::string& text) {
        if (ppErrorMsgs) *ppErrorMsgs = textBlob(text);
        return hr;
    };
    if (!ppCode) return E_INVALIDARG;
    if (!pSrcData && SrcDataSize) return fail(E_INVALIDARG, name + ": error: no source text\n");
    if (!pEntrypoint || !*pEntrypoint) return fail(E_INVALIDARG, name + ": error: no entry point given\n");
    Target target;
    if (!parseTarget(pTarget, target))
        return fail(E_INVALIDARG, name + ": error: unsupported target '" + (pTarget ? pTarget : "") + "'\n");

    initGlslang();
    std::string source(static_cast<const char*>(pSrcData), SrcDataSize);
    std::string preamble;
    for (const D3D_SHADER_MACRO* d = pDefines; d && d->Name; ++d)
        preamble += std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "1") + "\n";

    glslang::TShader shader(target.language);
    const char* text = source.c_str();
    int length = static_cast<int>(source.size());
    const char* names = name.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &names, 1);
    if (!preamble.empty()) shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(pEntrypoint);
    shader.setSourceEntryPoint(pEntrypoint);
    shader.setEnvInput(glslang::EShSourceHlsl, target.language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    shader.setAutoMapBindings(true);
    const EShMessages messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslOffsets | EShMsgSpvRules |
                                                          EShMsgVulkanRules);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        std::string log = formatLog(shader.getInfoLog(), name);
        if (log.empty()) log = name + ": error: compilation failed\n";
        return fail(E_FAIL, log);
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        const std::string raw = std::string(program.getInfoLog()) + shader.getInfoLog();
        if (raw.find("Entry point not found") != std::string::npos)
            return fail(E_FAIL, name + ": error: entry point '" + pEntrypoint + "' not found\n");
        std::string log = formatLog(raw, name);
        if (log.empty()) log = name + ": error: " + program.getInfoLog() + "\n";
        return fail(E_FAIL, log);
    }
    glslang::TIntermediate* intermediate = program.getIntermediate(target.language);
    if (!intermediate) return fail(E_FAIL, name + ": error: entry point '" + pEntrypoint + "' not found\n");

    ShaderBlob blob;
    blob.stage = target.stage;
    blob.sourceName = name;
    blob.entryPoint = pEntrypoint;
    std::string error;
    bool done = false;
    // Plain translation first; code that needs HLSL legalization (textures passed to functions,
    // for example) goes through glslang's optimizer on the second try.
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        std::vector<unsigned> spirv;
        glslang::SpvOptions options;
        options.disableOptimizer = attempt == 0;
        options.optimizeSize = false;
        options.validate = false;
        spv::SpvBuildLogger logger;
        glslang::GlslangToSpv(*intermediate, spirv, &logger, &options);
        if (spirv.empty()) {
            error = logger.getAllMessages();
            continue;
        }
        ShaderBlob attemptBlob = blob;
        std::string attemptError;
        if (crossCompile(spirv, attemptBlob, attemptError)) {
            blob = std::move(attemptBlob);
            done = true;
        } else if (error.empty()) {
            error = attemptError;
        }
    }
    if (!done) return fail(E_FAIL, name + ": error: " + pEntrypoint + ": " + error + "\n");
    *ppCode = makeBlob(serialize(blob));
    if (!*ppCode) return E_OUTOFMEMORY;
    return S_OK;
}

// Translation is a pure function of the text, its name, the defines, the entry point, the target
// and the flags, and the same entry point of the same package is asked for again and again (every
// program of a package translates the package's one vertex shader), often by a worker thread
// ahead of the caller that needs it (translateAhead). Results are kept. A caller that finds its
// translation under way on another thread makes it too rather than wait (the other thread may be
// waiting for a core on a busy machine); whichever finishes first is kept.
struct Translation {
    bool done = false;
    HRESULT hr = E_FAIL;
    std::vector<unsigned char> code;
    bool hasMessages = false;
    std::vector<unsigned char> messages;
};

class TranslationMemo {
public:
    // The finished translation kept for `key`, or null. When there is none, finished or under way,
    // the caller's claim is noted (`claimed` true), so that translateAhead leaves it to the caller.
    std::shared_ptr<Translation> find(const std::string& key, bool& claimed) {
        std::lock_guard<std::mutex> lock(mutex_);
        claimed = false;
        auto found = entries_.find(key);
        if (found != entries_.end()) return found->second->done ? found->second : nullptr;
        forgetOld(key.size());
        entries_.emplace(key, std::make_shared<Translation>());
        order_.push_back(key);
        bytes_ += key.size();
        claimed = true;
        return nullptr;
    }
    // Keeps `result` for `key` unless a translation was kept for it meanwhile; a result that
    // says nothing about the text (memory ran out) is not kept. The translation kept.
    std::shared_ptr<Translation> publish(const std::string& key, std::shared_ptr<Translation> result) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find(key);
        if (result->hr == E_OUTOFMEMORY) {
            if (found != entries_.end() && !found->second->done) entries_.erase(found);
            return result;
        }
        if (found == entries_.end()) {
            forgetOld(key.size());
            order_.push_back(key);
            bytes_ += key.size();
            found = entries_.emplace(key, result).first;
        } else if (!found->second->done) {
            found->second = result;
        }
        return found->second;
    }

    // Drops the finished translations whose key names `name` (a key reads target, entry point and
    // name, each ended by a zero byte, then the rest).
    void forget(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = order_.begin(); it != order_.end();) {
            const std::size_t first = it->find('\0');
            const std::size_t second = first == std::string::npos ? first : it->find('\0', first + 1);
            const bool named = second != std::string::npos && it->compare(second + 1, name.size(), name) == 0 &&
                               it->size() > second + 1 + name.size() && (*it)[second + 1 + name.size()] == '\0';
            auto entry = named ? entries_.find(*it) : entries_.end();
            if (!named || (entry != entries_.end() && !entry->second->done)) {
                ++it;
                continue;
            }
            bytes_ -= it->size();
            if (entry != entries_.end()) entries_.erase(entry);
            it = order_.erase(it);
        }
    }

private:
    // Keeps the keys (each holds its source text) under a bound; the oldest finished go first.
    void forgetOld(std::size_t incoming) {
        constexpr std::size_t kMaxBytes = 32u << 20;
        for (auto it = order_.begin(); bytes_ + incoming > kMaxBytes && it != order_.end();) {
            auto entry = entries_.find(*it);
            if (entry != entries_.end() && !entry->second->done) {
                ++it;
                continue;
            }
            bytes_ -= it->size();
            if (entry != entries_.end()) entries_.erase(entry);
            it = order_.erase(it);
        }
    }
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Translation>> entries_;
    std::list<std::string> order_;
    std::size_t bytes_ = 0;
};

// Never destroyed: a worker thread may still translate while the process ends.
TranslationMemo& memo() {
    static TranslationMemo* m = new TranslationMemo;
    return *m;
}

void appendField(std::string& key, const char* text) {
    key += text ? text : "";
    key += '\0';
}

std::string memoKey(LPCVOID source, SIZE_T size, LPCSTR name, const D3D_SHADER_MACRO* defines, LPCSTR entry,
                    LPCSTR target, UINT flags1, UINT flags2) {
    std::string key;
    appendField(key, target);
    appendField(key, entry);
    appendField(key, name);
    key += std::to_string(flags1) + ' ' + std::to_string(flags2);
    key += '\0';
    for (const D3D_SHADER_MACRO* d = defines; d && d->Name; ++d) {
        appendField(key, d->Name);
        appendField(key, d->Definition ? d->Definition : "1");
    }
    key += '\0';
    key.append(static_cast<const char*>(source), size);
    return key;
}

std::vector<unsigned char> blobBytes(ID3DBlob* blob) {
    if (!blob || !blob->GetBufferPointer()) return {};
    const auto* p = static_cast<const unsigned char*>(blob->GetBufferPointer());
    return std::vector<unsigned char>(p, p + blob->GetBufferSize());
}

// Translates and keeps the result (or the one another thread kept first).
std::shared_ptr<Translation> translateAndKeep(const std::string& key, LPCVOID source, SIZE_T size, LPCSTR name,
                                              const D3D_SHADER_MACRO* defines, LPCSTR entry, LPCSTR target) {
    auto result = std::make_shared<Translation>();
    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    try {
        result->hr = translate(source, size, name, defines, entry, target, &code, &messages);
        result->code = blobBytes(code);
        result->hasMessages = messages != nullptr;
        result->messages = blobBytes(messages);
    } catch (...) {
        *result = Translation{};
        result->hr = E_OUTOFMEMORY;
    }
    if (code) code->Release();
    if (messages) messages->Release();
    result->done = true;
    return memo().publish(key, std::move(result));
}

}  // namespace

HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO* pDefines,
                   ID3DInclude* /*pInclude*/, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT Flags2,
                   ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs) {
    const TraceTimer timer;
    if (!ppCode || (!pSrcData && SrcDataSize)) {
        const HRESULT hr =
            translate(pSrcData, SrcDataSize, pSourceName, pDefines, pEntrypoint, pTarget, ppCode, ppErrorMsgs);
        timer.emit(TraceKind::Translate, pSourceName, pEntrypoint);
        return hr;
    }
    *ppCode = nullptr;
    if (ppErrorMsgs) *ppErrorMsgs = nullptr;

    const std::string key =
        memoKey(pSrcData, SrcDataSize, pSourceName, pDefines, pEntrypoint, pTarget, Flags1, Flags2);
    bool claimed = false;
    std::shared_ptr<Translation> entry = memo().find(key, claimed);
    const bool reused = entry != nullptr;
    if (!entry) entry = translateAndKeep(key, pSrcData, SrcDataSize, pSourceName, pDefines, pEntrypoint, pTarget);
    if (SUCCEEDED(entry->hr)) {
        *ppCode = makeBlob(entry->code);
        if (!*ppCode) return E_OUTOFMEMORY;
    }
    if (ppErrorMsgs && entry->hasMessages) *ppErrorMsgs = makeBlob(entry->messages);
    timer.emit(TraceKind::Translate, pSourceName, pEntrypoint, "", "", reused);
    return entry->hr;
}

void lv::gpu::translateAhead(const void* source, std::size_t size, const char* sourceName, const char* entry,
                             const char* target, UINT flags) {
    if (!source && size) return;
    const std::string key = memoKey(source, size, sourceName, nullptr, entry, target, flags, 0);
    bool claimed = false;
    memo().find(key, claimed);
    if (!claimed) return;  // kept already, or under way on another thread
    const TraceTimer timer;
    translateAndKeep(key, source, size, sourceName, nullptr, entry, target);
    timer.emit(TraceKind::Translate, sourceName, entry);
}

void lv::gpu::forgetTranslations(const char* sourceName) { memo().forget(sourceName ? sourceName : ""); }
