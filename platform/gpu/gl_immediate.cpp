// ID3D11DeviceContext over OpenGL 4.5: bindings are recorded, and GL state is brought in line
// with them at each draw.

#include <algorithm>
#include <cstring>

#include "platform/gpu/draw_control.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/gl_enums.h"
#include "platform/gpu/trace_timer.h"
#include "platform/gpu/warm_pass.h"

namespace lv::gpu {

namespace {

// The downcast is unchecked, so the interface pointer must really be an Impl.
template <class Impl, class Interface>
Impl* impl(Interface* p) {
    return static_cast<Impl*>(p);
}

// The dual-source factors, which only the desktop's GL has.
GLenum blendFactor(D3D11_BLEND b) {
    // Inside this unnamed namespace this function hides gl::blendFactor, so prepareDraw's calls
    // reach it. It handles the four SRC1 factors and passes everything else to the shared table.
    switch (b) {
        case D3D11_BLEND_SRC1_COLOR: return GL_SRC1_COLOR;
        case D3D11_BLEND_INV_SRC1_COLOR: return GL_ONE_MINUS_SRC1_COLOR;
        case D3D11_BLEND_SRC1_ALPHA: return GL_SRC1_ALPHA;
        case D3D11_BLEND_INV_SRC1_ALPHA: return GL_ONE_MINUS_SRC1_ALPHA;
        default: return gl::blendFactor(b);
    }
}

using gl::applyDepthStencil;
using gl::blendOp;
using gl::primitive;

}  // namespace

// --- warm passes -----------------------------------------------------------------------------

bool Context::beginWarmPass() {
    // Only one warm pass may run at a time; a second begin returns false and leaves the saved
    // snapshot alone.
    if (warm_) return false;
    // Snapshots the current bindings so that endWarmPass can put them back.
    warm_ = std::make_unique<ContextBindings>(static_cast<const ContextBindings&>(*this));
    return true;
}

void Context::endWarmPass() {
    if (!warm_) return;
    // Moving the snapshot out clears warm_ first, so draws after this call reach GL again.
    const std::unique_ptr<ContextBindings> found = std::move(warm_);
    // Assigning the bindings changes nothing in GL itself, so every dirty bit is set and the next
    // draw reapplies all state.
    static_cast<ContextBindings&>(*this) = *found;
    dirty_ = ~0u;
}

// Three vertices read from the zero buffer in every input slot, in an empty viewport: a triangle
// of no area, so nothing is written, while the driver validates the whole state as for a real
// draw and builds its code for it.
void Context::warmDraw() {
    // Every slot the layout reads gets the device's zero buffer with stride 0, so all three
    // vertices read the same bytes whatever the real buffers hold.
    if (InputLayout* l = layout_.get())
        for (UINT slot = 0; slot < kVbSlots; ++slot)
            if (l->slotMask & (1u << slot)) glVertexArrayVertexBuffer(l->vao, slot, device_->zeroBuffer(), 0, 0);
    // A 0x0 viewport means the triangle covers no pixels.
    glViewportIndexedf(0, 0, 0, 0, 0);
    const TraceTimer timer;
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // vs_ is non-null here because warmDraw runs only after prepareDraw has returned true.
    if (timer.on())
        timer.emit(TraceKind::Warm, vs_->blob.sourceName.c_str(), vs_->blob.entryPoint.c_str(),
                   ps_ ? ps_->blob.sourceName.c_str() : "", ps_ ? ps_->blob.entryPoint.c_str() : "");
    // The warm draw left the zero buffers and the empty viewport in GL, so input and viewport are
    // marked for the next real draw to rebind.
    dirty_ |= kInput | kViewport;
}

// --- the context ------------------------------------------------------------------------------

Context::Context(Device* device) : RecordingContext(device) {
    // A single pipeline object serves the whole context; prepareDraw swaps the vertex and fragment
    // programs into it.
    glCreateProgramPipelines(1, &pipeline_);
    glBindProgramPipeline(pipeline_);
    // A framebuffer with no attachments is complete in GL only with a default size, so it gets
    // 1x1. It is bound when no render target or depth view is set.
    glCreateFramebuffers(1, &emptyFramebuffer_);
    glNamedFramebufferParameteri(emptyFramebuffer_, GL_FRAMEBUFFER_DEFAULT_WIDTH, 1);
    glNamedFramebufferParameteri(emptyFramebuffer_, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 1);
}

Context::~Context() {
    // Releases the warm-pass snapshot before the live bindings are cleared.
    warm_.reset();
    ClearState();
    for (auto& f : framebuffers_) glDeleteFramebuffers(1, &f.fbo);
    glDeleteFramebuffers(1, &emptyFramebuffer_);
    glDeleteProgramPipelines(1, &pipeline_);
}

void Context::ClearState() {
    // Unbinds everything and marks all state dirty, so the next draw applies the defaults.
    clearBindings();
    dirty_ = ~0u;
}

// Removes every cached framebuffer whose key holds the view's serial. After an erase the index
// does not advance, because the next entry has shifted into position i.
void Context::forgetView(std::uint64_t serial) {
    for (std::size_t i = 0; i < framebuffers_.size();) {
        auto& k = framebuffers_[i].key;
        if (std::find(k.begin(), k.end(), serial) != k.end()) {
            // Forgetting the bound name forces a rebind, even if GL later hands out the same name
            // for a new framebuffer.
            if (boundFramebuffer_ == framebuffers_[i].fbo) boundFramebuffer_ = ~0u;
            glDeleteFramebuffers(1, &framebuffers_[i].fbo);
            framebuffers_.erase(framebuffers_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void Context::applyFramebuffer() {
    // Slots 0-7 hold render-target serials and slot 8 holds the depth view; empty slots stay 0. A
    // target in slot 0 with serial 5 plus a depth view with serial 9 gives {5,0,0,0,0,0,0,0,9}.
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
    // With nothing bound, the empty 1x1 framebuffer is used.
    GLuint fbo = emptyFramebuffer_;
    if (any) {
        fbo = 0;
        for (auto& f : framebuffers_)
            if (f.key == key) fbo = f.fbo;
        if (!fbo) {
            glCreateFramebuffers(1, &fbo);
            GLenum drawBuffers[8];
            int count = 0;
            for (int i = 0; i < 8; ++i) {
                if (rtvs_[i]) {
                    const Attachment& a = rtvs_[i]->attachment();
                    // A negative layer attaches the whole texture, with all its layers; otherwise
                    // only the one layer is attached.
                    if (a.layer < 0)
                        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0 + i, a.texture, a.level);
                    else
                        glNamedFramebufferTextureLayer(fbo, GL_COLOR_ATTACHMENT0 + i, a.texture, a.level, a.layer);
                    // Entry i always names attachment i, with GL_NONE in the gaps. count is the
                    // highest bound slot plus one, so targets in slots 0 and 2 give {ATT0, NONE,
                    // ATT2} with count 3.
                    drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
                    count = i + 1;
                } else {
                    drawBuffers[i] = GL_NONE;
                }
            }
            if (dsv_) {
                const Attachment& a = dsv_->attachment();
                if (a.layer < 0)
                    glNamedFramebufferTexture(fbo, dsv_->attachmentPoint(), a.texture, a.level);
                else
                    glNamedFramebufferTextureLayer(fbo, dsv_->attachmentPoint(), a.texture, a.level, a.layer);
            }
            // A depth-only framebuffer gets GL_NONE as its single draw buffer.
            if (count)
                glNamedFramebufferDrawBuffers(fbo, count, drawBuffers);
            else
                glNamedFramebufferDrawBuffer(fbo, GL_NONE);
            // The check runs before the push, so a cache of 65 drops to 64 and returns to 65; it
            // never holds more than 65 framebuffers.
            if (framebuffers_.size() > 64) {  // bound the cache; the oldest entry goes
                glDeleteFramebuffers(1, &framebuffers_.front().fbo);
                framebuffers_.erase(framebuffers_.begin());
            }
            framebuffers_.push_back({key, fbo});
        }
    }
    // The bind happens only when the framebuffer changes.
    if (fbo != boundFramebuffer_) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        boundFramebuffer_ = fbo;
    }
}

void Context::applyTextures() {
    // Texture units follow the order of the shader's combined samplers, starting at base. Pixel
    // units start at kPixelUnitBase so they do not collide with vertex units. Stage 0 is the
    // vertex shader and stage 1 the pixel shader.
    auto bindStage = [&](ShaderProgramGl* shader, UINT stage, GLint base) {
        if (!shader) return;
        GLuint unit = static_cast<GLuint>(base);
        for (const CombinedSampler& s : shader->blob.samplers) {
            ShaderResourceView* view = views_[stage][s.textureSlot].get();
            // If the view is missing or has the wrong target, the device's dummy texture of the
            // expected target is bound instead, so the unit always holds a texture of the right
            // type.
            GLuint tex = view && view->target() == s.target ? view->name() : device_->dummyTexture(s.target);
            glBindTextureUnit(unit, tex);
            SamplerState* smp = s.samplerSlot >= 0 ? samplers_[stage][s.samplerSlot].get() : nullptr;
            // A negative sampler slot, or an empty one, falls back to the device's default
            // sampler.
            glBindSampler(unit, smp ? smp->name : device_->defaultSampler());
            ++unit;
        }
    };
    bindStage(vs_.get(), 0, 0);
    bindStage(ps_.get(), 1, kPixelUnitBase);
}

namespace {

// Sends one constant-buffer member from the buffer bytes to its uniform.
void uploadMember(GLuint program, GLint location, const ConstantMember& m, const unsigned char* bytes, UINT size) {
    // Words past the end of the shadow read as 0. An unbound buffer has size 0, so all of its
    // members upload as zeros.
    auto readWord = [&](UINT offset) -> std::uint32_t {
        std::uint32_t v = 0;
        if (offset + 4 <= size) std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    const UINT count = m.count;
    // Words per array element: a float4x4 has 4 rows and 4 columns, so 16 words.
    const UINT perElement = m.vecSize * m.columns;
    // The 1024-word stack array covers most members; anything larger spills into the heap vector
    // below.
    std::uint32_t words[16 * 64];
    std::uint32_t* data = words;
    std::vector<std::uint32_t> big;
    if (perElement * count > 16 * 64) {
        big.resize(perElement * count);
        data = big.data();
    }
    for (UINT e = 0; e < count; ++e) {
        // Array elements lie arrayStride bytes apart in the buffer.
        const UINT base = m.offset + e * m.arrayStride;
        std::uint32_t* out = data + e * perElement;
        if (m.columns == 1) {
            for (UINT i = 0; i < m.vecSize; ++i) out[i] = readWord(base + 4 * i);
        } else {
            // GL takes column-major data: column c, row r at c * rows + r.
            for (UINT c = 0; c < m.columns; ++c)
                for (UINT r = 0; r < m.vecSize; ++r) {
                    // Source element (r, c) is read according to its packing. In column-major
                    // packing with matrixStride 16, column 1 row 2 comes from base+24 and lands in
                    // out[6].
                    const UINT at = m.rowMajor ? base + r * m.matrixStride + c * 4 : base + c * m.matrixStride + r * 4;
                    out[c * m.vecSize + r] = readWord(at);
                }
        }
    }
    const GLsizei n = static_cast<GLsizei>(count);
    // The same words are reinterpreted bit for bit to suit whichever uniform call runs below.
    const float* f = reinterpret_cast<const float*>(data);
    const GLint* i = reinterpret_cast<const GLint*>(data);
    const GLuint* u = reinterpret_cast<const GLuint*>(data);
    if (m.columns > 1) {
        // The key is columns*10 + rows. Three columns of 4-row vectors give 34, which is Matrix3x4
        // in GL's columns-first naming. Transpose is GL_FALSE because the data is already
        // column-major. A combination not listed uploads nothing.
        switch (m.columns * 10 + m.vecSize) {
            case 22: glProgramUniformMatrix2fv(program, location, n, GL_FALSE, f); break;
            case 23: glProgramUniformMatrix2x3fv(program, location, n, GL_FALSE, f); break;
            case 24: glProgramUniformMatrix2x4fv(program, location, n, GL_FALSE, f); break;
            case 32: glProgramUniformMatrix3x2fv(program, location, n, GL_FALSE, f); break;
            case 33: glProgramUniformMatrix3fv(program, location, n, GL_FALSE, f); break;
            case 34: glProgramUniformMatrix3x4fv(program, location, n, GL_FALSE, f); break;
            case 42: glProgramUniformMatrix4x2fv(program, location, n, GL_FALSE, f); break;
            case 43: glProgramUniformMatrix4x3fv(program, location, n, GL_FALSE, f); break;
            case 44: glProgramUniformMatrix4fv(program, location, n, GL_FALSE, f); break;
        }
        return;
    }
    switch (m.type) {
        case ScalarType::Float:
            switch (m.vecSize) {
                case 1: glProgramUniform1fv(program, location, n, f); break;
                case 2: glProgramUniform2fv(program, location, n, f); break;
                case 3: glProgramUniform3fv(program, location, n, f); break;
                case 4: glProgramUniform4fv(program, location, n, f); break;
            }
            break;
        case ScalarType::Int:
            switch (m.vecSize) {
                case 1: glProgramUniform1iv(program, location, n, i); break;
                case 2: glProgramUniform2iv(program, location, n, i); break;
                case 3: glProgramUniform3iv(program, location, n, i); break;
                case 4: glProgramUniform4iv(program, location, n, i); break;
            }
            break;
        case ScalarType::Uint:
        // Bools are sent as uint words, copied bit for bit from the buffer.
        case ScalarType::Bool:
            switch (m.vecSize) {
                case 1: glProgramUniform1uiv(program, location, n, u); break;
                case 2: glProgramUniform2uiv(program, location, n, u); break;
                case 3: glProgramUniform3uiv(program, location, n, u); break;
                case 4: glProgramUniform4uiv(program, location, n, u); break;
            }
            break;
    }
}

}  // namespace

// A buffer is skipped when the serial of the bound Buffer and its version both match the last
// upload. The serial changes when a different Buffer is bound; the version changes when its
// contents change. An unbound slot is recorded as 0/0, so later draws with the slot still empty
// skip it.
void Context::uploadConstants(ShaderProgramGl* shader, UINT stage) {
    if (!shader) return;
    for (ShaderProgramGl::Buffer& b : shader->buffers) {
        Buffer* cb = constantBuffers_[stage][b.info->slot].get();
        const std::uint64_t serial = cb ? cb->serial() : 0;
        const std::uint64_t version = cb ? cb->version() : 0;
        if (b.uploadedSerial == serial && b.uploadedVersion == version) continue;
        const unsigned char* bytes = cb ? cb->shadow().data() : nullptr;
        const UINT size = cb ? static_cast<UINT>(cb->shadow().size()) : 0;
        for (const ShaderProgramGl::Member& m : b.members) uploadMember(shader->program, m.location, *m.info, bytes, size);
        b.uploadedSerial = serial;
        b.uploadedVersion = version;
    }
}

bool Context::prepareDraw() {
    // The device's GL context must be current before any of the calls below.
    device_->makeCurrent();
    // The program stages are swapped only when the shaders have changed.
    if (dirty_ & kShaders) {
        glBindProgramPipeline(pipeline_);
        glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vs_ ? vs_->program : 0);
        glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, ps_ ? ps_->program : 0);
    }
    // Returning here leaves dirty_ untouched, so every pending bit is still applied at the next
    // draw that has a vertex shader.
    if (!vs_ || !vs_->program) return false;  // nothing can be drawn without a vertex shader  // nothing can be drawn without a vertex shader
    if (dirty_ & kInput) {
        InputLayout* l = layout_.get();
        if (l) {
            glBindVertexArray(l->vao);
            // Slots the layout does not read are left alone. A slot it reads but has no buffer for
            // gets the zero buffer with stride 0.
            for (UINT slot = 0; slot < kVbSlots; ++slot) {
                if (!(l->slotMask & (1u << slot))) continue;
                Buffer* b = vertexBuffers_[slot].get();
                if (b && b->name())
                    glVertexArrayVertexBuffer(l->vao, slot, b->name(), offsets_[slot], static_cast<GLsizei>(strides_[slot]));
                else
                    glVertexArrayVertexBuffer(l->vao, slot, device_->zeroBuffer(), 0, 0);
            }
            // The element buffer belongs to the VAO, so it is attached again whenever input is
            // dirty; 0 detaches it.
            glVertexArrayElementBuffer(l->vao, indexBuffer_ && indexBuffer_->name() ? indexBuffer_->name() : 0);
        } else {
            // Without a layout, the device's empty VAO is bound.
            glBindVertexArray(device_->emptyVao_);
        }
    }
    if (dirty_ & kFramebuffer) applyFramebuffer();
    if (dirty_ & kViewport) {
        // Without a viewport, a 0x0 viewport is set so that nothing is drawn.
        if (hasViewport_) {
            glViewportIndexedf(0, viewport_.TopLeftX, viewport_.TopLeftY, viewport_.Width, viewport_.Height);
            glDepthRangeIndexed(0, viewport_.MinDepth, viewport_.MaxDepth);
        } else {
            glViewportIndexedf(0, 0, 0, 0, 0);
        }
    }
    if (dirty_ & kRaster) {
        // Without a rasterizer state, the default description is used.
        const D3D11_RASTERIZER_DESC r = rasterizer_ ? rasterizer_->desc : defaultRasterizerDesc();
        glPolygonMode(GL_FRONT_AND_BACK, r.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
        if (r.CullMode == D3D11_CULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(r.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
        }
        // With the upper-left clip origin, GL sees the winding on screen mirrored.
        glFrontFace(r.FrontCounterClockwise ? GL_CCW : GL_CW);
        // Only recorded here; the clip setup below runs on every draw because it also depends on
        // the vertex shader.
        depthClip_ = r.DepthClipEnable != FALSE;
        if (r.DepthBias != 0 || r.SlopeScaledDepthBias != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // The slope-scaled bias maps to GL's factor and DepthBias maps to units. Only
            // fill-mode offset is enabled.
            glPolygonOffset(r.SlopeScaledDepthBias, static_cast<float>(r.DepthBias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
    if (dirty_ & kBlend) {
        const D3D11_BLEND_DESC b = blend_ ? blend_->desc : defaultBlendDesc();
        bool anyBlend = false;
        for (GLuint i = 0; i < 8; ++i) {
            // Without IndependentBlendEnable, render target 0's description applies to all eight
            // targets.
            const D3D11_RENDER_TARGET_BLEND_DESC& rt = b.RenderTarget[b.IndependentBlendEnable ? i : 0];
            if (rt.BlendEnable) {
                glEnablei(GL_BLEND, i);
                glBlendFuncSeparatei(i, blendFactor(rt.SrcBlend), blendFactor(rt.DestBlend), blendFactor(rt.SrcBlendAlpha),
                                     blendFactor(rt.DestBlendAlpha));
                glBlendEquationSeparatei(i, blendOp(rt.BlendOp), blendOp(rt.BlendOpAlpha));
                anyBlend = true;
            } else {
                glDisablei(GL_BLEND, i);
            }
            const UINT8 m = rt.RenderTargetWriteMask;
            // Mask bits 1, 2, 4 and 8 are R, G, B and A, so 0x7 writes colour but leaves alpha
            // alone.
            glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
        }
        // The constant colour is sent only when at least one target blends.
        if (anyBlend) glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
    }
    if (dirty_ & kDepth)
        applyDepthStencil(depthStencil_ ? depthStencil_->desc : defaultDepthStencilDesc(), stencilRef_);
    // Near/far clipping: done by the vertex shader when it can (depth clamp stays on), else by
    // GL's depth clamp switch.
    VertexShader* vs = vs_.get();
    // depthClipLocation >= 0 means the shader has a uniform that switches its own near/far
    // clipping. clipDistances_ caches whether clip distances 0 and 1 are enabled, so they are
    // toggled only when that changes.
    const int selfClip = vs->depthClipLocation >= 0 ? 1 : 0;
    if (selfClip != clipDistances_) {
        if (selfClip) {
            glEnable(GL_CLIP_DISTANCE0);
            glEnable(GL_CLIP_DISTANCE1);
        } else {
            glDisable(GL_CLIP_DISTANCE0);
            glDisable(GL_CLIP_DISTANCE1);
        }
        clipDistances_ = selfClip;
    }
    if (selfClip) {
        glEnable(GL_DEPTH_CLAMP);
        // depthClipValue is cached on the shader, so the uniform is sent only when the wanted
        // value differs.
        if (vs->depthClipValue != static_cast<int>(depthClip_)) {
            glProgramUniform1f(vs->program, vs->depthClipLocation, depthClip_ ? 1.0f : 0.0f);
            vs->depthClipValue = depthClip_ ? 1 : 0;
        }
    } else if (depthClip_) {
        glDisable(GL_DEPTH_CLAMP);
    } else {
        glEnable(GL_DEPTH_CLAMP);
    }
    // Constants are checked on every draw; uploadConstants itself skips buffers that have not
    // changed.
    if (dirty_ & kTextures) applyTextures();
    uploadConstants(vs_.get(), 0);
    uploadConstants(ps_.get(), 1);
    // Cleared before the pixel-shader check, so the kBlend bit set just below survives to the next
    // draw.
    dirty_ = 0;
    if (!ps_ || !ps_->program) {
        // Without a pixel shader nothing reaches the render targets (depth and stencil still do).
        for (GLuint i = 0; i < 8; ++i) glColorMaski(i, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // The zeroed masks must be restored from the blend state at the next draw.
        dirty_ |= kBlend;
    }
    return true;
}

// A draw call that kept the calling thread busy for a millisecond or more made the driver
// generate code (waiting for the rasterizer threads costs the caller no CPU time).
void Context::traceDraw(const TraceTimer& timer) const {
    // Stays quiet unless tracing is on and the draw used at least 1 ms of CPU time.
    if (!timer.on() || !vs_ || timer.cpuMs() < 1.0) return;
    timer.emit(TraceKind::Draw, vs_->blob.sourceName.c_str(), vs_->blob.entryPoint.c_str(),
               ps_ ? ps_->blob.sourceName.c_str() : "", ps_ ? ps_->blob.entryPoint.c_str() : "");
}

void Context::Draw(UINT VertexCount, UINT StartVertexLocation) {
    // While drawing is skipped, the call returns before any state is touched.
    if (drawingSkipped_) return;
    const GLenum mode = primitive(topology_);
    const TraceTimer timer;
    // The timer starts before prepareDraw, so state application is counted in the draw's time.
    if (!mode || VertexCount == 0 || !prepareDraw()) return;
    // During a warm pass the real draw is replaced by warmDraw.
    if (warm_) {
        warmDraw();
        return;
    }
    glDrawArrays(mode, static_cast<GLint>(StartVertexLocation), static_cast<GLsizei>(VertexCount));
    traceDraw(timer);
}

void Context::DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation) {
    if (drawingSkipped_) return;
    const GLenum mode = primitive(topology_);
    // These checks come before prepareDraw, so a draw rejected here leaves the dirty bits pending.
    if (!mode || IndexCount == 0 || !indexBuffer_ || !indexBuffer_->name()) return;
    GLenum type;
    UINT size;
    // Only R16_UINT and R32_UINT indices are drawn; any other index format draws nothing.
    if (indexFormat_ == DXGI_FORMAT_R16_UINT) {
        type = GL_UNSIGNED_SHORT;
        size = 2;
    } else if (indexFormat_ == DXGI_FORMAT_R32_UINT) {
        type = GL_UNSIGNED_INT;
        size = 4;
    } else {
        return;
    }
    const TraceTimer timer;
    if (!prepareDraw()) return;
    if (warm_) {
        warmDraw();
        return;
    }
    // The byte offset is the bound offset plus start times index size: offset 64, start 10 and
    // 16-bit indices give 84. With an element buffer bound, GL reads the pointer as that byte
    // offset.
    const std::uintptr_t offset = indexOffset_ + static_cast<std::uintptr_t>(StartIndexLocation) * size;
    glDrawElementsBaseVertex(mode, static_cast<GLsizei>(IndexCount), type, reinterpret_cast<const void*>(offset),
                             BaseVertexLocation);
    traceDraw(timer);
}

void Context::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT ColorRGBA[4]) {
    if (drawingSkipped_) return;
    // Clears are ignored during a warm pass.
    if (!view || !ColorRGBA || warm_) return;
    device_->makeCurrent();
    auto* v = impl<RenderTargetView>(view);
    // Clears ignore the blend state's write mask.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GlFormat& f = glFormat(v->format());
    // Integer formats need the matching typed clear; the float colour is truncated, so 3.7 clears
    // to 3.
    if (f.kind == FormatKind::Uint) {
        const GLuint u[4] = {static_cast<GLuint>(ColorRGBA[0]), static_cast<GLuint>(ColorRGBA[1]),
                             static_cast<GLuint>(ColorRGBA[2]), static_cast<GLuint>(ColorRGBA[3])};
        glClearNamedFramebufferuiv(v->clearFramebuffer(), GL_COLOR, 0, u);
    } else if (f.kind == FormatKind::Sint) {
        const GLint s[4] = {static_cast<GLint>(ColorRGBA[0]), static_cast<GLint>(ColorRGBA[1]),
                            static_cast<GLint>(ColorRGBA[2]), static_cast<GLint>(ColorRGBA[3])};
        glClearNamedFramebufferiv(v->clearFramebuffer(), GL_COLOR, 0, s);
    } else {
        glClearNamedFramebufferfv(v->clearFramebuffer(), GL_COLOR, 0, ColorRGBA);
    }
    dirty_ |= kBlend;
}

void Context::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT ClearFlags, FLOAT Depth, UINT8 Stencil) {
    if (drawingSkipped_) return;
    if (!view || warm_) return;
    device_->makeCurrent();
    auto* v = impl<DepthStencilView>(view);
    // The depth and stencil write masks also limit clears, so both are fully opened here; kDepth
    // then lets the next draw restore them.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    const GLuint fbo = v->clearFramebuffer();
    const bool depth = (ClearFlags & D3D11_CLEAR_DEPTH) != 0;
    // The stencil is cleared only if the view's format has one.
    const bool stencil = (ClearFlags & D3D11_CLEAR_STENCIL) != 0 && v->hasStencil();
    if (depth && stencil)
        glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, Depth, Stencil);
    else if (depth)
        glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &Depth);
    else if (stencil) {
        const GLint s = Stencil;
        glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
    }
    dirty_ |= kDepth;
}

HRESULT Context::Map(ID3D11Resource* resource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                     D3D11_MAPPED_SUBRESOURCE* mapped) {
    // Zeroing the output first means every failure returns an empty mapping.
    if (mapped) *mapped = {};
    if (!resource || !mapped) return E_INVALIDARG;
    if (Buffer* b = bufferOf(resource)) {
        const D3D11_BUFFER_DESC& d = b->desc();
        if (Subresource != 0) return E_INVALIDARG;
        // Dynamic buffers accept only discard and no-overwrite maps, staging buffers accept any
        // map type, and all other usages are rejected.
        if (d.Usage == D3D11_USAGE_DYNAMIC) {
            if (MapType != D3D11_MAP_WRITE_DISCARD && MapType != D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
        } else if (d.Usage == D3D11_USAGE_STAGING) {
            // nothing to check
        } else {
            return E_INVALIDARG;
        }
        // The caller writes into the CPU shadow; dynamic data reaches GL at Unmap. Both pitches
        // are the whole buffer width.
        mapped->pData = b->shadow().data();
        mapped->RowPitch = d.ByteWidth;
        mapped->DepthPitch = d.ByteWidth;
        return S_OK;
    }
    TextureBase* t = textureOf(resource);
    if (!t || Subresource >= t->subresourceCount()) return E_INVALIDARG;
    // Subresource = mip + slice * mipLevels, so with 3 mips subresource 7 is mip 1 of slice 2.
    const UINT mip = Subresource % t->mipLevels;
    if (t->usage == D3D11_USAGE_STAGING) {
        // A pending GPU copy from CopyResource must finish first. With DO_NOT_WAIT and the copy
        // still running, the map fails instead of blocking.
        if (t->pendingCopy) {
            device_->makeCurrent();
            if ((MapFlags & D3D11_MAP_FLAG_DO_NOT_WAIT) && t->copyRunning()) return DXGI_ERROR_WAS_STILL_DRAWING;
            t->finishCopy();
        }
        mapped->pData = t->cpu[Subresource].data();
    } else if (t->usage == D3D11_USAGE_DYNAMIC) {
        // Dynamic textures accept only WRITE_DISCARD. The per-subresource storage is sized here
        // and freed again at Unmap.
        if (MapType != D3D11_MAP_WRITE_DISCARD) return E_INVALIDARG;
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

void Context::Unmap(ID3D11Resource* resource, UINT Subresource) {
    if (!resource) return;
    device_->makeCurrent();
    if (Buffer* b = bufferOf(resource)) {
        // A constant buffer is only marked changed, and its shadow is read at draw time. Other
        // dynamic buffers upload their whole width.
        if (b->isConstant())
            b->contentsChanged();
        else if (b->desc().Usage == D3D11_USAGE_DYNAMIC)
            b->upload(0, b->desc().ByteWidth);
        return;
    }
    TextureBase* t = textureOf(resource);
    if (!t || Subresource >= t->subresourceCount() || t->usage != D3D11_USAGE_DYNAMIC) return;
    // Uploads only if Map gave this subresource storage. Swapping with an empty vector releases
    // the memory instead of just clearing it.
    if (Subresource < t->cpu.size() && !t->cpu[Subresource].empty()) {
        const UINT mip = Subresource % t->mipLevels;
        t->write(Subresource, nullptr, t->cpu[Subresource].data(), t->rowPitch(mip), t->depthPitch(mip));
        std::vector<unsigned char>().swap(t->cpu[Subresource]);
    }
}

void Context::UpdateSubresource(ID3D11Resource* dst, UINT DstSubresource, const D3D11_BOX* dstBox, const void* srcData,
                                UINT SrcRowPitch, UINT SrcDepthPitch) {
    if (!dst || !srcData) return;
    device_->makeCurrent();
    if (Buffer* b = bufferOf(dst)) {
        const D3D11_BUFFER_DESC& d = b->desc();
        // Dynamic and immutable buffers cannot be updated here. For other buffers a box gives the
        // byte range [left, right).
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
        } else if (begin == 0 && end == d.ByteWidth) {
            glNamedBufferData(b->name(), d.ByteWidth, srcData, GL_STATIC_DRAW);
        } else {
            glNamedBufferSubData(b->name(), begin, end - begin, srcData);
        }
        return;
    }
    TextureBase* t = textureOf(dst);
    // Immutable and dynamic textures are rejected, as with buffers.
    if (!t || DstSubresource >= t->subresourceCount() || t->usage == D3D11_USAGE_IMMUTABLE ||
        t->usage == D3D11_USAGE_DYNAMIC)
        return;
    t->write(DstSubresource, dstBox, srcData, SrcRowPitch, SrcDepthPitch);
}

void Context::CopyResource(ID3D11Resource* dst, ID3D11Resource* src) {
    // Copying a resource onto itself does nothing.
    if (!dst || !src || dst == src) return;
    device_->makeCurrent();
    Buffer* bd = bufferOf(dst);
    Buffer* bs = bufferOf(src);
    if (bd && bs) {
        // Buffers must be exactly the same size to copy.
        if (bd->desc().ByteWidth != bs->desc().ByteWidth) return;
        if (bd->isConstant() && bs->isConstant()) {
            bd->shadow() = bs->shadow();
            bd->contentsChanged();
        } else if (bd->name() && bs->name()) {
            glCopyNamedBufferSubData(bs->name(), bd->name(), 0, 0, bd->desc().ByteWidth);
        }
        return;
    }
    TextureBase* td = textureOf(dst);
    TextureBase* ts = textureOf(src);
    // Textures must match in dimension, size, mip count, array size and bytes per pixel; otherwise
    // nothing is copied.
    if (!td || !ts || td->dimension != ts->dimension || td->width != ts->width || td->height != ts->height ||
        td->depth != ts->depth || td->mipLevels != ts->mipLevels || td->arraySize != ts->arraySize ||
        glFormat(td->format).bytes != glFormat(ts->format).bytes)
        return;
    // Into a staging texture the copy runs on the GPU and Map waits for it, as in Direct3D.
    if (td->usage == D3D11_USAGE_STAGING && ts->usage != D3D11_USAGE_STAGING && td->startCopyFrom(*ts)) return;
    // Completes any earlier pending copy on either texture before their CPU data is read or
    // overwritten.
    td->finishCopy();
    ts->finishCopy();
    // Staging-to-staging copies the CPU bytes, GPU-to-staging reads back, and staging-to-GPU
    // uploads. GPU-to-GPU is handled below.
    for (UINT s = 0; s < td->subresourceCount(); ++s) {
        const UINT mip = s % td->mipLevels;
        if (td->usage == D3D11_USAGE_STAGING && ts->usage == D3D11_USAGE_STAGING) {
            td->cpu[s] = ts->cpu[s];
        } else if (td->usage == D3D11_USAGE_STAGING) {
            ts->read(s, td->cpu[s].data(), td->cpu[s].size());
        } else if (ts->usage == D3D11_USAGE_STAGING) {
            td->write(s, nullptr, ts->cpu[s].data(), ts->rowPitch(mip), ts->depthPitch(mip));
        }
    }
    // GL stores the layers of a 1D array as its height, so that case copies arraySize rows with
    // depth 1. 3D textures copy the mip's depth, and other textures copy arraySize layers.
    if (td->usage != D3D11_USAGE_STAGING && ts->usage != D3D11_USAGE_STAGING) {
        for (UINT mip = 0; mip < td->mipLevels; ++mip) {
            const GLsizei layers = static_cast<GLsizei>(td->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D
                                                            ? td->mipDepth(mip)
                                                            : td->arraySize);
            glCopyImageSubData(ts->name, ts->target, static_cast<GLint>(mip), 0, 0, 0, td->name, td->target,
                               static_cast<GLint>(mip), 0, 0, 0, static_cast<GLsizei>(td->mipWidth(mip)),
                               static_cast<GLsizei>(td->target == GL_TEXTURE_1D_ARRAY ? td->arraySize : td->mipHeight(mip)),
                               td->target == GL_TEXTURE_1D_ARRAY ? 1 : layers);
        }
    }
}

void Context::GenerateMips(ID3D11ShaderResourceView* view) {
    if (!view) return;
    device_->makeCurrent();
    auto* v = impl<ShaderResourceView>(view);
    // Mips are generated only for textures created with the GENERATE_MIPS flag.
    if (v->texture() && (v->texture()->miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS)) glGenerateTextureMipmap(v->name());
}

void Context::Flush() {
    device_->makeCurrent();
    glFlush();
}

void setDrawingSkipped(ID3D11DeviceContext* context, bool skipped) {
    // Assumes the pointer is this file's Context; the warm-pass functions below check with
    // dynamic_cast and return false or do nothing for other contexts.
    if (context) static_cast<Context*>(context)->setDrawingSkipped(skipped);
}

bool beginWarmPass(ID3D11DeviceContext* context) {
    auto* c = dynamic_cast<Context*>(context);
    return c && c->beginWarmPass();
}

void endWarmPass(ID3D11DeviceContext* context) {
    if (auto* c = dynamic_cast<Context*>(context)) c->endWarmPass();
}

}  // namespace lv::gpu
