// Full screen in the graphics layer: where the back buffer lands in a window of another size, the
// fallback where the display mode cannot be switched (Xvfb offers one fixed mode), and every mode
// the settings dialog lists taken for real on a screen that switches (Xorg, dummy video driver).

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "app/settings_dialog.h"
#include "platform/gpu/d3d11.h"
#include "platform/gpu/present_rect.h"
#include "platform/os/display_mode.h"
#include "platform/os/winuser.h"
#include "x_screen.h"
#include "xserver.h"

namespace {

// --- where the picture lands ---

struct PlaceCase {
    int bufferWidth, bufferHeight, windowWidth, windowHeight;
    lv::gpu::PresentRect expected;
};

TEST(PresentRect, KeepsTheAspectCentresAndMarksWholeNumberScales) {
    const PlaceCase cases[] = {
        {1280, 720, 1280, 720, {0, 0, 1280, 720, true}},       // the same size
        {640, 360, 1920, 1080, {0, 0, 1920, 1080, true}},      // 3 x, fills the screen
        {1280, 720, 1920, 1080, {0, 0, 1920, 1080, false}},    // 1.5 x
        {1024, 768, 1920, 1080, {240, 0, 1440, 1080, false}},  // 4:3 on 16:9: bars left and right
        {640, 480, 1280, 1080, {0, 60, 1280, 960, true}},      // 2 x with bars above and below
        {1280, 720, 1280, 1000, {0, 140, 1280, 720, true}},    // a taller window
        {1280, 720, 1000, 1000, {0, 218, 1000, 563, false}},   // narrower: 562.5 rounds up
        {1280, 720, 0, 0, {0, 0, 0, 0, false}},                // nothing to show into
    };
    for (const PlaceCase& c : cases) {
        const lv::gpu::PresentRect r = lv::gpu::presentRect(c.bufferWidth, c.bufferHeight, c.windowWidth, c.windowHeight);
        SCOPED_TRACE(std::to_string(c.bufferWidth) + "x" + std::to_string(c.bufferHeight) + " in " +
                     std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        EXPECT_EQ(r.wholePixels, c.expected.wholePixels);
    }
}

// --- a full-screen swap chain on a real window ---

LRESULT plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A pop-up window of the size (as the program makes it for full screen), shown, and a device
// with a swap chain of that size on it, Windowed = FALSE. Released in reverse.
struct FullScreenChain {
    HWND window = nullptr;
    IDXGISwapChain* chain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    HRESULT result = E_FAIL;

    FullScreenChain(int width, int height) {
        static const bool registered = [] {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = plainProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "FullScreenTest";
            return RegisterClassExA(&wc) != 0;
        }();
        (void)registered;
        window = CreateWindowExA(0, "FullScreenTest", "full screen test", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!window) return;
        ShowWindow(window, SW_SHOWDEFAULT);
        DXGI_SWAP_CHAIN_DESC sd = {};
        sd.BufferDesc.Width = static_cast<UINT>(width);
        sd.BufferDesc.Height = static_cast<UINT>(height);
        sd.BufferDesc.RefreshRate = {60, 1};
        sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.SampleDesc = {1, 0};
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.BufferCount = 2;
        sd.OutputWindow = window;
        sd.Windowed = FALSE;
        result = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                               D3D11_SDK_VERSION, &sd, &chain, &device, nullptr, &context);
    }
    ~FullScreenChain() {
        if (context) context->Release();
        if (chain) chain->Release();
        if (device) device->Release();
        if (window) lv::destroyWindow(window);
    }

    // Fills the back buffer with `rgba` (width x height, rows from the top) and presents it,
    // with the window's events handled first (its new size among them).
    HRESULT show(const std::vector<std::uint32_t>& rgba, int width) {
        MSG m;
        for (int i = 0; i < 20; ++i) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            SDL_Delay(10);
        }
        ID3D11Texture2D* back = nullptr;
        if (FAILED(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back)))) return E_FAIL;
        context->UpdateSubresource(back, 0, nullptr, rgba.data(), static_cast<UINT>(width * 4), 0);
        back->Release();
        return chain->Present(0, 0);
    }
};

// A picture where every pixel differs from its neighbours: a fine checkerboard of two colours with
// a coarse gradient on top, never black.
std::uint32_t patternColour(int x, int y) {  // 0xRRGGBB
    const std::uint32_t r = ((x + y) & 1) ? 0xE0 : 0x30;
    const std::uint32_t g = 0x40 + static_cast<std::uint32_t>(x % 128);
    const std::uint32_t b = 0x40 + static_cast<std::uint32_t>(y % 128);
    return (r << 16) | (g << 8) | b;
}

std::vector<std::uint32_t> pattern(int width, int height) {
    std::vector<std::uint32_t> rgba(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = patternColour(x, y);  // memory order R, G, B, A
            rgba[static_cast<std::size_t>(y) * width + x] = (c >> 16) | (c & 0xFF00) | ((c & 0xFF) << 16) | 0xFF000000u;
        }
    return rgba;
}

struct FallbackCase {
    const char* name;
    int width, height;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

// Xvfb cannot switch modes: full screen is a window over the 1920 x 1080 desktop with the picture
// scaled into it, aspect kept, black bars, whole pixels at a whole-number scale.
class FullScreenFallback : public ::testing::TestWithParam<FallbackCase> {
protected:
    static void SetUpTestSuite() {
        server_ = new lvtest::XServer;
        if (!server_->start("1920x1080x24", error_)) return;
    }
    static void TearDownTestSuite() {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete server_;
        server_ = nullptr;
    }
    static lvtest::XServer* server_;
    static std::string error_;
};
lvtest::XServer* FullScreenFallback::server_ = nullptr;
std::string FullScreenFallback::error_;

TEST_P(FullScreenFallback, ScalesThePictureIntoTheDesktop) {
    ASSERT_TRUE(error_.empty()) << error_;
    const FallbackCase& c = GetParam();
    FullScreenChain f(c.width, c.height);
    ASSERT_EQ(f.result, S_OK);
    EXPECT_EQ(lv::fullscreenKind(f.window), lv::FullscreenKind::DesktopWindow);
    EXPECT_EQ(lvtest::topWindow().width, 1920);
    EXPECT_EQ(lvtest::topWindow().height, 1080);
    ASSERT_EQ(f.show(pattern(c.width, c.height), c.width), S_OK);

    const lv::gpu::PresentRect r = lv::gpu::presentRect(c.width, c.height, 1920, 1080);
    const lvtest::Shot screen = lvtest::grab();
    ASSERT_EQ(screen.width, 1920);
    ASSERT_EQ(screen.height, 1080);
    EXPECT_EQ(screen.nonBlack(0, 0, r.x, 1080), 0) << "left bar";
    EXPECT_EQ(screen.nonBlack(r.x + r.width, 0, 1920, 1080), 0) << "right bar";
    EXPECT_EQ(screen.nonBlack(0, 0, 1920, r.y), 0) << "top bar";
    EXPECT_EQ(screen.nonBlack(0, r.y + r.height, 1920, 1080), 0) << "bottom bar";
    EXPECT_EQ(screen.nonBlack(r.x, r.y, r.x + r.width, r.y + r.height), static_cast<long>(r.width) * r.height)
        << "the picture fills its rectangle";
    if (r.wholePixels) {  // every screen pixel is exactly the buffer pixel under it
        const int scale = r.width / c.width;
        long wrong = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                wrong += screen.at(x, y) != patternColour((x - r.x) / scale, (y - r.y) / scale);
        EXPECT_EQ(wrong, 0) << "pixels filtered or misplaced at scale " << scale;
    }
    lv::leaveFullscreen(f.window);
    EXPECT_EQ(lv::fullscreenKind(f.window), lv::FullscreenKind::Windowed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullScreenFallback,
                         ::testing::Values(FallbackCase{"ThreeTimes640x360", 640, 360},
                                           FallbackCase{"FourByThree1024x768", 1024, 768},
                                           FallbackCase{"OneAndAHalf1280x720", 1280, 720}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every mode the settings dialog lists can be taken: on a screen that switches, each listed size
// becomes the screen's size with the swap chain, and the desktop's comes back when it goes.
TEST(FullScreenModes, EveryListedModeIsTakenAndGivenBack) {
    lvtest::XServer server;
    std::string error;
    if (!server.startXorg({"1920x1080", "1280x720", "1024x768", "640x480"}, error)) {
        if (lvtest::xorgRequired()) FAIL() << error;
        GTEST_SKIP() << error;
    }
    auto list = std::make_unique<ResolutionList>();
    ASSERT_GT(buildResolutionList(*list, 32), 4);
    for (int i = 0; i < list->count; ++i) {
        const int w = list->entries[i].width, h = list->entries[i].height;
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(size);
        {
            FullScreenChain f(w, h);
            ASSERT_EQ(f.result, S_OK);
            EXPECT_EQ(lv::fullscreenKind(f.window), lv::FullscreenKind::DisplayMode);
            EXPECT_EQ(lvtest::screenSizeText(), size);
            const lvtest::WindowPlace top = lvtest::topWindow();
            EXPECT_EQ(top.x, 0);
            EXPECT_EQ(top.y, 0);
            EXPECT_EQ(top.width, w);
            EXPECT_EQ(top.height, h);
        }
        EXPECT_EQ(lvtest::screenSizeText(), "1920x1080");
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
