/*
 * Implements the desktop's window calls over SDL and turns SDL's keyboard, mouse and window events
 * into Windows messages. CreateWindowExA looks up the class procedure, brings video up, sizes the
 * client area, makes a hidden SDL window, adds it to the live list and sends WM_CREATE.
 * DestroyWindow and destroyWindow take it off that list again. PeekMessageA first turns a pending
 * termination signal into WM_CLOSE or quit messages, then serves the shared queue, and only then
 * polls SDL, queueing the events its filter rejects. Key state, the cursor counter and display
 * modes are read from SDL, which is started on demand.
 */
#include "platform/os/winuser.h"

#include <SDL.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/display_mode.h"
#include "platform/os/message_queue.h"
#include "platform/os/signals.h"
#include "platform/os/win32.h"

namespace {

// --- keyboard map ------------------------------------------------------------------------

struct KeyPair {
    SDL_Scancode scancode;
    int virtualKey;
};

// Keys outside the runs that runVirtualKey handles, searched in order after it finds nothing. Both
// Enter keys give VK_RETURN. The modifiers get sided codes, which messageKeyFromScancode folds.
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
    // SDL numbers letters A to Z consecutively, so scancode A + 2 gives 'C'.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    // SDL orders the digit row 1 to 9 and then 0, so 0 needs a case of its own.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    // The keypad follows the same 1 to 9 then 0 order: keypad 5 gives VK_NUMPAD0 + 5.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    if (sc == SDL_SCANCODE_KP_0) return VK_NUMPAD0;
    // 0 means no run matched, and the caller then tries the table.
    return 0;
}

// --- the desktop's side of the queue -------------------------------------------------------

int g_cursorCounter = 0;
// Kept in creation order. closeForSignal posts WM_CLOSE to each entry, so a handle must leave this
// list before it is freed.
std::vector<HWND> g_liveWindows;  // made by CreateWindowExA and not yet destroyed

bool ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // The program ends through its own messages; SDL must not turn Ctrl+C into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_StopTextInput();  // keys arrive as key events; WM_CHAR comes from TranslateMessage
    // Applies the ShowCursor counter as it stands at the moment video comes up.
    SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

HWND windowOfId(Uint32 id) {
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    // A window made elsewhere, without the "lv.hwnd" data, gives null, and translateEvent then
    // drops its events.
    return sdl ? static_cast<HWND>(SDL_GetWindowData(sdl, "lv.hwnd")) : nullptr;
}

LPARAM pointParam(int x, int y) {
    // Low word x, high word y, each cut to 16 bits: (10, 20) gives 0x0014000A, and x = -1 becomes
    // 0xFFFF.
    return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

// The Windows message of an SDL event, if it has one.
bool translateEvent(const SDL_Event& e, MSG& m) {
    // Cleared first, so any field a case leaves alone is zero.
    m = MSG{};
    m.time = GetTickCount();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The folded key, so either Shift key arrives as VK_SHIFT in wParam. Scancodes with no
            // virtual key yield no message.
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
            // False when the event's window has no handle, so the caller never reads a null hwnd.
            return m.hwnd != nullptr;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: m.message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
                case SDL_BUTTON_RIGHT: m.message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
                case SDL_BUTTON_MIDDLE: m.message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
                // Only the left, right and middle buttons have messages; other buttons are
                // dropped.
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
                    // Full-screen handling learns of the focus change during translation, before
                    // the message is delivered or queued.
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
                    // The new client size packs as for a point: 640 x 480 gives 0x01E00280.
                    m.lParam = pointParam(e.window.data1, e.window.data2);
                    return true;
                case SDL_WINDOWEVENT_MINIMIZED:
                    m.message = WM_SIZE;
                    m.wParam = SIZE_MINIMIZED;
                    // lParam stays 0 for a minimised window.
                    return true;
                default: return false;
            }
        }
        default: return false;
    }
}

void forgetLiveWindow(HWND window) {
    // Erases the first occurrence only; a handle that is not in the list is ignored.
    for (auto it = g_liveWindows.begin(); it != g_liveWindows.end(); ++it)
        if (*it == window) {
            g_liveWindows.erase(it);
            return;
        }
}

// A termination signal ends the program as closing its windows does: WM_CLOSE to each (or the
// quit message when there is none), after the frame being drawn.
void closeForSignal(int signal) {
    // Any other signal number is named "a signal".
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
    std::fprintf(stderr, "%s received: %s\n", name,
                 g_liveWindows.empty()        ? "the program ends"
                 : g_liveWindows.size() == 1 ? "closing the window"
                                             : "closing the windows");
    std::fflush(stderr);
    // With no window to close, the quit message ends the loop instead; otherwise each window's
    // procedure sees an ordinary close.
    if (g_liveWindows.empty()) PostQuitMessage(0);
    for (HWND w : g_liveWindows) PostMessageA(w, WM_CLOSE, 0, 0);
}

}  // namespace

// --- keyboard -----------------------------------------------------------------------------

namespace lv {

int virtualKeyFromScancode(int scancode) {
    // Runs first, then the table; 0 for a scancode with neither.
    if (int vk = runVirtualKey(scancode)) return vk;
    for (const auto& k : kKeyMap)
        if (k.scancode == scancode) return k.virtualKey;
    return 0;
}

// Folds sided modifiers into the generic codes that key messages carry, and leaves every other
// code unchanged.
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
    // Without this check, GetAsyncKeyState(0) would report a press whenever any unmapped key is
    // held.
    if (!vk) return false;
    // A left Shift scancode matches both VK_LSHIFT and VK_SHIFT.
    return vk == virtualKey || messageKeyFromScancode(scancode) == virtualKey;
}

DWORD windowsBitsPerPixel(std::uint32_t format) {
    // Four-byte formats report 32 even where SDL counts 24 bits of colour stored in 4 bytes.
    if (SDL_BYTESPERPIXEL(format) == 4) return 32;
    return SDL_BITSPERPIXEL(format);
}

}  // namespace lv

void lv::os::shiftAndCapsLock(bool* shift, bool* capsLock) {
    // Before video is up, both report not pressed.
    const SDL_Keymod mods = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetModState() : KMOD_NONE;
    *shift = (mods & KMOD_SHIFT) != 0;
    *capsLock = (mods & KMOD_CAPS) != 0;
}

void lv::dropWindowMessages(HWND window) {
    lv::os::dropQueuedMessages(window);
    // The live-list entry goes too, so a later signal posts nothing to a freed handle.
    forgetLiveWindow(window);
}

// --- windows ------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD /*exStyle*/, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND /*parent*/, HMENU menu, HINSTANCE instance, LPVOID param) {
    const WNDPROC procedure = lv::os::registeredProcedure(className, instance);
    // An unknown class fails before any SDL work.
    if (!procedure) return nullptr;
    if (!ensureVideo()) {
        std::fprintf(stderr, "CreateWindowExA: no display (%s)\n", SDL_GetError());
        return nullptr;
    }
    int clientWidth = 0, clientHeight = 0;
    if (!lv::os::clientArea(windowName, style, menu != nullptr, width, height, &clientWidth, &clientHeight))
        return nullptr;
    // Used only to place the window; the client size already comes from clientArea.
    const RECT frame = lv::windowFrame(style, menu != nullptr);
    bool popup = (style & WS_POPUP) != 0;
    // Made hidden, and shown at the end only when WS_VISIBLE is set and WM_CREATE has succeeded.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // Borderless unless the style has the full caption or a frame: WS_POPUP alone gives a
    // borderless window.
    if ((style & WS_CAPTION) != WS_CAPTION && !(style & (WS_THICKFRAME | WS_DLGFRAME))) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    int px, py;
    if (x == CW_USEDEFAULT) {
        // Popups go to the top-left corner; other windows let SDL choose.
        px = popup ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
        py = popup ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    } else {
        // With a left frame of 8 pixels, x = 100 puts the client area at 108.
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
    window->procedure = procedure;
    window->style = style;
    // Set before WM_CREATE, so events for the window already find its handle.
    SDL_SetWindowData(sdl, "lv.hwnd", window);
    SDL_SetCursor(nullptr);  // applies a hidden cursor (ShowCursor) to the new window too
    // Installs the termination handlers; only the first call does anything.
    lv::installTerminationHandlers();
    // Listed before WM_CREATE. On a -1 answer, destroyWindow takes the window off the list again
    // and frees the SDL window, and no WM_DESTROY is sent.
    g_liveWindows.push_back(window);
    if (window->procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        window->destroyed = true;
        lv::destroyWindow(window);
        return nullptr;
    }
    if (style & WS_VISIBLE) SDL_ShowWindow(sdl);
    return window;
}

// The handle is only hidden and marked destroyed, so it stays valid for the caller; destroyWindow
// frees it.
BOOL DestroyWindow(HWND window) {
    if (!lv::os::isLiveWindow(window)) return FALSE;
    window->destroyed = true;  // before WM_DESTROY, so a DestroyWindow from there does nothing
    lv::leaveFullscreen(window);  // the desktop's mode comes back with the window gone
    forgetLiveWindow(window);
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
    // The SDL window is hidden here; destroyWindow frees it.
    if (window->sdlWindow) SDL_HideWindow(window->sdlWindow);
    // Dropped after WM_DESTROY, so messages posted while it ran are discarded too.
    lv::os::dropQueuedMessages(window);
    return TRUE;
}

BOOL IsWindowVisible(HWND window) {
    // Off-screen surfaces and destroyed windows report not visible.
    if (!lv::os::isLiveWindow(window) || !window->sdlWindow) return FALSE;
    return (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    if (!lv::os::isLiveWindow(window) || !window->sdlWindow) return FALSE;
    return (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MINIMIZED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!lv::os::isLiveWindow(window) || !window->sdlWindow) return FALSE;
    // Returns the visibility from before the command, as Windows' ShowWindow does.
    BOOL wasVisible = IsWindowVisible(window);
    SDL_Window* sdl = window->sdlWindow;
    switch (command) {
        case SW_HIDE: SDL_HideWindow(sdl); break;
        // Each command other than SW_HIDE shows the window first, since CreateWindowExA makes it
        // hidden.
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

const char* lv::os::windowTitle(HWND window) {
    // Null for an off-screen surface, which has no title.
    return window->sdlWindow ? SDL_GetWindowTitle(window->sdlWindow) : nullptr;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!lv::os::isLiveWindow(window) || !rect) return FALSE;
    RECT client{};
    GetClientRect(window, &client);
    int x = 0, y = 0;
    // SDL gives the position of the client area; an off-screen surface counts as being at (0, 0).
    if (window->sdlWindow) SDL_GetWindowPosition(window->sdlWindow, &x, &y);
    RECT f = lv::windowFrame(window->style, FALSE);
    // The frame extends outward: client at (108, 130), 640 x 480, frame 8/30/8/8 gives (100, 100,
    // 756, 618).
    rect->left = x - f.left;
    rect->top = y - f.top;
    rect->right = x + client.right + f.right;
    rect->bottom = y + client.bottom + f.bottom;
    return TRUE;
}

// --- messages -----------------------------------------------------------------------------

BOOL PeekMessageA(MSG* message, HWND window, UINT low, UINT high, UINT remove) {
    if (!message) return FALSE;
    // Checked first, so the WM_CLOSE or quit messages are queued before anything is taken.
    if (const int signal = lv::takeTerminationSignal()) closeForSignal(signal);
    // The queue comes before SDL, which keeps posted messages and earlier input in order.
    if (lv::os::takeQueuedMessage(message, window, low, high, remove)) return TRUE;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return FALSE;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        MSG m;
        // Events with no message, and events for windows DestroyWindow has marked, are discarded.
        if (!translateEvent(event, m) || m.hwnd->destroyed) continue;
        if (lv::os::messageMatches(m, window, low, high)) {
            *message = m;
            // Without PM_REMOVE, the message goes back to the front of the input, so the next call
            // returns it again.
            if (!(remove & PM_REMOVE)) lv::os::requeueInputFirst(m);
            return TRUE;
        }
        // Events the filter rejects wait in the queue rather than being lost.
        lv::os::queueInput(m);
    }
    return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    // Only a wait on messages alone is supported.
    if (count != 0) return WAIT_FAILED;
    const DWORD start = GetTickCount();
    MSG peeked;
    for (;;) {
        if (PeekMessageA(&peeked, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0;
        // Unsigned, so the difference stays right across a tick-count wrap.
        const DWORD waited = GetTickCount() - start;
        if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            // Without video, polls every millisecond; PeekMessageA still turns a termination
            // signal into messages.
            Sleep(1);
            continue;
        }
        // In slices, so that a termination signal (which SDL's wait does not end) is seen soon.
        DWORD slice = 100;
        // The last slice is cut short: a 250 ms wait with 200 ms gone waits 50 ms more.
        if (milliseconds != INFINITE && milliseconds - waited < slice) slice = milliseconds - waited;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(slice))) {
            MSG m;
            // A translated event is queued and ends the wait; any other event only restarts the
            // loop.
            if (translateEvent(event, m) && !m.hwnd->destroyed) {
                lv::os::queueInput(m);
                return WAIT_OBJECT_0;
            }
        }
    }
}

// --- input state, cursor, display modes ---------------------------------------------------

SHORT GetAsyncKeyState(int virtualKey) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Scans every held scancode, because several scancodes can give the same key, and VK_SHIFT
    // matches either Shift.
    for (int sc = 0; sc < count; ++sc)
        if (state[sc] && lv::virtualKeyMatchesScancode(virtualKey, sc)) return static_cast<SHORT>(0x8000);
    return 0;
}

int ShowCursor(BOOL show) {
    g_cursorCounter += show ? 1 : -1;
    // The counter starts at 0, and the cursor is shown while it is 0 or above: one hide gives -1
    // (hidden), and the next show gives 0 (shown).
    if (SDL_WasInit(SDL_INIT_VIDEO) || ensureVideo()) SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCounter;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
    // Only the primary display, named by null or an empty string.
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
