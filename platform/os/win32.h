#pragma once
// The handful of Win32 services the engine calls, over SDL2 and GTK 3.
// Message boxes are modal boxes when a display is there; with no display, or when the
// process runs under test (LV_UNDER_TEST set), they are written to standard error and
// answered at once with IDOK, so nothing ever waits on a person.

#include "platform/os/win_types.h"

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr int IDOK = 1;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void OutputDebugStringA(LPCSTR text);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

namespace lv {
// True when message boxes must not wait on a person (no display, or a test run).
bool headlessMessages();
// Every message box shown so far, "caption: text", for tests that answer them.
struct MessageLog {
    static void clear();
    static int count();
    static const char* last();
};
}  // namespace lv
