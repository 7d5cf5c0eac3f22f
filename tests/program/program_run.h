#pragma once
// One run of the program "lumivane" as a user starts it: from its own copy of the runnable folder
// (so a test can change or delete files in it), with the audio on SDL's dummy driver, standard
// output and error in output.txt there. Every wait has a time limit; a run still going when the
// object goes is killed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/os_window/xserver.h"

namespace lvtest {

class ProgramRun {
public:
    using Clock = std::chrono::steady_clock;

    ProgramRun() = default;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

    // Copies the runnable folder; false with the reason when it cannot.
    bool prepare(std::string& error) {
        char pattern[] = "/tmp/lv-program-XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "cannot make a folder under /tmp";
            return false;
        }
        folder_ = pattern;
        std::error_code ec;
        std::filesystem::copy(LV_RUN_DIR, folder_, std::filesystem::copy_options::recursive, ec);
        if (ec) {
            error = std::string("copying ") + LV_RUN_DIR + ": " + ec.message();
            return false;
        }
        if (!std::filesystem::exists(folder_ + "/lumivane")) {
            error = std::string("no program in ") + LV_RUN_DIR;
            return false;
        }
        return true;
    }

    const std::string& folder() const { return folder_; }

    // Starts the program in its folder with `environment` ("NAME=value") added.
    void start(const std::vector<std::string>& environment = {}) {
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder_.c_str()) != 0) _exit(126);
            const std::string log = folder_ + "/output.txt";
            FILE* out = std::fopen(log.c_str(), "w");
            if (out) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
            execl("./lumivane", "lumivane", static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    // Waits up to `seconds` for the program to end: its exit status, -2000 - signal when a signal
    // ended it, or -1000 on time-out.
    int waitExit(int seconds) {
        int status = 0;
        if (pid_ <= 0) return -3000;
        if (!XServer::waitFor(pid_, seconds * 1000, &status)) return -1000;
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return -2000 - (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    std::string output() const {
        std::ifstream in(folder_ + "/output.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits up to `seconds` for `text` to appear in the output.
    bool waitForOutput(const std::string& text, double seconds) const {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (output().find(text) == std::string::npos) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // CPU time (user + system) the program has used so far, in seconds.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) return -1.0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    std::string folder_;
    pid_t pid_ = -1;
    Clock::time_point started_;
};

inline double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace lvtest
