// Window rules that need no display: the keyboard map, display-mode depths, window frames,
// class registration and the thread's message queue.

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "app/camera.h"
#include "platform/os/signals.h"
#include "platform/os/winuser.h"

namespace {

struct KeyCase {
    SDL_Scancode scancode;
    int virtualKey;  // GetAsyncKeyState's code
    int messageKey;  // WM_KEYDOWN's wParam
};

TEST(KeyMap, ScancodesGiveWindowsVirtualKeys) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_ESCAPE, VK_ESCAPE, VK_ESCAPE},
        {SDL_SCANCODE_W, kKeyW, kKeyW},
        {SDL_SCANCODE_S, kKeyS, kKeyS},
        {SDL_SCANCODE_A, kKeyA, kKeyA},
        {SDL_SCANCODE_D, kKeyD, kKeyD},
        {SDL_SCANCODE_Q, kKeyQ, kKeyQ},
        {SDL_SCANCODE_Z, kKeyZ, kKeyZ},
        {SDL_SCANCODE_PAGEUP, kKeyPageUp, kKeyPageUp},
        {SDL_SCANCODE_PAGEDOWN, kKeyPageDown, kKeyPageDown},
        {SDL_SCANCODE_HOME, kKeyHome, kKeyHome},
        {SDL_SCANCODE_LSHIFT, kKeyLeftShift, VK_SHIFT},
        {SDL_SCANCODE_RSHIFT, VK_RSHIFT, VK_SHIFT},
        {SDL_SCANCODE_LCTRL, VK_LCONTROL, VK_CONTROL},
        {SDL_SCANCODE_RALT, VK_RMENU, VK_MENU},
        {SDL_SCANCODE_0, '0', '0'},
        {SDL_SCANCODE_9, '9', '9'},
        {SDL_SCANCODE_F12, VK_F1 + 11, VK_F1 + 11},
        {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_NUMPAD0},
        {SDL_SCANCODE_KP_ENTER, VK_RETURN, VK_RETURN},
        {SDL_SCANCODE_RETURN, VK_RETURN, VK_RETURN},
        {SDL_SCANCODE_SPACE, VK_SPACE, VK_SPACE},
        {SDL_SCANCODE_LEFT, VK_LEFT, VK_LEFT},
        {SDL_SCANCODE_UNKNOWN, 0, 0},
        {SDL_SCANCODE_MUTE, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lv::virtualKeyFromScancode(c.scancode), c.virtualKey) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(lv::messageKeyFromScancode(c.scancode), c.messageKey) << SDL_GetScancodeName(c.scancode);
    }
    // Every camera key has a scancode, and no other scancode claims it.
    for (int vk : cameraKeys) {
        int holders = 0;
        for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) holders += lv::virtualKeyFromScancode(sc) == vk;
        EXPECT_EQ(holders, 1) << vk;
    }
    // The generic shift code covers both shift keys; the left-shift code only the left one.
    EXPECT_TRUE(lv::virtualKeyMatchesScancode(VK_SHIFT, SDL_SCANCODE_RSHIFT));
    EXPECT_TRUE(lv::virtualKeyMatchesScancode(VK_LSHIFT, SDL_SCANCODE_LSHIFT));
    EXPECT_FALSE(lv::virtualKeyMatchesScancode(VK_LSHIFT, SDL_SCANCODE_RSHIFT));
    EXPECT_FALSE(lv::virtualKeyMatchesScancode(0, SDL_SCANCODE_UNKNOWN));
}

TEST(DisplayModes, FourBytePixelsAreThirtyTwoBits) {
    // X servers at depth 24 store four bytes per pixel; Windows calls such a mode 32 bits.
    EXPECT_EQ(lv::windowsBitsPerPixel(SDL_PIXELFORMAT_RGB888), 32u);
    EXPECT_EQ(lv::windowsBitsPerPixel(SDL_PIXELFORMAT_ARGB8888), 32u);
    EXPECT_EQ(lv::windowsBitsPerPixel(SDL_PIXELFORMAT_RGB24), 24u);
    EXPECT_EQ(lv::windowsBitsPerPixel(SDL_PIXELFORMAT_RGB565), 16u);
    EXPECT_EQ(lv::windowsBitsPerPixel(SDL_PIXELFORMAT_INDEX8), 8u);
}

TEST(WindowFrame, AdjustedRectangleGivesTheClientArea) {
    RECT r{0, 0, 1280, 720};
    ASSERT_TRUE(AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_GT(r.right - r.left, 1280);
    EXPECT_GT(r.bottom - r.top, 720);
    RECT f = lv::windowFrame(WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(r.right - r.left - f.left - f.right, 1280);
    EXPECT_EQ(r.bottom - r.top - f.top - f.bottom, 720);
    EXPECT_GT(f.top, f.bottom);  // the caption is on top

    RECT popup{0, 0, 800, 600};
    ASSERT_TRUE(AdjustWindowRect(&popup, WS_POPUP, FALSE));
    EXPECT_EQ(popup.left, 0);
    EXPECT_EQ(popup.top, 0);
    EXPECT_EQ(popup.right, 800);
    EXPECT_EQ(popup.bottom, 600);

    RECT withMenu{0, 0, 100, 100}, without{0, 0, 100, 100};
    AdjustWindowRect(&withMenu, WS_OVERLAPPEDWINDOW, TRUE);
    AdjustWindowRect(&without, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_LT(withMenu.top, without.top);
    EXPECT_FALSE(AdjustWindowRect(nullptr, WS_POPUP, FALSE));
}

LRESULT noopProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(WindowClass, RegistrationRules) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    ASSERT_NE(instance, nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = noopProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "D3D11Class";
    ATOM atom = RegisterClassExA(&wc);
    EXPECT_NE(atom, 0);
    EXPECT_EQ(RegisterClassExA(&wc), 0) << "a second class of the same name";
    wc.lpszClassName = "d3d11class";
    EXPECT_EQ(RegisterClassExA(&wc), 0) << "class names ignore case";

    WNDCLASSEXA bad = wc;
    bad.lpszClassName = "Other";
    bad.cbSize = 0;
    EXPECT_EQ(RegisterClassExA(&bad), 0);
    bad.cbSize = sizeof bad;
    bad.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassExA(&bad), 0);
    bad.lpfnWndProc = noopProc;
    bad.lpszClassName = "";
    EXPECT_EQ(RegisterClassExA(&bad), 0);
    EXPECT_EQ(RegisterClassExA(nullptr), 0);

    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr),
              nullptr);
    EXPECT_TRUE(UnregisterClassA("D3D11Class", instance));
    EXPECT_FALSE(UnregisterClassA("D3D11Class", instance));
}

// The demo's window procedure, as the shell writes it: Escape and WM_DESTROY post the quit
// message, other keys are swallowed, the rest goes to DefWindowProcA.
std::vector<UINT> g_seen;
LRESULT demoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(message);
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) PostQuitMessage(0);
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Drains the queue the way the frame loop does: one message per turn. Returns the quit code,
// or -999 when the queue ran dry without WM_QUIT.
int runLoop(std::vector<UINT>* retrieved = nullptr) {
    MSG msg{};
    for (int turn = 0; turn < 100; ++turn) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return -999;
        if (retrieved) retrieved->push_back(msg.message);
        if (msg.message == WM_QUIT) return static_cast<int>(static_cast<std::intptr_t>(msg.wParam));
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return -999;
}

TEST(MessageQueue, PostedMessagesComeOneAtATimeInOrderThenQuit) {
    HWND__ window;
    window.procedure = demoProc;
    g_seen.clear();
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    ASSERT_TRUE(PostMessageA(&window, WM_KEYDOWN, 'W', 0));
    ASSERT_TRUE(PostMessageA(&window, WM_USER + 1, 7, 9));
    // PM_NOREMOVE leaves the message where it is.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.hwnd, &window);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('W'));
    // A filter picks a later message first.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, 9);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    // A key other than Escape does nothing; Escape ends the loop with code 0.
    PostMessageA(&window, WM_KEYDOWN, 'A', 0);
    PostMessageA(&window, WM_KEYDOWN, VK_ESCAPE, 0);
    std::vector<UINT> retrieved;
    EXPECT_EQ(runLoop(&retrieved), 0);
    EXPECT_EQ(retrieved.back(), static_cast<UINT>(WM_QUIT));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is retrieved once";
}

TEST(MessageQueue, QuitCarriesItsCodeAndComesAfterPostedMessages) {
    HWND__ window;
    window.procedure = demoProc;
    PostQuitMessage(42);
    PostMessageA(&window, WM_USER, 0, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 42u);
    // A window filter does not retrieve the thread's quit message.
    PostQuitMessage(3);
    EXPECT_FALSE(PeekMessageA(&msg, &window, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(MessageQueue, ClosingDestroysTheWindowAndQuitsWithZero) {
    HWND__ window;
    window.procedure = demoProc;
    g_seen.clear();
    PostMessageA(&window, WM_CLOSE, 0, 0);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(&window));
    // A destroyed window receives nothing more and cannot be destroyed twice.
    EXPECT_FALSE(PostMessageA(&window, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(&window));
    MSG msg{};
    msg.hwnd = &window;
    msg.message = WM_USER;
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST(MessageQueue, DestroyingDropsTheWindowsQueuedMessages) {
    HWND__ a, b;
    a.procedure = demoProc;
    b.procedure = demoProc;
    PostMessageA(&a, WM_USER, 1, 0);
    PostMessageA(&b, WM_USER, 2, 0);
    PostMessageA(&a, WM_USER, 3, 0);
    g_seen.clear();
    DestroyWindow(&a);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, &b);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(runLoop(), 0);  // a's WM_DESTROY posted the quit
}

TEST(MessageQueue, FreeingAWindowForgetsItsMessages) {
    // Without this, the next PeekMessageA/DispatchMessageA would hand out a freed handle.
    HWND window = lv::createOffscreenWindow(8, 8);
    window->procedure = demoProc;
    PostMessageA(window, WM_USER, 0, 0);
    MSG key{window, WM_KEYDOWN, 'A', 0, 0, {}};
    TranslateMessage(&key);  // queues a WM_CHAR for the window
    lv::destroyWindow(window);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, TranslateMessageMakesCharacters) {
    HWND__ window;
    window.procedure = demoProc;
    MSG key{};
    key.hwnd = &window;
    key.message = WM_KEYDOWN;
    key.wParam = 'Q';
    EXPECT_TRUE(TranslateMessage(&key));
    key.wParam = VK_ESCAPE;
    EXPECT_TRUE(TranslateMessage(&key));
    key.wParam = VK_HOME;
    EXPECT_FALSE(TranslateMessage(&key));
    key.message = WM_KEYUP;
    key.wParam = 'Q';
    EXPECT_FALSE(TranslateMessage(&key));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('q'));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(27));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace

namespace {

// Waiting for a message: a posted one ends the wait at once; with none the wait ends at its
// limit; handles cannot be waited on here.
TEST(MessageWait, EndsOnAMessageOrAtTheLimit) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 7, 0));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // still there for the loop
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(m.wParam, 7u);
    HANDLE handle = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

// A termination signal is a request to close: with no window to close, the quit message (exit
// code 0) ends the loop, and a wait for messages ends on it.
TEST(MessageWait, ATerminationSignalArrivesAsTheQuitMessage) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    lv::installTerminationHandlers();
    ASSERT_EQ(raise(SIGTERM), 0);  // handled: the process goes on
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 0u);
}

}  // namespace
