#include "platform/os/winuser.h"

#include <SDL.h>
#include <strings.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/os/display_mode.h"
#include "platform/os/signals.h"
#include "platform/os/win32.h"

namespace {

// --- keyboard map ------------------------------------------------------------------------

struct KeyPair {
    SDL_Scancode scancode;
    int virtualKey;
};

constexpr KeyPair kKeyMap[] = {
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_SEMICOLON, 0xBA},   // VK_OEM_1
    {SDL_SCANCODE_EQUALS, 0xBB},      // VK_OEM_PLUS
    {SDL_SCANCODE_COMMA, 0xBC},       // VK_OEM_COMMA
    {SDL_SCANCODE_MINUS, 0xBD},       // VK_OEM_MINUS
    {SDL_SCANCODE_PERIOD, 0xBE},      // VK_OEM_PERIOD
    {SDL_SCANCODE_SLASH, 0xBF},       // VK_OEM_2
    {SDL_SCANCODE_GRAVE, 0xC0},       // VK_OEM_3
    {SDL_SCANCODE_LEFTBRACKET, 0xDB}, // VK_OEM_4
    {SDL_SCANCODE_BACKSLASH, 0xDC},   // VK_OEM_5
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},// VK_OEM_6
    {SDL_SCANCODE_APOSTROPHE, 0xDE},  // VK_OEM_7
};

// Letters, digits, function keys and the keypad digits come in runs.
int runVirtualKey(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    if (sc == SDL_SCANCODE_KP_0) return VK_NUMPAD0;
    return 0;
}

// --- window classes -----------------------------------------------------------------------

struct RegisteredClass {
    std::string name;
    HINSTANCE instance;
    WNDCLASSEXA description;
    ATOM atom;
};
std::vector<RegisteredClass> g_classes;
ATOM g_nextAtom = 0xC000;

RegisteredClass* findClass(LPCSTR name, HINSTANCE instance) {
    for (auto& c : g_classes)
        if (strcasecmp(c.name.c_str(), name) == 0 && (c.instance == instance || !instance || !c.instance)) return &c;
    return nullptr;
}

// --- the thread's queue -------------------------------------------------------------------

std::deque<MSG> g_posted;  // PostMessageA, TranslateMessage
std::deque<MSG> g_input;   // translated SDL events passed over by a filtered PeekMessageA
bool g_quitPending = false;
int g_quitCode = 0;
int g_cursorCounter = 0;
char g_moduleTag;
std::vector<HWND> g_liveWindows;  // made by CreateWindowExA and not yet destroyed

bool ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // The program ends through its own messages; SDL must not turn Ctrl+C into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_StopTextInput();  // keys arrive as key events; WM_CHAR comes from TranslateMessage
    SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

HWND windowOfId(Uint32 id) {
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    return sdl ? static_cast<HWND>(SDL_GetWindowData(sdl, "lv.hwnd")) : nullptr;
}

LPARAM pointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

// The Windows message of an SDL event, if it has one.
bool translateEvent(const SDL_Event& e, MSG& m) {
    m = MSG{};
    m.time = GetTickCount();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int vk = lv::messageKeyFromScancode(e.key.keysym.scancode);
            if (!vk) return false;
            m.hwnd = windowOfId(e.key.windowID);
            m.message = e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP;
            m.wParam = static_cast<WPARAM>(vk);
            // Repeat count 1, scan code in bits 16-23, previous state in bit 30, transition in 31.
            DWORD bits = 1u | ((static_cast<DWORD>(e.key.keysym.scancode) & 0xFF) << 16);
            if (e.type == SDL_KEYUP) bits |= (1u << 30) | (1u << 31);
            else if (e.key.repeat) bits |= 1u << 30;
            m.lParam = static_cast<LPARAM>(bits);
            return m.hwnd != nullptr;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: m.message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
                case SDL_BUTTON_RIGHT: m.message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
                case SDL_BUTTON_MIDDLE: m.message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
                default: return false;
            }
            m.hwnd = windowOfId(e.button.windowID);
            m.lParam = pointParam(e.button.x, e.button.y);
            return m.hwnd != nullptr;
        }
        case SDL_WINDOWEVENT: {
            m.hwnd = windowOfId(e.window.windowID);
            if (!m.hwnd) return false;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: m.message = WM_CLOSE; return true;
                case SDL_WINDOWEVENT_EXPOSED: m.message = WM_PAINT; return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    lv::fullscreenFocusChanged(m.hwnd, true);
                    m.message = WM_SETFOCUS;
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    lv::fullscreenFocusChanged(m.hwnd, false);
                    m.message = WM_KILLFOCUS;
                    return true;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    m.message = WM_SIZE;
                    m.wParam = SIZE_RESTORED;
                    m.lParam = pointParam(e.window.data1, e.window.data2);
                    return true;
                case SDL_WINDOWEVENT_MINIMIZED:
                    m.message = WM_SIZE;
                    m.wParam = SIZE_MINIMIZED;
                    return true;
                default: return false;
            }
        }
        default: return false;
    }
}

bool inRange(UINT message, UINT low, UINT high) {
    if (low == 0 && high == 0) return true;
    return message >= low && message <= high;
}

bool matches(const MSG& m, HWND window, UINT low, UINT high) {
    if (window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
        if (m.hwnd) return false;  // thread messages only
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

bool isLiveWindow(HWND window) { return window && !window->destroyed; }

void forgetLiveWindow(HWND window) {
    for (auto it = g_liveWindows.begin(); it != g_liveWindows.end(); ++it)
        if (*it == window) {
            g_liveWindows.erase(it);
            return;
        }
}

// A termination signal ends the program as closing its windows does: WM_CLOSE to each (or the
// quit message when there is none), after the frame being drawn.
void closeForSignal(int signal) {
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
    std::fprintf(stderr, "%s received: %s\n", name,
                 g_liveWindows.empty()        ? "the program ends"
                 : g_liveWindows.size() == 1 ? "closing the window"
                                             : "closing the windows");
    std::fflush(stderr);
    if (g_liveWindows.empty()) PostQuitMessage(0);
    for (HWND w : g_liveWindows) PostMessageA(w, WM_CLOSE, 0, 0);
}

}  // namespace

// --- keyboard -----------------------------------------------------------------------------

namespace lv {

int virtualKeyFromScancode(int scancode) {
    if (int vk = runVirtualKey(scancode)) return vk;
    for (const auto& k : kKeyMap)
        if (k.scancode == scancode) return k.virtualKey;
    return 0;
}

int messageKeyFromScancode(int scancode) {
    int vk = virtualKeyFromScancode(scancode);
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU: return VK_MENU;
        default: return vk;
    }
}

bool virtualKeyMatchesScancode(int virtualKey, int scancode) {
    int vk = virtualKeyFromScancode(scancode);
    if (!vk) return false;
    return vk == virtualKey || messageKeyFromScancode(scancode) == virtualKey;
}

DWORD windowsBitsPerPixel(std::uint32_t format) {
    if (SDL_BYTESPERPIXEL(format) == 4) return 32;
    return SDL_BITSPERPIXEL(format);
}

RECT windowFrame(DWORD style, BOOL menu) {
    // A Windows 10 window at 96 DPI: an 8-pixel sizing frame (4 + 4 padding), a 3-pixel fixed
    // frame, a 1-pixel border, a 23-pixel caption, a 19-pixel menu bar.
    LONG side = 0;
    if (style & WS_THICKFRAME) side = 8;
    else if (style & WS_DLGFRAME) side = 3;
    else if (style & WS_BORDER) side = 1;
    LONG top = side;
    if ((style & WS_CAPTION) == WS_CAPTION) top += 23;
    if (menu) top += 19;
    return RECT{side, top, side, side};
}

}  // namespace lv

void lv::dropWindowMessages(HWND window) {
    dropMessagesOf(window);
    forgetLiveWindow(window);
}

HINSTANCE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName) return nullptr;  // only the program itself is known
    return reinterpret_cast<HINSTANCE>(&g_moduleTag);
}

// --- classes and windows ------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName)
        return 0;
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0) return 0;
    if (findClass(wc->lpszClassName, wc->hInstance)) return 0;
    RegisteredClass c{wc->lpszClassName, wc->hInstance, *wc, g_nextAtom++};
    c.description.lpszClassName = nullptr;  // the name lives in c.name
    g_classes.push_back(std::move(c));
    return g_classes.back().atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (!className) return FALSE;
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        if (strcasecmp(it->name.c_str(), className) == 0 && it->instance == instance) {
            g_classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    RECT f = lv::windowFrame(style, menu);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

HWND CreateWindowExA(DWORD /*exStyle*/, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND /*parent*/, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!className) return nullptr;
    RegisteredClass* cls = findClass(className, instance);
    if (!cls) {
        std::fprintf(stderr, "CreateWindowExA: window class \"%s\" is not registered\n", className);
        return nullptr;
    }
    if (!ensureVideo()) {
        std::fprintf(stderr, "CreateWindowExA: no display (%s)\n", SDL_GetError());
        return nullptr;
    }
    RECT frame = lv::windowFrame(style, menu != nullptr);
    if (width == CW_USEDEFAULT) {
        width = 800 + frame.left + frame.right;
        height = 600 + frame.top + frame.bottom;
    }
    int clientWidth = width - frame.left - frame.right;
    int clientHeight = height - frame.top - frame.bottom;
    if (clientWidth <= 0 || clientHeight <= 0) {
        std::fprintf(stderr, "CreateWindowExA: window \"%s\" would have no client area (%d x %d)\n",
                     windowName ? windowName : "", width, height);
        return nullptr;
    }
    bool popup = (style & WS_POPUP) != 0;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION && !(style & (WS_THICKFRAME | WS_DLGFRAME))) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    int px, py;
    if (x == CW_USEDEFAULT) {
        px = popup ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
        py = popup ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    } else {
        px = x + frame.left;  // SDL places the client area; Windows the outer frame
        py = y + frame.top;
    }
    SDL_Window* sdl = SDL_CreateWindow(windowName ? windowName : "", px, py, clientWidth, clientHeight, flags);
    if (!sdl) {
        std::fprintf(stderr, "CreateWindowExA: %s\n", SDL_GetError());
        return nullptr;
    }
    HWND window = new HWND__;
    window->sdlWindow = sdl;
    window->width = clientWidth;
    window->height = clientHeight;
    window->procedure = cls->description.lpfnWndProc;
    window->style = style;
    SDL_SetWindowData(sdl, "lv.hwnd", window);
    SDL_SetCursor(nullptr);  // applies a hidden cursor (ShowCursor) to the new window too
    lv::installTerminationHandlers();
    g_liveWindows.push_back(window);
    if (window->procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        window->destroyed = true;
        lv::destroyWindow(window);
        return nullptr;
    }
    if (style & WS_VISIBLE) SDL_ShowWindow(sdl);
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (!isLiveWindow(window)) return FALSE;
    window->destroyed = true;  // before WM_DESTROY, so a DestroyWindow from there does nothing
    lv::leaveFullscreen(window);  // the desktop's mode comes back with the window gone
    forgetLiveWindow(window);
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
    if (window->sdlWindow) SDL_HideWindow(window->sdlWindow);
    dropMessagesOf(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return isLiveWindow(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
    if (!isLiveWindow(window) || !window->sdlWindow) return FALSE;
    return (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    if (!isLiveWindow(window) || !window->sdlWindow) return FALSE;
    return (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MINIMIZED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!isLiveWindow(window) || !window->sdlWindow) return FALSE;
    BOOL wasVisible = IsWindowVisible(window);
    SDL_Window* sdl = window->sdlWindow;
    switch (command) {
        case SW_HIDE: SDL_HideWindow(sdl); break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            SDL_ShowWindow(sdl);
            SDL_MinimizeWindow(sdl);
            break;
        case SW_SHOWMAXIMIZED:
            SDL_ShowWindow(sdl);
            SDL_MaximizeWindow(sdl);
            break;
        case SW_RESTORE:
            SDL_ShowWindow(sdl);
            SDL_RestoreWindow(sdl);
            SDL_RaiseWindow(sdl);
            break;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA: SDL_ShowWindow(sdl); break;
        default:
            // Showing activates the window, as on Windows: raised, with the keyboard focus.
            SDL_ShowWindow(sdl);
            SDL_RaiseWindow(sdl);
            break;
    }
    return wasVisible;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    if (!text || maxCount <= 0) return 0;
    text[0] = '\0';
    if (!isLiveWindow(window) || !window->sdlWindow) return 0;
    const char* title = SDL_GetWindowTitle(window->sdlWindow);
    int n = static_cast<int>(std::strlen(title));
    if (n > maxCount - 1) n = maxCount - 1;
    std::memcpy(text, title, static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!isLiveWindow(window) || !rect) return FALSE;
    RECT client{};
    GetClientRect(window, &client);
    int x = 0, y = 0;
    if (window->sdlWindow) SDL_GetWindowPosition(window->sdlWindow, &x, &y);
    RECT f = lv::windowFrame(window->style, FALSE);
    rect->left = x - f.left;
    rect->top = y - f.top;
    rect->right = x + client.right + f.right;
    rect->bottom = y + client.bottom + f.bottom;
    return TRUE;
}

// --- messages -----------------------------------------------------------------------------

BOOL PeekMessageA(MSG* message, HWND window, UINT low, UINT high, UINT remove) {
    if (!message) return FALSE;
    if (const int signal = lv::takeTerminationSignal()) closeForSignal(signal);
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
    if (takeFrom(g_input, message, window, low, high, remove)) return TRUE;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return FALSE;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        MSG m;
        if (!translateEvent(event, m) || m.hwnd->destroyed) continue;
        if (matches(m, window, low, high)) {
            *message = m;
            if (!(remove & PM_REMOVE)) g_input.push_front(m);
            return TRUE;
        }
        g_input.push_back(m);
    }
    return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    if (count != 0) return WAIT_FAILED;
    const DWORD start = GetTickCount();
    MSG peeked;
    for (;;) {
        if (PeekMessageA(&peeked, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0;
        const DWORD waited = GetTickCount() - start;
        if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            Sleep(1);
            continue;
        }
        // In slices, so that a termination signal (which SDL's wait does not end) is seen soon.
        DWORD slice = 100;
        if (milliseconds != INFINITE && milliseconds - waited < slice) slice = milliseconds - waited;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(slice))) {
            MSG m;
            if (translateEvent(event, m) && !m.hwnd->destroyed) {
                g_input.push_back(m);
                return WAIT_OBJECT_0;
            }
        }
    }
}

BOOL TranslateMessage(const MSG* message) {
    if (!message || message->message != WM_KEYDOWN) return FALSE;
    int vk = static_cast<int>(message->wParam);
    SDL_Keymod mods = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetModState() : KMOD_NONE;
    bool shift = (mods & KMOD_SHIFT) != 0;
    bool upper = shift != ((mods & KMOD_CAPS) != 0);
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = upper ? vk : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9' && !shift) ch = vk;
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

// --- input state, cursor, display modes ---------------------------------------------------

SHORT GetAsyncKeyState(int virtualKey) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc)
        if (state[sc] && lv::virtualKeyMatchesScancode(virtualKey, sc)) return static_cast<SHORT>(0x8000);
    return 0;
}

int ShowCursor(BOOL show) {
    g_cursorCounter += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO) || ensureVideo()) SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCounter;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
    if (!mode || (deviceName && *deviceName)) return FALSE;
    if (!ensureVideo()) return FALSE;
    SDL_DisplayMode m{};
    int rc;
    if (modeNumber == ENUM_CURRENT_SETTINGS) rc = SDL_GetCurrentDisplayMode(0, &m);
    else if (modeNumber == ENUM_REGISTRY_SETTINGS) rc = SDL_GetDesktopDisplayMode(0, &m);
    else if (static_cast<long long>(modeNumber) < SDL_GetNumDisplayModes(0))
        rc = SDL_GetDisplayMode(0, static_cast<int>(modeNumber), &m);
    else return FALSE;
    if (rc != 0) return FALSE;
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = lv::windowsBitsPerPixel(m.format);
    mode->dmPelsWidth = static_cast<DWORD>(m.w);
    mode->dmPelsHeight = static_cast<DWORD>(m.h);
    mode->dmDisplayFrequency = static_cast<DWORD>(m.refresh_rate);
    return TRUE;
}
