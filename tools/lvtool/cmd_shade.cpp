// lvtool shade: the shader author's quick check. Compiles a vertex and a pixel entry of a plain
// HLSL file through the graphics layer, draws the full-screen quad once into a float target and
// prints chosen pixels (or writes the picture as a PNG).
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"
#include "platform/gpu/d3dcompiler.h"
#include "platform/os/files.h"
#include "render/device.h"
#include "render/renderer.h"
#include "render/shader_program.h"
#include "render/shader_source.h"
#include "textures/image_texture.h"
#include "tools/lvtool/command.h"

namespace {

// Help line handed to LvCommand. The slot ranges it states follow from the slot counts passed to
// splitSlot in parseOptions.
const char kUsage[] =
    "SOURCE PIXEL_ENTRY [--vs NAME] [--size WxH] [--cb SLOT=v,v,...]... [--tex SLOT=FILE.png]...\n"
    "                    [--sampler SLOT=wrap|clamp]... [--at X,Y]... [--out FILE.png]\n"
    "      SOURCE is a plain HLSL file (not a .shader package; its #include \"name.hlsli\" lines\n"
    "      are resolved from include/ beside it, as the packer does). Compiles its vertex entry (\"VS\"\n"
    "      unless --vs) for vs_4_0 and PIXEL_ENTRY for ps_5_0, draws the full-screen quad (v = 1\n"
    "      at the top) into a WxH R32G32B32A32_FLOAT target (default 4x4) and prints each --at\n"
    "      pixel as four %.6g floats (every pixel, row by row, when neither --at nor --out is\n"
    "      given). --cb fills constant buffer SLOT of both stages, 4 bytes per value: a float\n"
    "      (0.5) or an integer written #7; the size is rounded up to 16. --tex binds a PNG to\n"
    "      pixel resource SLOT; --sampler picks SLOT's sampler (default wrap on every slot).\n"
    "      Compile errors go to standard error with exit code 1; bad arguments exit 2.";

// 4096 x 4096 floats: 256 MiB for the target, as much again for its read-back copy.
constexpr long kMaxPixels = 4096L * 4096L;

// One --cb argument: the slot and the packed bytes, whose length is already a multiple of 16.
struct ConstantArg {
    UINT slot = 0;
    std::vector<unsigned char> bytes;
};
struct TextureArg {
    UINT slot = 0;
    std::string path;
};
struct SamplerArg {
    UINT slot = 0;
    bool clamp = false;
};
// Everything parseOptions gathers. The vectors keep arguments in command-line order, which decides
// which binding wins when a slot is named twice.
struct Options {
    std::string source, pixelEntry, vertexEntry = "VS", out;
    int width = 4, height = 4;
    std::vector<ConstantArg> constants;
    std::vector<TextureArg> textures;
    std::vector<SamplerArg> samplers;
    std::vector<std::pair<int, int>> points;
};

// Every argument error goes through here, so each one yields the exit code 2 that parseOptions
// passes back as its nonzero result.
int usageError(const std::string& message) {
    std::fprintf(stderr, "lvtool shade: %s\n(lvtool --help shows the usage)\n", message.c_str());
    return 2;
}

// Accepts only plain decimal digits, at most nine, so strtol never overflows a long, and signs,
// spaces or "0x" are refused; "16385" with maximum 16384 fails, "0" passes.
bool parseUnsigned(const std::string& text, long maximum, long* value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *value = std::strtol(text.c_str(), nullptr, 10);
    return *value <= maximum;
}

// "SLOT=rest": the slot below `slotCount` and the text after "=".
bool splitSlot(const std::string& arg, UINT slotCount, UINT* slot, std::string* rest) {
    // The text before the first "=" is the slot, checked against slotCount - 1: with a count of
    // 16, "15=clamp" passes and "16=clamp" fails. Everything after the "=" is returned, even when
    // it is empty.
    size_t eq = arg.find('=');
    long value = 0;
    if (eq == std::string::npos || !parseUnsigned(arg.substr(0, eq), static_cast<long>(slotCount) - 1, &value))
        return false;
    *slot = static_cast<UINT>(value);
    *rest = arg.substr(eq + 1);
    return true;
}

// "v,v,...": each value a float or "#int", 4 bytes each, rounded up to 16 bytes.
bool parseConstants(const std::string& list, std::vector<unsigned char>* bytes, std::string* bad) {
    size_t start = 0;
    // The loop runs at least once, so an empty list yields one empty item and fails; so does the
    // empty item left by a trailing or doubled comma.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned char raw[4];
        char* end = nullptr;
        errno = 0;
        if (!item.empty() && item[0] == '#') {
            // Base 0 lets "#0x10" read as hex and "#010" as octal. The range from INT32_MIN to
            // UINT32_MAX admits both signed and unsigned 32-bit values, and "#-1" is stored as the
            // bit pattern 0xFFFFFFFF.
            long long v = std::strtoll(item.c_str() + 1, &end, 0);
            if (item.size() == 1 || *end || errno || v < INT32_MIN || v > UINT32_MAX) {
                *bad = item;
                return false;
            }
            std::uint32_t u = static_cast<std::uint32_t>(v);
            std::memcpy(raw, &u, 4);
        } else {
            // A float must use up the whole item: "0.5" passes, while "0.5x" is reported back
            // through bad.
            float f = std::strtof(item.c_str(), &end);
            if (item.empty() || *end) {
                *bad = item;
                return false;
            }
            std::memcpy(raw, &f, 4);
        }
        bytes->insert(bytes->end(), raw, raw + 4);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Rounds up to the 16-byte multiple a constant buffer size needs: 3 values (12 bytes) become
    // 16, and 5 values (20 bytes) become 32.
    bytes->resize((bytes->size() + 15) / 16 * 16, 0);
    return true;
}

// Returns 0 when the options are complete, otherwise the 2 from usageError, which run returns
// straight away as the exit code.
int parseOptions(int argc, char** argv, Options* o) {
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so that value is
        // never read as an option or as a positional argument.
        auto value = [&](std::string* v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--vs" || a == "--size" || a == "--cb" || a == "--tex" || a == "--sampler" || a == "--at" ||
            a == "--out") {
            if (!value(&v)) return usageError(a + " needs a value");
        }
        if (a == "--vs") {
            o->vertexEntry = v;
        } else if (a == "--size") {
            size_t x = v.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !parseUnsigned(v.substr(0, x), 16384, &w) ||
                !parseUnsigned(v.substr(x + 1), 16384, &h) || w < 1 || h < 1)
                return usageError("--size wants WxH with both from 1 to 16384, not '" + v + "'");
            // Each side may reach 16384 on its own, but the product is capped: 4096x4096 passes,
            // while 4097x4096 is refused.
            if (w * h > kMaxPixels)
                return usageError("--size " + v + " is more than " + std::to_string(kMaxPixels) +
                                  " pixels (the float target and its copy would not fit in memory comfortably)");
            o->width = static_cast<int>(w);
            o->height = static_cast<int>(h);
        } else if (a == "--cb") {
            ConstantArg c;
            std::string list, bad;
            if (!splitSlot(v, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, &c.slot, &list))
                return usageError("--cb wants SLOT=v,v,... with SLOT from 0 to 13, not '" + v + "'");
            if (!parseConstants(list, &c.bytes, &bad))
                return usageError("--cb value '" + bad + "' is neither a float nor #integer");
            o->constants.push_back(std::move(c));
        } else if (a == "--tex") {
            TextureArg t;
            if (!splitSlot(v, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, &t.slot, &t.path) || t.path.empty())
                return usageError("--tex wants SLOT=FILE.png with SLOT from 0 to 127, not '" + v + "'");
            o->textures.push_back(t);
        } else if (a == "--sampler") {
            SamplerArg s;
            std::string mode;
            if (!splitSlot(v, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT, &s.slot, &mode) || (mode != "wrap" && mode != "clamp"))
                return usageError("--sampler wants SLOT=wrap or SLOT=clamp with SLOT from 0 to 15, not '" + v + "'");
            s.clamp = mode == "clamp";
            o->samplers.push_back(s);
        } else if (a == "--at") {
            size_t comma = v.find(',');
            long x = 0, y = 0;
            if (comma == std::string::npos || !parseUnsigned(v.substr(0, comma), 16383, &x) ||
                !parseUnsigned(v.substr(comma + 1), 16383, &y))
                return usageError("--at wants X,Y, not '" + v + "'");
            o->points.emplace_back(static_cast<int>(x), static_cast<int>(y));
        } else if (a == "--out") {
            o->out = v;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return usageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return usageError("wants SOURCE and PIXEL_ENTRY");
    o->source = positional[0];
    o->pixelEntry = positional[1];
    // Points are checked only here, after all options, because --size may follow --at; a point 4,0
    // against the default 4x4 target is refused.
    for (auto [x, y] : o->points)
        if (x >= o->width || y >= o->height)
            return usageError("--at " + std::to_string(x) + "," + std::to_string(y) + " is outside the " +
                              std::to_string(o->width) + "x" + std::to_string(o->height) + " target");
    return 0;
}

// Compiles one entry; on failure the compiler's text goes to standard error.
ID3DBlob* compile(const std::vector<unsigned char>& source, const Options& o, const std::string& entry,
                  const char* target) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The source file's name goes to the compiler so its messages use that name. No defines or
    // include handler are passed, since run resolves the includes before compiling.
    HRESULT hr = D3DCompile(source.data(), source.size(), o.source.c_str(), nullptr, nullptr, entry.c_str(), target,
                            D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors);
    if (errors) {
        std::string text(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        // Messages are printed even when compiling succeeds, and a newline is added only when the
        // text does not end with one.
        if (FAILED(hr) || !text.empty()) std::fprintf(stderr, "%s%s", text.c_str(), text.empty() || text.back() == '\n' ? "" : "\n");
        errors->Release();
    }
    // A success that yields no code counts as a failure, so the caller gets either an owned blob
    // it must release or nullptr after the reason has been printed.
    if (FAILED(hr) || !code) {
        if (code) code->Release();
        std::fprintf(stderr, "lvtool shade: %s: %s entry \"%s\" does not compile (0x%08X)\n", o.source.c_str(), target,
                     entry.c_str(), static_cast<unsigned>(hr));
        return nullptr;
    }
    return code;
}

// Maps a float channel to 8 bits: NaN (for which the first test is false) and values at or below 0
// give 0, 1 and above give 255, and 0.5 gives lround(127.5) = 128.
std::uint8_t toByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

bool writePng(const std::string& path, int width, int height, const std::vector<float>& pixels, std::string* error) {
    FILE* f = lv::openFile(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot open " + path + " for writing: " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * 4);
    // libpng reports errors by jumping back to this setjmp; that path frees the libpng structures
    // and closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        if (error) *error = "cannot write " + path;
        return false;
    }
    png_init_io(png, f);
    // Each pixel is written as 8-bit RGBA without interlacing, one PNG row per target row, top row
    // first.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * 4; ++i) row[i] = toByte(pixels[static_cast<size_t>(y) * width * 4 + i]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes buffered data, so a write failure may only show here.
    if (std::fclose(f) != 0) {
        if (error) *error = "cannot finish " + path;
        return false;
    }
    return true;
}

// Releases a COM object and clears the pointer, so a second call on it does nothing.
template <class T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Everything the draw makes, released on every path out.
struct Scene {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11Buffer* quad = nullptr;
    ID3D11Texture2D* target = nullptr;
    ID3D11Texture2D* staging = nullptr;
    ID3D11RenderTargetView* targetView = nullptr;
    ID3D11SamplerState* wrap = nullptr;
    ID3D11SamplerState* clamp = nullptr;
    std::vector<ID3D11Buffer*> constants;
    std::vector<ID3D11ShaderResourceView*> views;
    // ClearState runs first so the context no longer holds the bound buffers, views, samplers and
    // shaders when they are released; the device is released last of all.
    ~Scene() {
        if (context) context->ClearState();
        // Every buffer from --cb is kept, including one whose slot a later --cb bound again, so
        // each one is released exactly once.
        for (auto*& b : constants) release(b);
        for (auto*& v : views) release(v);
        release(clamp);
        release(wrap);
        release(targetView);
        release(staging);
        release(target);
        release(quad);
        release(layout);
        release(pixelShader);
        release(vertexShader);
        release(context);
        release(device);
    }
};

int failure(const char* what, HRESULT hr) {
    std::fprintf(stderr, "lvtool shade: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

int run(int argc, char** argv) {
    Options o;
    if (int bad = parseOptions(argc, argv, &o)) return bad;

    // The source as it will be packed, its includes resolved (compiler messages name the files).
    std::string text, error;
    if (!flattenShaderSource(o.source, o.source, text, &error)) {
        std::fprintf(stderr, "lvtool shade: %s\n", error.c_str());
        return 1;
    }
    const std::vector<unsigned char> source(text.begin(), text.end());
    // The vertex entry is compiled for vs_4_0 and the pixel entry for ps_5_0; when the second
    // fails, the first blob is released before leaving.
    ID3DBlob* vsCode = compile(source, o, o.vertexEntry, "vs_4_0");
    if (!vsCode) return 1;
    ID3DBlob* psCode = compile(source, o, o.pixelEntry, "ps_5_0");
    if (!psCode) {
        vsCode->Release();
        return 1;
    }

    // From here on, every early return goes through Scene's destructor, which frees whatever has
    // been made so far.
    Scene s;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    // Only feature level 11_0 on the hardware driver is requested, matching the ps_5_0 profile of
    // the pixel shader.
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION,
                                   &s.device, nullptr, &s.context);
    if (FAILED(hr)) {
        vsCode->Release();
        psCode->Release();
        return failure("creating the graphics device", hr);
    }
    hr = s.device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &s.vertexShader);
    // The input layout is made only when the vertex shader was made, because it is checked against
    // the vertex code; the pixel shader is made either way.
    HRESULT layoutHr = SUCCEEDED(hr) ? s.device->CreateInputLayout(quadInputLayout, quadInputLayoutCount,
                                                                   vsCode->GetBufferPointer(), vsCode->GetBufferSize(),
                                                                   &s.layout)
                                     : hr;
    HRESULT psHr = s.device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &s.pixelShader);
    // The compiled blobs are released before the results are checked, so no return path below
    // keeps them.
    vsCode->Release();
    psCode->Release();
    if (FAILED(hr)) return failure("creating the vertex shader", hr);
    if (FAILED(layoutHr))
        return failure("matching the vertex input (POSITION float3, TEXCOORD float2) to the vertex shader", layoutHr);
    if (FAILED(psHr)) return failure("creating the pixel shader", psHr);

    D3D11_BUFFER_DESC quadDesc = {sizeof(fullScreenQuad), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA quadData = {fullScreenQuad, 0, 0};
    if (FAILED(hr = s.device->CreateBuffer(&quadDesc, &quadData, &s.quad))) return failure("creating the quad", hr);

    D3D11_TEXTURE2D_DESC targetDesc = {};
    targetDesc.Width = static_cast<UINT>(o.width);
    targetDesc.Height = static_cast<UINT>(o.height);
    targetDesc.MipLevels = 1;
    targetDesc.ArraySize = 1;
    targetDesc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    targetDesc.SampleDesc.Count = 1;
    targetDesc.Usage = D3D11_USAGE_DEFAULT;
    targetDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
    if (FAILED(hr = s.device->CreateTexture2D(&targetDesc, nullptr, &s.target))) return failure("creating the target", hr);
    if (FAILED(hr = s.device->CreateRenderTargetView(s.target, nullptr, &s.targetView)))
        return failure("creating the target view", hr);
    // The render target cannot be read by the CPU, so a staging copy with the same size and format
    // and with CPU read access is made for the read-back.
    D3D11_TEXTURE2D_DESC stagingDesc = targetDesc;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    if (FAILED(hr = s.device->CreateTexture2D(&stagingDesc, nullptr, &s.staging)))
        return failure("creating the read-back texture", hr);

    // Each constant buffer is bound at its slot in both stages; a later --cb for the same slot
    // replaces the earlier binding.
    for (const ConstantArg& c : o.constants) {
        D3D11_BUFFER_DESC desc = {static_cast<UINT>(c.bytes.size()), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA data = {c.bytes.data(), 0, 0};
        ID3D11Buffer* buffer = nullptr;
        if (FAILED(hr = s.device->CreateBuffer(&desc, &data, &buffer))) return failure("creating a constant buffer", hr);
        s.constants.push_back(buffer);
        s.context->VSSetConstantBuffers(c.slot, 1, &buffer);
        s.context->PSSetConstantBuffers(c.slot, 1, &buffer);
    }
    for (const TextureArg& t : o.textures) {
        std::wstring wide(t.path.begin(), t.path.end());
        ID3D11ShaderResourceView* view = nullptr;
        hr = loadImageTexture(s.device, wide.c_str(), &view);
        if (FAILED(hr) || !view) {
            std::fprintf(stderr, "lvtool shade: cannot load %s as a texture (0x%08X)\n", t.path.c_str(),
                         static_cast<unsigned>(hr));
            return 1;
        }
        s.views.push_back(view);
        // Only the pixel stage gets the texture; a later --tex for the same slot replaces the
        // earlier binding.
        s.context->PSSetShaderResources(t.slot, 1, &view);
    }
    const D3D11_SAMPLER_DESC wrapDesc = engineSamplerDesc(D3D11_TEXTURE_ADDRESS_WRAP);
    const D3D11_SAMPLER_DESC clampDesc = engineSamplerDesc(D3D11_TEXTURE_ADDRESS_CLAMP);
    if (FAILED(hr = s.device->CreateSamplerState(&wrapDesc, &s.wrap)) ||
        FAILED(hr = s.device->CreateSamplerState(&clampDesc, &s.clamp)))
        return failure("creating the samplers", hr);
    // Every sampler slot first gets wrap; then each --sampler in order overrides its slot, so the
    // last one given for a slot wins.
    for (UINT slot = 0; slot < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++slot) s.context->PSSetSamplers(slot, 1, &s.wrap);
    for (const SamplerArg& sa : o.samplers) s.context->PSSetSamplers(sa.slot, 1, sa.clamp ? &s.clamp : &s.wrap);

    const FLOAT clear[4] = {0, 0, 0, 0};
    // Clearing to zero gives 0 0 0 0 to any pixel that the draw leaves untouched.
    s.context->ClearRenderTargetView(s.targetView, clear);
    s.context->OMSetRenderTargets(1, &s.targetView, nullptr);
    const D3D11_VIEWPORT viewport = {0, 0, static_cast<FLOAT>(o.width), static_cast<FLOAT>(o.height), 0, 1};
    s.context->RSSetViewports(1, &viewport);
    const UINT stride = sizeof(QuadVertex), offset = 0;
    s.context->IASetVertexBuffers(0, 1, &s.quad, &stride, &offset);
    s.context->IASetInputLayout(s.layout);
    s.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    s.context->VSSetShader(s.vertexShader, nullptr, 0);
    s.context->PSSetShader(s.pixelShader, nullptr, 0);
    s.context->Draw(4, 0);

    // The copy to the staging texture has to come before Map, and Map then waits until the draw
    // and the copy are done.
    s.context->CopyResource(s.staging, s.target);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(hr = s.context->Map(s.staging, 0, D3D11_MAP_READ, 0, &mapped)) || !mapped.pData)
        return failure("reading the target back", hr);
    std::vector<float> pixels(static_cast<size_t>(o.width) * o.height * 4);
    // Rows are copied one at a time because mapped.RowPitch may be larger than width times 16
    // bytes: a 4-wide row holds 64 bytes of floats, whatever the pitch.
    for (int y = 0; y < o.height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * o.width * 4],
                    static_cast<const unsigned char*>(mapped.pData) + static_cast<size_t>(y) * mapped.RowPitch,
                    static_cast<size_t>(o.width) * 16);
    s.context->Unmap(s.staging, 0);

    // Pixels are stored row by row with four floats each: in a 4x4 target, pixel (1,2) starts at
    // float (2*4+1)*4 = 36.
    auto print = [&](int x, int y) {
        const float* p = &pixels[(static_cast<size_t>(y) * o.width + x) * 4];
        std::printf("%.6g %.6g %.6g %.6g\n", p[0], p[1], p[2], p[3]);
    };
    // Points print in the order given, repeats included. The full dump happens only when neither
    // --at nor --out is present.
    for (auto [x, y] : o.points) print(x, y);
    if (o.points.empty() && o.out.empty())
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x) print(x, y);
    if (!o.out.empty()) {
        std::string error;
        if (!writePng(o.out, o.width, o.height, pixels, &error)) {
            std::fprintf(stderr, "lvtool shade: %s\n", error.c_str());
            return 1;
        }
    }
    // A failed flush of standard output, such as a full disk or a closed pipe, turns into exit
    // code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

LvCommand cmd("shade", kUsage, &run);

}  // namespace
