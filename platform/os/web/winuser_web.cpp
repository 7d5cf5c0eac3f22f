// Windows user-interface services in the browser build: the page's canvas is the window.
//
// - CreateWindowExA makes a window whose client area is the canvas's drawing buffer (the graphics
//   layer sizes it to the back buffer); there is one canvas, so every window stands for it.
// - Keys come from the page (keydown/keyup on the document) as WM_KEYDOWN / WM_KEYUP with
//   virtual-key codes mapped from the physical key (KeyboardEvent.code), queued until
//   PeekMessageA takes them; GetAsyncKeyState follows the same events. Leaving full screen (the
//   browser takes Escape for that itself) arrives as WM_CLOSE, as closing a window does.
// - PeekMessageA never waits: the page's frame callback asks once per turn, as the desktop loop does.

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/message_queue.h"
#include "platform/os/win32.h"
#include "platform/os/winuser.h"

namespace {

struct CodeKey {
    const char* code;
    int virtualKey;
};

constexpr CodeKey kKeyMap[] = {
    {"Backspace", VK_BACK}, {"Tab", VK_TAB}, {"Enter", VK_RETURN}, {"NumpadEnter", VK_RETURN}, {"Pause", VK_PAUSE},
    {"CapsLock", VK_CAPITAL}, {"Escape", VK_ESCAPE}, {"Space", VK_SPACE}, {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
    {"End", VK_END}, {"Home", VK_HOME}, {"ArrowLeft", VK_LEFT}, {"ArrowUp", VK_UP}, {"ArrowRight", VK_RIGHT},
    {"ArrowDown", VK_DOWN}, {"Insert", VK_INSERT}, {"Delete", VK_DELETE}, {"NumpadMultiply", VK_MULTIPLY},
    {"NumpadAdd", VK_ADD}, {"NumpadSubtract", VK_SUBTRACT}, {"NumpadDecimal", VK_DECIMAL},
    {"NumpadDivide", VK_DIVIDE}, {"ShiftLeft", VK_LSHIFT}, {"ShiftRight", VK_RSHIFT}, {"ControlLeft", VK_LCONTROL},
    {"ControlRight", VK_RCONTROL}, {"AltLeft", VK_LMENU}, {"AltRight", VK_RMENU}, {"Semicolon", 0xBA},
    {"Equal", 0xBB}, {"Comma", 0xBC}, {"Minus", 0xBD}, {"Period", 0xBE}, {"Slash", 0xBF}, {"Backquote", 0xC0},
    {"BracketLeft", 0xDB}, {"Backslash", 0xDC}, {"BracketRight", 0xDD}, {"Quote", 0xDE},
};

// The virtual key of a physical key (KeyboardEvent.code), 0 for keys without one.
int virtualKeyOfCode(const char* code) {
    const std::size_t n = std::strlen(code);
    if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z') return code[3];
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9') return code[5];
    if (n == 7 && std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9')
        return VK_NUMPAD0 + (code[6] - '0');
    if ((n == 2 || n == 3) && code[0] == 'F') {
        const int f = std::atoi(code + 1);
        if (f >= 1 && f <= 12) return VK_F1 + f - 1;
    }
    for (const CodeKey& k : kKeyMap)
        if (std::strcmp(k.code, code) == 0) return k.virtualKey;
    return 0;
}

int messageKey(int vk) {
    switch (vk) {
        case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU: case VK_RMENU: return VK_MENU;
        default: return vk;
    }
}

int g_cursorCounter = 0;
bool g_keyDown[256] = {};
bool g_shift = false, g_caps = false;
HWND g_canvasWindow = nullptr;  // the live window made last: the page's events go to it
bool g_listening = false;
std::string g_title;  // the window's title, which is also the page's

void queueInput(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!lv::os::isLiveWindow(g_canvasWindow)) return;
    MSG m{};
    m.hwnd = g_canvasWindow;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    lv::os::queueInput(m);  // keys and window events from the page
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    const int vk = virtualKeyOfCode(e->code);
    g_shift = e->shiftKey;
    if (!vk) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    g_keyDown[vk & 0xFF] = down;
    if (vk == VK_CAPITAL && down) g_caps = !g_caps;
    if (!lv::os::isLiveWindow(g_canvasWindow)) return EM_FALSE;  // the start page keeps its keys
    DWORD bits = 1u;
    if (!down) bits |= (1u << 30) | (1u << 31);
    else if (e->repeat) bits |= 1u << 30;
    queueInput(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(messageKey(vk)), static_cast<LPARAM>(bits));
    return EM_TRUE;  // the demo's keys do not scroll the page
}

EM_BOOL onFullscreen(int, const EmscriptenFullscreenChangeEvent* e, void*) {
    // A full-screen window that leaves full screen (the browser's Escape) is closed.
    if (!e->isFullscreen && lv::os::isLiveWindow(g_canvasWindow) && (g_canvasWindow->style & WS_POPUP)) queueInput(WM_CLOSE, 0, 0);
    return EM_FALSE;
}

void listen() {
    if (g_listening) return;
    g_listening = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onKey);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onFullscreen);
}

}  // namespace

namespace lv {

void os::shiftAndCapsLock(bool* shift, bool* capsLock) {
    *shift = g_shift;
    *capsLock = g_caps;
}

void dropWindowMessages(HWND window) {
    os::dropQueuedMessages(window);
    if (g_canvasWindow == window) g_canvasWindow = nullptr;
}

// Forgets the messages and the key state of an earlier run (the page's start screen).
void resetWindowMessages() {
    os::clearMessageQueue();
    for (bool& k : g_keyDown) k = false;
}

}  // namespace lv

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int, int, int width, int height, HWND,
                     HMENU menu, HINSTANCE instance, LPVOID param) {
    const WNDPROC procedure = lv::os::registeredProcedure(className, instance);
    if (!procedure) return nullptr;
    int clientWidth = 0, clientHeight = 0;
    if (!lv::os::clientArea(windowName, style, menu != nullptr, width, height, &clientWidth, &clientHeight))
        return nullptr;
    listen();
    HWND window = new HWND__;
    window->width = clientWidth;
    window->height = clientHeight;
    window->procedure = procedure;
    window->style = style;
    if (window->procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        delete window;
        return nullptr;
    }
    g_canvasWindow = window;
    g_title = windowName ? windowName : "";
    EM_ASM({ document.title = UTF8ToString($0); }, g_title.c_str());
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (!lv::os::isLiveWindow(window)) return FALSE;
    window->destroyed = true;
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
    lv::os::dropQueuedMessages(window);
    return TRUE;
}

// A page in a hidden tab counts as minimised.
BOOL IsIconic(HWND window) { return lv::os::isLiveWindow(window) && EM_ASM_INT({ return document.hidden ? 1 : 0; }) ? TRUE : FALSE; }
BOOL IsWindowVisible(HWND window) { return lv::os::isLiveWindow(window) ? TRUE : FALSE; }
BOOL ShowWindow(HWND window, int) { return lv::os::isLiveWindow(window) ? TRUE : FALSE; }

// One canvas, one title: the page's.
const char* lv::os::windowTitle(HWND) { return g_title.c_str(); }

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!lv::os::isLiveWindow(window) || !rect) return FALSE;
    RECT client{};
    GetClientRect(window, &client);
    const RECT f = lv::windowFrame(window->style, FALSE);
    *rect = RECT{-f.left, -f.top, client.right + f.right, client.bottom + f.bottom};
    return TRUE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT low, UINT high, UINT remove) {
    if (!message) return FALSE;
    return lv::os::takeQueuedMessage(message, window, low, high, remove) ? TRUE : FALSE;
}

// The page cannot wait: the messages that can come are those already queued (new ones arrive
// between the page's frames). A wait for longer is over at once, as if the time had passed.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL, DWORD, DWORD) {
    if (count != 0 || handles) return WAIT_FAILED;
    MSG m;
    return PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    bool down = g_keyDown[virtualKey];
    if (virtualKey == VK_SHIFT) down = g_keyDown[VK_LSHIFT] || g_keyDown[VK_RSHIFT];
    if (virtualKey == VK_CONTROL) down = g_keyDown[VK_LCONTROL] || g_keyDown[VK_RCONTROL];
    if (virtualKey == VK_MENU) down = g_keyDown[VK_LMENU] || g_keyDown[VK_RMENU];
    return down ? static_cast<SHORT>(0x8000) : 0;
}

int ShowCursor(BOOL show) {
    g_cursorCounter += show ? 1 : -1;
    EM_ASM({ var c = document.getElementById("canvas"); if (c) c.style.cursor = $0 >= 0 ? "auto" : "none"; },
           g_cursorCounter);
    return g_cursorCounter;
}

// The screen the page is on, as the one mode of the current display.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
    if (!mode || (deviceName && *deviceName)) return FALSE;
    if (modeNumber != ENUM_CURRENT_SETTINGS && modeNumber != ENUM_REGISTRY_SETTINGS && modeNumber != 0) return FALSE;
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = 32;
    mode->dmPelsWidth = static_cast<DWORD>(EM_ASM_INT({ return Math.round(screen.width * (window.devicePixelRatio || 1)); }));
    mode->dmPelsHeight = static_cast<DWORD>(EM_ASM_INT({ return Math.round(screen.height * (window.devicePixelRatio || 1)); }));
    mode->dmDisplayFrequency = 60;
    return TRUE;
}
