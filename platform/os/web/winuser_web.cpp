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
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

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

struct RegisteredClass {
    std::string name;
    HINSTANCE instance;
    WNDCLASSEXA description;
    ATOM atom;
};
std::vector<RegisteredClass> g_classes;
ATOM g_nextAtom = 0xC000;
char g_moduleTag;

RegisteredClass* findClass(LPCSTR name, HINSTANCE instance) {
    for (auto& c : g_classes)
        if (strcasecmp(c.name.c_str(), name) == 0 && (c.instance == instance || !instance || !c.instance)) return &c;
    return nullptr;
}

std::deque<MSG> g_posted;  // PostMessageA, TranslateMessage
std::deque<MSG> g_input;   // keys and window events from the page
bool g_quitPending = false;
int g_quitCode = 0;
int g_cursorCounter = 0;
bool g_keyDown[256] = {};
bool g_shift = false, g_caps = false;
HWND g_canvasWindow = nullptr;  // the live window made last: the page's events go to it
bool g_listening = false;
std::string g_title;  // the window's title, which is also the page's

bool isLiveWindow(HWND window) { return window && !window->destroyed; }

void queueInput(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLiveWindow(g_canvasWindow)) return;
    MSG m{};
    m.hwnd = g_canvasWindow;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    g_input.push_back(m);
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    const int vk = virtualKeyOfCode(e->code);
    g_shift = e->shiftKey;
    if (!vk) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    g_keyDown[vk & 0xFF] = down;
    if (vk == VK_CAPITAL && down) g_caps = !g_caps;
    if (!isLiveWindow(g_canvasWindow)) return EM_FALSE;  // the start page keeps its keys
    DWORD bits = 1u;
    if (!down) bits |= (1u << 30) | (1u << 31);
    else if (e->repeat) bits |= 1u << 30;
    queueInput(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(messageKey(vk)), static_cast<LPARAM>(bits));
    return EM_TRUE;  // the demo's keys do not scroll the page
}

EM_BOOL onFullscreen(int, const EmscriptenFullscreenChangeEvent* e, void*) {
    // A full-screen window that leaves full screen (the browser's Escape) is closed.
    if (!e->isFullscreen && isLiveWindow(g_canvasWindow) && (g_canvasWindow->style & WS_POPUP)) queueInput(WM_CLOSE, 0, 0);
    return EM_FALSE;
}

void listen() {
    if (g_listening) return;
    g_listening = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onKey);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onFullscreen);
}

bool inRange(UINT message, UINT low, UINT high) { return (low == 0 && high == 0) || (message >= low && message <= high); }

bool matches(const MSG& m, HWND window, UINT low, UINT high) {
    if (window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
        if (m.hwnd) return false;
    } else if (window && m.hwnd != window) {
        return false;
    }
    return inRange(m.message, low, high);
}

bool takeFrom(std::deque<MSG>& queue, MSG* out, HWND window, UINT low, UINT high, UINT remove) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(*it, window, low, high)) continue;
        *out = *it;
        if (remove & PM_REMOVE) queue.erase(it);
        return true;
    }
    return false;
}

void dropMessagesOf(HWND window) {
    for (auto* q : {&g_posted, &g_input})
        for (auto it = q->begin(); it != q->end();) it = it->hwnd == window ? q->erase(it) : it + 1;
}

}  // namespace

namespace lv {

RECT windowFrame(DWORD style, BOOL menu) {
    // The frame a Windows 10 window has at 96 DPI, as on the desktop build; in the page the
    // canvas is the client area and the frame is nowhere, but adjust-then-create still gives a
    // client area of exactly the size asked for.
    LONG side = 0;
    if (style & WS_THICKFRAME) side = 8;
    else if (style & WS_DLGFRAME) side = 3;
    else if (style & WS_BORDER) side = 1;
    LONG top = side;
    if ((style & WS_CAPTION) == WS_CAPTION) top += 23;
    if (menu) top += 19;
    return RECT{side, top, side, side};
}

void dropWindowMessages(HWND window) {
    dropMessagesOf(window);
    if (g_canvasWindow == window) g_canvasWindow = nullptr;
}

// Forgets the messages and the key state of an earlier run (the page's start screen).
void resetWindowMessages() {
    g_posted.clear();
    g_input.clear();
    g_quitPending = false;
    g_quitCode = 0;
    for (bool& k : g_keyDown) k = false;
}

}  // namespace lv

HINSTANCE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName) return nullptr;
    return reinterpret_cast<HINSTANCE>(&g_moduleTag);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName)
        return 0;
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0) return 0;
    if (findClass(wc->lpszClassName, wc->hInstance)) return 0;
    RegisteredClass c{wc->lpszClassName, wc->hInstance, *wc, g_nextAtom++};
    c.description.lpszClassName = nullptr;
    g_classes.push_back(std::move(c));
    return g_classes.back().atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (!className) return FALSE;
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it)
        if (strcasecmp(it->name.c_str(), className) == 0 && it->instance == instance) {
            g_classes.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    const RECT f = lv::windowFrame(style, menu);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int, int, int width, int height, HWND,
                     HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!className) return nullptr;
    RegisteredClass* cls = findClass(className, instance);
    if (!cls) {
        std::fprintf(stderr, "CreateWindowExA: window class \"%s\" is not registered\n", className);
        return nullptr;
    }
    const RECT frame = lv::windowFrame(style, menu != nullptr);
    if (width == CW_USEDEFAULT) {
        width = 800 + frame.left + frame.right;
        height = 600 + frame.top + frame.bottom;
    }
    const int clientWidth = width - frame.left - frame.right;
    const int clientHeight = height - frame.top - frame.bottom;
    if (clientWidth <= 0 || clientHeight <= 0) {
        std::fprintf(stderr, "CreateWindowExA: window \"%s\" would have no client area (%d x %d)\n",
                     windowName ? windowName : "", width, height);
        return nullptr;
    }
    listen();
    HWND window = new HWND__;
    window->width = clientWidth;
    window->height = clientHeight;
    window->procedure = cls->description.lpfnWndProc;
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
    if (!isLiveWindow(window)) return FALSE;
    window->destroyed = true;
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
    dropMessagesOf(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return isLiveWindow(window) ? TRUE : FALSE; }
// A page in a hidden tab counts as minimised.
BOOL IsIconic(HWND window) { return isLiveWindow(window) && EM_ASM_INT({ return document.hidden ? 1 : 0; }) ? TRUE : FALSE; }
BOOL IsWindowVisible(HWND window) { return isLiveWindow(window) ? TRUE : FALSE; }
BOOL ShowWindow(HWND window, int) { return isLiveWindow(window) ? TRUE : FALSE; }

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    if (!text || maxCount <= 0) return 0;
    text[0] = '\0';
    if (!isLiveWindow(window)) return 0;
    int n = static_cast<int>(g_title.size());
    if (n > maxCount - 1) n = maxCount - 1;
    std::memcpy(text, g_title.data(), static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!isLiveWindow(window) || !rect) return FALSE;
    RECT client{};
    GetClientRect(window, &client);
    const RECT f = lv::windowFrame(window->style, FALSE);
    *rect = RECT{-f.left, -f.top, client.right + f.right, client.bottom + f.bottom};
    return TRUE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT low, UINT high, UINT remove) {
    if (!message) return FALSE;
    if (takeFrom(g_posted, message, window, low, high, remove)) return TRUE;
    if (g_quitPending && (!window || window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) &&
        inRange(WM_QUIT, low, high)) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(g_quitCode));
        message->time = GetTickCount();
        if (remove & PM_REMOVE) g_quitPending = false;
        return TRUE;
    }
    return takeFrom(g_input, message, window, low, high, remove) ? TRUE : FALSE;
}

// The page cannot wait: the messages that can come are those already queued (new ones arrive
// between the page's frames). A wait for longer is over at once, as if the time had passed.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL, DWORD, DWORD) {
    if (count != 0 || handles) return WAIT_FAILED;
    MSG m;
    return PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL TranslateMessage(const MSG* message) {
    if (!message || message->message != WM_KEYDOWN) return FALSE;
    const int vk = static_cast<int>(message->wParam);
    const bool upper = g_shift != g_caps;
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = upper ? vk : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9' && !g_shift) ch = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) ch = vk;
    if (!ch) return FALSE;
    MSG m = *message;
    m.message = WM_CHAR;
    m.wParam = static_cast<WPARAM>(ch);
    g_posted.push_back(m);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !isLiveWindow(message->hwnd) || !message->hwnd->procedure) return 0;
    return message->hwnd->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLiveWindow(window) || !window->procedure) return 0;
    return window->procedure(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !isLiveWindow(window)) return FALSE;
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    g_posted.push_back(m);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    g_quitPending = true;
    g_quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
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
