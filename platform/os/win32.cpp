/*
 * Desktop message boxes, debugger output and the clock. MessageBoxA records every box in the log
 * and then picks one route: the sink when one is set, the modal box when a display is present and
 * no test is running, and standard error otherwise. OutputDebugStringA follows the sink in the
 * same way. The log and the sink live in this file's globals and are shared by every caller in the
 * process.
 */
#include "platform/os/win32.h"

#include "platform/os/dialog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
// "caption: text" of the newest box; MessageLog::last hands out its buffer, which the next box
// overwrites.
std::string g_lastMessage;
int g_messageCount = 0;
lv::MessageSink g_sink = nullptr;
}  // namespace

namespace lv {
// The test variable wins even when a display is present, so a test run never opens a modal box.
bool headlessMessages() {
    if (std::getenv("LV_UNDER_TEST")) return true;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // An empty value counts as unset: with DISPLAY="" and no WAYLAND_DISPLAY the result is true.
    return !(x && *x) && !(w && *w);
}
void setMessageSink(MessageSink sink) { g_sink = sink; }
void MessageLog::clear() {
    g_lastMessage.clear();
    g_messageCount = 0;
}
int MessageLog::count() { return g_messageCount; }
const char* MessageLog::last() { return g_lastMessage.c_str(); }

// The real modal box: a GTK message box (platform/os/dialog_gtk.cpp).
int (*g_modalMessageBox)(HWND, LPCSTR, LPCSTR, UINT) = &gtkMessageBox;
}  // namespace lv

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!text) text = "";
    if (!caption) caption = "Error";
    // Logged before the route is chosen, so the count and the last text cover sink, modal and
    // headless boxes alike.
    g_lastMessage = std::string(caption) + ": " + text;
    ++g_messageCount;
    if (g_sink) {
        g_sink(caption, text);
        return IDOK;
    }
    // The modal box's own answer is returned here; the other routes answer IDOK.
    if (!lv::headlessMessages() && lv::g_modalMessageBox) return lv::g_modalMessageBox(owner, text, caption, type);
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    std::fflush(stderr);
    return IDOK;
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    if (g_sink) {
        g_sink(nullptr, text);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

DWORD GetTickCount() {
    using namespace std::chrono;
    // The steady clock is monotonic; its epoch is unspecified, so only differences between two
    // ticks mean anything.
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Truncated to 32 bits, the count wraps every 2^32 ms (about 49.7 days); unsigned subtraction
    // of two ticks still gives the right interval across a wrap.
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
