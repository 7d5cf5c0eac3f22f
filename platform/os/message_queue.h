#pragma once
// The API half of the window layer, shared by the desktop (SDL, winuser.cpp) and the browser
// build (the page, web/winuser_web.cpp): window classes, the frame AdjustWindowRect adds, the
// thread's message queue (posted messages, the quit message, input waiting to be taken) and the
// calls that only hand messages to window procedures. Where input comes from and what a window
// is on screen is each build's own. Internal to the window layer.

#include "platform/os/winuser.h"

namespace lv::os {

// The window procedure of a registered class (className may be null); null, and said on
// standard error, when no class of that name is registered for the instance.
WNDPROC registeredProcedure(LPCSTR className, HINSTANCE instance);
// The client area CreateWindowExA gives a window of the outer size asked for (CW_USEDEFAULT:
// 800 x 600); false, and said on standard error, when nothing would be left of it.
bool clientArea(LPCSTR windowName, DWORD style, bool menu, int width, int height, int* clientWidth,
                int* clientHeight);

// A window made by CreateWindowExA and not destroyed since.
bool isLiveWindow(HWND window);

// Whether a message passes PeekMessageA's filter (window, or (HWND)-1 for thread messages only;
// the message range, 0..0 for all).
bool messageMatches(const MSG& message, HWND window, UINT low, UINT high);
// Input waits behind the posted messages and the quit message. requeueInputFirst puts back a
// message PeekMessageA looked at without taking it.
void queueInput(const MSG& message);
void requeueInputFirst(const MSG& message);
// The next queued message the filter passes, in PeekMessageA's order: posted messages (and
// WM_CHAR from TranslateMessage), then a pending WM_QUIT, then input.
bool takeQueuedMessage(MSG* message, HWND window, UINT low, UINT high, UINT remove);
// Forgets the queued messages of one window.
void dropQueuedMessages(HWND window);
// Forgets every queued message and a pending quit.
void clearMessageQueue();

// The title of a live window (each build's own); null when it has none.
const char* windowTitle(HWND window);
// The state of Shift and Caps Lock as TranslateMessage sees it (each build's own).
void shiftAndCapsLock(bool* shift, bool* capsLock);

}  // namespace lv::os
