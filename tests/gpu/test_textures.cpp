// Texture formats, orientation, arrays, cube maps, volumes, initial-data pitches, updates,
// dynamic resources and render-target precision.

#include <cmath>

#include "gpu_fixture.h"

namespace {

// Each read goes through run: the pixel-shader text is appended to kPassVS, compiled and drawn
// over a 1 x 1 target, so a single texel or sample comes back as that pixel's colour.
class GpuTextures : public GpuTest {
protected:
    // Loads texel (x, y) of slot 0 into an RGBA32F pixel.
    Color load2D(ID3D11ShaderResourceView* view, int x, int y) {
        // The coordinates are written into the shader source, so each call compiles its own
        // program. The third Load component selects mip 0.
        return run(view, "Texture2D T : register(t0);\nfloat4 PS(PSIn i) : SV_Target { return T.Load(int3(" +
                             std::to_string(x) + "," + std::to_string(y) + ",0)); }");
    }
    Color run(ID3D11ShaderResourceView* view, const std::string& ps, ID3D11SamplerState* sampler = nullptr) {
        Program p;
        // When the build fails, this returns (-1, -1, -1, -1) without binding or drawing anything.
        if (!makeProgram(std::string(kPassVS) + ps, "PS", p)) return {-1, -1, -1, -1};
        context->PSSetShaderResources(0, 1, &view);
        // With no sampler given, slot s0 is set to null. Load-only shaders need no sampler.
        context->PSSetSamplers(0, 1, &sampler);
        Target t;
        makeTarget(t, 1, 1);
        drawQuad(p, t);
        return pixel(t, 0, 0);
    }
};

// Piecewise sRGB decoding: a linear segment up to 0.04045, a 2.4 power above it. Worked example:
// k128 (about 0.502) gives ((0.502 + 0.055) / 1.055)^2.4, about 0.2159.
float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// BC7 mode 6 block with both endpoints equal: every texel is (r, g, b, a) * 2 + 1 (P bit 1).
std::vector<unsigned char> bc7Mode6(unsigned r, unsigned g, unsigned b, unsigned a) {
    // Sixteen zero bytes hold the block's 128 bits, so only bits equal to 1 need writing.
    std::vector<unsigned char> block(16, 0);
    unsigned bit = 0;
    // Writes count bits of value, least significant first, at the running bit cursor. Bit n of the
    // block is bit n % 8 of byte n / 8.
    auto put = [&](unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++bit)
            if (value & (1u << i)) block[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    };
    // Six zero bits followed by a one form the mode field for mode 6.
    put(1u << 6, 7);
    // These are two 7-bit endpoints per channel, in the order R0 R1 G0 G1 B0 B1 A0 A1. Because the
    // endpoints are equal, every index yields the same colour. Only 65 bits are written, and the
    // index bits left at 0 select endpoint 0.
    for (unsigned v : {r, r, g, g, b, b, a, a}) put(v, 7);
    // These are the P bits of the two endpoints. Each becomes the low bit of its endpoint, turning
    // a 7-bit v into 2v + 1. Worked example: r 127 becomes 255 (1.0), g 63 becomes 127, b 0
    // becomes 1.
    put(1, 1);
    put(1, 1);
    return block;  // indices stay 0
}

// size 1 means one texel repeated over a 1 x 1 texture, and size 4 means the bytes are one 4 x 4
// compressed block. FormatRoundTrips tells the two kinds apart by size alone. A tolerance of 0
// demands exact equality.
struct FormatCase {
    const char* name;
    DXGI_FORMAT format;
    std::vector<unsigned char> bytes;  // one texel, or one 4x4 block
    UINT size;                         // texture width and height
    Color expect;
    float tolerance;
};

// Copies the values' bytes as they lie in memory. u16 does the same for 16-bit values.
std::vector<unsigned char> floats(std::initializer_list<float> v) {
    std::vector<unsigned char> b(v.size() * 4);
    std::memcpy(b.data(), v.begin(), b.size());
    return b;
}
std::vector<unsigned char> u16(std::initializer_list<std::uint16_t> v) {
    std::vector<unsigned char> b(v.size() * 2);
    std::memcpy(b.data(), v.begin(), b.size());
    return b;
}
// Splits v into four bytes, least significant first, so packed formats find each field at the bit
// position its shift expression gives.
std::vector<unsigned char> u32(std::uint32_t v) { return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)}; }

// UNORM readings of the bytes 128 and 64.
const float k128 = 128.0f / 255.0f, k64 = 64.0f / 255.0f;

// Every format the texture loaders produce, read back through a shader.
const FormatCase kFormats[] = {
    {"R32G32B32A32_FLOAT", DXGI_FORMAT_R32G32B32A32_FLOAT, floats({1.5f, -2, 1e20f, 0.25f}), 1, {1.5f, -2, 1e20f, 0.25f}, 0},
    {"R32G32B32_FLOAT", DXGI_FORMAT_R32G32B32_FLOAT, floats({1.5f, -2, 3}), 1, {1.5f, -2, 3, 1}, 0},
    {"R16G16B16A16_FLOAT", DXGI_FORMAT_R16G16B16A16_FLOAT, u16({0x3C00, 0xC000, 0x3800, 0x7BFF}), 1, {1, -2, 0.5f, 65504}, 0},
    {"R16G16B16A16_UNORM", DXGI_FORMAT_R16G16B16A16_UNORM, u16({65535, 0, 32768, 16384}), 1,
     {1, 0, 32768 / 65535.0f, 16384 / 65535.0f}, 1e-6f},
    {"R16G16B16A16_SNORM", DXGI_FORMAT_R16G16B16A16_SNORM, u16({32767, 0x8001, 0, 16384}), 1, {1, -1, 0, 16384 / 32767.0f}, 1e-6f},
    {"R32G32_FLOAT", DXGI_FORMAT_R32G32_FLOAT, floats({3, 4}), 1, {3, 4, 0, 1}, 0},
    {"R8G8B8A8_UNORM", DXGI_FORMAT_R8G8B8A8_UNORM, {255, 0, 128, 64}, 1, {1, 0, k128, k64}, 1e-6f},
    {"R8G8B8A8_UNORM_SRGB", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {255, 0, 128, 64}, 1, {1, 0, srgbToLinear(k128), k64}, 2e-3f},
    {"B8G8R8A8_UNORM", DXGI_FORMAT_B8G8R8A8_UNORM, {255, 0, 128, 64}, 1, {k128, 0, 1, k64}, 1e-6f},
    {"B8G8R8A8_UNORM_SRGB", DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, {255, 0, 128, 64}, 1, {srgbToLinear(k128), 0, 1, k64}, 2e-3f},
    {"B8G8R8X8_UNORM ignores alpha", DXGI_FORMAT_B8G8R8X8_UNORM, {255, 0, 128, 7}, 1, {k128, 0, 1, 1}, 1e-6f},
    {"B8G8R8X8_UNORM_SRGB", DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, {255, 0, 128, 7}, 1, {srgbToLinear(k128), 0, 1, 1}, 2e-3f},
    {"R10G10B10A2_UNORM", DXGI_FORMAT_R10G10B10A2_UNORM, u32(1023u | (0u << 10) | (512u << 20) | (1u << 30)), 1,
     {1, 0, 512 / 1023.0f, 1 / 3.0f}, 1e-6f},
    {"B5G6R5_UNORM", DXGI_FORMAT_B5G6R5_UNORM, u16({static_cast<std::uint16_t>((31 << 11) | (0 << 5) | 16)}), 1,
     {1, 0, 16 / 31.0f, 1}, 1e-6f},
    {"B5G5R5A1_UNORM", DXGI_FORMAT_B5G5R5A1_UNORM, u16({static_cast<std::uint16_t>((1 << 15) | (31 << 10) | (16 << 5))}), 1,
     {1, 16 / 31.0f, 0, 1}, 1e-6f},
    {"B4G4R4A4_UNORM", DXGI_FORMAT_B4G4R4A4_UNORM, u16({static_cast<std::uint16_t>((15 << 12) | (8 << 8) | (0 << 4) | 15)}), 1,
     {8 / 15.0f, 0, 1, 1}, 1e-6f},
    {"R16G16_UNORM", DXGI_FORMAT_R16G16_UNORM, u16({65535, 0}), 1, {1, 0, 0, 1}, 1e-6f},
    {"R16G16_FLOAT", DXGI_FORMAT_R16G16_FLOAT, u16({0x3C00, 0x3800}), 1, {1, 0.5f, 0, 1}, 0},
    {"R32_FLOAT", DXGI_FORMAT_R32_FLOAT, floats({-7.25f}), 1, {-7.25f, 0, 0, 1}, 0},
    {"R16_FLOAT", DXGI_FORMAT_R16_FLOAT, u16({0x3800}), 1, {0.5f, 0, 0, 1}, 0},
    {"R16_UNORM", DXGI_FORMAT_R16_UNORM, u16({32768}), 1, {32768 / 65535.0f, 0, 0, 1}, 1e-6f},
    {"R8G8_UNORM", DXGI_FORMAT_R8G8_UNORM, {255, 128}, 1, {1, k128, 0, 1}, 1e-6f},
    {"R8_UNORM", DXGI_FORMAT_R8_UNORM, {128}, 1, {k128, 0, 0, 1}, 1e-6f},
    {"A8_UNORM", DXGI_FORMAT_A8_UNORM, {128}, 1, {0, 0, 0, k128}, 1e-6f},
    // BC1 with colour0 = pure red (0xF800) > colour1 = blue, every index 0.
    {"BC1_UNORM", DXGI_FORMAT_BC1_UNORM, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 4, {1, 0, 0, 1}, 1e-6f},
    // colour0 red 16/31 (expanded to 132/255).
    {"BC1_UNORM_SRGB", DXGI_FORMAT_BC1_UNORM_SRGB, {0x00, 0x80, 0x00, 0x00, 0, 0, 0, 0}, 4, {srgbToLinear(132 / 255.0f), 0, 0, 1},
     3e-3f},
    {"BC2_UNORM", DXGI_FORMAT_BC2_UNORM, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 4,
     {1, 0, 0, 7 / 15.0f}, 1e-6f},
    {"BC2_UNORM_SRGB", DXGI_FORMAT_BC2_UNORM_SRGB,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00, 0, 0, 0, 0}, 4,
     {srgbToLinear(132 / 255.0f), 0, 0, 1}, 3e-3f},
    {"BC3_UNORM", DXGI_FORMAT_BC3_UNORM, {128, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 4, {1, 0, 0, k128}, 1e-6f},
    {"BC3_UNORM_SRGB", DXGI_FORMAT_BC3_UNORM_SRGB, {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80, 0x00, 0x00, 0, 0, 0, 0}, 4,
     {srgbToLinear(132 / 255.0f), 0, 0, 1}, 3e-3f},
    {"BC4_UNORM", DXGI_FORMAT_BC4_UNORM, {128, 0, 0, 0, 0, 0, 0, 0}, 4, {k128, 0, 0, 1}, 1e-6f},
    {"BC4_SNORM", DXGI_FORMAT_BC4_SNORM, {0x81, 0, 0, 0, 0, 0, 0, 0}, 4, {-1, 0, 0, 1}, 1e-6f},
    {"BC5_UNORM", DXGI_FORMAT_BC5_UNORM, {255, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0}, 4, {1, k128, 0, 1}, 1e-6f},
    {"BC5_SNORM", DXGI_FORMAT_BC5_SNORM, {127, 0, 0, 0, 0, 0, 0, 0, 0x81, 0, 0, 0, 0, 0, 0, 0}, 4, {1, -1, 0, 1}, 1e-6f},
    {"BC7_UNORM", DXGI_FORMAT_BC7_UNORM, bc7Mode6(127, 63, 0, 127), 4, {1, 127 / 255.0f, 1 / 255.0f, 1}, 1e-6f},
    {"BC7_UNORM_SRGB", DXGI_FORMAT_BC7_UNORM_SRGB, bc7Mode6(63, 0, 0, 127), 4, {srgbToLinear(127 / 255.0f), srgbToLinear(1 / 255.0f), srgbToLinear(1 / 255.0f), 1},
     3e-3f},
};

TEST_F(GpuTextures, FormatRoundTrips) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        UINT support = 0;
        // Every listed format must report support both as a 2D texture and for shader sampling.
        EXPECT_EQ(device->CheckFormatSupport(c.format, &support), S_OK);
        EXPECT_TRUE(support & D3D11_FORMAT_SUPPORT_TEXTURE2D);
        EXPECT_TRUE(support & D3D11_FORMAT_SUPPORT_SHADER_SAMPLE);
        // Fill the whole texture with the texel (or the block).
        std::vector<unsigned char> data;
        const bool block = c.size == 4;
        // For a plain format the row pitch is texel size times width. A block format has a single
        // row of blocks, so its pitch is the block size. Worked example: R32G32B32A32_FLOAT gives
        // 16 * 1 = 16, and BC1 gives 8.
        const UINT pitch = static_cast<UINT>(c.bytes.size()) * (block ? 1 : c.size);
        // A plain format repeats the texel width * height times, which is once for size 1. A block
        // format copies the one block that covers the 4 x 4 texture.
        for (UINT i = 0; i < (block ? 1 : c.size * c.size); ++i) data.insert(data.end(), c.bytes.begin(), c.bytes.end());
        HRESULT hr = E_FAIL;
        auto view = texture2D(c.size, c.size, c.format, data.data(), pitch, &hr);
        ASSERT_EQ(hr, S_OK);
        // Reads at (size / 2, size / 2): (0, 0) in a 1 x 1 texture, and (2, 2), inside the block,
        // in a 4 x 4 one.
        Color got = load2D(view.get(), static_cast<int>(c.size) / 2, static_cast<int>(c.size) / 2);
        EXPECT_COLOR(got, c.expect.r, c.expect.g, c.expect.b, c.expect.a, c.tolerance);
    }
}

TEST_F(GpuTextures, FormatsGlCannotHoldAreRefused) {
    const DXGI_FORMAT formats[] = {DXGI_FORMAT_R8G8_B8G8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_YUY2,
                                   DXGI_FORMAT_R1_UNORM, DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM, DXGI_FORMAT_P8,
                                   DXGI_FORMAT_AI44, DXGI_FORMAT_NV12, DXGI_FORMAT_UNKNOWN, static_cast<DXGI_FORMAT>(200)};
    for (DXGI_FORMAT f : formats) {
        SCOPED_TRACE(static_cast<int>(f));
        // support starts at 123 so that a refusal that zeroes the flags can be told apart from one
        // that leaves them untouched.
        UINT support = 123;
        EXPECT_EQ(device->CheckFormatSupport(f, &support), E_FAIL);
        EXPECT_EQ(support, 0u);
        // 64 zero bytes with a 16-byte pitch describe a 4 x 4 texture of 4-byte texels. The
        // content does not matter because creation must fail.
        std::vector<unsigned char> data(64, 0);
        HRESULT hr = S_OK;
        // texture2D reports the creation result through hr. A refused format must also leave the
        // returned view empty.
        auto view = texture2D(4, 4, f, data.data(), 16, &hr);
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_FALSE(view);
    }
    // Formats that exist but not as render targets; 3D block compression where GL has none.
    D3D11_TEXTURE2D_DESC d = {4, 4, 1, 1, DXGI_FORMAT_BC1_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Com<ID3D11Texture2D> tex;
    // BC1 can be sampled but not rendered to, so the render-target bind flag makes creation fail.
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, tex.out()), E_INVALIDARG);
    d.Format = DXGI_FORMAT_R32G32B32_FLOAT;
    // The three-channel 32-bit float format is also refused as a render target.
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, tex.out()), E_INVALIDARG);
    // Sizes outside the device's limits and immutable textures without data.
    d = {16385, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // 16385 is one past the 16384-texel width limit of feature level 11_0.
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, tex.out()), E_INVALIDARG);
    d.Width = 16;
    d.Usage = D3D11_USAGE_IMMUTABLE;
    // An immutable texture can receive its contents only at creation, so a null initial-data
    // pointer is refused.
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, tex.out()), E_INVALIDARG);
    // tex is still empty after all the refused calls.
    EXPECT_FALSE(tex);
}

// Row 0 of the data is the top of the texture: the quad's top edge (v = 1) samples it with
// 1 - v, and Load reads it at y = 0. Padded row pitches are honoured.
TEST_F(GpuTextures, RowZeroIsTopAndPitchesAreHonoured) {
    // 3 x 2 RGBA8 with a 16-byte pitch: row 0 red, row 1 green; padding bytes are garbage.
    unsigned char data[32];
    // The padding is filled with 0x5A first. If rows were read 12 bytes apart instead of 16, texel
    // (0, 1) would come from bytes 12-15 and read 0x5A in every channel instead of green.
    std::memset(data, 0x5A, sizeof data);
    for (int x = 0; x < 3; ++x) {
        const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        std::memcpy(data + x * 4, red, 4);
        std::memcpy(data + 16 + x * 4, green, 4);
    }
    auto view = texture2D(3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, data, 16);
    EXPECT_COLOR(load2D(view.get(), 2, 0), 1, 0, 0, 1, 0);
    EXPECT_COLOR(load2D(view.get(), 2, 1), 0, 1, 0, 1, 0);
    Program p;
    // 1 - v maps the quad's top edge (v = 1) to texture row 0, so the target's top row should come
    // out red.
    ASSERT_TRUE(makeProgram(std::string(kPassVS) +
                                "Texture2D T : register(t0); SamplerState S : register(s0);\n"
                                "float4 PS(PSIn i) : SV_Target { return T.Sample(S, float2(i.uv.x, 1 - i.uv.y)); }",
                            "PS", p));
    auto point = sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
    ID3D11SamplerState* s = point.get();
    ID3D11ShaderResourceView* v = view.get();
    context->PSSetSamplers(0, 1, &s);
    context->PSSetShaderResources(0, 1, &v);
    Target t;
    // The target matches the texture's 3 x 2 size, so under point filtering each pixel centre
    // samples exactly one texel centre.
    makeTarget(t, 3, 2);
    drawQuad(p, t);
    EXPECT_COLOR(pixel(t, 0, 0), 1, 0, 0, 1, 0);
    EXPECT_COLOR(pixel(t, 0, 1), 0, 1, 0, 1, 0);
}

TEST_F(GpuTextures, CubeFaceOrderAndOrientation) {
    // 2 x 2 faces; texel value = face * 10 + row * 2 + col + 1.
    std::vector<float> faces[6];
    // Twelve entries serve both textures. The single cube reads only the first six.
    D3D11_SUBRESOURCE_DATA init[12];
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 4; ++i) faces[f].push_back(static_cast<float>(f * 10 + i + 1));
        // Pitch 8 is two floats per row.
        init[f] = {faces[f].data(), 8, 0};
        init[6 + f] = {faces[f].data(), 8, 0};  // second cube of the array
    }
    // This overwrites the second cube's entries that were just set, giving its face f the data of
    // face (f + 1) % 6.
    for (int f = 0; f < 6; ++f) init[6 + f] = {faces[(f + 1) % 6].data(), 8, 0};
    auto makeCube = [&](UINT cubes, Com<ID3D11Texture2D>& tex, Com<ID3D11ShaderResourceView>& view) {
        // ArraySize 6 * cubes with the TEXTURECUBE flag makes each group of six slices one cube,
        // with faces in +X, -X, +Y, -Y, +Z, -Z order.
        D3D11_TEXTURE2D_DESC d = {2, 2, 1, 6 * cubes, DXGI_FORMAT_R32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_TEXTURECUBE};
        ASSERT_EQ(device->CreateTexture2D(&d, init, tex.out()), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, view.out()), S_OK);
    };
    Com<ID3D11Texture2D> cube, cubeArray;
    Com<ID3D11ShaderResourceView> cubeView, arrayView;
    makeCube(1, cube, cubeView);
    makeCube(2, cubeArray, arrayView);
    auto point = sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
    struct Case {
        float x, y, z;
        float expect;
    };
    // Direct3D's face order +X, -X, +Y, -Y, +Z, -Z; inside a face, row 0 is the "up" side.
    const Case cases[] = {
        {1, 0.5f, 0.5f, 1},     // +X: u = -z, v = -y -> row 0, col 0
        {1, -0.5f, -0.5f, 4},   // +X: row 1, col 1
        {-1, 0.5f, 0.5f, 12},   // -X: u = z, v = -y -> row 0, col 1
        {0.5f, 1, 0.5f, 24},    // +Y: u = x, v = z -> row 1, col 1
        {0.5f, 1, -0.5f, 22},   // +Y: row 0, col 1
        {0.5f, -1, 0.5f, 32},   // -Y: u = x, v = -z -> row 0, col 1
        {0.5f, 0.5f, 1, 42},    // +Z: u = x, v = -y -> row 0, col 1
        {0.5f, 0.5f, -1, 51},   // -Z: u = -x, v = -y -> row 0, col 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        // std::to_string writes fixed decimals such as 0.500000, which HLSL reads as float
        // literals.
        std::string dir = std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z);
        Color got = run(cubeView.get(),
                        "TextureCube T : register(t0); SamplerState S : register(s0);\n"
                        "float4 PS(PSIn i) : SV_Target { return T.Sample(S, float3(" + dir + ")); }",
                        point.get());
        // An exact comparison works because point sampling returns the stored float unchanged.
        EXPECT_EQ(got.r, c.expect);
        // The second cube of the array holds each face's neighbour in the order.
        Color second = run(arrayView.get(),
                           "TextureCubeArray T : register(t0); SamplerState S : register(s0);\n"
                           "float4 PS(PSIn i) : SV_Target { return T.Sample(S, float4(" + dir + ", 1)); }",
                           point.get());
        // Worked example: the -Z case expects 51 (face 5). Face (5 + 1) % 6 = 0 holds 1 at the
        // same texel, and 51 + (0 - 5) * 10 = 1.
        const int face = static_cast<int>(c.expect) / 10;
        EXPECT_EQ(second.r, c.expect + ((face + 1) % 6 - face) * 10);
    }
}

TEST_F(GpuTextures, ArraysVolumesAnd1D) {
    // A 2D array of 3 slices, each 1 x 1.
    const float slices[3][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    // Each 1 x 1 slice is one RGBA32F texel, so each row is 16 bytes.
    D3D11_SUBRESOURCE_DATA init[3] = {{slices[0], 16, 0}, {slices[1], 16, 0}, {slices[2], 16, 0}};
    D3D11_TEXTURE2D_DESC d2 = {1, 1, 1, 3, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
                               D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Com<ID3D11Texture2D> array;
    Com<ID3D11ShaderResourceView> arrayView, sliceView;
    ASSERT_EQ(device->CreateTexture2D(&d2, init, array.out()), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(array.get(), nullptr, arrayView.out()), S_OK);
    // Load's int4 is (x, y, slice, mip), and slice 2 holds 3.
    EXPECT_EQ(run(arrayView.get(), "Texture2DArray T : register(t0);\n"
                                   "float4 PS(PSIn i) : SV_Target { return T.Load(int4(0, 0, 2, 0)); }").r,
              3.0f);
    // A view of slice 1 only, as a plain 2D texture.
    D3D11_SHADER_RESOURCE_VIEW_DESC sv = {};
    sv.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    sv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    // The fields are MostDetailedMip 0, MipLevels 1, FirstArraySlice 1 and ArraySize 1, so slice 0
    // of this view is slice 1 of the texture, which holds 2.
    sv.Texture2DArray = {0, 1, 1, 1};
    ASSERT_EQ(device->CreateShaderResourceView(array.get(), &sv, sliceView.out()), S_OK);
    EXPECT_EQ(run(sliceView.get(), "Texture2DArray T : register(t0);\n"
                                   "float4 PS(PSIn i) : SV_Target { return T.Load(int4(0, 0, 0, 0)); }").r,
              2.0f);

    // A 2 x 2 x 2 volume with padded row and slice pitches.
    float volume[2][4][4] = {};  // [z][row with padding][...]: pitch 16 bytes per row, 64 per slice
    // Only columns 0-1 of rows 0-1 in each z slice carry data. The rest is padding that the
    // 16-byte row pitch and 64-byte slice pitch step over. Each texel holds z * 100 + y * 10 + x.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) volume[z][y][x] = static_cast<float>(z * 100 + y * 10 + x);
    D3D11_TEXTURE3D_DESC d3 = {2, 2, 2, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    D3D11_SUBRESOURCE_DATA vinit = {volume, 16, 64};
    Com<ID3D11Texture3D> vol;
    Com<ID3D11ShaderResourceView> volView;
    ASSERT_EQ(device->CreateTexture3D(&d3, &vinit, vol.out()), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(vol.get(), nullptr, volView.out()), S_OK);
    // Load(int4(1, 0, 1, 0)) reads x 1, y 0, z 1 at mip 0, giving 100 + 0 + 1 = 101.
    EXPECT_EQ(run(volView.get(), "Texture3D T : register(t0);\n"
                                 "float4 PS(PSIn i) : SV_Target { return T.Load(int4(1, 0, 1, 0)); }").r,
              101.0f);

    // A 1D texture.
    const unsigned char line[4][4] = {{0, 0, 0, 0}, {64, 0, 0, 0}, {128, 0, 0, 0}, {255, 0, 0, 0}};
    D3D11_TEXTURE1D_DESC d1 = {4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // A 1D texture has a single row, so both pitches are left at 0.
    D3D11_SUBRESOURCE_DATA linit = {line, 0, 0};
    Com<ID3D11Texture1D> tex1;
    Com<ID3D11ShaderResourceView> view1;
    ASSERT_EQ(device->CreateTexture1D(&d1, &linit, tex1.out()), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(tex1.get(), nullptr, view1.out()), S_OK);
    // Texel 2 has red byte 128, which reads back as k128.
    EXPECT_NEAR(run(view1.get(), "Texture1D T : register(t0);\n"
                                 "float4 PS(PSIn i) : SV_Target { return T.Load(int2(2, 0)); }").r,
                k128, 1e-6);
}

// Dynamic textures are written through Map(WRITE_DISCARD) at the reported row pitch (the font
// atlas path); UpdateSubresource writes a box of a default texture.
TEST_F(GpuTextures, MapDiscardAndUpdateSubresource) {
    D3D11_TEXTURE2D_DESC d = {5, 3, 1, 1, DXGI_FORMAT_R8_UNORM, {1, 0}, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE,
                              D3D11_CPU_ACCESS_WRITE, 0};
    Com<ID3D11Texture2D> tex;
    Com<ID3D11ShaderResourceView> view;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.out()), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, view.out()), S_OK);
    D3D11_MAPPED_SUBRESOURCE m;
    ASSERT_EQ(context->Map(tex.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    // RowPitch may be wider than the 5 bytes of a row, so the writes below step by RowPitch rather
    // than by the width.
    ASSERT_GE(m.RowPitch, 5u);
    for (UINT y = 0; y < 3; ++y)
        for (UINT x = 0; x < 5; ++x) static_cast<unsigned char*>(m.pData)[y * m.RowPitch + x] = static_cast<unsigned char>(y * 50 + x);
    context->Unmap(tex.get(), 0);
    EXPECT_NEAR(load2D(view.get(), 4, 2).r, 104 / 255.0f, 1e-6);
    // A dynamic texture with write-only CPU access cannot be mapped for reading.
    EXPECT_EQ(context->Map(tex.get(), 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG);

    D3D11_TEXTURE2D_DESC dd = {4, 4, 1, 1, DXGI_FORMAT_R32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Com<ID3D11Texture2D> def;
    Com<ID3D11ShaderResourceView> defView;
    ASSERT_EQ(device->CreateTexture2D(&dd, nullptr, def.out()), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(def.get(), nullptr, defView.out()), S_OK);
    const float patch[2][4] = {{5, 6, 0, 0}, {7, 8, 0, 0}};  // 2 x 2 with a 16-byte pitch
    // The box fields are left 1, top 2, front 0, right 3, bottom 4, back 1, which covers columns
    // 1-2 and rows 2-3 of the single slice.
    D3D11_BOX box = {1, 2, 0, 3, 4, 1};
    // The 16-byte source pitch spans four floats per patch row, two of them used. patch[0][0]
    // lands at (1, 2) and patch[1][1] at (2, 3).
    context->UpdateSubresource(def.get(), 0, &box, patch, 16, 0);
    EXPECT_EQ(load2D(defView.get(), 2, 3).r, 8.0f);
    EXPECT_EQ(load2D(defView.get(), 1, 2).r, 5.0f);
    // Buffers refuse maps that do not fit their usage.
    D3D11_BUFFER_DESC bd = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    Com<ID3D11Buffer> buf;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, buf.out()), S_OK);
    // A DEFAULT buffer has no CPU access, so a discarding map is refused.
    EXPECT_EQ(context->Map(buf.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);
}

// A copy into a staging texture runs on the GPU and Map waits for it: the staging texture holds
// the source as it was when CopyResource was called, whatever is drawn after; a Map that must not
// wait says the copy is still running or gives the finished copy; writing into the staging
// texture after the copy keeps what was written.
TEST_F(GpuTextures, CopyIntoStagingKeepsTheSourceAsCopied) {
    Target t;
    makeTarget(t, 32, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    D3D11_TEXTURE2D_DESC d;
    t.texture->GetDesc(&d);
    // The staging texture has the target's size and format, with CPU read access and no bind
    // flags, so it can take a copy and be mapped for reading.
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Com<ID3D11Texture2D> first, second;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, first.out()), S_OK);
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, second.out()), S_OK);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    context->ClearRenderTargetView(t.rtv.get(), red);
    // Each copy is queued right after its clear, so first receives red and second receives blue,
    // even though both copy the same target.
    context->CopyResource(first.get(), t.texture.get());
    context->ClearRenderTargetView(t.rtv.get(), blue);
    context->CopyResource(second.get(), t.texture.get());

    D3D11_MAPPED_SUBRESOURCE m;
    HRESULT hr;
    // With DO_NOT_WAIT, Map returns WAS_STILL_DRAWING until the copy has finished, and the loop
    // spins until any other result arrives.
    while ((hr = context->Map(second.get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m)) ==
           DXGI_ERROR_WAS_STILL_DRAWING) {
    }
    ASSERT_EQ(hr, S_OK);
    const auto* px = static_cast<const unsigned char*>(m.pData);
    // 32 texels of 4 bytes each, with no row padding.
    EXPECT_EQ(m.RowPitch, 32u * 4);
    // These are the bytes of the last texel, (31, 7). Blue in RGBA8 is 0, 0, 255, 255.
    EXPECT_EQ(std::vector<unsigned char>(px + 7 * m.RowPitch + 31 * 4, px + 7 * m.RowPitch + 32 * 4),
              (std::vector<unsigned char>{0, 0, 255, 255}));
    context->Unmap(second.get(), 0);
    // A waiting map of first shows red, so the later blue clear never reached it.
    ASSERT_EQ(context->Map(first.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    px = static_cast<const unsigned char*>(m.pData);
    EXPECT_EQ(std::vector<unsigned char>(px, px + 4), (std::vector<unsigned char>{255, 0, 0, 255}));
    context->Unmap(first.get(), 0);

    // first is refilled with blue by a copy, then texel (0, 0) is overwritten with green by an
    // update queued after that copy. The map must reflect both, in that order.
    context->CopyResource(first.get(), t.texture.get());
    const unsigned char green[4] = {0, 255, 0, 255};
    D3D11_BOX box = {0, 0, 0, 1, 1, 1};
    context->UpdateSubresource(first.get(), 0, &box, green, 4, 0);
    ASSERT_EQ(context->Map(first.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    px = static_cast<const unsigned char*>(m.pData);
    // The first eight bytes are texel 0 (green, from the update) and texel 1 (blue, from the
    // copy).
    EXPECT_EQ(std::vector<unsigned char>(px, px + 8), (std::vector<unsigned char>{0, 255, 0, 255, 0, 0, 255, 255}));
    context->Unmap(first.get(), 0);
}

// The 2D drawing path: one dynamic vertex buffer rewritten with a discarding map before each
// draw; earlier draws keep the vertices they were given.
TEST_F(GpuTextures, DynamicVertexBufferRewrittenPerDraw) {
    const std::string src = std::string(kPassVS) + "cbuffer C : register(b0) { float4 c; };\n"
                                                    "float4 PS(PSIn i) : SV_Target { return c; }";
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p));
    // 80 bytes hold four 20-byte vertices, each with x, y, z, u, v.
    D3D11_BUFFER_DESC bd = {80, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    D3D11_SUBRESOURCE_DATA init = {kQuad, 0, 0};
    Com<ID3D11Buffer> dyn;
    ASSERT_EQ(device->CreateBuffer(&bd, &init, dyn.out()), S_OK);
    Target t;
    makeTarget(t, 4, 1);
    const float black[4] = {0, 0, 0, 0};
    context->ClearRenderTargetView(t.rtv.get(), black);
    ID3D11RenderTargetView* rtv = t.rtv.get();
    context->OMSetRenderTargets(1, &rtv, nullptr);
    D3D11_VIEWPORT vp = {0, 0, 4, 1, 0, 1};
    context->RSSetViewports(1, &vp);
    bindQuad(p);
    for (int k = 0; k < 4; ++k) {
        // Left-bottom, left-top, right-bottom, right-top of the k-th quarter.
        const float x0 = -1 + 0.5f * k, x1 = x0 + 0.5f;
        const QuadVertex q[4] = {{x0, -1, 0, 0, 0}, {x0, 1, 0, 0, 1}, {x1, -1, 0, 1, 0}, {x1, 1, 0, 1, 1}};
        D3D11_MAPPED_SUBRESOURCE m;
        // WRITE_DISCARD hands out fresh memory on each map, so the previous draw still reads the
        // quarter it was given.
        ASSERT_EQ(context->Map(dyn.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        std::memcpy(m.pData, q, sizeof q);
        context->Unmap(dyn.get(), 0);
        const float color[4] = {static_cast<float>(k + 1), 0, 0, 1};
        // A new constant buffer for each draw carries red = k + 1.
        Com<ID3D11Buffer> cb = constantBuffer(color, 16);
        ID3D11Buffer* b = cb.get();
        context->PSSetConstantBuffers(0, 1, &b);
        UINT stride = 20, offset = 0;
        ID3D11Buffer* vb = dyn.get();
        // The buffer is bound after bindQuad so that Draw reads it. Stride 20 matches the five
        // floats of a QuadVertex.
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->Draw(4, 0);
    }
    // Pixel x shows red x + 1 only if every quarter kept the vertices it was drawn with.
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(pixel(t, x, 0).r, static_cast<float>(x + 1)) << x;
}

// Float targets keep full precision; sRGB targets encode; the back-buffer format stores bytes.
TEST_F(GpuTextures, RenderTargetPrecisionAndSrgb) {
    const std::string src = std::string(kPassVS) + "cbuffer C : register(b0) { float4 c; };\n"
                                                    "float4 PS(PSIn i) : SV_Target { return c; }";
    Program p;
    ASSERT_TRUE(makeProgram(src, "PS", p));
    // 1/3 and -12345.678 have no short binary form, and 1e-30 and 3e30 fall outside the range of a
    // 16-bit float. The exact comparisons below pass only if no narrower format rounds them.
    const float value[4] = {1.0f / 3.0f, 1e-30f, -12345.678f, 3.0e30f};
    Com<ID3D11Buffer> cb = constantBuffer(value, 16);
    ID3D11Buffer* b = cb.get();
    context->PSSetConstantBuffers(0, 1, &b);
    Target f32;
    makeTarget(f32, 1, 1);
    drawQuad(p, f32);
    Color got = pixel(f32, 0, 0);
    EXPECT_EQ(got.r, value[0]);
    EXPECT_EQ(got.g, value[1]);
    EXPECT_EQ(got.b, value[2]);
    EXPECT_EQ(got.a, value[3]);

    // 0.2158605 is srgbToLinear(128/255), so an sRGB target stores green as 128. Worked example
    // for UNORM: 0.5 * 255 = 127.5 rounds to 128, and 0.2158605 * 255 = 55.04 rounds to 55.
    const float half[4] = {0.5f, 0.2158605f, 1.0f, 0.5f};
    cb = constantBuffer(half, 16);
    b = cb.get();
    context->PSSetConstantBuffers(0, 1, &b);
    struct Case {
        DXGI_FORMAT format;
        unsigned char expect[4];
    };
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, {128, 55, 255, 128}},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {188, 128, 255, 128}},  // colour encoded, alpha linear
        {DXGI_FORMAT_B8G8R8A8_UNORM, {255, 55, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Target t;
        makeTarget(t, 1, 1, c.format);
        drawQuad(p, t);
        // readBytes returns the stored bytes. B8G8R8A8 stores blue first, so blue 1.0 appears as
        // byte 0 = 255 and red 0.5 as byte 2 = 128.
        std::vector<unsigned char> bytes = readBytes(t.texture.get());
        ASSERT_GE(bytes.size(), 4u);
        // A tolerance of one unit accepts either rounding of a value such as 127.5.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(bytes[i], c.expect[i], 1) << i;
    }
}

// Typeless storage seen through typed views: written through an sRGB render-target view,
// read back through a linear shader-resource view (the stored bytes, not decoded).
TEST_F(GpuTextures, TypelessStorageWithSrgbAndLinearViews) {
    D3D11_TEXTURE2D_DESC d = {1, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_TYPELESS, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Com<ID3D11Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.out()), S_OK);
    Com<ID3D11RenderTargetView> rtv;
    Com<ID3D11ShaderResourceView> linear, bad;
    EXPECT_EQ(device->CreateRenderTargetView(tex.get(), nullptr, rtv.out()), E_INVALIDARG);  // typeless needs a format
    D3D11_RENDER_TARGET_VIEW_DESC rd = {};
    rd.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    rd.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    ASSERT_EQ(device->CreateRenderTargetView(tex.get(), &rd, rtv.out()), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
    sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    sd.Texture2D = {0, 1};
    ASSERT_EQ(device->CreateShaderResourceView(tex.get(), &sd, linear.out()), S_OK);
    sd.Format = DXGI_FORMAT_R32_FLOAT;  // another family
    EXPECT_EQ(device->CreateShaderResourceView(tex.get(), &sd, bad.out()), E_INVALIDARG);
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The clear goes through the sRGB view, so the colour 0.5 is encoded to about 188 before it is
    // stored, while alpha is stored as 0.5 * 255, about 128.
    context->ClearRenderTargetView(rtv.get(), half);
    // The UNORM view reads the stored bytes without decoding them, giving 188 / 255 rather than
    // 0.5.
    Color got = load2D(linear.get(), 0, 0);
    EXPECT_NEAR(got.r, 188 / 255.0f, 1.5f / 255);  // 0.5 encoded as sRGB
    EXPECT_NEAR(got.a, 128 / 255.0f, 1.5f / 255);  // alpha stays linear
}

}  // namespace
