/*
 * Wraps a real device context so that each call shown here is passed straight to it, and the
 * state-setting, draw, clear, Map and UpdateSubresource calls also append one text line to lines,
 * in call order. Objects appear in those lines by the names the test gives them through name(), or
 * as "?" or "null". Each buffer update keeps a copy of its bytes in uploads, keyed by buffer, with
 * a later update replacing an earlier one. AddRef and Release do not touch the wrapped context, so
 * the test, not the engine, controls both objects' lifetimes.
 */
#pragma once
// A context that passes every call on to the real immediate context and writes a line per
// binding or draw call, so a test can see what the engine bound, in which order, and still read
// the picture back. Object names come from a table the test fills; anything else is "?".

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"

class TapContext : public ID3D11DeviceContext {
public:
    // Stores the pointer without adding a reference.
    explicit TapContext(ID3D11DeviceContext* inner) : inner_(inner) {}
    ID3D11DeviceContext* inner() const { return inner_; }

    std::vector<std::string> lines;
    // Names are keyed by object address; calling name() again for the same address replaces the
    // name.
    std::map<const void*, std::string> names;
    // Bytes of every buffer update, by buffer, the last one kept.
    std::map<const void*, std::string> uploads;

    void name(const void* object, const std::string& text) { names[object] = text; }
    // A null object prints as "null" and an object with no name as "?".
    std::string nameOf(const void* object) const {
        if (!object) return "null";
        auto it = names.find(object);
        return it == names.end() ? "?" : it->second;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override { return inner_->QueryInterface(riid, object); }
    // Both always return 1 and never delete, so the engine's reference counting cannot free the
    // tap.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void GetDevice(ID3D11Device** device) override { inner_->GetDevice(device); }

    void IASetInputLayout(ID3D11InputLayout* layout) override {
        add("IASetInputLayout " + nameOf(layout));
        inner_->IASetInputLayout(layout);
    }
    void IASetVertexBuffers(UINT slot, UINT n, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override {
        // Logs the slot, the count and only the first buffer, stride and offset.
        add("IASetVertexBuffers " + std::to_string(slot) + " " + std::to_string(n) + " " + nameOf(buffers[0]) + " " +
            std::to_string(strides[0]) + " " + std::to_string(offsets[0]));
        inner_->IASetVertexBuffers(slot, n, buffers, strides, offsets);
    }
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override {
        // The DXGI format is printed as its enum number.
        add("IASetIndexBuffer " + nameOf(buffer) + " " + std::to_string(format) + " " + std::to_string(offset));
        inner_->IASetIndexBuffer(buffer, format, offset);
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override {
        add("IASetPrimitiveTopology " + std::to_string(topology));
        inner_->IASetPrimitiveTopology(topology);
    }
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT n) override {
        add("VSSetShader " + nameOf(shader));
        inner_->VSSetShader(shader, instances, n);
    }
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT n) override {
        add("PSSetShader " + nameOf(shader));
        inner_->PSSetShader(shader, instances, n);
    }
    void VSSetConstantBuffers(UINT slot, UINT n, ID3D11Buffer* const* buffers) override {
        add("VSSetConstantBuffers " + std::to_string(slot) + " " + list(n, buffers));
        inner_->VSSetConstantBuffers(slot, n, buffers);
    }
    void PSSetConstantBuffers(UINT slot, UINT n, ID3D11Buffer* const* buffers) override {
        add("PSSetConstantBuffers " + std::to_string(slot) + " " + list(n, buffers));
        inner_->PSSetConstantBuffers(slot, n, buffers);
    }
    void VSSetShaderResources(UINT slot, UINT n, ID3D11ShaderResourceView* const* views) override {
        add("VSSetShaderResources " + std::to_string(slot) + " " + list(n, views));
        inner_->VSSetShaderResources(slot, n, views);
    }
    void PSSetShaderResources(UINT slot, UINT n, ID3D11ShaderResourceView* const* views) override {
        add("PSSetShaderResources " + std::to_string(slot) + " " + list(n, views));
        inner_->PSSetShaderResources(slot, n, views);
    }
    void VSSetSamplers(UINT slot, UINT n, ID3D11SamplerState* const* samplers) override {
        add("VSSetSamplers " + std::to_string(slot) + " " + list(n, samplers));
        inner_->VSSetSamplers(slot, n, samplers);
    }
    void PSSetSamplers(UINT slot, UINT n, ID3D11SamplerState* const* samplers) override {
        add("PSSetSamplers " + std::to_string(slot) + " " + list(n, samplers));
        inner_->PSSetSamplers(slot, n, samplers);
    }
    void RSSetState(ID3D11RasterizerState* state) override {
        add("RSSetState " + nameOf(state));
        inner_->RSSetState(state);
    }
    void RSSetViewports(UINT n, const D3D11_VIEWPORT* viewports) override {
        // Viewports and render-target bindings are logged by call name only, with no arguments.
        add("RSSetViewports");
        inner_->RSSetViewports(n, viewports);
    }
    void OMSetRenderTargets(UINT n, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override {
        add("OMSetRenderTargets");
        inner_->OMSetRenderTargets(n, views, depth);
    }
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask) override {
        add("OMSetBlendState " + nameOf(state));
        inner_->OMSetBlendState(state, factor, mask);
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT ref) override {
        add("OMSetDepthStencilState " + nameOf(state) + " " + std::to_string(ref));
        inner_->OMSetDepthStencilState(state, ref);
    }
    void Draw(UINT count, UINT start) override {
        add("Draw " + std::to_string(count) + " " + std::to_string(start));
        inner_->Draw(count, start);
    }
    void DrawIndexed(UINT count, UINT start, INT base) override {
        add("DrawIndexed " + std::to_string(count) + " " + std::to_string(start) + " " + std::to_string(base));
        inner_->DrawIndexed(count, start, base);
    }
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) override {
        add("ClearRenderTargetView");
        inner_->ClearRenderTargetView(view, color);
    }
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) override {
        add("ClearDepthStencilView");
        inner_->ClearDepthStencilView(view, flags, depth, stencil);
    }
    HRESULT Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override {
        // Map is logged but Unmap is not.
        add("Map");
        return inner_->Map(resource, sub, type, flags, mapped);
    }
    void Unmap(ID3D11Resource* resource, UINT sub) override { inner_->Unmap(resource, sub); }
    void UpdateSubresource(ID3D11Resource* dst, UINT sub, const D3D11_BOX* box, const void* data, UINT rowPitch,
                           UINT depthPitch) override {
        std::string detail;
        D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
        // GetType tells a buffer from a texture before the cast to ID3D11Buffer; texture updates
        // log only their name, subresource and box flag.
        if (dst) dst->GetType(&dimension);
        if (dst && dimension == D3D11_RESOURCE_DIMENSION_BUFFER && data) {
            D3D11_BUFFER_DESC desc = {};
            static_cast<ID3D11Buffer*>(dst)->GetDesc(&desc);
            // Copies the buffer's full ByteWidth from data as that buffer's latest upload, and
            // adds the byte width to the line.
            uploads[dst] = std::string(static_cast<const char*>(data), desc.ByteWidth);
            detail = " " + std::to_string(desc.ByteWidth);
        }
        add("UpdateSubresource " + nameOf(dst) + " " + std::to_string(sub) + (box ? " box" : "") + detail);
        inner_->UpdateSubresource(dst, sub, box, data, rowPitch, depthPitch);
    }
    // Copies, mip generation and flushes are forwarded without a line.
    void CopyResource(ID3D11Resource* dst, ID3D11Resource* src) override { inner_->CopyResource(dst, src); }
    void GenerateMips(ID3D11ShaderResourceView* view) override { inner_->GenerateMips(view); }
    void Flush() override { inner_->Flush(); }
    void ClearState() override {
        add("ClearState");
        inner_->ClearState();
    }

private:
    void add(const std::string& line) { lines.push_back(line); }
    template <class T>
    std::string list(UINT n, T* const* objects) const {
        std::string text = std::to_string(n);
        for (UINT i = 0; i < n; ++i) {
            text += ' ';
            text += nameOf(objects ? objects[i] : nullptr);
        }
        return text;
    }

    ID3D11DeviceContext* inner_;
};
