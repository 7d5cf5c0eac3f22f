#pragma once
// Beyond Direct3D 11, for hosts of the engine (not the engine itself).

struct ID3D11DeviceContext;

namespace lv::gpu {

// While `skipped` is set, Draw, DrawIndexed and the render-target and depth clears on `context`
// do nothing; every other call records its state exactly as before. For running frames only for
// the state they leave behind (bindings, and whatever the engine keeps on the CPU), at the cost
// of their CPU work and none of their pixels. Null is ignored.
void setDrawingSkipped(ID3D11DeviceContext* context, bool skipped);

}  // namespace lv::gpu
