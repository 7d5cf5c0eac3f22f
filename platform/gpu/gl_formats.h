#pragma once
// How each DXGI format is held in OpenGL. Internal to the graphics layer.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

// EXT_texture_sRGB's compressed formats (not part of the core header).
#ifndef GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT 0x8C4D
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT 0x8C4F
#endif

#include "platform/gpu/dxgiformat.h"

namespace lv::gpu {

enum class FormatKind : unsigned char { Float, Unorm, Snorm, Uint, Sint, Depth, DepthStencil, Compressed };

struct GlFormat {
    DXGI_FORMAT dxgi = DXGI_FORMAT_UNKNOWN;
    GLenum internalFormat = 0;  // sized internal format (0: GL cannot hold the format)
    GLenum uploadFormat = 0;    // pixel transfer format (0 for compressed)
    GLenum uploadType = 0;      // pixel transfer type (0 for compressed)
    unsigned bytes = 0;         // bytes per pixel, or per 4x4 block when compressed
    FormatKind kind = FormatKind::Unorm;
    bool renderable = false;    // usable as a render target
    bool srgb = false;
    bool typeless = false;      // storage only; views pick a typed twin
    // Texture swizzle for formats GL has no direct twin of (A8, BGRX); all 0 = identity.
    GLint swizzle[4] = {0, 0, 0, 0};
    // Vertex-input description (components 0: not a vertex format).
    int vertexComponents = 0;
    GLenum vertexType = 0;
    bool vertexNormalized = false;
    bool vertexInteger = false;
    bool vertexBgra = false;
};

// The description of a format; internalFormat == 0 when GL cannot hold it.
const GlFormat& glFormat(DXGI_FORMAT format);
bool isCompressed(DXGI_FORMAT format);
// Bytes from one row (one row of 4x4 blocks) to the next, for a tightly packed surface.
unsigned rowPitchOf(DXGI_FORMAT format, unsigned width);
// Number of rows (block rows) of a surface of the given height.
unsigned rowCountOf(DXGI_FORMAT format, unsigned height);
// True when a view of `view` format may look at storage made with `storage` format (same
// format, a typeless storage and its typed twins, or the sRGB/linear pair).
bool viewCompatible(DXGI_FORMAT storage, DXGI_FORMAT view);
// The depth format a typeless depth storage format stands for, when it is one.
DXGI_FORMAT depthTwin(DXGI_FORMAT format);

}  // namespace lv::gpu
