#pragma once
// Our DDS writer: legacy DDS headers (no DX10 extension), mip chains, and a BC1 block encoder.

#include <array>
#include <cstdint>
#include <vector>

#include "tools/texgen/image.h"

namespace ddsgen {

using texgen::Image;

// Header constants of the DDS container (published values).
constexpr std::uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr std::uint32_t kFourCcDxt1 = 0x31545844;  // "DXT1"
constexpr std::uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8;
constexpr std::uint32_t kFlagPixelFormat = 0x1000, kFlagMipMapCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr std::uint32_t kPfAlphaPixels = 0x1, kPfFourCc = 0x4, kPfRgb = 0x40;
constexpr std::uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr std::uint32_t kCaps2CubeAllFaces = 0xFE00;  // cube map bit 0x200 and the six face bits

// Halves an image (box filter) until 1 x 1; level 0 is the image itself. Sizes must be powers of two.
std::vector<Image> mipChain(const Image& top);

// BC1 (DXT1) in four-colour mode: two RGB565 end points and 2-bit indices, opaque.
std::array<std::uint8_t, 8> encodeBc1Block(const std::uint8_t rgba[64]);
void decodeBc1Block(const std::uint8_t block[8], std::uint8_t rgba[64]);
// A whole level, blocks in rows; edges of levels smaller than 4 x 4 repeat the last texel.
std::vector<std::uint8_t> encodeBc1(const Image& level);

// Complete files.
std::vector<std::uint8_t> ddsBc1Texture2D(const std::vector<Image>& mips);
std::vector<std::uint8_t> ddsRgba8Cube(const std::array<std::vector<Image>, 6>& faceMips);

// The two environment textures the demo reads.
Image makeSeafloor();                    // 512 x 512, tileable sand
std::array<Image, 6> makeLobbyCube();    // 256 x 256 faces: +X, -X, +Y, -Y, +Z, -Z
constexpr int kSeafloorSize = 512;
constexpr int kLobbyFaceSize = 256;

}  // namespace ddsgen
