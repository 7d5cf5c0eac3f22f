#pragma once
// The records of the render and post layers, without the engine's state: what the render, 2D
// drawing and post-process tests draw with (the layers below the shell never see its state).

#include "post/post_processor.h"
#include "render/frame_state.h"
#include "render/renderer.h"

struct TestRenderState : FrameState {
    Renderer renderer;
    PostProcessor postProcessor;
};

inline TestRenderState testState;
