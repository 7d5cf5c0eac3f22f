#pragma once
// Readying the driver ahead of time: an addition of this graphics layer to Direct3D 11.
//
// The driver builds the machine code of a program the first time it is drawn with a new
// combination of state (target formats, depth buffer and depth-stencil state, blend state, the
// kind and format of each texture and the state of each sampler). Between beginWarmPass and
// endWarmPass every draw on the context is made in its full state but covers no pixel, so
// that code is built then, and the same draw made later finds it ready. Clears are skipped;
// every other call works as usual (constant buffers and dynamic buffers written during the pass
// keep what was written). At endWarmPass every binding of the context is back to what it was
// at beginWarmPass.

#include "platform/gpu/d3d11.h"

namespace lv::gpu {

// False, with nothing changed, when the context is not one of this layer's or a pass runs.
bool beginWarmPass(ID3D11DeviceContext* context);
void endWarmPass(ID3D11DeviceContext* context);

}  // namespace lv::gpu
