// Direct3D 11's rules for the arguments of the Create* calls, and the defaults of its state
// objects, shared by the desktop and the browser devices.

#include "platform/gpu/d3d_api.h"

#include <cctype>
#include <cmath>

namespace lv::gpu::api {

// Returns E_INVALIDARG at the first broken rule, else S_OK. A constant buffer of 48 bytes passes;
// 50 fails because 50 % 16 is 2; 65552 fails the 65536 cap.
HRESULT checkBufferDesc(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* data) {
    if (desc.ByteWidth == 0) return E_INVALIDARG;
    if (desc.Usage == D3D11_USAGE_IMMUTABLE && (!data || !data->pSysMem)) return E_INVALIDARG;
    if (desc.Usage == D3D11_USAGE_DYNAMIC && !(desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)) return E_INVALIDARG;
    const bool constant = (desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0;
    // The last term is non-zero when any bind bit besides CONSTANT_BUFFER is set.
    if (constant && (desc.ByteWidth % 16 != 0 || desc.ByteWidth > 65536 ||
                     (desc.BindFlags & ~static_cast<UINT>(D3D11_BIND_CONSTANT_BUFFER))))
        return E_INVALIDARG;
    return S_OK;
}

bool validBlendDesc(const D3D11_BLEND_DESC& desc) {
    // Accepts 1..11 and 14..19, leaving out the unused 12 and 13 and a zero from an unfilled
    // struct.
    auto okBlend = [](D3D11_BLEND b) { return (b >= 1 && b <= 11) || (b >= 14 && b <= 19); };
    auto okOp = [](D3D11_BLEND_OP o) { return o >= 1 && o <= 5; };
    for (const auto& rt : desc.RenderTarget) {
        if (!rt.BlendEnable) continue;
        if (!okBlend(rt.SrcBlend) || !okBlend(rt.DestBlend) || !okBlend(rt.SrcBlendAlpha) ||
            !okBlend(rt.DestBlendAlpha) || !okOp(rt.BlendOp) || !okOp(rt.BlendOpAlpha))
            return false;
    }
    return true;
}

bool validDepthStencilDesc(const D3D11_DEPTH_STENCIL_DESC& desc) {
    auto okOp = [](D3D11_STENCIL_OP o) { return o >= 1 && o <= 8; };
    auto okFunc = [](D3D11_COMPARISON_FUNC f) { return f >= 1 && f <= 8; };
    if (desc.DepthEnable && !okFunc(desc.DepthFunc)) return false;
    // Both faces are checked in the same way when stencil is on; when it is off their contents do
    // not matter.
    if (desc.StencilEnable)
        for (const auto* f : {&desc.FrontFace, &desc.BackFace})
            if (!okOp(f->StencilFailOp) || !okOp(f->StencilDepthFailOp) || !okOp(f->StencilPassOp) ||
                !okFunc(f->StencilFunc))
                return false;
    return true;
}

bool validRasterizerDesc(const D3D11_RASTERIZER_DESC& desc) {
    // A zero-filled desc fails, since both FillMode and CullMode would be 0.
    return (desc.FillMode == D3D11_FILL_SOLID || desc.FillMode == D3D11_FILL_WIREFRAME) && desc.CullMode >= 1 &&
           desc.CullMode <= 3;
}

bool validSamplerDesc(const D3D11_SAMPLER_DESC& desc) {
    auto okAddress = [](D3D11_TEXTURE_ADDRESS_MODE m) {
        return m >= D3D11_TEXTURE_ADDRESS_WRAP && m <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
    };
    if (!okAddress(desc.AddressU) || !okAddress(desc.AddressV) || !okAddress(desc.AddressW)) return false;
    // Bit 0x80 marks every COMPARISON_ filter, so only those need a ComparisonFunc of 1..8.
    const bool comparison = (desc.Filter & 0x80) != 0;
    if (comparison && (desc.ComparisonFunc < 1 || desc.ComparisonFunc > 8)) return false;
    // MaxAnisotropy 0 passes; only values above 16 fail.
    return !std::isnan(desc.MinLOD) && !std::isnan(desc.MaxLOD) && desc.MaxAnisotropy <= 16;
}

D3D11_BLEND_DESC defaultBlendDesc() {
    D3D11_BLEND_DESC d = {};
    for (auto& rt : d.RenderTarget) {
        rt.BlendEnable = FALSE;
        rt.SrcBlend = D3D11_BLEND_ONE;
        rt.DestBlend = D3D11_BLEND_ZERO;
        rt.BlendOp = D3D11_BLEND_OP_ADD;
        rt.SrcBlendAlpha = D3D11_BLEND_ONE;
        rt.DestBlendAlpha = D3D11_BLEND_ZERO;
        rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    }
    return d;
}

D3D11_DEPTH_STENCIL_DESC defaultDepthStencilDesc() {
    D3D11_DEPTH_STENCIL_DESC d = {};
    d.DepthEnable = TRUE;
    d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    d.DepthFunc = D3D11_COMPARISON_LESS;
    d.StencilEnable = FALSE;
    d.StencilReadMask = D3D11_DEFAULT_STENCIL_READ_MASK;
    d.StencilWriteMask = D3D11_DEFAULT_STENCIL_WRITE_MASK;
    d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    d.BackFace = d.FrontFace;
    return d;
}

D3D11_RASTERIZER_DESC defaultRasterizerDesc() {
    D3D11_RASTERIZER_DESC d = {};
    d.FillMode = D3D11_FILL_SOLID;
    d.CullMode = D3D11_CULL_BACK;
    d.FrontCounterClockwise = FALSE;
    d.DepthClipEnable = TRUE;
    return d;
}

D3D11_SAMPLER_DESC defaultSamplerDesc() {
    D3D11_SAMPLER_DESC d = {};
    d.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    d.MaxAnisotropy = 1;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    d.BorderColor[0] = d.BorderColor[1] = d.BorderColor[2] = d.BorderColor[3] = 1.0f;
    // Minus and plus the largest float leave the level of detail unclamped.
    d.MinLOD = -D3D11_FLOAT32_MAX;
    d.MaxLOD = D3D11_FLOAT32_MAX;
    return d;
}

// Turns an element array into InputElements tied to shader input locations. refuse may be null;
// when given, it returns a reason text for a format a device will not take, or null to accept it.
// On failure error holds the reason and out may hold a partial list.
HRESULT resolveInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                           SIZE_T length, std::vector<InputElement>& out, std::string& error,
                           const char* (*refuse)(const GlFormat&)) {
    if ((!elements && count) || count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT) return E_INVALIDARG;
    ShaderBlob blob;
    // The blob gives the vertex shader's inputs as semantic, index, location and type.
    if (!deserialize(bytecode, length, blob) || blob.stage != ShaderStage::Vertex) {
        error = "input layout: not vertex shader bytecode";
        return E_INVALIDARG;
    }
    out.clear();
    // Running end of the last element in each slot, used for appended elements.
    UINT nextOffset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        const GlFormat& f = glFormat(e.Format);
        if (!e.SemanticName || f.vertexComponents == 0 || e.InputSlot >= kVbSlots) {
            error = "input layout: bad element " + std::to_string(i);
            return E_INVALIDARG;
        }
        if (const char* why = refuse ? refuse(f) : nullptr) {
            error = std::string("input layout: ") + why;
            return E_INVALIDARG;
        }
        std::string sem = e.SemanticName;
        for (char& c : sem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // An explicit offset resets the running end: an 8-byte element at explicit offset 16 makes
        // the next appended element in that slot start at 24.
        const UINT offset =
            e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
        nextOffset[e.InputSlot] = offset + f.bytes;
        // Stays -1 when the shader reads no such input; the element is kept anyway. If two inputs
        // match, the later one wins.
        int location = -1;
        for (const SignatureElement& in : blob.inputs)
            if (in.semantic == sem && in.index == e.SemanticIndex) location = static_cast<int>(in.location);
        out.push_back({location, &f, e.InputSlot, offset, e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA,
                       e.InstanceDataStepRate});
    }
    // Every input of the vertex shader must be fed, with a matching kind of number.
    for (const SignatureElement& in : blob.inputs) {
        bool found = false;
        for (const InputElement& r : out) {
            if (r.location != static_cast<int>(in.location)) continue;
            const bool integerInput = in.type == ScalarType::Int || in.type == ScalarType::Uint;
            // An integer input needs an integer vertex format, and a float input a non-integer
            // one.
            if (integerInput != r.format->vertexInteger) {
                error = "input layout: " + in.semantic + std::to_string(in.index) + " has the wrong kind of format";
                return E_INVALIDARG;
            }
            found = true;
        }
        if (!found) {
            error = "input layout: the vertex shader input " + in.semantic + std::to_string(in.index) +
                    " has no element";
            return E_INVALIDARG;
        }
    }
    return S_OK;
}

}  // namespace lv::gpu::api
