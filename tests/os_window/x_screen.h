#pragma once
// What an X screen shows, for tests: a picture of the screen (the root window with everything on
// it) or of one window, the top-most window, and a window of the test's own to take the focus.
// Needs libX11; DISPLAY names the server.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace lvtest {

struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows from the top

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Pixels of the rectangle [x0, x1) x [y0, y1) that are not black.
    long nonBlack(int x0, int y0, int x1, int y1) const {
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) != 0;
        return n;
    }
    // Writes a binary PPM (for looking at a failure).
    void save(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (std::uint32_t p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
};

inline int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The window's content (0: the whole screen as shown). Empty when it cannot be read (a window
// not wholly on the screen, say).
inline Shot grab(unsigned long window = 0) {
    Shot shot;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return shot;
    XSync(d, False);
    auto* previous = XSetErrorHandler(&ignoreXError);
    const Window w = window ? window : DefaultRootWindow(d);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
        XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (image) {
            shot.width = a.width;
            shot.height = a.height;
            shot.pixels.resize(static_cast<std::size_t>(a.width) * a.height);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    shot.pixels[static_cast<std::size_t>(y) * a.width + x] =
                        static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
            XDestroyImage(image);
        }
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return shot;
}

// Waits up to `seconds` for the screen to show the piece itself rather than its loading screen:
// a coloured pixel anywhere (the loading bar is white on black, the show's first frames are
// not grey). The sign that playback has started; false when it never shows.
inline bool waitForPlayback(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        const Shot shot = grab();
        for (std::size_t i = 0; i < shot.pixels.size(); i += 7) {
            const std::uint32_t p = shot.pixels[i];
            const int r = static_cast<int>(p >> 16 & 255), g = static_cast<int>(p >> 8 & 255), b = static_cast<int>(p & 255);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 24) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

struct WindowPlace {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The top-most viewable child of the root window (what covers everything else) and its place.
inline WindowPlace topWindow() {
    WindowPlace place;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return place;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = count; i-- > 0;) {  // bottom to top: the last is the top-most
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
            place = {children[i], a.x, a.y, a.width, a.height};
            break;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return place;
}

// A plain window of the test's own that takes the keyboard focus away from everything else, as
// switching to another program does. Closed when the object goes.
class FocusThief {
public:
    FocusThief() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 100, 200, 100, 0, 0, 0);
        XMapRaised(display_, window_);
        XSync(display_, False);
        for (int i = 0; i < 100; ++i) {  // until it is viewable, at most 2 s
            XWindowAttributes a{};
            if (XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable) break;
            usleep(20000);
        }
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    ~FocusThief() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

}  // namespace lvtest
