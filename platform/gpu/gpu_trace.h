#pragma once
// Where this graphics layer spends its time on shaders, for benchmarks: an addition of this layer
// to Direct3D 11. Nothing is measured while no sink is set.

namespace lv::gpu {

enum class TraceKind {
    Translate,  // D3DCompile: HLSL to this layer's bytecode (GLSL and reflection)
    Link,       // one stage compiled and linked into a GL program
    Warm,       // a draw of a warm pass (platform/gpu/warm_pass.h), the driver's code generation in it
    Draw,       // a draw call that kept the calling thread busy 1 ms or more: the driver generated
                // code for it
};

struct TraceEvent {
    TraceKind kind;
    // Translate and Link: the source name and entry point. Warm and Draw: the vertex shader's
    // and the pixel shader's (pixel source and entry empty without a pixel shader).
    const char* source;
    const char* entry;
    const char* pixelSource;
    const char* pixelEntry;
    double wallMs;  // the call's wall time
    double cpuMs;   // the calling thread's CPU time in the call
    bool reused;    // Translate: the result of an identical earlier call; Link: an identical
                    // program made before
};

using TraceSink = void (*)(const TraceEvent& event);

// Sets the sink (null: none). It may be called from several threads at once.
void setTraceSink(TraceSink sink);

}  // namespace lv::gpu
