// Shader programs built from shader packages, and the full-screen pass every effect shares.
#include "render/shader_program.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "platform/gpu/compile_ahead.h"
#include "platform/gpu/d3dcompiler.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"
#include "render/renderer.h"
#include "render/shader_package.h"

// TEXCOORD starts at byte 12, right after the three 4-byte POSITION floats.
const D3D11_INPUT_ELEMENT_DESC quadInputLayout[2] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

namespace {

// Shows a build error the way every shader error is shown: an OK box captioned "Error" with
// no owner, and the same text on the debugger output.
void reportError(const std::string& text) {
    // The box has no owner window and blocks this thread until it is closed.
    MessageBoxA(nullptr, text.c_str(), "Error", MB_OK);
    OutputDebugStringA(text.c_str());
    // A newline is added only when the text lacks one, so successive messages stay on separate
    // debugger lines.
    if (text.empty() || text.back() != '\n') OutputDebugStringA("\n");
}

std::string blobText(ID3DBlob* blob) {
    const char* p = static_cast<const char*>(blob->GetBufferPointer());
    std::size_t n = blob->GetBufferSize();
    if (!p) return {};
    while (n > 0 && p[n - 1] == '\0') --n;
    return std::string(p, n);
}

// Last-write time of a plain file as a file time (100 ns since 1601-01-01); 0 if it cannot
// be opened for reading.
std::uint64_t lastWriteTime(const char* path) {
    FILE* f = lv::openFile(path, "rb");
    if (!f) return 0;
    struct stat st = {};
    std::uint64_t result = 0;
    // A negative time (before 1970) leaves the result 0. Worked example: an mtime of 0 gives
    // 11644473600 * 10^7 = 116444736000000000.
    if (fstat(fileno(f), &st) == 0 && st.st_mtime >= 0) {
        constexpr std::uint64_t secondsFrom1601To1970 = 11644473600ull;
        result = (static_cast<std::uint64_t>(st.st_mtime) + secondsFrom1601To1970) * 10000000ull +
                 static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100u;
    }
    std::fclose(f);
    return result;
}

// The worker of prepareShaderPrograms; stopped when the next preparation starts and at the end of
// the process.
class Preparation {
public:
    // For the static instance this runs at process exit, so the worker is stopped and joined
    // before the process ends.
    ~Preparation() { cancel(); }
    void start(std::vector<ShaderProgramSource> programs) {
        // A preparation already running is stopped and joined before the flag is reset, so at most
        // one worker exists.
        cancel();
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        (void)programs;  // no threads in this build: everything is translated when it is needed
#else
        stop_ = false;
        // The list is moved into the lambda, so the worker owns it; only stop_ is shared with
        // other threads.
        worker_ = std::thread([this, list = std::move(programs)] {
            for (const ShaderProgramSource& p : list) {
                std::string hlsl;
                // stop_ is checked before each program and between its two entry points, so a
                // cancel waits for at most one translation in progress.
                if (stop_) break;
                // Programs without a source, or whose package cannot be read, are skipped;
                // compileShaderPackage reports that failure when the program is built.
                if (!p.sourcePath || !readShaderPackage(p.sourcePath, hlsl)) continue;
                // The targets and flag match the ones compileShaderPackage is called with from
                // createShaderProgram, so the work done ahead is the translation asked for later.
                translate(hlsl, p.sourcePath, p.vertexEntry, "vs_4_0");
                if (stop_) break;
                translate(hlsl, p.sourcePath, p.pixelEntry, "ps_5_0");
            }
        });
#endif
    }
    void finish() {
        // Joining again does nothing, because a joined thread is no longer joinable.
        if (worker_.joinable()) worker_.join();
    }
    void cancel() {
        // The flag is set before joining, so the worker stops at its next check.
        stop_ = true;
        finish();
    }

private:
    // The translation compileShaderPackage will ask D3DCompile for, kept there. A package that
    // cannot be read is left for the caller to report.
    static void translate(const std::string& hlsl, const char* sourcePath, const char* entry, const char* target) {
        if (entry) lv::gpu::translateAhead(hlsl.data(), hlsl.size(), sourcePath, entry, target, D3DCOMPILE_ENABLE_STRICTNESS);
    }
    std::thread worker_;
    std::atomic<bool> stop_{false};
};

Preparation& preparation() {
    // As a function-local static it is built on first use and destroyed at exit, where its
    // destructor cancels the worker.
    static Preparation p;
    return p;
}

}  // namespace

void prepareShaderPrograms(std::vector<ShaderProgramSource> programs) { preparation().start(std::move(programs)); }

void finishShaderPreparation() { preparation().finish(); }

void cancelShaderPreparation() { preparation().cancel(); }

HRESULT compileShaderPackage(const char* sourcePath, const char* entryPoint, const char* target,
                             ID3DBlob** bytecode, std::string* why) {
    // Cleared first, so every failure leaves *bytecode null.
    if (bytecode) *bytecode = nullptr;
    if (!sourcePath || !entryPoint || !target || !bytecode) {
        if (why) *why = "no source, entry point, target or bytecode to compile";
        return E_INVALIDARG;
    }

    // The package is read and inflated afresh for every compile.
    std::string hlsl;
    std::string readError;
    if (!readShaderPackage(sourcePath, hlsl, &readError)) {
        // Used when readShaderPackage gave no text, so the box never shows an empty message.
        const std::string text = readError.empty() ? std::string(sourcePath) + ": cannot read the shader package" : readError;
        reportError(text);
        if (why) *why = text;
        return E_FAIL;
    }

    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    // No defines and no include handler are passed, so the package text must be self-contained.
    // packShaderSource inlines includes before packing.
    HRESULT hr = D3DCompile(hlsl.data(), hlsl.size(), sourcePath, nullptr, nullptr, entryPoint, target,
                            D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &messages);
    if (FAILED(hr)) {
        // This default stays when the compiler gives no messages, and then nothing is shown.
        // Otherwise the compiler text replaces it and is shown.
        std::string text = std::string(sourcePath) + ": " + entryPoint + " (" + target + ") does not compile";
        if (messages) {
            text = blobText(messages);
            reportError(text);
            messages->Release();
        }
        if (code) code->Release();
        if (why) *why = text;
        return hr;
    }
    // Warnings are dropped without being shown.
    if (messages) messages->Release();  // warnings
    if (!code) {
        if (why) *why = std::string(sourcePath) + ": " + entryPoint + " (" + target + ") gave no bytecode";
        return E_FAIL;
    }
    *bytecode = code;
    return S_OK;
}

ShaderProgram* createShaderProgram(Renderer& renderer, const char* sourcePath, const char* pixelEntry,
                                   const char* vertexEntry, const D3D11_INPUT_ELEMENT_DESC* layout, UINT layoutCount,
                                   UINT constantSize, std::string* why) {
    // The record is allocated before any check, so every path returns one; only the path that gets
    // past every shader step registers it.
    auto* program = new ShaderProgram();
    ID3D11Device* device = renderer.device;
    const std::string name = sourcePath ? sourcePath : "(no source)";
    auto stop = [&](const std::string& text) {
        if (why) *why = text;
        return program;
    };
    auto failed = [&](const char* call, HRESULT hr) {
        char code[16];
        // The HRESULT is shown as eight hex digits; E_FAIL, for example, appears as 0x80004005.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return stop(name + ": " + call + " failed (" + code + ")");
    };
    if (!device) return stop(name + ": no graphics device");
    // A null layout is allowed only with a count of 0.
    if (!sourcePath || !pixelEntry || !vertexEntry || (!layout && layoutCount > 0))
        return stop(name + ": no source, entry point or input layout given");
    if (layoutCount > maxLayoutElements) {
        // The record holds at most 16 elements; a longer list is a programming error, not
        // something to copy past the end of the array.
        const std::string text = name + ": input layout of " + std::to_string(layoutCount) + " elements (at most 16)";
        OutputDebugStringA((text + "\n").c_str());
        return stop(text);
    }

    ID3DBlob* code = nullptr;
    // compileShaderPackage has already filled `why` and shown any compiler text.
    if (FAILED(compileShaderPackage(sourcePath, vertexEntry, "vs_4_0", &code, why))) return program;
    HRESULT hr = device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                            &program->vertexShader);
    if (FAILED(hr)) {
        // Reset after a failed create, so the record holds no leftover value.
        program->vertexShader = nullptr;
        code->Release();
        return failed("CreateVertexShader", hr);
    }
    // The input layout is matched against the vertex shader's bytecode, so the blob is released
    // only after this call.
    hr = device->CreateInputLayout(layout, layoutCount, code->GetBufferPointer(), code->GetBufferSize(),
                                   &program->inputLayout);
    code->Release();
    if (FAILED(hr)) {
        program->inputLayout = nullptr;
        return failed("CreateInputLayout", hr);
    }

    if (FAILED(compileShaderPackage(sourcePath, pixelEntry, "ps_5_0", &code, why))) return program;
    hr = device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &program->pixelShader);
    code->Release();
    if (FAILED(hr)) {
        program->pixelShader = nullptr;
        return failed("CreatePixelShader", hr);
    }

    D3D11_BUFFER_DESC bufferDesc = {};
    bufferDesc.ByteWidth = constantSize;
    bufferDesc.Usage = D3D11_USAGE_DEFAULT;
    bufferDesc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    bufferDesc.CPUAccessFlags = 0;
    bufferDesc.MiscFlags = 0;
    // A failed constant buffer is left null and does not stop the build; programComplete does not
    // look at it.
    if (FAILED(device->CreateBuffer(&bufferDesc, nullptr, &program->constantBuffer))) program->constantBuffer = nullptr;

    // Recorded at build time. It is 0 when the plain source file cannot be opened.
    program->sourceTime = lastWriteTime(sourcePath);
    program->sourcePath = sourcePath;
    program->pixelEntry = pixelEntry;
    program->vertexEntry = vertexEntry;
    program->constantSize = constantSize;
    program->layoutCount = layoutCount;
    // The descriptors are copied shallowly, so their semantic name pointers must outlive the
    // program.
    for (UINT i = 0; i < layoutCount; ++i) program->layout[i] = layout[i];

    // Only a program that got past every shader step is registered.
    renderer.programRegistry.push_back(program);
    return program;
}

// Each pointer is nulled after Release, so a second call releases nothing again.
void releaseShaderProgram(ShaderProgram* program) {
    if (!program) return;
    if (program->vertexShader) {
        program->vertexShader->Release();
        program->vertexShader = nullptr;
    }
    if (program->pixelShader) {
        program->pixelShader->Release();
        program->pixelShader = nullptr;
    }
    if (program->constantBuffer) {
        program->constantBuffer->Release();
        program->constantBuffer = nullptr;
    }
    if (program->inputLayout) {
        program->inputLayout->Release();
        program->inputLayout = nullptr;
    }
    program->vertexEntry.clear();
    program->pixelEntry.clear();
    program->sourcePath.clear();
}

void destroyShaderProgram(Renderer& renderer, ShaderProgram*& program) {
    if (!program) return;
    std::vector<ShaderProgram*>& registry = renderer.programRegistry;
    // Erase-remove drops every registry entry for this program before the record is freed.
    registry.erase(std::remove(registry.begin(), registry.end(), program), registry.end());
    releaseShaderProgram(program);
    delete program;
    // The caller's pointer is cleared through the reference.
    program = nullptr;
}

void drawFullScreen(const Renderer& r, ShaderProgram* program) {
    ID3D11DeviceContext* context = r.context;
    if (!context || !program) return;
    ID3D11Buffer* vertexBuffer = r.screenQuadBuffer;
    // The stride is one QuadVertex, and with offset 0 the quad starts at the beginning of the
    // buffer.
    const UINT stride = sizeof(QuadVertex);
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    context->IASetInputLayout(program->inputLayout);
    // Four vertices drawn as a triangle strip give the two triangles that cover the screen.
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(program->vertexShader, nullptr, 0);
    // The one constant buffer is bound to slot 0 of both stages, so both shaders read the same
    // data.
    context->VSSetConstantBuffers(0, 1, &program->constantBuffer);
    context->PSSetShader(program->pixelShader, nullptr, 0);
    context->PSSetConstantBuffers(0, 1, &program->constantBuffer);
    context->Draw(4, 0);
}
