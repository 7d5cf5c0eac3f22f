#pragma once
// Windows user-interface services over SDL2: window classes and windows, the thread's
// message queue, key state, the cursor and the display modes. Names and values are the
// published Win32 ones, so the engine's shell reads like its Windows original.
//
// How the Win32 model maps onto SDL:
// - A window made by CreateWindowExA is an SDL window with OpenGL support (the graphics layer
//   presents into it). Its client area is the SDL window's size; the frame that Windows would
//   add around it belongs to the window manager here. AdjustWindowRect grows a rectangle by the
//   frame of a standard Windows 10 window at 96 DPI and CreateWindowExA takes the same frame
//   off again, so "adjust, then create" gives a client area of exactly the size asked for.
// - WS_POPUP windows have no decoration; CW_USEDEFAULT places them at the top-left corner of
//   the screen.
// - PeekMessageA returns one message per call: first messages posted with PostMessageA or made
//   by TranslateMessage, then a pending WM_QUIT, then the next SDL event that has a Windows
//   counterpart (keys, mouse buttons, closing, resizing, focus, exposure). SDL events with no
//   counterpart are consumed on the way.
// - Closing a window (the window manager's close button) arrives as WM_CLOSE; DefWindowProcA
//   answers it with DestroyWindow, which sends WM_DESTROY. A destroyed window is hidden and
//   receives no more messages, but its SDL window is kept until lv::destroyWindow frees it,
//   because a graphics context may still be bound to it until the device is shut down.
// - Key codes are virtual-key codes mapped from SDL scancodes (physical key positions).
//   GetAsyncKeyState reads SDL's keyboard state, which follows the events that PeekMessageA
//   has pumped, so it is current as of the last PeekMessageA call.

#include <cstdint>

#include "platform/os/win_types.h"
#include "platform/os/window.h"

using SHORT = std::int16_t;
using ATOM = WORD;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPVOID = void*;
using CHAR = char;
using LPSTR = char*;
using HANDLE = void*;

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x, y;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// The fields of a display mode that this platform fills (the Windows record has more).
struct DEVMODEA {
    WORD dmSize;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFrequency;
};

// Class styles, system colours.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr int COLOR_WINDOW = 5;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_USER = 0x0400;

// MsgWaitForMultipleObjects: wake mask and results.
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

// PeekMessageA options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Virtual-key codes (the ones the keyboard map produces; letters and digits are their ASCII
// upper-case codes, 'A'..'Z' and '0'..'9').
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;  // Page Up
constexpr int VK_NEXT = 0x22;   // Page Down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;

// EnumDisplaySettingsA special mode numbers and DEVMODEA field flags.
constexpr DWORD ENUM_CURRENT_SETTINGS = static_cast<DWORD>(-1);
constexpr DWORD ENUM_REGISTRY_SETTINGS = static_cast<DWORD>(-2);
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }

HINSTANCE GetModuleHandleA(LPCSTR moduleName);

// Window classes: names compare without regard to case, per module instance. Registration
// fails (0) without a window procedure or a name, with a wrong cbSize, or when the class exists.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
// Null when the class is unknown, the size is not positive, the display cannot be opened, or
// the window procedure answers WM_CREATE with -1.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// TRUE while the window is minimised.
BOOL IsIconic(HWND window);
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
BOOL GetWindowRect(HWND window, RECT* rect);

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Waits until PeekMessageA has something to return or `milliseconds` have passed (INFINITE: no
// limit). Only the message queue can be waited on here: no handles (count 0), any wake mask.
// WAIT_OBJECT_0 + count when a message is there, WAIT_TIMEOUT otherwise, WAIT_FAILED for handles.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Most significant bit set while the key is down. The low bit ("pressed since the last call")
// is not reported.
SHORT GetAsyncKeyState(int virtualKey);
// Display counter as on Windows: the cursor shows while the counter is 0 or more.
int ShowCursor(BOOL show);

// Display modes of the current display (deviceName must be null). A mode whose pixels take four
// bytes reports 32 bits per pixel, as Windows does, even where the X server calls its depth 24.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);

namespace lv {
// Virtual-key code of an SDL scancode, 0 for keys without one. Shift, Control and Alt come out
// as their left/right codes (VK_LSHIFT ...), as GetAsyncKeyState names them.
int virtualKeyFromScancode(int scancode);
// The code WM_KEYDOWN and WM_KEYUP carry: as above, but VK_SHIFT, VK_CONTROL and VK_MENU for
// either side of those keys, as Windows sends them.
int messageKeyFromScancode(int scancode);
// Whether the virtual key covers the scancode (VK_SHIFT covers both shift keys).
bool virtualKeyMatchesScancode(int virtualKey, int scancode);
// Bits per pixel as Windows reports a mode of the given SDL pixel format: 32 whenever a pixel
// takes four bytes, otherwise SDL's bit count.
DWORD windowsBitsPerPixel(std::uint32_t sdlPixelFormat);
// The frame AdjustWindowRect adds for a style: left, top, right, bottom (all >= 0).
RECT windowFrame(DWORD style, BOOL menu);
// Forgets the queued messages of a window whose handle is about to be freed (lv::destroyWindow).
void dropWindowMessages(HWND window);
}  // namespace lv
