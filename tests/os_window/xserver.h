#pragma once
// A private X server for tests that open windows, and a way to drive it with xdotool.
// Xvfb (one fixed screen) or Xorg with the dummy video driver (a screen that switches display
// modes as a monitor does). Both pick a free display number themselves (-displayfd), so tests
// never collide with other servers on the machine. Every wait here has a timeout.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
        const std::vector<std::string> args = {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        return launch(args, "Xvfb", error);
    }

    // Starts Xorg with the dummy video driver, its screen at the first of `modes` ("1920x1080";
    // any of kDummyModes) and able to switch to the others, and points DISPLAY at it. Its
    // configuration and log are in a private folder (logPath()). False, with the reason and the
    // end of the log, when it does not come up within 20 s.
    bool startXorg(const std::vector<std::string>& modes, std::string& error) {
        char folder[] = "/tmp/lv-xorg-XXXXXX";
        if (!mkdtemp(folder)) {
            error = "cannot make a folder for the Xorg configuration";
            return false;
        }
        folder_ = folder;
        const std::string config = folder_ + "/xorg.conf";
        const std::string confDir = folder_ + "/conf.d";
        mkdir(confDir.c_str(), 0700);
        log_ = folder_ + "/Xorg.log";
        {
            std::ofstream out(config);
            out << "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
                   "  Option \"DontVTSwitch\" \"true\"\nEndSection\n"
                   "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\nEndSection\n"
                   "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n";
            std::string names;
            for (const std::string& m : modes) {
                const char* line = modeline(m);
                if (!line) {
                    error = "no modeline for " + m;
                    return false;
                }
                out << "  Modeline \"" << m << "\" " << line << "\n";
                names += " \"" + m + "\"";
            }
            out << "EndSection\n"
                   "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n"
                   "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Modes"
                << names << "\n  EndSubSection\nEndSection\n";
        }
        const std::vector<std::string> args = {"Xorg", "-config", config, "-configdir", confDir, "-logfile", log_,
                                               "-noreset", "-nolisten", "tcp", "-novtswitch"};
        if (launch(args, "Xorg", error)) return true;
        error += "\nXorg with the dummy video driver (Debian packages xserver-xorg-core and "
                 "xserver-xorg-video-dummy, installed by scripts/setup.sh; it runs as root) could not be started.";
        std::ifstream in(log_);
        std::string line, tail;
        std::vector<std::string> lines;
        while (std::getline(in, line)) lines.push_back(line);
        for (std::size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
        if (!tail.empty()) error += "\nEnd of " + log_ + ":\n" + tail;
        return false;
    }

    // The modes startXorg knows (standard timings).
    static const char* modeline(const std::string& mode) {
        static const struct {
            const char* name;
            const char* line;
        } kLines[] = {
            {"1920x1080", "148.50 1920 2008 2052 2200 1080 1084 1089 1125 +HSync +VSync"},
            {"1280x720", "74.25 1280 1390 1430 1650 720 725 730 750 +HSync +VSync"},
            {"1024x768", "65.00 1024 1048 1184 1344 768 771 777 806 -HSync -VSync"},
            {"640x480", "25.18 640 656 752 800 480 490 492 525 -HSync -VSync"},
        };
        for (const auto& l : kLines)
            if (mode == l.name) return l.line;
        return nullptr;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (!waitFor(pid_, 10000)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        if (!folder_.empty()) {
            std::string command = "rm -rf '" + folder_ + "'";
            if (std::system(command.c_str()) != 0) {
            }
            folder_.clear();
        }
    }

    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }
    const std::string& logPath() const { return log_; }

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
    // Runs `args` with -displayfd added and waits for the display number it reports.
    bool launch(const std::vector<std::string>& args, const char* name, std::string& error) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "pipe failed";
            return false;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<const char*> argv;
        argv.push_back(args[0].c_str());
        argv.push_back("-displayfd");
        argv.push_back(fd.c_str());
        for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].c_str());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = -1;
            error = std::string("cannot start ") + name + " (is it installed?)";
            return false;
        }
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
            error = std::string(name) + " did not report a display within 20 s";
            if (pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        return true;
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string folder_;
    std::string log_;
};

// Tests that need Xorg's mode switching fail when it cannot be started where it must be there
// (in CI, or as root, where scripts/setup.sh installs it) and are skipped, loudly, elsewhere.
inline bool xorgRequired() {
    const char* ci = std::getenv("CI");
    return (ci && *ci) || geteuid() == 0;
}

// The screen's current size as xrandr reports it ("current W x H"); 0 x 0 when it cannot say.
inline void screenSize(int& width, int& height) {
    width = height = 0;
    FILE* p = popen("timeout 10 xrandr 2>/dev/null", "r");
    if (!p) return;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        const char* c = std::strstr(line, "current ");
        if (c && width == 0) std::sscanf(c, "current %d x %d", &width, &height);
    }
    pclose(p);
}

inline std::string screenSizeText() {
    int w = 0, h = 0;
    screenSize(w, h);
    return std::to_string(w) + "x" + std::to_string(h);
}

// Waits up to `seconds` for the screen to have the size "WxH"; true once it has.
inline bool waitForScreen(const std::string& size, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (screenSizeText() == size) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Runs an xdotool command line (the arguments after "xdotool") under a time limit and returns
// what it printed; exitCode receives its exit status (124 when the limit struck). xdotool runs in
// a UTF-8 locale, so it reads the titles of programs that run in one (their WM_NAME is then
// UTF8_STRING, which a C-locale reader cannot convert).
inline std::string xdotool(const std::string& arguments, int* exitCode = nullptr, int seconds = 10) {
    std::string command = "LC_ALL=C.UTF-8 timeout " + std::to_string(seconds) + " xdotool " + arguments + " 2>/dev/null";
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
// A search can fail before its time is up: xdotool stops on the X error it gets when a window it
// is looking at goes away under it (a dialog closing while the next window opens), so it is
// asked again until the time is up.
inline std::string visibleWindow(const std::string& pattern, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 1) return {};
        int rc = 0;
        std::string id = xdotool("search --sync --onlyvisible --name " + pattern, &rc, static_cast<int>(left.count()));
        if (rc == 0 && !id.empty()) return id.substr(0, id.find('\n'));
        if (rc == 124) return {};  // timeout's own code: the time is up
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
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
