// scripts/farm-capture.sh rendering a few seconds of the piece at a small size on "hosts" that are
// two sshd servers on loopback ports started here (a throwaway key, 127.0.0.1 only, their own
// configuration; the machine's ssh configuration and keys are never read or written: ssh gets
// -F with a file of ours, and HOME points into the test's folder), GNU parallel's local job slots,
// and a port where nothing answers. The joined video is checked against a one-machine capture of
// the same range, one host's session is killed while it renders its segment (the segment must be
// rendered elsewhere), PNG frames from many slots must be the one-machine files, and Ctrl-C must
// stop the work on every host.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The file's bytes; empty when it cannot be read (a process in /proc may end while it is read).
std::string readFile(const fs::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
        return {};
    }
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Starts `args` in `cwd` with standard output and error into `log`, in a process group of its
// own (so a Ctrl-C can be sent to it as a terminal would), with `env` added to the environment.
pid_t spawn(const std::vector<std::string>& args, const fs::path& log, const std::string& cwd = ".",
            const std::map<std::string, std::string>& env = {}) {
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        signal(SIGINT, SIG_DFL);
        if (chdir(cwd.c_str()) != 0) _exit(120);
        if (!freopen("/dev/null", "r", stdin) || !freopen(log.c_str(), "w", stdout) || dup2(1, 2) < 0) _exit(121);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(122);
    }
    return child;
}

// The exit code of `child`, waiting at most `limit`; -1 when it did not end (it is then killed)
// or ended by a signal.
int finish(pid_t child, std::chrono::seconds limit = 600s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
}

bool alive(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::string commandLine(pid_t pid) {
    std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// Every process below `root` (children, their children, ...).
std::vector<pid_t> descendants(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent) children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> found, todo = {root};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        for (auto [it, end] = children.equal_range(p); it != end; ++it) {
            found.push_back(it->second);
            todo.push_back(it->second);
        }
    }
    return found;
}

// The lumivane-capture processes rendering a segment below `root`, with their "--segment K/N".
std::map<pid_t, std::string> segmentRenders(pid_t root) {
    std::map<pid_t, std::string> renders;
    for (pid_t p : descendants(root)) {
        const std::string line = commandLine(p);
        const std::size_t at = line.find("--segment ");
        if (line.rfind("./lumivane-capture ", 0) == 0 && at != std::string::npos)
            renders[p] = line.substr(at + 10, line.find(' ', at + 10) - at - 10);
    }
    return renders;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A free port on 127.0.0.1 for a server of ours (asked of the kernel, then released).
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string output(const std::string& command) {
    std::string result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) result += buffer;
        pclose(pipe);
    }
    while (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

std::string probe(const std::string& file, const char* select, const char* entry) {
    return output(std::string("ffprobe -v error -count_frames -select_streams ") + select + " -show_entries stream=" +
                  entry + " -of default=nw=1:nk=1 '" + file + "'");
}

class FarmCapture : public ::testing::Test {
protected:
    // Two sshd "hosts" and the files of ssh, once for all the tests.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("lv-farm-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "home");
        for (const char* program : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/bin/parallel"})
            if (access(program, X_OK) != 0) {
                setupError_ = std::string(program) + " is missing: scripts/setup.sh installs openssh-server and parallel";
                return;
            }
        for (const char* key : {"client", "host"})
            if (std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + (dir_ / key).string() + "'").c_str()) != 0) {
                setupError_ = "ssh-keygen failed";
                return;
            }
        fs::copy_file(dir_ / "client.pub", dir_ / "authorized_keys");
        // sshd started by root wants its privilege-separation folder, which the package makes
        // only when the system starts its own sshd.
        if (geteuid() == 0) {
            std::error_code ec;
            fs::create_directories("/run/sshd", ec);
        }
        const passwd* me = getpwuid(geteuid());
        std::string config;
        for (const char* host : {"hostA", "hostB"}) {
            if (!startServer(host)) return;
            config += std::string("Host ") + host + "\n  HostName 127.0.0.1\n  Port " +
                      std::to_string(servers_[host].port) + "\n";
        }
        // hostC: a port held by a socket that never listens, so a connection is refused.
        deadPort_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(deadPort_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(deadPort_, reinterpret_cast<sockaddr*>(&address), &length);
        config += "Host hostC\n  HostName 127.0.0.1\n  Port " + std::to_string(ntohs(address.sin_port)) + "\n";
        config += std::string("Host *\n  User ") + (me ? me->pw_name : "root") + "\n  IdentityFile " +
                  (dir_ / "client").string() +
                  "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                  "  GlobalKnownHostsFile /dev/null\n  BatchMode yes\n  ConnectTimeout 30\n  LogLevel ERROR\n";
        writeFile(dir_ / "ssh_config", config);
    }
    // Starts the sshd of `host` (again on its port, when it had one and was stopped).
    static bool startServer(const std::string& host) {
        Server& server = servers_[host];
        for (int attempt = 0; attempt < 5 && (server.pid <= 0 || !alive(server.pid)); ++attempt) {
            if (server.port == 0 || attempt > 0) server.port = freePort();
            const fs::path conf = dir_ / ("sshd-" + host + ".conf"), log = dir_ / ("sshd-" + host + ".log");
            writeFile(conf, "ListenAddress 127.0.0.1\nPort " + std::to_string(server.port) + "\nHostKey " +
                                (dir_ / "host").string() + "\nAuthorizedKeysFile " + (dir_ / "authorized_keys").string() +
                                "\nPidFile none\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                                "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                                "MaxStartups 100\nMaxSessions 100\n");
            server.pid = spawn({"/usr/sbin/sshd", "-D", "-e", "-f", conf.string()}, log);
            if (!waitUntil([&] { return accepts(server.port) || !alive(server.pid); }, 60s) || !alive(server.pid)) {
                kill(server.pid, SIGKILL);
                waitpid(server.pid, nullptr, 0);
                server.pid = -1;
                if (attempt == 4) setupError_ = "sshd did not start: " + readFile(log);
            }
        }
        return server.pid > 0;
    }
    static void TearDownTestSuite() {
        for (auto& [name, server] : servers_)
            if (server.pid > 0) {
                for (pid_t p : descendants(server.pid)) kill(p, SIGKILL);
                kill(server.pid, SIGTERM);
                waitpid(server.pid, nullptr, 0);
            }
        servers_.clear();
        if (deadPort_ >= 0) close(deadPort_);
        if (!::testing::UnitTest::GetInstance()->Failed()) fs::remove_all(dir_);
    }
    void SetUp() override {
        ASSERT_EQ(setupError_, "");
        // A test may have stopped a host; the next finds it running again, on the same port.
        for (const char* host : {"hostA", "hostB"}) {
            const int port = servers_[host].port;
            ASSERT_TRUE(startServer(host)) << setupError_;
            ASSERT_EQ(servers_[host].port, port) << "sshd came back on another port";
        }
    }

    fs::path hosts(const std::string& name, const std::string& lines) {
        writeFile(dir_ / name, lines);
        return dir_ / name;
    }
    // Starts the farm script with the test's ssh configuration and HOME.
    pid_t startFarm(std::vector<std::string> args, const char* log) {
        args.insert(args.begin(), {LV_FARM_SCRIPT, "--ssh", "ssh -F " + (dir_ / "ssh_config").string(), "--run-dir",
                                   LV_RUN_DIR});
        return spawn(args, dir_ / log, dir_.string(), {{"HOME", (dir_ / "home").string()}});
    }
    int farm(const std::vector<std::string>& args, const char* log) { return finish(startFarm(args, log)); }
    // lumivane-capture itself, on this machine.
    int capture(const std::vector<std::string>& args) {
        std::vector<std::string> all = {LV_CAPTURE_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        return finish(spawn(all, dir_ / "capture.log", LV_RUN_DIR));
    }

    struct Server {
        pid_t pid = -1;
        int port = 0;
    };
    static inline fs::path dir_;
    static inline std::string setupError_;
    static inline std::map<std::string, Server> servers_;
    static inline int deadPort_ = -1;
};

TEST_F(FarmCapture, SaysWhatIsWrongWithTheCommandAndTheHosts) {
    EXPECT_EQ(farm({"--out", "x.mp4"}, "usage.log"), 2);
    EXPECT_NE(readFile(dir_ / "usage.log").find("--hosts FILE is needed"), std::string::npos) << readFile(dir_ / "usage.log");
    EXPECT_EQ(farm({"--hosts", hosts("h0", ":\n").string(), "--fps", "0"}, "fps.log"), 2);
    EXPECT_NE(readFile(dir_ / "fps.log").find("bad frame rate '0'"), std::string::npos) << readFile(dir_ / "fps.log");

    // A host that does not answer and one without the runnable folder: both named, nothing made.
    const std::string result = (dir_ / "none.mp4").string();
    EXPECT_EQ(farm({"--hosts", hosts("h1", "# two hosts\nhostA\n\nhostC\n").string(), "--no-copy", "--remote-dir",
                    (dir_ / "nowhere").string(), "--size", "64x36", "--from", "22000", "--to", "22400", "--out", result},
                   "hosts.log"),
              1);
    const std::string log = readFile(dir_ / "hosts.log");
    EXPECT_NE(log.find("hostC: unreachable: ssh: connect to host 127.0.0.1 port"), std::string::npos) << log;
    EXPECT_NE(log.find("hostA: no runnable folder at " + (dir_ / "nowhere").string()), std::string::npos) << log;
    EXPECT_NE(log.find("no host can render"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(result));
    EXPECT_FALSE(fs::exists(dir_ / "nowhere")) << "--no-copy copies nothing";
}

TEST_F(FarmCapture, JoinedVideoIsTheOneMachineVideoThoughAHostDiesMidSegment) {
    const std::vector<std::string> range = {"--size", "96x54", "--from", "30500", "--to", "33500"};
    std::vector<std::string> args = {"--hosts", hosts("h2", "hostA\nhostB\n1/:\nhostC\n").string(), "--remote-dir",
                                     (dir_ / "remote-run").string(), "--out", (dir_ / "farm.mp4").string()};
    args.insert(args.end(), range.begin(), range.end());
    const pid_t run = startFarm(args, "farm.log");

    // hostB's session is killed (with everything it started) as soon as it renders a segment:
    // a host that goes down mid-segment.
    std::string killed;
    const pid_t hostB = servers_["hostB"].pid;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto renders = segmentRenders(hostB);
            if (renders.empty()) return !alive(run);
            killed = renders.begin()->second;
            for (pid_t p : descendants(hostB)) kill(p, SIGKILL);
            kill(hostB, SIGKILL);
            return true;
        },
        300s));
    waitpid(hostB, nullptr, 0);
    ASSERT_NE(killed, "") << "hostB never rendered a segment: " << readFile(dir_ / "farm.log");

    ASSERT_EQ(finish(run), 0) << readFile(dir_ / "farm.log");
    const std::string log = readFile(dir_ / "farm.log");
    EXPECT_NE(log.find("hostC: unreachable"), std::string::npos) << log;
    const std::string k = killed.substr(0, killed.find('/'));
    const std::size_t line = log.find("segment " + k + " of 3: ");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.substr(line, log.find('\n', line) - line).find("hostB"), std::string::npos)
        << "segment " << k << " was rendered again elsewhere: " << log;

    // The same as one machine makes: frame count, frame times, sound, and each picture within
    // what two encodings of the same frame differ by (over 30 dB PSNR at this size and CRF;
    // a neighbouring frame falls far below).
    std::vector<std::string> whole = range;
    whole.insert(whole.end(), {"--out", (dir_ / "whole.mp4").string()});
    ASSERT_EQ(capture(whole), 0) << readFile(dir_ / "capture.log");
    const std::string joined = (dir_ / "farm.mp4").string(), one = (dir_ / "whole.mp4").string();
    EXPECT_EQ(probe(joined, "v:0", "nb_read_frames"), "90");
    const std::string times = "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of default=nw=1:nk=1 ";
    EXPECT_EQ(output(times + joined), output(times + one));
    EXPECT_EQ(probe(joined, "a:0", "duration"), probe(one, "a:0", "duration"));
    const std::string psnr = output("ffmpeg -v error -i " + joined + " -i " + one + " -lavfi '[0:v][1:v]psnr=stats_file=" +
                                    (dir_ / "psnr.txt").string() + "' -f null - 2>&1; cat " + (dir_ / "psnr.txt").string());
    int frames = 0;
    std::istringstream lines(psnr);
    for (std::string l; std::getline(lines, l);) {
        const std::size_t at = l.find("psnr_avg:");
        if (at == std::string::npos) continue;
        ++frames;
        const std::string value = l.substr(at + 9, l.find(' ', at) - at - 9);
        EXPECT_TRUE(value == "inf" || std::atof(value.c_str()) > 30.0) << l;
    }
    EXPECT_EQ(frames, 90);
}

TEST_F(FarmCapture, PngFramesFromLocalSlotsAndAHostAreTheOneMachineFiles) {
    const std::vector<std::string> range = {"--size", "64x36", "--fps", "29.97", "--from", "31000", "--to", "33000"};
    std::vector<std::string> args = {"--hosts", hosts("h3", "2/:\nhostA\n").string(), "--remote-dir",
                                     (dir_ / "remote-run").string(), "--png-dir", (dir_ / "farm-frames").string()};
    args.insert(args.end(), range.begin(), range.end());
    ASSERT_EQ(farm(args, "png.log"), 0) << readFile(dir_ / "png.log");
    std::vector<std::string> whole = range;
    whole.insert(whole.end(), {"--png-dir", (dir_ / "frames").string()});
    ASSERT_EQ(capture(whole), 0) << readFile(dir_ / "capture.log");

    std::map<std::string, std::string> expected, got;
    for (const auto& entry : fs::directory_iterator(dir_ / "frames")) expected[entry.path().filename()] = readFile(entry.path());
    for (const auto& entry : fs::directory_iterator(dir_ / "farm-frames")) got[entry.path().filename()] = readFile(entry.path());
    EXPECT_EQ(expected.size(), 61u) << "60 frames and the music";
    EXPECT_TRUE(got == expected) << "the farm's folder differs from the one-machine capture's";
}

TEST_F(FarmCapture, CtrlCStopsTheWorkOnEveryHost) {
    const std::string result = (dir_ / "stopped.mp4").string();
    const pid_t run = startFarm({"--hosts", hosts("h4", "hostA\nhostB\n1/:\n").string(), "--remote-dir",
                                 (dir_ / "remote-run").string(), "--size", "320x180", "--out", result},
                                "stopped.log");
    // Wait until every segment renders: on each host and here.
    std::set<pid_t> renders;
    ASSERT_TRUE(waitUntil(
        [&] {
            renders.clear();
            for (pid_t root : {run, servers_["hostA"].pid, servers_["hostB"].pid})
                if (root > 0)
                    for (const auto& [pid, segment] : segmentRenders(root)) renders.insert(pid);
            return renders.size() == 3 || !alive(run);
        },
        300s))
        << readFile(dir_ / "stopped.log");
    ASSERT_EQ(renders.size(), 3u) << readFile(dir_ / "stopped.log");

    kill(-run, SIGINT);  // as Ctrl-C on the terminal does
    EXPECT_EQ(finish(run, 300s), 130) << readFile(dir_ / "stopped.log");
    EXPECT_NE(readFile(dir_ / "stopped.log").find("stopped by Ctrl-C"), std::string::npos) << readFile(dir_ / "stopped.log");
    EXPECT_TRUE(waitUntil([&] { return std::none_of(renders.begin(), renders.end(), alive); }, 60s))
        << "a segment still renders after Ctrl-C";
    EXPECT_FALSE(fs::exists(result));
}

}  // namespace
