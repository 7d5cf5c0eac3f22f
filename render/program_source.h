#pragma once
// A shader program as its owner creates it (see render/shader_program.h).

struct ShaderProgramSource {
    const char* sourcePath;
    const char* pixelEntry;
    const char* vertexEntry;
};
