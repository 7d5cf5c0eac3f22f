// DDS texture creation against a recording device: descriptions, views and the smaller retry.
#include <gtest/gtest.h>

#include "tests/textures/dds_fixture.h"
#include "tests/support/fake_device.h"

namespace {
// Owns the file bytes, so header and bits stay valid as long as the object does. The check runs in
// the constructor, and a failure there is recorded without ending the test.
struct Loaded {
    std::vector<std::uint8_t> file;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    // The bytes are moved into file before the check, so the pointers refer to the member's
    // storage.
    explicit Loaded(std::vector<std::uint8_t> bytes) : file(std::move(bytes)) {
        EXPECT_EQ(checkDdsData(file.data(), file.size(), &header, &bits, &bitSize), S_OK);
    }
};
// Adds up a mip chain, halving width and height each level down to 1; e.g. RGBA 4 x 4 with 2 mips
// is 64 + 16 = 80.
std::size_t chainBytes(DXGI_FORMAT f, std::size_t w, std::size_t h, std::size_t mips) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < mips; ++i, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        std::size_t pitch, bytes;
        surfaceInfo(w, h, f, &pitch, &bytes);
        total += bytes;
    }
    return total;
}
}  // namespace

TEST(DdsDevice, TexturesAndViewsByDimension) {
    ID3D11ShaderResourceView* view = nullptr;
    {
        // Legacy cube map with 2 mips: 2D texture with the cube flag and a cube view.
        DdsBuilder b = DdsBuilder::rgba(4, 4).mips(2);
        b.header.caps2 = DDS_CUBEMAP | DDS_CUBEMAP_ALLFACES;
        // Each face holds its whole chain, 64 + 16 bytes, so 6 faces need 480.
        Loaded l(b.data(6 * (64 + 16)).bytes());
        fake::Device device;
        ASSERT_EQ(createTextureFromDds(&device, l.header, l.bits, l.bitSize, &view), S_OK);
        EXPECT_EQ(device.desc2D.ArraySize, 6u);
        EXPECT_EQ(device.desc2D.MipLevels, 2u);
        EXPECT_EQ(device.desc2D.MiscFlags, static_cast<UINT>(D3D11_RESOURCE_MISC_TEXTURECUBE));
        EXPECT_EQ(device.desc2D.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE));
        EXPECT_EQ(device.desc2D.Usage, D3D11_USAGE_DEFAULT);
        EXPECT_EQ(device.desc2D.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(device.viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
        EXPECT_EQ(device.viewDesc.TextureCube.MipLevels, 2u);
        ASSERT_EQ(device.initData.size(), 12u);
        // Entries run face by face with 2 mips each, so entry 2 is face 1, mip 0, 80 bytes in.
        EXPECT_EQ(device.initData[2].pSysMem, l.bits + 80);  // face 1, mip 0
        EXPECT_EQ(device.live(), (fake::Lines{"texture2D#1", "srv#1"}));  // the texture lives on inside the view
        view->Release();
        // Once the view is released, nothing the device created may remain alive.
        EXPECT_EQ(device.live(), fake::Lines{});
    }
    {
        // Cube array of 2 cubes: 12 faces, cube-array view of 2 cubes.
        DdsBuilder b = DdsBuilder::dx10(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 2, 2, 2);
        b.ext.miscFlag = DDS_RESOURCE_MISC_TEXTURECUBE;
        // 2 cubes of 2 x 2 R8 are 12 faces of 4 bytes each.
        Loaded l(b.data(12 * 4).bytes());
        fake::Device device;
        ASSERT_EQ(createTextureFromDds(&device, l.header, l.bits, l.bitSize, &view), S_OK);
        EXPECT_EQ(device.desc2D.ArraySize, 12u);
        EXPECT_EQ(device.viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY);
        EXPECT_EQ(device.viewDesc.TextureCubeArray.NumCubes, 2u);
        view->Release();
    }
    {
        // 1D array and plain 1D; 2D array; 3D.
        Loaded arr(DdsBuilder::dx10(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE1D, 8, 1, 3).data(24).bytes());
        // The same device serves every load in this block, and at the end none of its objects may
        // outlive the released views.
        fake::Device device;
        ASSERT_EQ(createTextureFromDds(&device, arr.header, arr.bits, arr.bitSize, &view), S_OK);
        EXPECT_EQ(device.desc1D.Width, 8u);
        EXPECT_EQ(device.desc1D.ArraySize, 3u);
        EXPECT_EQ(device.viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE1DARRAY);
        EXPECT_EQ(device.viewDesc.Texture1DArray.ArraySize, 3u);
        view->Release();

        Loaded one(DdsBuilder::dx10(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE1D, 8, 1, 1).data(8).bytes());
        ASSERT_EQ(createTextureFromDds(&device, one.header, one.bits, one.bitSize, &view), S_OK);
        EXPECT_EQ(device.viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE1D);
        view->Release();

        // A 2D array without the cube flag gets an array view and no misc flags.
        Loaded arr2(DdsBuilder::dx10(DXGI_FORMAT_R8_UNORM, DDS_DIMENSION_TEXTURE2D, 2, 2, 4).data(16).bytes());
        ASSERT_EQ(createTextureFromDds(&device, arr2.header, arr2.bits, arr2.bitSize, &view), S_OK);
        EXPECT_EQ(device.viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2DARRAY);
        EXPECT_EQ(device.viewDesc.Texture2DArray.ArraySize, 4u);
        EXPECT_EQ(device.desc2D.MiscFlags, 0u);
        view->Release();

        DdsBuilder v = DdsBuilder::rgba(4, 4).mips(3);
        v.header.flags |= DDS_HEADER_FLAGS_VOLUME;
        v.header.depth = 2;
        // 4 x 4 x 2 at 4 bytes a pixel is 128 bytes, then 2 x 2 x 1 is 16 and 1 x 1 x 1 is 4.
        Loaded vol(v.data(128 + 16 + 4).bytes());
        ASSERT_EQ(createTextureFromDds(&device, vol.header, vol.bits, vol.bitSize, &view), S_OK);
        EXPECT_EQ(device.desc3D.Depth, 2u);
        EXPECT_EQ(device.desc3D.MipLevels, 3u);
        EXPECT_EQ(device.viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
        EXPECT_EQ(device.viewDesc.Texture3D.MipLevels, 3u);
        view->Release();
        EXPECT_EQ(device.live(), fake::Lines{});
    }
}

TEST(DdsDevice, RetriesWithTheMipsThatFitTheFeatureLevel) {
    const std::size_t bytes = chainBytes(DXGI_FORMAT_BC1_UNORM, 8192, 8192, 13);
    Loaded l(DdsBuilder::fourCC(makeFourCC('D', 'X', 'T', '1'), 8192, 8192).mips(13).data(bytes).bytes());
    ID3D11ShaderResourceView* view = nullptr;

    fake::Device device;
    device.featureLevel = D3D_FEATURE_LEVEL_9_3;
    device.log().fail("CreateTexture2D", 1, E_INVALIDARG);  // the full-size texture is refused once
    ASSERT_EQ(createTextureFromDds(&device, l.header, l.bits, l.bitSize, &view), S_OK);
    // Two create calls: the full chain, then, after the refusal, a 12-mip chain from 4096 x 4096
    // that fits the 9_3 limit.
    EXPECT_EQ(device.log().matching({"CreateTexture"}).size(), 2u);
    EXPECT_EQ(device.desc2D.Width, 4096u);
    EXPECT_EQ(device.desc2D.Height, 4096u);
    EXPECT_EQ(device.desc2D.MipLevels, 12u);
    EXPECT_EQ(device.viewDesc.Texture2D.MipLevels, 12u);
    // The init data starts at the second level, after the first level's 8192 * 8192 / 2 bytes.
    EXPECT_EQ(device.initData[0].pSysMem, l.bits + 8192u * 8192u / 2);
    view->Release();

    // The second attempt's result is returned whatever it is.
    fake::Device failing;
    failing.log().fail("CreateTexture2D", 1, E_INVALIDARG);
    failing.log().fail("CreateTexture2D", 2, E_OUTOFMEMORY);
    EXPECT_EQ(createTextureFromDds(&failing, l.header, l.bits, l.bitSize, &view), E_OUTOFMEMORY);
    // On failure the view out pointer is reset to null.
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(failing.log().matching({"CreateTexture"}).size(), 2u);

    // One mip: no retry.
    Loaded single(DdsBuilder::rgba(4, 4).data(64).bytes());
    fake::Device once;
    once.log().fail("CreateTexture2D", 1, E_INVALIDARG);
    EXPECT_EQ(createTextureFromDds(&once, single.header, single.bits, single.bitSize, &view), E_INVALIDARG);
    EXPECT_EQ(once.log().matching({"CreateTexture"}).size(), 1u);

    // A refused view releases the texture.
    fake::Device noView;
    noView.log().fail("CreateShaderResourceView", 1, E_OUTOFMEMORY);
    EXPECT_EQ(createTextureFromDds(&noView, single.header, single.bits, single.bitSize, &view), E_OUTOFMEMORY);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(noView.live(), fake::Lines{});
}

TEST(DdsDevice, FileSideFailuresNeverReachTheDevice) {
    // A non-null sentinel shows that the out pointer is cleared even when nothing is created.
    ID3D11ShaderResourceView* view = reinterpret_cast<ID3D11ShaderResourceView*>(0x1);
    fake::Device device;
    Loaded empty(DdsBuilder::rgba(4, 4).bytes());
    EXPECT_EQ(createTextureFromDds(&device, empty.header, empty.bits, empty.bitSize, &view),
              HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
    EXPECT_EQ(view, nullptr);
    auto b24 = DdsBuilder::rgba(4, 4);
    b24.header.ddspf.rgbBitCount = 24;
    Loaded legacy24(b24.data(48).bytes());
    EXPECT_EQ(createTextureFromDds(&device, legacy24.header, legacy24.bits, legacy24.bitSize, &view),
              HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    // A null header or a null device gives E_POINTER.
    EXPECT_EQ(createTextureFromDds(&device, nullptr, empty.bits, 0, &view), E_POINTER);
    EXPECT_EQ(createTextureFromDds(nullptr, empty.header, empty.bits, 0, &view), E_POINTER);
    // None of the failures in this test reaches texture creation.
    EXPECT_EQ(device.log().matching({"CreateTexture"}).size(), 0u);
}
