// Real windows on a private X server: the demo window's client size, title and placement, keys
// through the message queue and the key state, closing, the cursor and the display modes.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/engine_state.h"
#include "platform/gpu/d3d11.h"
#include "platform/os/winuser.h"
#include "xserver.h"

namespace {

// The window is created with this title, and the tests find it through xdotool by that title
// alone; at 18 characters it is what GetWindowTextA must report.
const char* const kTitle = "Tandrel - Lumivane";
// An anchored regular expression for xdotool's --name, single-quoted because xdotool runs through
// the shell, so a longer title that only contains this one does not match.
const char* const kTitlePattern = "'^Tandrel - Lumivane$'";

// Every message demoProc receives, in arrival order; SetUp clears it so a test only sees messages
// from its own windows.
std::vector<MSG> g_dispatched;

// The demo's window procedure: Escape and WM_DESTROY post the quit message with code 0.
LRESULT demoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the switch, so WM_DESTROY and the Escape key-down are logged even though
    // they end the loop.
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    g_dispatched.push_back(m);
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) PostQuitMessage(0);
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

class DemoWindow : public ::testing::Test {
protected:
    // One Xvfb serves the whole suite; a failed start is kept in startError_ instead of asserting
    // here, so each test fails in SetUp with the reason. start also points DISPLAY at the server,
    // which the window calls below rely on.
    static void SetUpTestSuite() {
        server_ = new lvtest::XServer;
        std::string error;
        if (!server_->start("1920x1080x24", error)) startError_ = error;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = demoProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        // The Win32 convention for a system colour as a class brush: the colour index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "D3D11Class";
        RegisterClassExA(&wc);
    }
    static void TearDownTestSuite() {
        // SDL's video subsystem is shut down before the server is stopped, while its display still
        // exists.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << startError_;
        g_dispatched.clear();
        MSG m;
        // Drains messages left by an earlier test, above all a posted WM_QUIT, which pumpUntil
        // would otherwise return at once.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override {
        for (HWND w : windows_) lv::destroyWindow(w);
    }

    // The window as the entry point makes it: windowed with WS_OVERLAPPEDWINDOW and an adjusted
    // rectangle, else a WS_POPUP of the plain size.
    HWND create(int width, int height, bool windowed) {
        // For a windowed window AdjustWindowRect grows this rectangle by the frame and title bar,
        // so the client area comes out at exactly width x height (1280 x 720 in the first test); a
        // popup has no frame and keeps the plain size.
        RECT r{0, 0, width, height};
        DWORD style = WS_POPUP;
        if (windowed) {
            AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
            style = WS_OVERLAPPEDWINDOW;
        }
        HWND w = CreateWindowExA(0, "D3D11Class", kTitle, style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (w) {
            windows_.push_back(w);
            ShowWindow(w, SW_SHOWDEFAULT);
        }
        return w;
    }

    // Runs the frame loop's message handling until a message of the given kind has been
    // dispatched (or WM_QUIT retrieved), for at most timeoutMs. Returns the message.
    MSG pumpUntil(UINT message, WPARAM wParam, int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        MSG m{};
        while (std::chrono::steady_clock::now() < deadline) {
            // With an empty queue it sleeps 5 ms instead of spinning until the deadline.
            if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                SDL_Delay(5);
                continue;
            }
            // WM_QUIT is returned undispatched only when it is the awaited message; its wParam is
            // not compared here, so callers check the exit code themselves.
            if (m.message == WM_QUIT && message == WM_QUIT) return m;
            // Translated before dispatch, as the frame loop does, so key-downs also produce
            // character messages.
            TranslateMessage(&m);
            DispatchMessageA(&m);
            // Both the message and wParam must match: pumpUntil(WM_KEYDOWN, VK_SHIFT) passes over
            // the key-down for W.
            if (m.message == message && m.wParam == wParam) return m;
        }
        // On timeout the zeroed MSG has message 0, so the callers' ASSERT_EQ against the expected
        // message fails with their text.
        return MSG{};
    }

    static lvtest::XServer* server_;
    static std::string startError_;
    std::vector<HWND> windows_;
};
lvtest::XServer* DemoWindow::server_ = nullptr;
std::string DemoWindow::startError_;

TEST_F(DemoWindow, WindowedHasTheExactClientAreaAndTitleAndEscapeQuitsWithZero) {
    HWND w = create(1280, 720, true);
    ASSERT_NE(w, nullptr);
    RECT client{};
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right - client.left, 1280);
    EXPECT_EQ(client.bottom - client.top, 720);
    char title[64];
    EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 18);
    EXPECT_STREQ(title, kTitle);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(SDL_GetWindowFlags(w->sdlWindow) & SDL_WINDOW_RESIZABLE);

    // The X server sees the same window and size.
    int rc = 0;
    std::string geometry =
        lvtest::xdotool(std::string("search --sync --onlyvisible --name ") + kTitlePattern + " getwindowgeometry", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(geometry.find("Geometry: 1280x720"), std::string::npos) << geometry;

    // A real Escape key press ends the loop with exit code 0.
    auto press = std::async(std::launch::async, [] {
        return lvtest::xdotool(std::string("search --sync --onlyvisible --name ") + kTitlePattern +
                               " windowfocus --sync key Escape");
    });
    MSG quit = pumpUntil(WM_QUIT, 0);
    // Joined before the assertions so the xdotool call has finished whatever the outcome.
    press.wait();
    ASSERT_EQ(quit.message, static_cast<UINT>(WM_QUIT)) << "no WM_QUIT within 10 s";
    EXPECT_EQ(quit.wParam, 0u);
    bool sawEscape = false;
    for (const MSG& m : g_dispatched)
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) sawEscape = m.hwnd == w;
    EXPECT_TRUE(sawEscape);
}

TEST_F(DemoWindow, HeldKeysShowInTheKeyStateForTheCamera) {
    HWND w = create(640, 360, true);
    ASSERT_NE(w, nullptr);
    const std::string target = std::string("search --sync --onlyvisible --name ") + kTitlePattern + " windowfocus --sync ";

    // W goes down before Shift, so once the Shift key-down has been dispatched both keys are held
    // when the key state is read.
    auto down = std::async(std::launch::async, [&] { return lvtest::xdotool(target + "keydown w keydown Shift_L"); });
    MSG shift = pumpUntil(WM_KEYDOWN, VK_SHIFT);
    down.wait();
    ASSERT_EQ(shift.message, static_cast<UINT>(WM_KEYDOWN)) << "no key reached the window";
    // Bit 0x8000 of GetAsyncKeyState means the key is down now; a left Shift sets both the
    // left-Shift and the generic Shift state but not the right one.
    EXPECT_NE(GetAsyncKeyState(kKeyW) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(kKeyLeftShift) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(kKeyS), 0);

    Camera camera;
    // The camera reads the key state through the function it is handed, here the real
    // GetAsyncKeyState.
    pollCameraKeys(camera, true, GetAsyncKeyState);
    EXPECT_TRUE(camera.keyHeld[CameraKeyW]);
    EXPECT_TRUE(camera.keyHeld[CameraKeyLeftShift]);
    EXPECT_FALSE(camera.keyHeld[CameraKeyS]);

    // No window is named: the key-ups go to whichever window holds the focus, still the demo
    // window.
    auto up = std::async(std::launch::async, [&] { return lvtest::xdotool("keyup w keyup Shift_L"); });
    MSG released = pumpUntil(WM_KEYUP, VK_SHIFT);
    up.wait();
    ASSERT_EQ(released.message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(GetAsyncKeyState(kKeyW), 0);
    pollCameraKeys(camera, true, GetAsyncKeyState);
    EXPECT_FALSE(camera.keyHeld[CameraKeyW]);
    bool sawW = false;
    // Unlike sawEscape this accumulates, so any W key-down in the log counts.
    for (const MSG& m : g_dispatched) sawW = sawW || (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(kKeyW));
    EXPECT_TRUE(sawW);
}

TEST_F(DemoWindow, FullScreenIsABorderlessPopupAtTheTopLeftWithoutCursor) {
    // ShowCursor returns the new display counter: from 0, hiding gives -1 and showing again gives
    // 0; the cursor shows while the counter is at least 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    HWND w = create(800, 600, false);
    ASSERT_NE(w, nullptr);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_TRUE(SDL_GetWindowFlags(w->sdlWindow) & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    int rc = 0;
    std::string geometry =
        lvtest::xdotool(std::string("search --sync --onlyvisible --name ") + kTitlePattern + " getwindowgeometry", &rc);
    // Although created at CW_USEDEFAULT, the full-screen popup must sit at the screen's top-left
    // corner.
    EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 800x600"), std::string::npos) << geometry;
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(DemoWindow, ClosingTheWindowDestroysItAndQuitsWithZero) {
    HWND w = create(320, 180, true);
    ASSERT_NE(w, nullptr);
    // The request a window manager's close button sends.
    std::string id = lvtest::xdotool(std::string("search --sync --onlyvisible --name ") + kTitlePattern);
    // xdotool prints one window id per line; only the first, in decimal, goes to sendCloseRequest.
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(lvtest::sendCloseRequest(id));
    MSG quit = pumpUntil(WM_QUIT, 0, 5000);
    ASSERT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(quit.wParam, 0u);
    std::vector<UINT> order;
    for (const MSG& m : g_dispatched)
        if (m.message == WM_CLOSE || m.message == WM_DESTROY) order.push_back(m.message);
    // The close request arrives as WM_CLOSE; default handling destroys the window, whose
    // WM_DESTROY then posts the quit message.
    EXPECT_EQ(order, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindowVisible(w));
}

// The graphics layer presents into the window; after the window is closed (hidden) a present
// shows nothing and says so (DXGI_STATUS_OCCLUDED, a success code), and the device is still shut
// down safely, which is the program's order (the loop ends, then the device goes).
TEST_F(DemoWindow, GraphicsDevicePresentsIntoTheWindowAndShutsDownAfterClosing) {
    HWND w = create(320, 180, true);
    ASSERT_NE(w, nullptr);
    DXGI_SWAP_CHAIN_DESC sd = {};
    sd.BufferDesc.Width = 320;
    sd.BufferDesc.Height = 180;
    sd.BufferDesc.RefreshRate = {60, 1};
    sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.SampleDesc = {1, 0};
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 2;
    sd.OutputWindow = w;
    sd.Windowed = TRUE;
    IDXGISwapChain* chain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, &sd, &chain, &device, nullptr, &context),
              S_OK);
    ID3D11Texture2D* back = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back)), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(back, nullptr, &view), S_OK);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    context->ClearRenderTargetView(view, colour);
    EXPECT_EQ(chain->Present(0, 0), S_OK);

    // Posted through the queue, so the close takes the same WM_CLOSE then WM_DESTROY path as a
    // close button.
    PostMessageA(w, WM_CLOSE, 0, 0);
    MSG quit = pumpUntil(WM_QUIT, 0, 5000);
    EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
    EXPECT_FALSE(IsWindow(w));
    context->ClearRenderTargetView(view, colour);
    // Presenting into the destroyed window is still a success code, only reporting that nothing is
    // shown.
    EXPECT_EQ(chain->Present(0, 0), DXGI_STATUS_OCCLUDED);
    // Views and the back buffer are released before the context, swap chain and device that made
    // them.
    view->Release();
    back->Release();
    context->Release();
    chain->Release();
    device->Release();
}

TEST_F(DemoWindow, DisplayModesReportFourBytePixelsAsThirtyTwoBits) {
    DEVMODEA mode{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmPelsHeight, 1080u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);  // the server's depth is 24, in four bytes a pixel
    DEVMODEA current{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
    EXPECT_EQ(current.dmPelsWidth, 1920u);
    DWORD count = 0;
    while (count < 1000 && EnumDisplaySettingsA(nullptr, count, &mode)) ++count;
    EXPECT_GE(count, 1u);
    EXPECT_LT(count, 1000u) << "the enumeration ends";
    // Only the primary display is known; a second device name fails.
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 0, &mode));
    // A null output structure fails instead of being written to.
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, nullptr));
}

}  // namespace
