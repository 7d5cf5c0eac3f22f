// The Win32 services of platform/os/win32.h in the browser build.
//
// A message box is shown on the page, over the canvas, with an OK button, and answered IDOK at
// once: nothing in the page may stop the frame callback and wait. The text also goes to the
// console. The tick count is performance.now() in whole milliseconds.

#include "platform/os/win32.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

namespace {
std::string g_lastMessage;
int g_messageCount = 0;
}  // namespace

namespace lv {
bool headlessMessages() { return true; }
void MessageLog::clear() {
    g_lastMessage.clear();
    g_messageCount = 0;
}
int MessageLog::count() { return g_messageCount; }
const char* MessageLog::last() { return g_lastMessage.c_str(); }
}  // namespace lv

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    if (!text) text = "";
    if (!caption) caption = "Error";
    g_lastMessage = std::string(caption) + ": " + text;
    ++g_messageCount;
    std::printf("[%s] %s\n", caption, text);
    std::fflush(stdout);
    EM_ASM({ if (Module.lvMessageBox) Module.lvMessageBox(UTF8ToString($0), UTF8ToString($1)); }, caption, text);
    return IDOK;
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

DWORD GetTickCount() { return static_cast<DWORD>(static_cast<std::uint64_t>(emscripten_get_now())); }

// The page cannot sleep: this waits on the clock. The frame loop never calls it (the loading
// pause is a state of its own there).
void Sleep(DWORD milliseconds) {
    const double end = emscripten_get_now() + milliseconds;
    while (emscripten_get_now() < end) {
    }
}
