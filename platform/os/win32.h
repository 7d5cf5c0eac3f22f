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
// Where message boxes and debugger output go instead of their usual places, for hosts that show
// them their own way and must never stop for a modal box: while set, MessageBoxA hands its
// caption and text to the sink (and is answered with IDOK at once), OutputDebugStringA its text
// with a null caption; nothing is shown or written. Null restores the usual behaviour. The
// message log below still counts every box.
using MessageSink = void (*)(const char* caption, const char* text);
void setMessageSink(MessageSink sink);
// Every message box shown so far, "caption: text", for tests that answer them.
struct MessageLog {
    static void clear();
    static int count();
    static const char* last();
};
}  // namespace lv
