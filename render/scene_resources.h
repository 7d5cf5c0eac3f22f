#pragma once
// The constant buffers shared by all shaders (transform, material, frame) and the default
// texture of 3D drawing, held in the Renderer.

#include <cstdint>
#include <string>

struct Renderer;
struct FrameState;

constexpr std::uint32_t transformConstantsSize = 288;
constexpr std::uint32_t materialConstantsSize = 96;
constexpr std::uint32_t frameConstantsSize = 528;

// Creates transformConstantsBuffer, materialConstantsBuffer and frameConstantsBuffer (stopping at
// the first failure), then defaultTexture from kDefaultTextureFile when the device exists.
// A failure leaves its field (and those after it) null and returns false, with `why` (when given)
// naming what is missing; the drawing that uses them passes over a null one.
bool createSceneResources(Renderer& renderer, std::string* why = nullptr);

// Releases transformConstantsBuffer, materialConstantsBuffer, frameConstantsBuffer and
// defaultTexture in that order, each once and only if present.
void releaseSceneResources(Renderer& renderer);

// Copies the frame's sceneId and bands into a frame-constants block, replaces the whole frame
// constant buffer with it and binds the buffer to pixel-shader constant slot 2.
void uploadFrameConstants(const Renderer& renderer, const FrameState& frame);
