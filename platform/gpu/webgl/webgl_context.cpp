// ID3D11DeviceContext over WebGL2: bindings are recorded, and GL state is brought in line with
// them at each draw.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gl_enums.h"
#include "platform/gpu/webgl/webgl_device.h"

namespace lv::webgl {

using gpu::ConstantMember;
using gpu::ScalarType;

namespace {

// Unchecked downcast: p must really point at an Impl of this layer, or the result is undefined
// behaviour.
template <class Impl, class Interface>
Impl* impl(Interface* p) {
    return static_cast<Impl*>(p);
}

using gpu::gl::applyDepthStencil;
using gpu::gl::blendFactor;
using gpu::gl::blendOp;
using gpu::gl::primitive;

// Declared ahead because uploadMember, below, sends each gathered element through it.
void uploadElement(GLint location, const ConstantMember& m, const std::uint32_t* data);

// Sends one constant-buffer member from the buffer bytes to its uniform (the program is bound).
void uploadMember(const std::vector<GLint>& locations, const ConstantMember& m, const unsigned char* bytes, UINT size) {
    // Reads one 32-bit word of the shadow bytes; a word that does not fit wholly inside size reads
    // as 0, so an unbound buffer (bytes null, size 0) or a member reaching past the buffer's end
    // uploads zeros instead of reading beyond the bytes.
    auto readWord = [&](UINT offset) -> std::uint32_t {
        std::uint32_t v = 0;
        if (offset + 4 <= size) std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    const UINT count = m.count;
    const UINT perElement = m.vecSize * m.columns;
    // Room for 1024 words on the stack, e.g. 64 float4x4 elements at 16 words each; a larger
    // member such as 100 float4x4 (1600 words) is gathered into the heap vector instead.
    std::uint32_t words[16 * 64];
    std::uint32_t* data = words;
    std::vector<std::uint32_t> big;
    if (perElement * count > 16 * 64) {
        big.resize(perElement * count);
        data = big.data();
    }
    for (UINT e = 0; e < count; ++e) {
        // Element e starts arrayStride bytes per step after element 0: offset 16, stride 64 and e
        // = 2 give byte 144.
        const UINT base = m.offset + e * m.arrayStride;
        std::uint32_t* out = data + e * perElement;
        if (m.columns == 1) {
            for (UINT i = 0; i < m.vecSize; ++i) out[i] = readWord(base + 4 * i);
        } else {
            for (UINT c = 0; c < m.columns; ++c)
                for (UINT r = 0; r < m.vecSize; ++r) {
                    // The output is always column-major (column c, row r at c * vecSize + r),
                    // which is why uploadElement passes GL_FALSE for transpose. In a row-major
                    // matrix with matrixStride 16, row 1 column 2 sits at base + 16 + 8;
                    // column-major, at base + 32 + 4.
                    const UINT at = m.rowMajor ? base + r * m.matrixStride + c * 4 : base + c * m.matrixStride + r * 4;
                    out[c * m.vecSize + r] = readWord(at);
                }
        }
    }
    // Element by element: an array inside a structure, addressed by its first element, takes only
    // one value in Chromium's WebGL ("only array uniforms may have count > 1").
    for (UINT e = 0; e < count && e < locations.size(); ++e)
        if (locations[e] >= 0) uploadElement(locations[e], m, data + e * perElement);
}

// Sends one element (count 1) from already gathered words, reading the same words as float, int or
// uint by type. Matrices always go as float; sizes outside the listed cases send nothing.
void uploadElement(GLint location, const ConstantMember& m, const std::uint32_t* data) {
    const GLsizei n = 1;
    const float* f = reinterpret_cast<const float*>(data);
    const GLint* i = reinterpret_cast<const GLint*>(data);
    const GLuint* u = reinterpret_cast<const GLuint*>(data);
    if (m.columns > 1) {
        // The key is columns * 10 + rows, and GL names a matrix columns x rows: 4 columns of 3
        // rows give 43 and glUniformMatrix4x3fv.
        switch (m.columns * 10 + m.vecSize) {
            case 22: glUniformMatrix2fv(location, n, GL_FALSE, f); break;
            case 23: glUniformMatrix2x3fv(location, n, GL_FALSE, f); break;
            case 24: glUniformMatrix2x4fv(location, n, GL_FALSE, f); break;
            case 32: glUniformMatrix3x2fv(location, n, GL_FALSE, f); break;
            case 33: glUniformMatrix3fv(location, n, GL_FALSE, f); break;
            case 34: glUniformMatrix3x4fv(location, n, GL_FALSE, f); break;
            case 42: glUniformMatrix4x2fv(location, n, GL_FALSE, f); break;
            case 43: glUniformMatrix4x3fv(location, n, GL_FALSE, f); break;
            case 44: glUniformMatrix4fv(location, n, GL_FALSE, f); break;
        }
        return;
    }
    switch (m.type) {
        case ScalarType::Float:
            switch (m.vecSize) {
                case 1: glUniform1fv(location, n, f); break;
                case 2: glUniform2fv(location, n, f); break;
                case 3: glUniform3fv(location, n, f); break;
                case 4: glUniform4fv(location, n, f); break;
            }
            break;
        case ScalarType::Int:
            switch (m.vecSize) {
                case 1: glUniform1iv(location, n, i); break;
                case 2: glUniform2iv(location, n, i); break;
                case 3: glUniform3iv(location, n, i); break;
                case 4: glUniform4iv(location, n, i); break;
            }
            break;
        // Bool shares the uint path: each 32-bit word goes to the uniform unchanged.
        case ScalarType::Uint:
        case ScalarType::Bool:
            switch (m.vecSize) {
                case 1: glUniform1uiv(location, n, u); break;
                case 2: glUniform2uiv(location, n, u); break;
                case 3: glUniform3uiv(location, n, u); break;
                case 4: glUniform4uiv(location, n, u); break;
            }
            break;
    }
}

}  // namespace

// emptyFramebuffer_ has no attachments of its own: it is bound when no target view is set, and
// CopyResource borrows it as a draw framebuffer.
Context::Context(Device* device) : RecordingContext(device) {
    glGenFramebuffers(1, &emptyFramebuffer_);
}

// ClearState runs first so the recorded bindings are released before the cached framebuffers and
// the empty one are deleted.
Context::~Context() {
    ClearState();
    for (auto& f : framebuffers_) glDeleteFramebuffers(1, &f.fbo);
    glDeleteFramebuffers(1, &emptyFramebuffer_);
}

void Context::ClearState() {
    clearBindings();
    program_ = nullptr;
    invalidate();
}

// Deletes every cached framebuffer whose key holds this view serial. i only advances when nothing
// was erased, since erasing moves the next entry into place i. If the deleted framebuffer was
// bound, boundFramebuffer_ becomes ~0u so the next applyFramebuffer binds again.
void Context::forgetView(std::uint64_t serial) {
    for (std::size_t i = 0; i < framebuffers_.size();) {
        auto& k = framebuffers_[i].key;
        if (std::find(k.begin(), k.end(), serial) != k.end()) {
            if (boundFramebuffer_ == framebuffers_[i].fbo) boundFramebuffer_ = ~0u;
            glDeleteFramebuffers(1, &framebuffers_[i].fbo);
            framebuffers_.erase(framebuffers_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Finds a framebuffer by the serials of the bound views: slots 0 to 7 for colour targets, 8 for
// depth-stencil, 0 for an empty slot. With no view at all the attachment-less emptyFramebuffer_ is
// used. The cache is searched linearly.
void Context::applyFramebuffer() {
    std::array<std::uint64_t, 9> key{};
    bool any = false;
    for (int i = 0; i < 8; ++i)
        if (rtvs_[i]) {
            key[i] = rtvs_[i]->serial();
            any = true;
        }
    if (dsv_) {
        key[8] = dsv_->serial();
        any = true;
    }
    GLuint fbo = emptyFramebuffer_;
    bool fresh = false;
    if (any) {
        fbo = 0;
        for (auto& f : framebuffers_)
            if (f.key == key) fbo = f.fbo;
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            fresh = true;
            // Before a new entry is added, a list of 65 loses its oldest-created entry whatever
            // its use, so the cache never holds more than 65 framebuffers.
            if (framebuffers_.size() > 64) {
                glDeleteFramebuffers(1, &framebuffers_.front().fbo);
                framebuffers_.erase(framebuffers_.begin());
            }
            framebuffers_.push_back({key, fbo});
        }
    }
    // A fresh framebuffer is always bound, because the attachments below go to GL_DRAW_FRAMEBUFFER
    // and its name may equal a deleted one still recorded in boundFramebuffer_.
    if (fbo != boundFramebuffer_ || fresh) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        boundFramebuffer_ = fbo;
    }
    // Attachments are set only when the framebuffer is made: its key names the views, so a cached
    // one has them already. Draw buffer i must be attachment i or GL_NONE; targets in slots 0 and
    // 2 give count 3 and {ATTACHMENT0, NONE, ATTACHMENT2}. A depth-only framebuffer gets a single
    // GL_NONE.
    if (fresh) {
        GLenum drawBuffers[8];
        int count = 0;
        for (int i = 0; i < 8; ++i) {
            if (rtvs_[i]) {
                attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, rtvs_[i]->attachment());
                drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
                count = i + 1;
            } else {
                drawBuffers[i] = GL_NONE;
            }
        }
        if (dsv_) attach(GL_DRAW_FRAMEBUFFER, dsv_->attachmentPoint(), dsv_->attachment());
        if (count) {
            glDrawBuffers(count, drawBuffers);
        } else {
            const GLenum none = GL_NONE;
            glDrawBuffers(1, &none);
        }
    }
}

// Emulates the base vertex by moving each per-vertex attribute's start: slot offset 0, element
// offset 12, stride 32 and base vertex 10 start at byte 12 + 320 = 332. Per-instance elements are
// not moved. An element whose slot has no usable array buffer reads the device's zero buffer with
// stride 0. A negative start is clamped to 0.
void Context::applyInput(INT baseVertex) {
    InputLayout* l = layout_.get();
    if (!l) {
        glBindVertexArray(0);
        return;
    }
    glBindVertexArray(l->vao);
    for (const VertexElement& e : l->elements) {
        Buffer* b = vertexBuffers_[e.slot].get();
        const bool bound = b && b->name() && b->target() == GL_ARRAY_BUFFER;
        glEnableVertexAttribArray(e.location);
        glBindBuffer(GL_ARRAY_BUFFER, bound ? b->name() : device_->zeroBuffer());
        const GLsizei stride = bound ? static_cast<GLsizei>(strides_[e.slot]) : 0;
        // No base vertex in WebGL2: the vertex data start that many vertices later instead.
        std::intptr_t offset = bound ? static_cast<std::intptr_t>(offsets_[e.slot]) + e.offset : 0;
        if (bound && !e.instanced) offset += static_cast<std::intptr_t>(baseVertex) * stride;
        if (offset < 0) offset = 0;
        const void* pointer = reinterpret_cast<const void*>(offset);
        if (e.format->vertexInteger)
            glVertexAttribIPointer(e.location, e.format->vertexComponents, e.format->vertexType, stride, pointer);
        else
            glVertexAttribPointer(e.location, e.format->vertexComponents, e.format->vertexType,
                                  e.format->vertexNormalized ? GL_TRUE : GL_FALSE, stride, pointer);
        // Per-instance elements advance every rate instances, a rate of 0 counting as 1;
        // per-vertex elements use divisor 0.
        glVertexAttribDivisor(e.location, e.instanced ? std::max(1u, e.rate) : 0);
    }
    // Set after the VAO is bound, since the element buffer binding is part of VAO state.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_ && indexBuffer_->target() == GL_ELEMENT_ARRAY_BUFFER
                                              ? indexBuffer_->name()
                                              : 0);
    // Remembered so prepareDraw calls this again when only the base vertex changes, as it is baked
    // into the attribute pointers.
    appliedBaseVertex_ = baseVertex;
}

// Binds, for each sampler of the linked program, the view in its texture slot on the sampler's own
// unit. A missing view, or one whose GL target differs from the shader's, gets the device's dummy
// texture of that target. Base and max level belong to the GL texture, so views of one texture
// with different mip ranges rewrite them; boundBase and boundMax skip the calls when they already
// match.
void Context::applyTextures(LinkedProgram& p) {
    for (const LinkedProgram::Sampler& s : p.samplers) {
        ShaderResourceView* view = views_[s.stage][s.info->textureSlot].get();
        const bool usable = view && view->target() == s.info->target;
        glActiveTexture(GL_TEXTURE0 + s.unit);
        if (usable) {
            TextureBase* t = view->texture();
            glBindTexture(t->target, t->name);
            if (t->boundBase != view->baseLevel || t->boundMax != view->maxLevel) {
                glTexParameteri(t->target, GL_TEXTURE_BASE_LEVEL, view->baseLevel);
                glTexParameteri(t->target, GL_TEXTURE_MAX_LEVEL, view->maxLevel);
                t->boundBase = view->baseLevel;
                t->boundMax = view->maxLevel;
            }
        } else {
            glBindTexture(s.info->target, device_->dummyTexture(s.info->target));
        }
        // No sampler register (-1) or an empty slot uses the device's default sampler; a texture
        // whose format cannot be filtered gets the state's unfiltered variant.
        SamplerState* smp = s.info->samplerSlot >= 0 ? samplers_[s.stage][s.info->samplerSlot].get() : nullptr;
        GLuint sampler = smp ? smp->name : device_->defaultSampler();
        if (smp && usable && !view->texture()->es.filterable) sampler = smp->unfiltered;
        glBindSampler(s.unit, sampler);
    }
}

// Re-sends a constant buffer's members only when the bound buffer object (serial) or its contents
// (version) changed since this program last took them. An empty slot counts as serial 0 and
// version 0 and uploads zeros through readWord.
void Context::uploadConstants(LinkedProgram& p) {
    for (LinkedProgram::ConstantBuffer& b : p.buffers) {
        Buffer* cb = constantBuffers_[b.stage][b.info->slot].get();
        const std::uint64_t serial = cb ? cb->serial() : 0;
        const std::uint64_t version = cb ? cb->version() : 0;
        if (b.uploadedSerial == serial && b.uploadedVersion == version) continue;
        const unsigned char* bytes = cb ? cb->shadow().data() : nullptr;
        const UINT size = cb ? static_cast<UINT>(cb->shadow().size()) : 0;
        for (const LinkedProgram::Member& m : b.members) uploadMember(m.locations, *m.info, bytes, size);
        b.uploadedSerial = serial;
        b.uploadedVersion = version;
    }
}

// Brings GL in line with the recorded bindings before a draw, one step per dirty bit. On failure
// it returns before dirty_ is cleared, so the next draw retries every step.
bool Context::prepareDraw(INT baseVertex) {
    device_->makeCurrent();
    if (dirty_ & kShaders) {
        // A new shader pair can mean another program with other sampler units, so textures are
        // marked for rebinding too.
        program_ = device_->program(vs_.get(), ps_.get());
        dirty_ |= kTextures;
    }
    if (!program_) return false;  // no vertex shader, or a pair that does not link
    if (program_->program != boundProgram_) {
        // The program must be in use before uploadConstants, because glUniform* writes to the
        // program in use.
        glUseProgram(program_->program);
        boundProgram_ = program_->program;
    }
    if ((dirty_ & kInput) || baseVertex != appliedBaseVertex_) applyInput(baseVertex);
    if (dirty_ & kFramebuffer) applyFramebuffer();
    if (dirty_ & kViewport) {
        if (hasViewport_) {
            // Whole pixels: WebGL viewports are integers. Rows count from the top of the target.
            const float x0 = viewport_.TopLeftX, y0 = viewport_.TopLeftY;
            // The edges are rounded, not origin and size: TopLeftX 0.5 and Width 100.4 give x = 1
            // and x1 = lround(100.9) = 101, a width of 100.
            const GLint x = static_cast<GLint>(std::lround(x0)), y = static_cast<GLint>(std::lround(y0));
            const GLint x1 = static_cast<GLint>(std::lround(x0 + viewport_.Width));
            const GLint y1 = static_cast<GLint>(std::lround(y0 + viewport_.Height));
            glViewport(x, y, std::max(0, x1 - x), std::max(0, y1 - y));
            glDepthRangef(viewport_.MinDepth, viewport_.MaxDepth);
        } else {
            // No viewport set: a zero-sized viewport, so draws cover nothing.
            glViewport(0, 0, 0, 0);
        }
    }
    if (dirty_ & kRaster) {
        const D3D11_RASTERIZER_DESC r = rasterizer_ ? rasterizer_->desc : defaultRasterizerDesc();
        if (r.CullMode == D3D11_CULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(r.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
        }
        // The vertex shaders mirror y: window coordinates then count rows from the top, as the
        // picture is seen, and GL's area sign (made for y up) calls a clockwise triangle CCW.
        glFrontFace(r.FrontCounterClockwise ? GL_CW : GL_CCW);
        // Only with the extension: depth clipping off turns clamping on; without it this state is
        // left alone here.
        if (device_->extensions().depthClamp) {
            if (r.DepthClipEnable) glDisable(0x864F /*DEPTH_CLAMP_EXT*/);
            else glEnable(0x864F);
        }
        // SlopeScaledDepthBias becomes GL's factor and DepthBias its units.
        if (r.DepthBias != 0 || r.SlopeScaledDepthBias != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(r.SlopeScaledDepthBias, static_cast<float>(r.DepthBias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
    if (dirty_ & kBlend) {
        const D3D11_BLEND_DESC b = blend_ ? blend_->desc : defaultBlendDesc();
        // Only render target 0's description is read; its blend and write mask apply to every
        // target.
        const D3D11_RENDER_TARGET_BLEND_DESC& rt = b.RenderTarget[0];
        if (rt.BlendEnable) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(blendFactor(rt.SrcBlend), blendFactor(rt.DestBlend), blendFactor(rt.SrcBlendAlpha),
                                blendFactor(rt.DestBlendAlpha));
            glBlendEquationSeparate(blendOp(rt.BlendOp), blendOp(rt.BlendOpAlpha));
            // The blend colour is set only while blending is on.
            glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
        } else {
            glDisable(GL_BLEND);
        }
        const UINT8 m = ps_ ? rt.RenderTargetWriteMask : 0;  // without a pixel shader only depth is written
        glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    if (dirty_ & kDepth) applyDepthStencil(depthStencil_ ? depthStencil_->desc : defaultDepthStencilDesc(), stencilRef_);
    if (dirty_ & kTextures) applyTextures(*program_);
    // Runs on every draw, not on a dirty bit: Map and UpdateSubresource change contents without
    // touching bindings, and the serial and version check skips unchanged buffers.
    uploadConstants(*program_);
    dirty_ = 0;
    return true;
}

// Draws nothing for a topology primitive() maps to 0, a zero count or a failed prepareDraw; the
// base vertex is 0.
void Context::Draw(UINT VertexCount, UINT StartVertexLocation) {
    const GLenum mode = primitive(topology_);
    if (!mode || VertexCount == 0 || !prepareDraw(0)) return;
    glDrawArrays(mode, static_cast<GLint>(StartVertexLocation), static_cast<GLsizei>(VertexCount));
}

// Needs a GL element array buffer and an R16 or R32 uint index format, or nothing is drawn. The
// byte offset is the bound offset plus start index times index size: offset 64, start 10 and R16
// give byte 84.
void Context::DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation) {
    const GLenum mode = primitive(topology_);
    if (!mode || IndexCount == 0 || !indexBuffer_ || !indexBuffer_->name() ||
        indexBuffer_->target() != GL_ELEMENT_ARRAY_BUFFER)
        return;
    GLenum type;
    UINT size;
    if (indexFormat_ == DXGI_FORMAT_R16_UINT) {
        type = GL_UNSIGNED_SHORT;
        size = 2;
    } else if (indexFormat_ == DXGI_FORMAT_R32_UINT) {
        type = GL_UNSIGNED_INT;
        size = 4;
    } else {
        return;
    }
    if (!prepareDraw(BaseVertexLocation)) return;
    const std::uintptr_t offset = indexOffset_ + static_cast<std::uintptr_t>(StartIndexLocation) * size;
    glDrawElements(mode, static_cast<GLsizei>(IndexCount), type, reinterpret_cast<const void*>(offset));
}

// Clears through the view's own framebuffer, not the cached draw one, so kFramebuffer has the draw
// framebuffer bound again and kBlend restores the write mask forced on here. Integer targets take
// the colour values cast to uint or int by the format's kind.
void Context::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT ColorRGBA[4]) {
    if (!view || !ColorRGBA) return;
    device_->makeCurrent();
    auto* v = impl<RenderTargetView>(view);
    const GLuint fbo = v->clearFramebuffer();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    boundFramebuffer_ = fbo;
    dirty_ |= kFramebuffer;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);  // clears ignore the blend state's write mask
    const EsFormat& f = v->texture()->es;
    const gpu::GlFormat& g = gpu::glFormat(v->texture()->format);
    if (f.integer && g.kind == gpu::FormatKind::Uint) {
        const GLuint u[4] = {static_cast<GLuint>(ColorRGBA[0]), static_cast<GLuint>(ColorRGBA[1]),
                             static_cast<GLuint>(ColorRGBA[2]), static_cast<GLuint>(ColorRGBA[3])};
        glClearBufferuiv(GL_COLOR, 0, u);
    } else if (f.integer) {
        const GLint s[4] = {static_cast<GLint>(ColorRGBA[0]), static_cast<GLint>(ColorRGBA[1]),
                            static_cast<GLint>(ColorRGBA[2]), static_cast<GLint>(ColorRGBA[3])};
        glClearBufferiv(GL_COLOR, 0, s);
    } else {
        glClearBufferfv(GL_COLOR, 0, ColorRGBA);
    }
    dirty_ |= kBlend;
}

// Depth and stencil writes are forced on for the clear, and kDepth later restores them from the
// depth-stencil state. Stencil is cleared only when the view has one; both at once go through a
// single glClearBufferfi. With neither flag nothing is cleared, yet the state is still marked
// dirty.
void Context::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT ClearFlags, FLOAT Depth, UINT8 Stencil) {
    if (!view) return;
    device_->makeCurrent();
    auto* v = impl<DepthStencilView>(view);
    const GLuint fbo = v->clearFramebuffer();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    boundFramebuffer_ = fbo;
    dirty_ |= kFramebuffer | kDepth;
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    const bool depth = (ClearFlags & D3D11_CLEAR_DEPTH) != 0;
    const bool stencil = (ClearFlags & D3D11_CLEAR_STENCIL) != 0 && v->hasStencil();
    if (depth && stencil) {
        glClearBufferfi(GL_DEPTH_STENCIL, 0, Depth, Stencil);
    } else if (depth) {
        glClearBufferfv(GL_DEPTH, 0, &Depth);
    } else if (stencil) {
        const GLint s = Stencil;
        glClearBufferiv(GL_STENCIL, 0, &s);
    }
}

// Hands out CPU memory; GL receives the bytes at Unmap or, for constant buffers, at the next draw.
// *mapped is zeroed first so a failure leaves it empty. Dynamic buffers accept only WRITE_DISCARD
// and WRITE_NO_OVERWRITE, staging buffers any map type, others fail.
HRESULT Context::Map(ID3D11Resource* resource, UINT Subresource, D3D11_MAP MapType, UINT,
                     D3D11_MAPPED_SUBRESOURCE* mapped) {
    if (mapped) *mapped = {};
    if (!resource || !mapped) return E_INVALIDARG;
    if (Buffer* b = bufferOf(resource)) {
        const D3D11_BUFFER_DESC& d = b->desc();
        if (Subresource != 0) return E_INVALIDARG;
        if (d.Usage == D3D11_USAGE_DYNAMIC) {
            if (MapType != D3D11_MAP_WRITE_DISCARD && MapType != D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
        } else if (d.Usage != D3D11_USAGE_STAGING) {
            return E_INVALIDARG;
        }
        mapped->pData = b->shadow().data();
        mapped->RowPitch = d.ByteWidth;
        mapped->DepthPitch = d.ByteWidth;
        return S_OK;
    }
    TextureBase* t = textureOf(resource);
    if (!t || Subresource >= t->subresourceCount()) return E_INVALIDARG;
    // Subresources run mip by mip inside each slice: with 4 mip levels, subresource 9 is mip 1 of
    // slice 2.
    const UINT mip = Subresource % t->mipLevels;
    if (t->usage == D3D11_USAGE_STAGING) {
        mapped->pData = t->cpu[Subresource].data();
    } else if (t->usage == D3D11_USAGE_DYNAMIC) {
        if (MapType != D3D11_MAP_WRITE_DISCARD) return E_INVALIDARG;
        // The CPU copy freed at the last Unmap is made again on each discard, sized for the mapped
        // level.
        if (t->cpu.size() != t->subresourceCount()) t->cpu.resize(t->subresourceCount());
        t->cpu[Subresource].resize(t->subresourceBytes(mip));
        mapped->pData = t->cpu[Subresource].data();
    } else {
        return E_INVALIDARG;
    }
    mapped->RowPitch = t->rowPitch(mip);
    mapped->DepthPitch = t->depthPitch(mip);
    return S_OK;
}

// Constant buffers are only marked changed, to be sent as uniforms at the next draw; dynamic
// vertex and index buffers send their whole shadow. A dynamic texture writes the mapped
// subresource and then frees its CPU copy; swapping with an empty vector releases the memory,
// which clear() would keep. Unmap without a Map finds no bytes and does nothing.
void Context::Unmap(ID3D11Resource* resource, UINT Subresource) {
    if (!resource) return;
    device_->makeCurrent();
    if (Buffer* b = bufferOf(resource)) {
        if (b->isConstant())
            b->contentsChanged();
        else if (b->desc().Usage == D3D11_USAGE_DYNAMIC)
            b->upload(0, b->desc().ByteWidth, b->shadow().data());
        return;
    }
    TextureBase* t = textureOf(resource);
    if (!t || Subresource >= t->subresourceCount() || t->usage != D3D11_USAGE_DYNAMIC) return;
    if (Subresource < t->cpu.size() && !t->cpu[Subresource].empty()) {
        const UINT mip = Subresource % t->mipLevels;
        t->write(device_, Subresource, nullptr, t->cpu[Subresource].data(), t->rowPitch(mip), t->depthPitch(mip));
        std::vector<unsigned char>().swap(t->cpu[Subresource]);
    }
}

// Dynamic and immutable resources are refused. A box on a buffer is a byte range with right
// exclusive: left 16 and right 48 copy 32 bytes from the start of srcData. Constant buffers take
// no box and always copy ByteWidth bytes into the shadow; staging buffers change only the shadow;
// other buffers upload the range to GL.
void Context::UpdateSubresource(ID3D11Resource* dst, UINT DstSubresource, const D3D11_BOX* dstBox, const void* srcData,
                                UINT SrcRowPitch, UINT SrcDepthPitch) {
    if (!dst || !srcData) return;
    device_->makeCurrent();
    if (Buffer* b = bufferOf(dst)) {
        const D3D11_BUFFER_DESC& d = b->desc();
        if (DstSubresource != 0 || d.Usage == D3D11_USAGE_DYNAMIC || d.Usage == D3D11_USAGE_IMMUTABLE) return;
        UINT begin = 0, end = d.ByteWidth;
        if (dstBox) {
            if (b->isConstant() || dstBox->right > d.ByteWidth || dstBox->left >= dstBox->right) return;
            begin = dstBox->left;
            end = dstBox->right;
        }
        if (b->isConstant()) {
            std::memcpy(b->shadow().data(), srcData, d.ByteWidth);
            b->contentsChanged();
        } else if (d.Usage == D3D11_USAGE_STAGING) {
            std::memcpy(b->shadow().data() + begin, srcData, end - begin);
        } else if (begin == 0 && end == d.ByteWidth) {
            b->upload(0, end, srcData);
        } else {
            b->upload(begin, end, srcData);
        }
        return;
    }
    TextureBase* t = textureOf(dst);
    if (!t || DstSubresource >= t->subresourceCount() || t->usage == D3D11_USAGE_IMMUTABLE ||
        t->usage == D3D11_USAGE_DYNAMIC)
        return;
    t->write(device_, DstSubresource, dstBox, srcData, SrcRowPitch, SrcDepthPitch);
}

// Buffers must be the same size: two constant buffers, or two without a GL name, copy their
// shadows, two GL buffers of one target copy on the GPU, other pairs copy nothing. Textures must
// match in shape, mip count, array size and bytes per texel; each subresource then goes by usage:
// CPU to CPU, readback into staging, staging written to GL, or a GPU blit.
void Context::CopyResource(ID3D11Resource* dst, ID3D11Resource* src) {
    if (!dst || !src || dst == src) return;
    device_->makeCurrent();
    Buffer* bd = bufferOf(dst);
    Buffer* bs = bufferOf(src);
    if (bd && bs) {
        if (bd->desc().ByteWidth != bs->desc().ByteWidth) return;
        if ((bd->isConstant() && bs->isConstant()) || (bd->name() == 0 && bs->name() == 0)) {
            bd->shadow() = bs->shadow();
            bd->contentsChanged();
        } else if (bd->name() && bs->name() && bd->target() == bs->target()) {
            glBindBuffer(GL_COPY_READ_BUFFER, bs->name());
            glBindBuffer(GL_COPY_WRITE_BUFFER, bd->name());
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, bd->desc().ByteWidth);
        }
        return;
    }
    TextureBase* td = textureOf(dst);
    TextureBase* ts = textureOf(src);
    if (!td || !ts || td->dimension != ts->dimension || td->width != ts->width || td->height != ts->height ||
        td->depth != ts->depth || td->mipLevels != ts->mipLevels || td->arraySize != ts->arraySize ||
        gpu::glFormat(td->format).bytes != gpu::glFormat(ts->format).bytes)
        return;
    for (UINT s = 0; s < td->subresourceCount(); ++s) {
        const UINT mip = s % td->mipLevels;
        if (td->usage == D3D11_USAGE_STAGING && ts->usage == D3D11_USAGE_STAGING) {
            td->cpu[s] = ts->cpu[s];
        } else if (td->usage == D3D11_USAGE_STAGING) {
            // Readback happens only when the source has no conversion, has the destination's
            // format, or converts by SwapRB or SwapRBOpaque; otherwise the staging copy keeps what
            // it had.
            if (ts->es.convert == Convert::None || ts->format == td->format || ts->es.convert == Convert::SwapRB ||
                ts->es.convert == Convert::SwapRBOpaque)
                ts->read(device_, s, td->cpu[s].data(), td->cpu[s].size());
        } else if (ts->usage == D3D11_USAGE_STAGING) {
            td->write(device_, s, nullptr, ts->cpu[s].data(), ts->rowPitch(mip), ts->depthPitch(mip));
        } else if (td->es.internalFormat == ts->es.internalFormat && td->es.renderable && ts->target == td->target &&
                   td->target != GL_TEXTURE_3D) {
            // GPU to GPU, level by level through two framebuffers (no copy-image in WebGL2).
            const UINT slice = s / td->mipLevels;
            // 2D textures attach level mip through GL_TEXTURE_2D; other targets pass target 0 with
            // the slice as layer. Cube faces are consecutive GL enums, so slice 3 gives POSITIVE_X
            // + 3, which is NEGATIVE_Y.
            Attachment a{ts->name, ts->target == GL_TEXTURE_2D ? GL_TEXTURE_2D : 0u, static_cast<GLint>(mip),
                         static_cast<GLint>(slice)};
            Attachment b{td->name, a.target, a.level, a.layer};
            if (ts->target == GL_TEXTURE_CUBE_MAP) a.target = b.target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice;
            glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->readFramebuffer());
            attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, a);
            // emptyFramebuffer_ is borrowed as the draw side; the detach and GL_NONE draw buffer
            // below return it to having no attachment.
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, emptyFramebuffer_);
            attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, b);
            const GLenum color0 = GL_COLOR_ATTACHMENT0;
            glDrawBuffers(1, &color0);
            const GLint w = static_cast<GLint>(td->mipWidth(mip)), h = static_cast<GLint>(td->mipHeight(mip));
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // The same rectangle on both sides with GL_NEAREST, so texels copy one to one.
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, Attachment{});
            const GLenum none = GL_NONE;
            glDrawBuffers(1, &none);
            attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, Attachment{});
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            // Framebuffer bindings and the colour mask were changed outside the recorded state,
            // hence invalidate.
            invalidate();
        }
    }
}

// Needs the GENERATE_MIPS flag and a renderable, filterable format, which glGenerateMipmap
// requires in GL ES; otherwise nothing happens. Binding on unit 0 disturbs the texture units, so
// kTextures has them bound again at the next draw.
void Context::GenerateMips(ID3D11ShaderResourceView* view) {
    if (!view) return;
    device_->makeCurrent();
    auto* v = impl<ShaderResourceView>(view);
    TextureBase* t = v->texture();
    if (!t || !(t->miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) || !t->es.renderable || !t->es.filterable) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(t->target, t->name);
    glGenerateMipmap(t->target);
    dirty_ |= kTextures;
}

void Context::Flush() {
    device_->makeCurrent();
    glFlush();
}

}  // namespace lv::webgl
