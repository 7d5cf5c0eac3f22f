// The texture loaders on the real graphics layer: formats the device accepts, views, and the
// uploaded pixels read back.
#include <cstdio>
#include <filesystem>

#include "tests/gpu/gpu_fixture.h"
#include "tests/textures/dds_fixture.h"
#include "tests/textures/png_fixture.h"
#include "textures/dds.h"
#include "textures/image_texture.h"

namespace {
class TextureGpu : public GpuTest {
protected:
    // The folder name carries the process id, so test processes running at the same time do not
    // share files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lv_textures_gpu_" + std::to_string(::getpid()));
    // Runs the base setup, then makes the folder that write fills.
    void SetUp() override {
        GpuTest::SetUp();
        std::filesystem::create_directories(dir);
    }
    // Removes the folder and every file written into it before the base teardown runs.
    void TearDown() override {
        std::filesystem::remove_all(dir);
        GpuTest::TearDown();
    }
    // Writes the bytes to a file in the folder and returns the path as a wide string, which is the
    // form loadImageTexture takes.
    std::wstring write(const char* name, const std::vector<std::uint8_t>& bytes) {
        FILE* f = std::fopen((dir / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return (dir / name).wstring();
    }
    // Asks the view for its resource, then asks that resource for the 2D texture interface. The
    // result is empty when there is no resource or the resource is not 2D, so callers check it
    // with ASSERT_TRUE.
    Com<ID3D11Texture2D> texture2DOf(ID3D11ShaderResourceView* view) {
        Com<ID3D11Resource> resource;
        view->GetResource(resource.out());
        Com<ID3D11Texture2D> tex;
        if (resource) resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(tex.out()));
        return tex;
    }
};
}  // namespace

// Each case writes a 7 x 5 PNG of one colour type and bit depth and loads it onto the device. It
// checks the view's format and dimension, then reads the texture back and compares it row by row
// with a device-less decode of the same file. RGB 8 becomes four-channel, 16-bit grey stays R16
// even with an sRGB chunk, and a 4-bit palette expands to RGBA.
TEST_F(TextureGpu, PngTexturesHoldTheDecodedPixels) {
    struct Case {
        const char* name;
        int colorType, depth;
        bool srgb;
        DXGI_FORMAT format;
    } cases[] = {
        {"rgb8.png", PNG_COLOR_TYPE_RGB, 8, false, DXGI_FORMAT_R8G8B8A8_UNORM},
        {"rgb8_srgb.png", PNG_COLOR_TYPE_RGB, 8, true, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {"rgba8.png", PNG_COLOR_TYPE_RGBA, 8, false, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"rgba8_srgb.png", PNG_COLOR_TYPE_RGBA, 8, true, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
        {"grey8.png", PNG_COLOR_TYPE_GRAY, 8, false, DXGI_FORMAT_R8_UNORM},
        {"grey16.png", PNG_COLOR_TYPE_GRAY, 16, true, DXGI_FORMAT_R16_UNORM},
        {"rgba16.png", PNG_COLOR_TYPE_RGBA, 16, false, DXGI_FORMAT_R16G16B16A16_UNORM},
        {"palette4.png", PNG_COLOR_TYPE_PALETTE, 4, false, DXGI_FORMAT_R8G8B8A8_UNORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec spec;
        spec.width = 7;
        spec.height = 5;
        spec.colorType = c.colorType;
        spec.bitDepth = c.depth;
        spec.srgbChunk = c.srgb;
        // A 4-bit palette image can index 16 entries, so it gets exactly 16 distinct colours; the
        // other types get no palette.
        if (c.colorType == PNG_COLOR_TYPE_PALETTE)
            for (int i = 0; i < 16; ++i)
                spec.palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(3 * i), static_cast<png_byte>(250 - i)});
        spec.pattern();
        auto path = write(c.name, writePng(spec));

        ID3D11ShaderResourceView* raw = nullptr;
        ASSERT_EQ(loadImageTexture(device.get(), path.c_str(), &raw), S_OK);
        // Storing the raw view through out() hands it to the wrapper, which releases it when the
        // case ends.
        Com<ID3D11ShaderResourceView> view;
        *view.out() = raw;
        D3D11_SHADER_RESOURCE_VIEW_DESC vd;
        view->GetDesc(&vd);
        EXPECT_EQ(vd.Format, c.format);
        EXPECT_EQ(vd.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);

        ImageTexturePlan plan;
        std::unique_ptr<std::uint8_t[]> expected;
        // Decodes the same file with no device. This gives the plan (height and row pitch) and the
        // rows the GPU copy must match.
        ASSERT_EQ(loadImageTexturePixels(path.c_str(), 0xb000, nullptr, nullptr, &plan, &expected), S_OK);
        Com<ID3D11Texture2D> tex = texture2DOf(view.get());
        ASSERT_TRUE(tex);
        UINT pitch = 0;
        // readBytes reports the device's row pitch, which may be wider than plan.rowPitch. So row
        // y starts at y * pitch, but only plan.rowPitch bytes of it are compared.
        std::vector<unsigned char> bytes = readBytes(tex.get(), &pitch);
        // Keeps the row reads below inside bytes.
        ASSERT_GE(bytes.size(), static_cast<std::size_t>(pitch) * plan.height);
        for (std::uint32_t y = 0; y < plan.height; ++y)
            EXPECT_EQ(std::memcmp(bytes.data() + y * pitch, expected.get() + y * plan.rowPitch, plan.rowPitch), 0)
                << "row " << y;
    }
}

// Builds one DDS per resource shape, validates it, creates the texture and checks the view
// dimension. It then checks that mip 0 of a plain 2D texture holds the file's own bytes.
TEST_F(TextureGpu, DdsTexturesOfEveryDimension) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        D3D11_SRV_DIMENSION view;
    };
    // An 8 x 8 BC1 image with 2 mips has four 8-byte blocks (32 bytes) at mip 0 and one block (8
    // bytes) at mip 1, so the cube needs 6 x 40 bytes.
    DdsBuilder cube = DdsBuilder::fourCC(makeFourCC('D', 'X', 'T', '1'), 8, 8).mips(2);
    cube.header.caps2 = DDS_CUBEMAP | DDS_CUBEMAP_ALLFACES;
    // A 4 x 4 x 4 RGBA volume with 3 mips takes 256 bytes, then 2 x 2 x 2 x 4 = 32, then 4.
    DdsBuilder volume = DdsBuilder::rgba(4, 4).mips(3);
    volume.header.flags |= DDS_HEADER_FLAGS_VOLUME;
    volume.header.depth = 4;
    // Each data size follows its layout. RGBA 8 x 4 with 4 mips is 128 + 32 + 8 + 4. BC3 8 x 8 is
    // four 16-byte blocks, giving 64. The 1D array is 3 slices of 16 pixels x 4 bytes. The R16
    // float array is 2 slices of 4 x 4 x 2 bytes.
    Case cases[] = {
        {"RGBA 2D with mips", DdsBuilder::rgba(8, 4).mips(4).data(128 + 32 + 8 + 4).bytes(), D3D11_SRV_DIMENSION_TEXTURE2D},
        {"BC1 cube", cube.data(6 * (32 + 8)).bytes(), D3D11_SRV_DIMENSION_TEXTURECUBE},
        {"BC3 2D", DdsBuilder::fourCC(makeFourCC('D', 'X', 'T', '5'), 8, 8).data(64).bytes(), D3D11_SRV_DIMENSION_TEXTURE2D},
        {"volume", volume.data(256 + 32 + 4).bytes(), D3D11_SRV_DIMENSION_TEXTURE3D},
        {"1D array", DdsBuilder::dx10(DXGI_FORMAT_R8G8B8A8_UNORM, DDS_DIMENSION_TEXTURE1D, 16, 1, 3).data(3 * 64).bytes(),
         D3D11_SRV_DIMENSION_TEXTURE1DARRAY},
        {"2D array", DdsBuilder::dx10(DXGI_FORMAT_R16_FLOAT, DDS_DIMENSION_TEXTURE2D, 4, 4, 2).data(2 * 32).bytes(),
         D3D11_SRV_DIMENSION_TEXTURE2DARRAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DdsHeader* header = nullptr;
        const std::uint8_t* bits = nullptr;
        std::size_t bitSize = 0;
        // Validates the file and yields the header, pixel data and size that createTextureFromDds
        // takes.
        ASSERT_EQ(checkDdsData(c.file.data(), c.file.size(), &header, &bits, &bitSize), S_OK);
        ID3D11ShaderResourceView* raw = nullptr;
        ASSERT_EQ(createTextureFromDds(device.get(), header, bits, bitSize, &raw), S_OK);
        Com<ID3D11ShaderResourceView> view;
        *view.out() = raw;
        D3D11_SHADER_RESOURCE_VIEW_DESC vd;
        view->GetDesc(&vd);
        EXPECT_EQ(vd.ViewDimension, c.view);
    }

    // The 2D mip 0 bytes are the file's bytes.
    auto file = DdsBuilder::rgba(8, 4).data(128).bytes();
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    ASSERT_EQ(checkDdsData(file.data(), file.size(), &header, &bits, &bitSize), S_OK);
    ID3D11ShaderResourceView* raw = nullptr;
    ASSERT_EQ(createTextureFromDds(device.get(), header, bits, bitSize, &raw), S_OK);
    Com<ID3D11ShaderResourceView> view;
    *view.out() = raw;
    Com<ID3D11Texture2D> tex = texture2DOf(view.get());
    ASSERT_TRUE(tex);
    UINT pitch = 0;
    auto bytes = readBytes(tex.get(), &pitch);
    // Four rows of pitch bytes must be present.
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(pitch) * 4);
    // An 8-wide RGBA row is 32 bytes, so file row y starts at y * 32 and device row y at y *
    // pitch.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(bytes.data() + y * pitch, bits + y * 32, 32), 0) << "row " << y;
}
