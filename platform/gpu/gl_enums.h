/*
 * Translates Direct3D 11 blend factors, blend ops, comparison functions, stencil ops and primitive
 * topologies into the GL enums that both GL flavours share. Each switch falls back to a neutral
 * value for anything it does not list: GL_ONE, GL_FUNC_ADD, GL_ALWAYS, GL_KEEP, or 0 for
 * topologies. applyDepthStencil uses compare and stencilOp to write a whole depth-stencil
 * description into GL state in one call. It keeps no record of earlier state, so every call sets
 * all of the depth and stencil state again.
 */
#pragma once
// Direct3D 11's enumerations in the GL names that OpenGL 4.5 and OpenGL ES 3.0 share, and the
// depth and stencil tests they set: used by both devices. Internal to the graphics layer.

#include "platform/gpu/d3d11.h"
#include "platform/gpu/gl_formats.h"  // the GL names, in either build

namespace lv::gpu::gl {

// The factors both GLs have; the desktop adds the dual-source ones itself.
inline GLenum blendFactor(D3D11_BLEND b) {
    // The dual-source SRC1 factors are absent here, so on this path they fall to the GL_ONE
    // default. The desktop wrapper in gl_immediate.cpp catches them before calling this function.
    switch (b) {
        case D3D11_BLEND_ZERO: return GL_ZERO;
        case D3D11_BLEND_ONE: return GL_ONE;
        case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
        case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
        case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
        case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
        case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
        // GL's constant colour stands in for D3D's blend factor; its value is set separately with
        // glBlendColor.
        case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
        case D3D11_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

inline GLenum blendOp(D3D11_BLEND_OP o) {
    switch (o) {
        case D3D11_BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3D11_BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3D11_BLEND_OP_MIN: return GL_MIN;
        case D3D11_BLEND_OP_MAX: return GL_MAX;
        // D3D11_BLEND_OP_ADD has no case of its own and reaches GL_FUNC_ADD through the default.
        default: return GL_FUNC_ADD;
    }
}

inline GLenum compare(D3D11_COMPARISON_FUNC f) {
    switch (f) {
        case D3D11_COMPARISON_NEVER: return GL_NEVER;
        case D3D11_COMPARISON_LESS: return GL_LESS;
        case D3D11_COMPARISON_EQUAL: return GL_EQUAL;
        case D3D11_COMPARISON_LESS_EQUAL: return GL_LEQUAL;
        case D3D11_COMPARISON_GREATER: return GL_GREATER;
        case D3D11_COMPARISON_NOT_EQUAL: return GL_NOTEQUAL;
        case D3D11_COMPARISON_GREATER_EQUAL: return GL_GEQUAL;
        // D3D11_COMPARISON_ALWAYS is handled by the default, together with any unlisted value.
        default: return GL_ALWAYS;
    }
}

inline GLenum stencilOp(D3D11_STENCIL_OP o) {
    switch (o) {
        case D3D11_STENCIL_OP_ZERO: return GL_ZERO;
        case D3D11_STENCIL_OP_REPLACE: return GL_REPLACE;
        // The names cross over: D3D's _SAT ops clamp, like GL_INCR and GL_DECR, while D3D's plain
        // INCR and DECR wrap, like GL's _WRAP variants.
        case D3D11_STENCIL_OP_INCR_SAT: return GL_INCR;
        case D3D11_STENCIL_OP_DECR_SAT: return GL_DECR;
        case D3D11_STENCIL_OP_INVERT: return GL_INVERT;
        case D3D11_STENCIL_OP_INCR: return GL_INCR_WRAP;
        case D3D11_STENCIL_OP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// 0 for the topologies neither device draws.
inline GLenum primitive(D3D11_PRIMITIVE_TOPOLOGY t) {
    switch (t) {
        case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: return GL_POINTS;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: return GL_LINES;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: return GL_LINE_STRIP;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: return GL_TRIANGLES;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        // Adjacency, patch-list and undefined topologies return 0, and Draw and DrawIndexed skip
        // the draw on 0.
        default: return 0;
    }
}

// Sets GL's depth and stencil tests as the description says.
inline void applyDepthStencil(const D3D11_DEPTH_STENCIL_DESC& d, UINT stencilRef) {
    if (d.DepthEnable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(compare(d.DepthFunc));
        // Writes stay on only for D3D11_DEPTH_WRITE_MASK_ALL; any other value turns them off.
        glDepthMask(d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);  // also no depth writes, as on Direct3D
    }
    if (d.StencilEnable) {
        glEnable(GL_STENCIL_TEST);
        // The reference is masked to the 8-bit stencil range, so 0x1FF becomes 0xFF.
        const GLint ref = static_cast<GLint>(stencilRef & 0xFF);
        // D3D has one read mask for both faces, so the same mask goes to the front and back calls.
        glStencilFuncSeparate(GL_FRONT, compare(d.FrontFace.StencilFunc), ref, d.StencilReadMask);
        glStencilFuncSeparate(GL_BACK, compare(d.BackFace.StencilFunc), ref, d.StencilReadMask);
        glStencilOpSeparate(GL_FRONT, stencilOp(d.FrontFace.StencilFailOp), stencilOp(d.FrontFace.StencilDepthFailOp),
                            stencilOp(d.FrontFace.StencilPassOp));
        glStencilOpSeparate(GL_BACK, stencilOp(d.BackFace.StencilFailOp), stencilOp(d.BackFace.StencilDepthFailOp),
                            stencilOp(d.BackFace.StencilPassOp));
        // D3D has one write mask as well; glStencilMask sets it for both faces.
        glStencilMask(d.StencilWriteMask);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
}

}  // namespace lv::gpu::gl
