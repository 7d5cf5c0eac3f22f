/*
 * Fake Direct3D 11 objects for tests. Each context call of interest is appended as a text line to
 * a shared Recorder and forwarded to a real context when `inner` is set. Device creation methods
 * build a line from the description, hand it with a short label to `hand` or `view`, and copy the
 * description into any object returned so tests can inspect it. Recorder also scripts failures by
 * call name: `failure` counts each call and returns a planned or standing HRESULT, as GetBuffer
 * and CheckFormatSupport use it. createDeviceAndSwapChain stores each new Device in the
 * process-wide Platform, whose `live` lists labels of objects still referenced.
 */
#include "tests/support/fake_device.h"

#include <algorithm>
#include <cstdio>

namespace fake {

namespace {
std::string n(long long value) { return std::to_string(value); }
}  // namespace

// ---- Recorder

Lines Recorder::matching(std::initializer_list<const char*> prefixes, std::size_t from) const {
    // Keeps lines from index `from` on that start with any of the prefixes (rfind at position 0 is
    // a prefix test). An empty list keeps every line. A prefix of "Draw" also matches "DrawIndexed
    // 6 0 0".
    Lines out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        bool keep = prefixes.size() == 0;
        for (const char* p : prefixes) keep = keep || lines[i].rfind(p, 0) == 0;
        if (keep) out.push_back(lines[i]);
    }
    return out;
}

// Objects never given a name show as "?", so a test can tell an unknown object from a null one.
std::string Recorder::nameOf(const IUnknown* object) const {
    if (!object) return "null";
    auto it = names_.find(object);
    return it == names_.end() ? "?" : it->second;
}

// `nth` counts from the calls already made: after two calls, fail("X", 1) fails the third. The
// multimap lets several calls of one name be planned.
void Recorder::fail(const std::string& call, int nth, HRESULT result) {
    planned_.insert({call, {calls(call) + nth, result}});
}

void Recorder::failEvery(const std::string& call, HRESULT result) { every_[call] = result; }

// Only the scripts are dropped; the call counters in `calls_` keep running, so later `fail`
// offsets still start from the true count.
void Recorder::clearFailures() {
    planned_.clear();
    every_.clear();
}

// The counter is raised before the lookup, so the first call is number 1. A planned failure for
// this exact count wins over a standing `failEvery` result, and with neither the call succeeds
// with S_OK.
HRESULT Recorder::failure(const std::string& call) {
    const int count = ++calls_[call];
    auto range = planned_.equal_range(call);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.first == count) return it->second.second;
    auto every = every_.find(call);
    return every == every_.end() ? S_OK : every->second;
}

int Recorder::calls(const std::string& call) const {
    auto it = calls_.find(call);
    return it == calls_.end() ? 0 : it->second;
}

// ---- Context

HRESULT Context::QueryInterface(REFIID riid, void** object) {
    // With no inner context the fake exposes no interfaces and nulls the out pointer.
    if (inner) return inner->QueryInterface(riid, object);
    *object = nullptr;
    return E_NOINTERFACE;
}
void Context::GetDevice(ID3D11Device** device) {
    if (inner) inner->GetDevice(device);
    else *device = nullptr;
}
void Context::IASetInputLayout(ID3D11InputLayout* layout) {
    recorder->add("IASetInputLayout " + recorder->nameOf(layout));
    if (inner) inner->IASetInputLayout(layout);
}
void Context::IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                 const UINT* offsets) {
    // Only the first buffer, stride and offset are recorded, whatever `count` is.
    recorder->add("IASetVertexBuffers " + n(slot) + " " + n(count) + " " + recorder->nameOf(buffers[0]) + " " +
                  n(strides[0]) + " " + n(offsets[0]));
    if (inner) inner->IASetVertexBuffers(slot, count, buffers, strides, offsets);
}
void Context::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
    recorder->add("IASetIndexBuffer " + recorder->nameOf(buffer) + " " + n(format) + " " + n(offset));
    if (inner) inner->IASetIndexBuffer(buffer, format, offset);
}
void Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    recorder->add("IASetPrimitiveTopology " + n(topology));
    if (inner) inner->IASetPrimitiveTopology(topology);
}
// Class instances appear only when some are passed (the engine passes none).
void Context::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
    // The instance count is appended only when non-zero, so ordinary lines stay "VSSetShader
    // <name>".
    recorder->add("VSSetShader " + recorder->nameOf(shader) + (count ? " instances=" + n(count) : ""));
    if (inner) inner->VSSetShader(shader, instances, count);
}
void Context::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
    recorder->add("PSSetShader " + recorder->nameOf(shader) + (count ? " instances=" + n(count) : ""));
    if (inner) inner->PSSetShader(shader, instances, count);
}
void Context::VSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers) {
    recorder->add("VSSetConstantBuffers " + n(slot) + " " + list(count, buffers));
    if (inner) inner->VSSetConstantBuffers(slot, count, buffers);
}
void Context::PSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers) {
    recorder->add("PSSetConstantBuffers " + n(slot) + " " + list(count, buffers));
    if (inner) inner->PSSetConstantBuffers(slot, count, buffers);
}
void Context::VSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views) {
    recorder->add("VSSetShaderResources " + n(slot) + " " + list(count, views));
    if (inner) inner->VSSetShaderResources(slot, count, views);
}
void Context::PSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views) {
    recorder->add("PSSetShaderResources " + n(slot) + " " + list(count, views));
    if (inner) inner->PSSetShaderResources(slot, count, views);
}
void Context::VSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers) {
    recorder->add("VSSetSamplers " + n(slot) + " " + list(count, samplers));
    if (inner) inner->VSSetSamplers(slot, count, samplers);
}
void Context::PSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers) {
    recorder->add("PSSetSamplers " + n(slot) + " " + list(count, samplers));
    if (inner) inner->PSSetSamplers(slot, count, samplers);
}
void Context::RSSetState(ID3D11RasterizerState* state) {
    recorder->add("RSSetState " + recorder->nameOf(state));
    if (inner) inner->RSSetState(state);
}
// Only the first viewport is written out, with %g so whole values print without decimals.
void Context::RSSetViewports(UINT count, const D3D11_VIEWPORT* v) {
    char text[160];
    std::snprintf(text, sizeof text, "RSSetViewports %u %g %g %g %g %g %g", count, v[0].TopLeftX, v[0].TopLeftY,
                  v[0].Width, v[0].Height, v[0].MinDepth, v[0].MaxDepth);
    recorder->add(text);
    if (inner) inner->RSSetViewports(count, v);
}
void Context::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) {
    recorder->add("OMSetRenderTargets " + list(count, views) + " " + recorder->nameOf(depth));
    if (inner) inner->OMSetRenderTargets(count, views, depth);
}
void Context::OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask) {
    recorder->add("OMSetBlendState " + recorder->nameOf(state));
    if (inner) inner->OMSetBlendState(state, factor, mask);
}
void Context::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT ref) {
    recorder->add("OMSetDepthStencilState " + recorder->nameOf(state) + " " + n(ref));
    if (inner) inner->OMSetDepthStencilState(state, ref);
}
void Context::Draw(UINT count, UINT start) {
    recorder->add("Draw " + n(count) + " " + n(start));
    if (inner) inner->Draw(count, start);
}
void Context::DrawIndexed(UINT count, UINT start, INT base) {
    recorder->add("DrawIndexed " + n(count) + " " + n(start) + " " + n(base));
    if (inner) inner->DrawIndexed(count, start, base);
}
void Context::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) {
    // Clears are logged without the view or colour, so tests can count them but not tell targets
    // apart.
    recorder->add("ClearRenderTargetView");
    if (inner) inner->ClearRenderTargetView(view, color);
}
void Context::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) {
    recorder->add("ClearDepthStencilView");
    if (inner) inner->ClearDepthStencilView(view, flags, depth, stencil);
}
HRESULT Context::Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
    recorder->add("Map " + recorder->nameOf(resource));
    // Without an inner context nothing can be mapped, so Map is still recorded but fails.
    return inner ? inner->Map(resource, sub, type, flags, mapped) : E_FAIL;
}
void Context::Unmap(ID3D11Resource* resource, UINT sub) {
    // Unmap, CopyResource, GenerateMips and Flush are forwarded but never recorded.
    if (inner) inner->Unmap(resource, sub);
}
// "UpdateSubresource <name> <subresource> box|nobox <row pitch> <depth pitch>", and for a buffer
// its size in bytes; the bytes themselves are kept in `uploads`.
void Context::UpdateSubresource(ID3D11Resource* dst, UINT sub, const D3D11_BOX* box, const void* data, UINT rowPitch,
                                UINT depthPitch) {
    // Only buffers given data have their contents captured, keyed by the resource. A later upload
    // to the same buffer replaces the earlier bytes.
    std::string detail;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    // A null destination leaves the dimension UNKNOWN, so no bytes are captured for it.
    if (dst) dst->GetType(&dimension);
    if (dimension == D3D11_RESOURCE_DIMENSION_BUFFER && data) {
        D3D11_BUFFER_DESC desc{};
        static_cast<ID3D11Buffer*>(dst)->GetDesc(&desc);
        // The copy always takes the buffer's full ByteWidth from `data`, whatever `box` or the
        // pitches say.
        recorder->uploads[static_cast<const IUnknown*>(dst)] = std::string(static_cast<const char*>(data), desc.ByteWidth);
        detail = " bytes=" + n(desc.ByteWidth);
    }
    recorder->add("UpdateSubresource " + recorder->nameOf(dst) + " " + n(sub) + (box ? " box " : " nobox ") +
                  n(rowPitch) + " " + n(depthPitch) + detail);
    if (inner) inner->UpdateSubresource(dst, sub, box, data, rowPitch, depthPitch);
}
void Context::CopyResource(ID3D11Resource* dst, ID3D11Resource* src) {
    if (inner) inner->CopyResource(dst, src);
}
void Context::GenerateMips(ID3D11ShaderResourceView* view) {
    if (inner) inner->GenerateMips(view);
}
void Context::Flush() {
    if (inner) inner->Flush();
}
void Context::ClearState() {
    recorder->add("ClearState");
    if (inner) inner->ClearState();
}

// ---- SwapChain

HRESULT SwapChain::GetBuffer(UINT index, REFIID riid, void** surface) {
    // The out pointer is nulled first so a scripted failure hands back null.
    recorder->add("GetBuffer " + n(index) + (riid == __uuidof(ID3D11Texture2D) ? " Texture2D" : " ?"));
    *surface = nullptr;
    const HRESULT hr = recorder->failure("GetBuffer");
    if (FAILED(hr)) return hr;
    // The caller receives its own reference, and the one the swap chain holds stays in place.
    backBuffer->AddRef();
    *surface = static_cast<ID3D11Texture2D*>(backBuffer);
    return S_OK;
}

// ---- Device

Device::Device(Recorder& shared) {
    recorder = &shared;
    label = "device";
}

// Each entry points at its object's reference count and label, so a created object shows here
// until its count reaches zero, which is how tests find leaks.
Lines Device::live() const {
    Lines out;
    for (const Entry& e : objects_)
        if (*e.refs != 0) out.push_back(*e.label);
    return out;
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* d, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** b) {
    const std::string line = n(d->ByteWidth) + " usage=" + n(d->Usage) + " bind=" + n(d->BindFlags) +
                             " cpu=" + n(d->CPUAccessFlags) + " misc=" + n(d->MiscFlags) + (data ? " data" : " nodata");
    // The label joins byte width and usage value: ByteWidth 64 with Usage 2 gives "buffer64u2".
    const HRESULT hr = hand<Buffer>("CreateBuffer", line, "buffer" + n(d->ByteWidth) + "u" + n(d->Usage), b);
    // The description is copied only when an object came back, so a failed creation leaves `*b`
    // null and nothing to fill.
    if (*b) static_cast<Buffer*>(*b)->desc = *d;
    return hr;
}

HRESULT Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* d, const D3D11_SUBRESOURCE_DATA* data,
                                ID3D11Texture1D** t) {
    // The last description is stored even when creation is scripted to fail.
    desc1D = *d;
    // The initial data holds one entry per subresource, mip levels times array size: 4 mips over 6
    // slices give 24.
    keep(data, static_cast<std::size_t>(d->MipLevels) * d->ArraySize);
    char line[160];
    std::snprintf(line, sizeof line, "%u mips=%u array=%u format=%d usage=%d bind=%u cpu=%u misc=%u%s", d->Width,
                  d->MipLevels, d->ArraySize, d->Format, d->Usage, d->BindFlags, d->CPUAccessFlags, d->MiscFlags,
                  data ? " data" : "");
    const HRESULT hr = hand<Texture1D>("CreateTexture1D", line, "texture1D", t);
    if (*t) static_cast<Texture1D*>(*t)->desc = *d;
    return hr;
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* d, const D3D11_SUBRESOURCE_DATA* data,
                                ID3D11Texture2D** t) {
    desc2D = *d;
    keep(data, static_cast<std::size_t>(d->MipLevels) * d->ArraySize);
    char line[200];
    std::snprintf(line, sizeof line, "%ux%u mips=%u array=%u format=%d samples=%u/%u usage=%d bind=%u cpu=%u misc=%u%s",
                  d->Width, d->Height, d->MipLevels, d->ArraySize, d->Format, d->SampleDesc.Count, d->SampleDesc.Quality,
                  d->Usage, d->BindFlags, d->CPUAccessFlags, d->MiscFlags, data ? " data" : "");
    const HRESULT hr = hand<Texture2D>("CreateTexture2D", line, "texture2D", t);
    if (*t) static_cast<Texture2D*>(*t)->desc = *d;
    return hr;
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* d, const D3D11_SUBRESOURCE_DATA* data,
                                ID3D11Texture3D** t) {
    desc3D = *d;
    // A 3D texture has no array size, so its initial data holds one entry per mip level.
    keep(data, d->MipLevels);
    char line[160];
    std::snprintf(line, sizeof line, "%ux%ux%u mips=%u format=%d usage=%d bind=%u cpu=%u misc=%u%s", d->Width,
                  d->Height, d->Depth, d->MipLevels, d->Format, d->Usage, d->BindFlags, d->CPUAccessFlags,
                  d->MiscFlags, data ? " data" : "");
    const HRESULT hr = hand<Texture3D>("CreateTexture3D", line, "texture3D", t);
    if (*t) static_cast<Texture3D*>(*t)->desc = *d;
    return hr;
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* r, const D3D11_SHADER_RESOURCE_VIEW_DESC* d,
                                         ID3D11ShaderResourceView** v) {
    std::string line = recorder->nameOf(r);
    if (d) {
        viewDesc = *d;
        // The mip range is read from the Texture2D member whatever the view dimension.
        line += " format=" + n(d->Format) + " dim=" + n(d->ViewDimension) + " mip=" +
                n(d->Texture2D.MostDetailedMip) + "/" + n(d->Texture2D.MipLevels);
    }
    const HRESULT hr = view<ShaderResourceView>("CreateShaderResourceView", line, "srv", r, v);
    if (*v && d) static_cast<ShaderResourceView*>(*v)->desc = *d;
    return hr;
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* r, const D3D11_RENDER_TARGET_VIEW_DESC* d,
                                       ID3D11RenderTargetView** v) {
    std::string line = recorder->nameOf(r);
    // A call without a description is logged as " nodesc".
    line += d ? " format=" + n(d->Format) + " dim=" + n(d->ViewDimension) + " mip=" + n(d->Texture2D.MipSlice)
              : " nodesc";
    const HRESULT hr = view<RenderTargetView>("CreateRenderTargetView", line, "rtv", r, v);
    if (*v && d) static_cast<RenderTargetView*>(*v)->desc = *d;
    return hr;
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* r, const D3D11_DEPTH_STENCIL_VIEW_DESC* d,
                                       ID3D11DepthStencilView** v) {
    std::string line = recorder->nameOf(r);
    line += d ? " format=" + n(d->Format) + " dim=" + n(d->ViewDimension) + " flags=" + n(d->Flags) + " mip=" +
                    n(d->Texture2D.MipSlice)
              : " nodesc";
    const HRESULT hr = view<DepthStencilView>("CreateDepthStencilView", line, "dsv", r, v);
    if (*v && d) static_cast<DepthStencilView*>(*v)->desc = *d;
    return hr;
}

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* e, UINT count, const void*, SIZE_T,
                                  ID3D11InputLayout** l) {
    // The line is the element count followed by name, index, format and offset per element:
    // POSITION, index 0, format 6, offset 0 gives "POSITION0:6@0".
    std::string line = n(count);
    for (UINT i = 0; i < count; ++i)
        line += std::string(" ") + e[i].SemanticName + n(e[i].SemanticIndex) + ":" + n(e[i].Format) + "@" +
                n(e[i].AlignedByteOffset);
    return hand<InputLayout>("CreateInputLayout", line, "layout", l);
}

HRESULT Device::CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage* k, ID3D11VertexShader** s) {
    // The bytecode is ignored; only whether a class linkage was passed is recorded.
    return hand<VertexShader>("CreateVertexShader", k ? "linkage" : "nolinkage", "vs", s);
}

HRESULT Device::CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage* k, ID3D11PixelShader** s) {
    return hand<PixelShader>("CreatePixelShader", k ? "linkage" : "nolinkage", "ps", s);
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* d, ID3D11BlendState** s) {
    // Only render target 0 is logged, but the whole description, all targets included, is copied
    // into the new state.
    const D3D11_RENDER_TARGET_BLEND_DESC& t = d->RenderTarget[0];
    char line[160];
    std::snprintf(line, sizeof line, "a2c=%d indep=%d enable=%d src=%d dst=%d op=%d srcA=%d dstA=%d opA=%d mask=%d",
                  d->AlphaToCoverageEnable, d->IndependentBlendEnable, t.BlendEnable, t.SrcBlend, t.DestBlend,
                  t.BlendOp, t.SrcBlendAlpha, t.DestBlendAlpha, t.BlendOpAlpha, t.RenderTargetWriteMask);
    const HRESULT hr = hand<BlendState>("CreateBlendState", line, "blend", s);
    if (*s) static_cast<BlendState*>(*s)->desc = *d;
    return hr;
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* d, ID3D11DepthStencilState** s) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "depth=%d write=%d func=%d stencil=%d read=%d write=%d front=%d,%d,%d,%d back=%d,%d,%d,%d",
                  d->DepthEnable, d->DepthWriteMask, d->DepthFunc, d->StencilEnable, d->StencilReadMask,
                  d->StencilWriteMask, d->FrontFace.StencilFailOp, d->FrontFace.StencilDepthFailOp,
                  d->FrontFace.StencilPassOp, d->FrontFace.StencilFunc, d->BackFace.StencilFailOp,
                  d->BackFace.StencilDepthFailOp, d->BackFace.StencilPassOp, d->BackFace.StencilFunc);
    const HRESULT hr =
        hand<DepthStencilState>("CreateDepthStencilState", line, d->DepthEnable ? "depthOn" : "depthOff", s);
    if (*s) static_cast<DepthStencilState*>(*s)->desc = *d;
    return hr;
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* d, ID3D11RasterizerState** s) {
    char line[200];
    std::snprintf(line, sizeof line, "fill=%d cull=%d ccw=%d bias=%d,%g,%g clip=%d scissor=%d ms=%d aa=%d",
                  d->FillMode, d->CullMode, d->FrontCounterClockwise, d->DepthBias, d->DepthBiasClamp,
                  d->SlopeScaledDepthBias, d->DepthClipEnable, d->ScissorEnable, d->MultisampleEnable,
                  d->AntialiasedLineEnable);
    const HRESULT hr = hand<RasterizerState>("CreateRasterizerState", line,
                                             d->CullMode == D3D11_CULL_BACK ? "cullBack" : "cullFront", s);
    if (*s) static_cast<RasterizerState*>(*s)->desc = *d;
    return hr;
}

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* d, ID3D11SamplerState** s) {
    char line[200];
    std::snprintf(line, sizeof line, "filter=%d address=%d,%d,%d bias=%g aniso=%u cmp=%d border=%g,%g,%g,%g lod=%g,%g",
                  d->Filter, d->AddressU, d->AddressV, d->AddressW, d->MipLODBias, d->MaxAnisotropy,
                  d->ComparisonFunc, d->BorderColor[0], d->BorderColor[1], d->BorderColor[2], d->BorderColor[3],
                  d->MinLOD, d->MaxLOD);
    const HRESULT hr = hand<SamplerState>("CreateSamplerState", line,
                                          d->AddressU == D3D11_TEXTURE_ADDRESS_WRAP ? "samplerWrap" : "samplerClamp", s);
    if (*s) static_cast<SamplerState*>(*s)->desc = *d;
    return hr;
}

// Answers `formatSupport` for every format unless the call is scripted to fail.
HRESULT Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
    recorder->add("CheckFormatSupport " + n(format));
    *support = 0;
    const HRESULT hr = recorder->failure("CheckFormatSupport");
    if (FAILED(hr)) return hr;
    *support = formatSupport;
    return S_OK;
}

// ---- Platform

Lines Platform::live() const {
    // Each device's own label is listed before the live objects it created.
    Lines out;
    for (const auto& d : devices) {
        if (d->refs != 0) out.push_back(d->label);
        const Lines children = d->live();
        out.insert(out.end(), children.begin(), children.end());
    }
    return out;
}

// One instance serves the whole test process, so its devices, log and scripted settings persist
// from one test to the next.
Platform& platform() {
    static Platform instance;
    return instance;
}

HRESULT createDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                 const DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain, ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    // The call and its arguments are recorded on the platform so tests can check what the engine
    // asked for.
    Platform& p = platform();
    p.log.add("CreateDeviceAndSwapChain driver=" + n(driverType) + (adapter ? " adapter" : "") +
              (software ? " software" : ""));
    p.lastSwapDesc = *desc;
    p.lastFlags = flags;
    p.lastSdk = sdkVersion;
    p.lastLevelCount = levelCount;
    // The requested feature levels are copied because the caller's array need not outlive the
    // call.
    p.lastLevels.assign(levels, levels + levelCount);
    *swapChain = nullptr;
    *device = nullptr;
    *context = nullptr;
    // The outputs are nulled before this check, so a refused driver type leaves no half-built
    // objects.
    if (std::find(p.failDriverTypes.begin(), p.failDriverTypes.end(), driverType) != p.failDriverTypes.end())
        return DXGI_ERROR_UNSUPPORTED;
    // The new device shares the platform's log, so its objects' lines land in the same recorder as
    // the creation call.
    p.devices.push_back(std::make_unique<Device>(p.log));
    Device* d = p.devices.back().get();
    SwapChain* s = d->make<SwapChain>("swapChain");
    s->desc = *desc;
    // The back buffer's only reference is the swap chain's `holds` entry, so it stays alive as
    // long as the swap chain does.
    s->backBuffer = d->make<Texture2D>("backBuffer");  // its one reference is the swap chain's
    s->holds.push_back(s->backBuffer);
    *device = d;
    *swapChain = s;
    *context = d->make<Context>("context");
    // Level 11_0 is reported whatever levels were requested, and only when the caller asked for
    // it.
    if (level) *level = D3D_FEATURE_LEVEL_11_0;
    return S_OK;
}

bool clientRect(HWND, RECT* rect) {
    *rect = RECT{0, 0, platform().clientWidth, platform().clientHeight};
    return true;
}

}  // namespace fake
