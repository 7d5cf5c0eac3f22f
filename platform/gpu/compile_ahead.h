#pragma once
// Translating shaders ahead: an addition of this graphics layer to the HLSL compiler.

#include <cstddef>

#include "platform/gpu/d3dcommon.h"

namespace lv::gpu {

// Translates as D3DCompile(source, size, sourceName, no defines, no include handler, entry,
// target, flags, 0) would, and keeps the result for the D3DCompile call that will ask for it;
// does nothing when that translation is kept already or under way on another thread. For a
// worker thread that works ahead of the thread that creates the shaders.
void translateAhead(const void* source, std::size_t size, const char* sourceName, const char* entry,
                    const char* target, UINT flags);

}  // namespace lv::gpu
