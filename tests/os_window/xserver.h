#pragma once
// A private X server (Xvfb) for tests that open windows, and a way to drive it with xdotool.
// Xvfb picks a free display number itself (-displayfd), so tests never collide with other
// servers on the machine. Every wait here has a timeout.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace lvtest {

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { stop(); }

    // Starts Xvfb with one screen ("1280x720x24" = width x height x depth) and points DISPLAY
    // at it. False (with the reason) when it does not come up within 10 s.
    bool start(const std::string& screen, std::string& error) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "pipe failed";
            return false;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = -1;
            error = "cannot start Xvfb";
            return false;
        }
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            error = "Xvfb did not report a display within 10 s";
            stop();
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        return true;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!waitFor(pid_, 5000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    const std::string& display() const { return display_; }

    // Waits up to timeoutMs for a child to end; true when it has (status stored if asked).
    static bool waitFor(pid_t pid, int timeoutMs, int* status = nullptr) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid) {
                if (status) *status = st;
                return true;
            }
            if (r < 0 || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs an xdotool command line (the arguments after "xdotool") under a time limit and returns
// what it printed; exitCode receives its exit status (124 when the limit struck).
inline std::string xdotool(const std::string& arguments, int* exitCode = nullptr, int seconds = 10) {
    std::string command = "timeout " + std::to_string(seconds) + " xdotool " + arguments + " 2>/dev/null";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (exitCode) *exitCode = -1;
        return out;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int st = pclose(p);
    if (exitCode) *exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The id of the first visible window whose title matches `pattern` (an xdotool --name regular
// expression, quoted for the shell) once it shows within `seconds`; "" if none does.
inline std::string visibleWindow(const std::string& pattern, int seconds) {
    int rc = 0;
    std::string id = xdotool("search --sync --onlyvisible --name " + pattern, &rc, seconds);
    return rc == 0 ? id.substr(0, id.find('\n')) : std::string();
}

// Types `keys` into the first visible window titled `pattern` once it shows (within `seconds`).
inline bool keysTo(const std::string& pattern, const std::string& keys, int seconds) {
    const std::string id = visibleWindow(pattern, seconds);
    if (id.empty()) return false;
    int rc = 0;
    xdotool("windowfocus --sync " + id, &rc);
    if (rc != 0) return false;
    xdotool("key --delay 40 " + keys, &rc);  // to the focused window, as typed
    return rc == 0;
}

// Asks the window (an X window id in decimal, as xdotool prints it) to close, as a window
// manager's close button does (WM_DELETE_WINDOW). False when the display cannot be opened.
bool sendCloseRequest(const std::string& windowId);

}  // namespace lvtest
