#include "platform/os/signals.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/os/display_mode.h"

namespace {

volatile sig_atomic_t g_pendingSignal = 0;
volatile sig_atomic_t g_terminationCount = 0;

void onTermination(int signal) {
    g_terminationCount = g_terminationCount + 1;
    if (g_terminationCount > 1) {
        // Asked again while the first request is being carried out: end now.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(signal, &dfl, nullptr);
        raise(signal);
        return;
    }
    g_pendingSignal = signal;
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previous[sizeof kCrashSignals / sizeof kCrashSignals[0]];

void onCrash(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    lv::restoreDisplayFromSignal();
    // Then the signal takes its course: the handler that was there before (a sanitizer's, say)
    // or the default action. A fault raised by the faulting instruction comes again on return;
    // one sent by kill() or abort() is raised again.
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i)
        if (kCrashSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
    errno = saved;
    if (!info || info->si_code <= 0) raise(signal);
}

int onXConnectionLost(Display* display) {
    const char* name = display ? DisplayString(display) : nullptr;
    char text[512];
    const int n = std::snprintf(text, sizeof text,
                                "the connection to the X server %s was lost (the display went away); the demo ends\n",
                                name && *name ? name : "(unknown)");
    if (n > 0) (void)!write(2, text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
    _exit(1);  // nothing may touch the dead display again, not even a destructor
}

}  // namespace

namespace lv {

void installTerminationHandlers() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction action {};
    action.sa_handler = &onTermination;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(&onXConnectionLost);
}

void installCrashHandlers() {
    static bool done = false;
    if (done) return;
    done = true;
    // A stack overflow needs a stack of its own to run the handler on.
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i)
        sigaction(kCrashSignals[i], &action, &g_previous[i]);
}

int takeTerminationSignal() {
    const int s = g_pendingSignal;
    g_pendingSignal = 0;
    return s;
}

}  // namespace lv
