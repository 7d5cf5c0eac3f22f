#include "platform/os/display_mode.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/os/signals.h"

namespace {

// --- the screen, through an X connection of our own (SDL keeps its own) -------------------

Display* g_x = nullptr;
std::string g_xName;

// False once the server has closed the connection (it went away).
bool connectionOpen(Display* d) {
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    if (p.revents & (POLLHUP | POLLERR)) return false;
    char c;
    return recv(p.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
}

// The display SDL opened: both read DISPLAY. A process that moves to another X server (a test)
// gets a new connection; the old one is left alone (not closed), as its server may be gone.
Display* xDisplay() {
    const char* name = std::getenv("DISPLAY");
    const std::string wanted = name ? name : "";
    if (g_x && (wanted != g_xName || !connectionOpen(g_x))) g_x = nullptr;
    if (!g_x) {
        g_x = XOpenDisplay(nullptr);
        g_xName = wanted;
    }
    return g_x;
}

bool screenSize(Display* d, int& width, int& height) {
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    if (!XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Sets the screen to one of its listed sizes, as `xrandr -s WxH` does. False when the size is not
// listed or the server refuses.
bool setScreenSize(Display* d, int width, int height) {
    Window root = DefaultRootWindow(d);
    XRRScreenConfiguration* config = XRRGetScreenInfo(d, root);
    if (!config) return false;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    Rotation rotation = RR_Rotate_0;
    XRRConfigCurrentConfiguration(config, &rotation);
    bool done = false;
    for (int i = 0; i < count; ++i) {
        if (sizes[i].width != width || sizes[i].height != height) continue;
        done = XRRSetScreenConfig(d, config, root, i, rotation, CurrentTime) == RRSetConfigSuccess;
        break;
    }
    XRRFreeScreenConfigInfo(config);
    XSync(d, False);
    return done;
}

// --- the desktop's size, shared by the instances on the root window -----------------------
// Three CARDINALs: width, height, the number of instances holding the screen in another mode.

constexpr char kRecordName[] = "_LUMIVANE_DESKTOP_MODE";

bool readRecord(Display* d, Atom atom, long value[3]) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 3, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return false;
    const bool ok = data && type == XA_CARDINAL && format == 32 && count == 3;
    if (ok) std::memcpy(value, data, 3 * sizeof(long));
    if (data) XFree(data);
    return ok && value[0] > 0 && value[1] > 0 && value[2] > 0;
}

void writeRecord(Display* d, Atom atom, const long value[3]) {
    XChangeProperty(d, DefaultRootWindow(d), atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 3);
}

// Joins the instances holding the screen: the desktop's size is the record's, or (no record) the
// `fallback` size when given, else the screen's size now.
bool joinRecord(Display* d, int& width, int& height, bool haveFallback) {
    const Atom atom = XInternAtom(d, kRecordName, False);
    XGrabServer(d);
    long v[3];
    if (readRecord(d, atom, v)) {
        width = static_cast<int>(v[0]);
        height = static_cast<int>(v[1]);
        v[2] += 1;
    } else {
        if (!haveFallback && !screenSize(d, width, height)) {
            XUngrabServer(d);
            XSync(d, False);
            return false;
        }
        v[0] = width;
        v[1] = height;
        v[2] = 1;
    }
    writeRecord(d, atom, v);
    XUngrabServer(d);
    XSync(d, False);
    return true;
}

void leaveRecord(Display* d) {
    const Atom atom = XInternAtom(d, kRecordName, False);
    XGrabServer(d);
    long v[3];
    if (readRecord(d, atom, v)) {
        if (v[2] <= 1) {
            XDeleteProperty(d, DefaultRootWindow(d), atom);
        } else {
            v[2] -= 1;
            writeRecord(d, atom, v);
        }
    }
    XUngrabServer(d);
    XSync(d, False);
}

// Brings the screen to the desktop's size and leaves the record.
void giveBack(Display* d, int width, int height) {
    int w = 0, h = 0;
    if (screenSize(d, w, h) && (w != width || h != height)) setScreenSize(d, width, height);
    leaveRecord(d);
}

// --- the guard process ---------------------------------------------------------------------
// Forked at the first switch. It holds the desktop's size while the program holds the display
// in another mode ('A'rmed, 'D'isarmed); when the program crashes ('C', answered with 'K' once
// done) or disappears (its end of the socket closes) while armed, it gives the desktop its mode
// back over a connection of its own.

struct GuardMessage {
    char what;
    std::int32_t width, height;
};

int g_guardSocket = -1;
pid_t g_guardPid = -1;
volatile sig_atomic_t g_guardArmed = 0;

[[noreturn]] void guardMain(int socket, const char* displayName) {
    prctl(PR_SET_NAME, "lumivane-guard", 0, 0, 0);
    // The program's terminal and process group may be sent these; the guard leaves when the
    // program has gone, not before.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) signal(s, SIG_IGN);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(s, SIG_DFL);
    bool armed = false;
    int width = 0, height = 0;
    for (;;) {
        GuardMessage m{};
        const ssize_t n = recv(socket, &m, sizeof m, MSG_WAITALL);
        if (n < 0 && errno == EINTR) continue;
        const bool message = n == static_cast<ssize_t>(sizeof m);
        if (message && m.what == 'A') {
            armed = true;
            width = m.width;
            height = m.height;
            continue;
        }
        if (message && m.what == 'D') {
            armed = false;
            continue;
        }
        if (armed) {
            if (Display* d = XOpenDisplay(displayName)) {
                giveBack(d, width, height);
                XCloseDisplay(d);
            }
            armed = false;
        }
        if (message && m.what == 'C') {
            const char done = 'K';
            send(socket, &done, 1, MSG_NOSIGNAL);
            continue;  // the program ends next; its end of the socket closes
        }
        _exit(0);
    }
}

// In the forked guard: standard streams to /dev/null (nobody waits on the guard's output), every
// other inherited descriptor closed but `keep`.
void closeAllBut(int keep) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        if (null > 2 && null != keep) close(null);
    }
    if (keep > 3) close_range(3u, static_cast<unsigned>(keep - 1), 0);
    close_range(static_cast<unsigned>(keep + 1), ~0u, 0);
}

bool startGuard(Display* d) {
    if (g_guardSocket >= 0) return true;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    static char displayName[256];
    std::snprintf(displayName, sizeof displayName, "%s", DisplayString(d));
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    if (pid == 0) {
        closeAllBut(pair[1]);
        guardMain(pair[1], displayName);
    }
    close(pair[1]);
    g_guardSocket = pair[0];
    g_guardPid = pid;
    return true;
}

void tellGuard(char what, int width, int height) {
    if (g_guardSocket < 0) return;
    const GuardMessage m{what, width, height};
    send(g_guardSocket, &m, sizeof m, MSG_NOSIGNAL);
    g_guardArmed = what == 'A';
}

// --- full-screen windows -------------------------------------------------------------------

struct FullscreenWindow {
    HWND window;
    lv::FullscreenKind kind;
    SDL_DisplayMode mode;  // the chosen mode (display mode kind)
    bool holding;          // the display is in the chosen mode for this window
};

std::vector<FullscreenWindow> g_windows;
bool g_haveDesktop = false;
int g_desktopWidth = 0, g_desktopHeight = 0;
bool g_said = false;
bool g_exitHook = false;

FullscreenWindow* find(HWND window) {
    for (auto& f : g_windows)
        if (f.window == window) return &f;
    return nullptr;
}

void forget(HWND window) {
    for (auto it = g_windows.begin(); it != g_windows.end(); ++it)
        if (it->window == window) {
            g_windows.erase(it);
            return;
        }
}

void say(const char* text) {
    if (g_said) return;
    g_said = true;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Why the display mode cannot be switched here; empty when it can.
std::string whyNoModeSwitch() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return "no video driver";
    if (std::strcmp(driver, "wayland") == 0) return "a Wayland session does not let programs change the display mode";
    if (std::strcmp(driver, "x11") != 0) return std::string("the \"") + driver + "\" video driver cannot change the display mode";
    Display* d = xDisplay();
    if (!d) return "the X display cannot be opened to read its modes";
    int op = 0, event = 0, error = 0;
    if (XQueryExtension(d, "XWAYLAND", &op, &event, &error))
        return "XWayland: the Wayland compositor does not let programs change the display mode";
    if (!XRRQueryExtension(d, &event, &error)) return "the X server has no RandR extension";
    return {};
}

// The first (highest refresh rate) 32-bit mode of exactly width x height on the window's display.
bool findMode(SDL_Window* sdl, int width, int height, SDL_DisplayMode& mode) {
    int display = SDL_GetWindowDisplayIndex(sdl);
    if (display < 0) display = 0;
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        if (m.w == width && m.h == height && SDL_BYTESPERPIXEL(m.format) == 4) {
            mode = m;
            return true;
        }
    }
    return false;
}

bool windowManagerRuns(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    return found;
}

// With no window manager to carry out SDL's full-screen request, the window is put over the
// whole screen here.
void coverScreen(SDL_Window* sdl) {
    Display* d = xDisplay();
    if (!d || windowManagerRuns(d)) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
    int w = 0, h = 0;
    if (!screenSize(d, w, h)) return;
    XMoveResizeWindow(d, info.info.x11.window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XRaiseWindow(d, info.info.x11.window);
    XSync(d, False);
}

void releaseDisplay(FullscreenWindow& f);

// At exit the display is given back over our own connection only (SDL may be shut down by then),
// and the guard, told that the program is gone, is waited for.
void exitHook() {
    for (auto& f : g_windows) releaseDisplay(f);
    if (g_guardSocket < 0) return;
    shutdown(g_guardSocket, SHUT_RDWR);
    for (int i = 0; i < 200 && waitpid(g_guardPid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
}

// Takes the display for the window: records the desktop's size, arms the guard, switches.
bool holdDisplay(FullscreenWindow& f, std::string& why) {
    Display* d = xDisplay();
    int width = g_desktopWidth, height = g_desktopHeight;
    if (!d || !joinRecord(d, width, height, g_haveDesktop)) {
        why = "the X display cannot be opened to record the desktop's mode";
        return false;
    }
    g_haveDesktop = true;
    g_desktopWidth = width;
    g_desktopHeight = height;
    if (!g_exitHook) {
        g_exitHook = true;
        std::atexit(&exitHook);
    }
    if (startGuard(d)) lv::installCrashHandlers();
    tellGuard('A', width, height);

    SDL_Window* sdl = f.window->sdlWindow;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1");
    int w = 0, h = 0;
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    const bool taken = screenSize(d, w, h) && w == f.mode.w && h == f.mode.h &&
                       (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;  // SDL restored it itself
    if (!taken && (flags & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(sdl, 0);  // the mode applies on entering
    if (!taken &&
        (SDL_SetWindowDisplayMode(sdl, &f.mode) != 0 || SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) != 0)) {
        why = std::string("switching failed: ") + SDL_GetError();
    } else {
        if (screenSize(d, w, h) && w == f.mode.w && h == f.mode.h) {
            coverScreen(sdl);
            SDL_RaiseWindow(sdl);
            f.holding = true;
            return true;
        }
        char text[128];
        std::snprintf(text, sizeof text, "the display stayed at %d x %d", w, h);
        why = text;
    }
    SDL_SetWindowFullscreen(sdl, 0);
    giveBack(d, width, height);
    tellGuard('D', 0, 0);
    return false;
}

void releaseDisplay(FullscreenWindow& f) {
    if (!f.holding) return;
    f.holding = false;
    if (Display* d = xDisplay()) giveBack(d, g_desktopWidth, g_desktopHeight);
    tellGuard('D', 0, 0);
}

}  // namespace

namespace lv {

FullscreenKind enterFullscreen(HWND window, int width, int height) {
    if (!window || !window->sdlWindow || width <= 0 || height <= 0) return FullscreenKind::Windowed;
    if (FullscreenWindow* f = find(window)) return f->kind;
    SDL_Window* sdl = window->sdlWindow;
    FullscreenWindow f{window, FullscreenKind::DisplayMode, {}, false};
    std::string why = whyNoModeSwitch();
    if (why.empty() && !findMode(sdl, width, height, f.mode)) {
        char text[128];
        std::snprintf(text, sizeof text, "the display offers no 32-bit %d x %d mode", width, height);
        why = text;
    }
    if (why.empty() && holdDisplay(f, why)) {
        g_windows.push_back(f);
        char text[256];
        std::snprintf(text, sizeof text,
                      "full screen: the display is switched to %d x %d, 32 bits, %d Hz; the desktop's %d x %d comes "
                      "back when the demo ends\n",
                      f.mode.w, f.mode.h, f.mode.refresh_rate, g_desktopWidth, g_desktopHeight);
        say(text);
        return FullscreenKind::DisplayMode;
    }

    f.kind = FullscreenKind::DesktopWindow;
    SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    coverScreen(sdl);
    g_windows.push_back(f);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    if (Display* d = xDisplay()) screenSize(d, w, h);
    std::string text = "full screen: a window over the whole " + std::to_string(w) + " x " + std::to_string(h) +
                       " desktop, the " + std::to_string(width) + " x " + std::to_string(height) +
                       " picture scaled into it (" + why + ")\n";
    say(text.c_str());
    return FullscreenKind::DesktopWindow;
}

void leaveFullscreen(HWND window) {
    FullscreenWindow* f = find(window);
    if (!f) return;
    if (window->sdlWindow) SDL_SetWindowFullscreen(window->sdlWindow, 0);
    releaseDisplay(*f);
    forget(window);
}

FullscreenKind fullscreenKind(HWND window) {
    const FullscreenWindow* f = find(window);
    return f ? f->kind : FullscreenKind::Windowed;
}

void fullscreenFocusChanged(HWND window, bool focused) {
    FullscreenWindow* f = find(window);
    if (!f || f->kind != FullscreenKind::DisplayMode || window->destroyed) return;
    if (!focused) {
        // SDL has already minimised the window and set its idea of the desktop's mode; the
        // recorded one is the one that counts.
        releaseDisplay(*f);
    } else if (!f->holding) {
        std::string why;
        if (!holdDisplay(*f, why)) std::fprintf(stderr, "full screen: the %d x %d mode could not be taken again (%s)\n",
                                                f->mode.w, f->mode.h, why.c_str());
    }
}

void restoreDisplayFromSignal() {
    if (g_guardSocket < 0 || !g_guardArmed) return;
    const GuardMessage m{'C', 0, 0};
    if (send(g_guardSocket, &m, sizeof m, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof m)) return;
    pollfd p{g_guardSocket, POLLIN, 0};
    if (poll(&p, 1, 5000) > 0) {
        char done = 0;
        (void)!recv(g_guardSocket, &done, 1, 0);
    }
}

}  // namespace lv
