/*
 * Window classes and one thread message queue kept in plain globals, with no locking, so every
 * call must come from the same thread. Classes live in g_classes, matched by case-insensitive name
 * and instance. Messages wait in two queues, g_posted (PostMessageA, TranslateMessage) and g_input
 * (queueInput), plus a pending-quit flag. takeQueuedMessage looks at them in that order, posted
 * messages, then WM_QUIT, then input, taking the first that passes messageMatches. windowFrame
 * gives the frame sizes that both AdjustWindowRect and clientArea use, so the two always agree.
 */
#include "platform/os/message_queue.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/os/win32.h"

namespace {

// --- window classes -----------------------------------------------------------------------

struct RegisteredClass {
    std::string name;
    HINSTANCE instance;
    WNDCLASSEXA description;
    ATOM atom;
};
std::vector<RegisteredClass> g_classes;
// Atoms are handed out upward from here, one per registration, and never reused after
// unregistering.
ATOM g_nextAtom = 0xC000;
// Only this variable's address is used, as the program's module handle.
char g_moduleTag;

RegisteredClass* findClass(LPCSTR name, HINSTANCE instance) {
    for (auto& c : g_classes)
        if (strcasecmp(c.name.c_str(), name) == 0 && (c.instance == instance || !instance || !c.instance)) return &c;
    return nullptr;
}

// --- the thread's queue -------------------------------------------------------------------

std::deque<MSG> g_posted;  // PostMessageA, TranslateMessage
std::deque<MSG> g_input;   // input not yet taken by PeekMessageA
bool g_quitPending = false;
int g_quitCode = 0;

// As a filter: this value takes thread messages only (hwnd null), while a null filter takes every
// window's messages.
const HWND kThreadMessages = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

bool inRange(UINT message, UINT low, UINT high) {
    // A 0..0 range means every message.
    if (low == 0 && high == 0) return true;
    return message >= low && message <= high;
}

bool takeFrom(std::deque<MSG>& queue, MSG* out, HWND window, UINT low, UINT high, UINT remove) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!lv::os::messageMatches(*it, window, low, high)) continue;
        *out = *it;
        if (remove & PM_REMOVE) queue.erase(it);
        return true;
    }
    return false;
}

}  // namespace

namespace lv {

RECT windowFrame(DWORD style, BOOL menu) {
    // A Windows 10 window at 96 DPI: an 8-pixel sizing frame (4 + 4 padding), a 3-pixel fixed
    // frame, a 1-pixel border, a 23-pixel caption, a 19-pixel menu bar. In the page the canvas is
    // the client area and the frame is nowhere, but adjust-then-create still gives a client area
    // of exactly the size asked for.
    LONG side = 0;
    if (style & WS_THICKFRAME) side = 8;
    else if (style & WS_DLGFRAME) side = 3;
    else if (style & WS_BORDER) side = 1;
    LONG top = side;
    // WS_CAPTION is WS_BORDER | WS_DLGFRAME, so both bits are needed. WS_OVERLAPPEDWINDOW gives
    // {8, 31, 8, 8}, and {8, 50, 8, 8} with a menu.
    if ((style & WS_CAPTION) == WS_CAPTION) top += 23;
    if (menu) top += 19;
    // Thicknesses, not coordinates: AdjustWindowRect subtracts left and top and adds right and
    // bottom.
    return RECT{side, top, side, side};
}

namespace os {

WNDPROC registeredProcedure(LPCSTR className, HINSTANCE instance) {
    if (!className) return nullptr;
    const RegisteredClass* cls = findClass(className, instance);
    if (!cls) {
        std::fprintf(stderr, "CreateWindowExA: window class \"%s\" is not registered\n", className);
        return nullptr;
    }
    return cls->description.lpfnWndProc;
}

bool clientArea(LPCSTR windowName, DWORD style, bool menu, int width, int height, int* clientWidth,
                int* clientHeight) {
    const RECT frame = windowFrame(style, menu);
    // With CW_USEDEFAULT the client area is 800 x 600 and the given height is ignored.
    if (width == CW_USEDEFAULT) {
        width = 800 + frame.left + frame.right;
        height = 600 + frame.top + frame.bottom;
    }
    *clientWidth = width - frame.left - frame.right;
    *clientHeight = height - frame.top - frame.bottom;
    // A thick-framed window 10 pixels wide would leave -6, so creation is refused.
    if (*clientWidth <= 0 || *clientHeight <= 0) {
        std::fprintf(stderr, "CreateWindowExA: window \"%s\" would have no client area (%d x %d)\n",
                     windowName ? windowName : "", width, height);
        return false;
    }
    return true;
}

bool isLiveWindow(HWND window) { return window && !window->destroyed; }

bool messageMatches(const MSG& m, HWND window, UINT low, UINT high) {
    if (window == kThreadMessages) {
        if (m.hwnd) return false;  // thread messages only
    } else if (window && m.hwnd != window) {
        return false;
    }
    return inRange(m.message, low, high);
}

void queueInput(const MSG& message) { g_input.push_back(message); }
// Pushed to the front, so the next take of matching input returns it again.
void requeueInputFirst(const MSG& message) { g_input.push_front(message); }

bool takeQueuedMessage(MSG* message, HWND window, UINT low, UINT high, UINT remove) {
    if (takeFrom(g_posted, message, window, low, high, remove)) return true;
    // Quit goes only to a null or thread-only filter whose range includes WM_QUIT, and only after
    // every matching posted message.
    if (g_quitPending && (!window || window == kThreadMessages) && inRange(WM_QUIT, low, high)) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(g_quitCode));
        message->time = GetTickCount();
        // A peek without PM_REMOVE leaves the quit pending.
        if (remove & PM_REMOVE) g_quitPending = false;
        return true;
    }
    return takeFrom(g_input, message, window, low, high, remove);
}

void dropQueuedMessages(HWND window) {
    for (auto* q : {&g_posted, &g_input})
        for (auto it = q->begin(); it != q->end();) it = it->hwnd == window ? q->erase(it) : it + 1;
}

void clearMessageQueue() {
    g_posted.clear();
    g_input.clear();
    g_quitPending = false;
    g_quitCode = 0;
}

}  // namespace os
}  // namespace lv

HINSTANCE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName) return nullptr;  // only the program itself is known
    return reinterpret_cast<HINSTANCE>(&g_moduleTag);
}

// --- classes ------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // Refused: null, wrong cbSize, no procedure, an empty name or negative extra bytes.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName)
        return 0;
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0) return 0;
    if (findClass(wc->lpszClassName, wc->hInstance)) return 0;
    RegisteredClass c{wc->lpszClassName, wc->hInstance, *wc, g_nextAtom++};
    // The name is kept in c.name, so the stored description holds no pointer into the caller's
    // memory.
    c.description.lpszClassName = nullptr;  // the name lives in c.name
    g_classes.push_back(std::move(c));
    return g_classes.back().atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (!className) return FALSE;
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        // Unlike findClass, the instance must match exactly.
        if (strcasecmp(it->name.c_str(), className) == 0 && it->instance == instance) {
            g_classes.erase(it);
            return TRUE;
        }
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

BOOL IsWindow(HWND window) { return lv::os::isLiveWindow(window) ? TRUE : FALSE; }

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    if (!text || maxCount <= 0) return 0;
    text[0] = '\0';
    if (!lv::os::isLiveWindow(window)) return 0;
    const char* title = lv::os::windowTitle(window);
    if (!title) return 0;
    int n = static_cast<int>(std::strlen(title));
    // Truncated to leave room for the terminator: "Window" with maxCount 5 copies "Wind" and
    // returns 4.
    if (n > maxCount - 1) n = maxCount - 1;
    std::memcpy(text, title, static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

// --- messages -----------------------------------------------------------------------------

BOOL TranslateMessage(const MSG* message) {
    if (!message || message->message != WM_KEYDOWN) return FALSE;
    const int vk = static_cast<int>(message->wParam);
    bool shift = false, caps = false;
    lv::os::shiftAndCapsLock(&shift, &caps);
    // Upper case when exactly one of Shift and Caps Lock is on.
    const bool upper = shift != caps;
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = upper ? vk : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9' && !shift) ch = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) ch = vk;
    if (!ch) return FALSE;
    MSG m = *message;
    m.message = WM_CHAR;
    m.wParam = static_cast<WPARAM>(ch);
    // The WM_CHAR joins the posted queue, so it is taken before any input already waiting.
    g_posted.push_back(m);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !lv::os::isLiveWindow(message->hwnd) || !message->hwnd->procedure) return 0;
    return message->hwnd->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!lv::os::isLiveWindow(window) || !window->procedure) return 0;
    return window->procedure(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window posts a thread message, but a destroyed one is refused.
    if (window && !lv::os::isLiveWindow(window)) return FALSE;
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
    // Only WM_CLOSE has a default action; every other message returns 0.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}
