#pragma once
// Shader programs: a vertex and a pixel shader compiled at start-up from a shader package,
// the input layout that feeds the vertex shader and one constant buffer of a fixed size.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/d3dcommon.h"
#include "render/program_source.h"

struct Renderer;

constexpr UINT maxLayoutElements = 16;

struct ShaderProgram {
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11Buffer* constantBuffer = nullptr;
    ID3D11InputLayout* inputLayout = nullptr;
    // Last-write time of sourcePath when the program was built, in 100-nanosecond units since
    // 1 January 1601; zero when the plain source file is not there.
    std::uint64_t sourceTime = 0;
    std::string sourcePath;
    std::string pixelEntry;
    std::string vertexEntry;
    UINT layoutCount = 0;
    // Semantic names point at the caller's static texts.
    D3D11_INPUT_ELEMENT_DESC layout[maxLayoutElements] = {};
    UINT constantSize = 0;
};

// The 2D layout of every full-screen and 2D program: "POSITION" three floats at byte 0 and
// "TEXCOORD" two floats at byte 12, per vertex, input slot 0.
extern const D3D11_INPUT_ELEMENT_DESC quadInputLayout[2];
constexpr UINT quadInputLayoutCount = 2;

// Reads the shader package of `sourcePath` afresh and compiles `entryPoint` for `target`
// ("vs_4_0" or "ps_5_0"). Returns 0 with the bytecode in *bytecode, or the failure code.
// A compile error (or a package that cannot be read) is shown in a message box captioned
// "Error" and written to the debugger output; `why`, when given, receives the same text.
HRESULT compileShaderPackage(const char* sourcePath, const char* entryPoint, const char* target,
                             ID3DBlob** bytecode, std::string* why = nullptr);

// Starts translating the vertex and pixel entry points of these programs on a worker thread, in
// order, so that the createShaderProgram calls that follow find them translated instead of
// translating them on the caller's thread (D3DCompile keeps what was translated ahead; an entry
// still under way is translated by the caller as well rather than waited for).
// createShaderProgram still reads each package afresh: a package that changed in the meantime is
// translated again. A preparation still running is cancelled first.
void prepareShaderPrograms(std::vector<ShaderProgramSource> programs);
// Waits until the worker has translated everything it was given.
void finishShaderPreparation();
// Stops the worker (what it has not begun stays undone) and waits for it; the end of the process
// does the same.
void cancelShaderPreparation();

// Builds a program on the renderer's device. Never returns null: a program whose build stops
// early comes back with the missing parts null and is not added to the renderer's
// programRegistry; `why`, when given, then says what stopped it (the compiler's text, or the
// device call that failed). A program is complete when programComplete says so.
ShaderProgram* createShaderProgram(Renderer& renderer, const char* sourcePath, const char* pixelEntry,
                                   const char* vertexEntry, const D3D11_INPUT_ELEMENT_DESC* layout, UINT layoutCount,
                                   UINT constantSize, std::string* why = nullptr);
// Both shaders and the input layout are there (the constant buffer's failure is not examined).
inline bool programComplete(const ShaderProgram* program) {
    return program && program->vertexShader && program->pixelShader && program->inputLayout;
}

// Releases the program's device objects (each once) and clears its texts; the owner then
// deletes the record.
void releaseShaderProgram(ShaderProgram* program);
// What an owner does to let a program go: takes it out of the renderer's programRegistry,
// releases it, deletes the record and clears the pointer. Nothing for a null program.
void destroyShaderProgram(Renderer& renderer, ShaderProgram*& program);

// Draws the full-screen quad with the program on the immediate context. Textures, samplers,
// render target, viewport, blend and depth states are the caller's.
void drawFullScreen(const Renderer& renderer, ShaderProgram* program);
