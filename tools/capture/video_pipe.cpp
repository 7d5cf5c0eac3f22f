/*
 * Starts external programs with fork() and execv(). findOnPath() resolves a name to a runnable
 * path, and runProgram() runs a command to completion and collects its merged output. VideoPipe
 * keeps an ffmpeg child whose standard input takes raw RGBA frames, with the command line built by
 * ffmpegArguments() and audioArguments(). Its calls come in the order open(), write() per frame,
 * then close(), which the destructor also runs.
 */
#include "tools/capture/video_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/offscreen.h"

std::string findOnPath(const std::string& name) {
    // A name containing a slash is not searched for; it is returned as given if executable.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    // Without PATH a default list of system folders is searched.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    // Looping while begin <= size also visits a trailing empty entry: with PATH "/usr/bin:" it
    // tries /usr/bin/ffmpeg, then ./ffmpeg, an empty entry meaning the current folder.
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = end > begin ? dirs.substr(begin, end - begin) : std::string(".");
        candidate.push_back('/');
        candidate.append(name);
        struct stat info;
        // Only an executable regular file counts, so a folder of that name is skipped.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return {};
}

bool canWriteFile(const std::string& path, std::string* why) {
    const bool existed = access(path.c_str(), F_OK) == 0;
    // Without O_TRUNC an existing file keeps its contents; opening it only proves it can be
    // written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    // A file this check created is removed again, so the check leaves nothing behind.
    if (!existed) unlink(path.c_str());
    return true;
}

std::vector<std::string> audioArguments() {
    // The music may end before the range does (the track is 45 s, the piece 46 s): it is padded
    // with silence, and the file ends with the video. Without the padding "-shortest" would end
    // the file when the music ends, dropping the frames after it.
    // ffmpeg's own AAC encoder, with its intensity stereo, noise substitution and temporal noise
    // shaping off: at 192 kb/s they save nothing, and on some snare hits they put bursts of
    // several dB above the source's peaks into one channel.
    return {"-af", "apad", "-c:a", "aac", "-b:a", "192k", "-aac_is", "0", "-aac_pns", "0", "-aac_tns", "0", "-shortest"};
}

std::vector<std::string> ffmpegArguments(const VideoSettings& s) {
    char number[64];
    // Frames arrive on standard input as raw RGBA, width*height*4 bytes each, at the given size
    // and rate.
    std::vector<std::string> args = {"-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pixel_format", "rgba",
                                     "-video_size", std::to_string(s.width) + "x" + std::to_string(s.height),
                                     "-framerate", std::to_string(s.fps.num) + "/" + std::to_string(s.fps.den),
                                     "-i", "pipe:0"};
    const bool audio = !s.audioFile.empty();
    if (audio) {
        // -ss and -t before the audio's -i apply to that input: the audio is read from audioStart
        // for audioSeconds.
        std::snprintf(number, sizeof number, "%.6f", s.audioStart);
        args.insert(args.end(), {"-ss", number});
        std::snprintf(number, sizeof number, "%.6f", s.audioSeconds);
        args.insert(args.end(), {"-t", number, "-i", s.audioFile});
    }
    args.insert(args.end(), {"-map", "0:v:0"});
    if (audio) args.insert(args.end(), {"-map", "1:a:0"});
    // yuv420p halves the colour resolution in both directions, so both sides must be even: an odd
    // side gets one black row or column at the bottom or right; every rendered pixel is kept.
    if (s.width % 2 || s.height % 2)
        args.insert(args.end(), {"-vf", "pad=" + std::to_string(s.width + s.width % 2) + ":" +
                                            std::to_string(s.height + s.height % 2) + ":0:0:black"});
    // Encoder options come after the inputs and mapping; the output path must stay last.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", kVideoPreset, "-crf", kVideoCrf, "-pix_fmt", "yuv420p"});
    if (audio) {
        const std::vector<std::string> sound = audioArguments();
        args.insert(args.end(), sound.begin(), sound.end());
    }
    // Stored as the MP4's comment tag, which ffprobe reports as TAG:comment.
    if (!s.comment.empty()) args.insert(args.end(), {"-metadata", "comment=" + s.comment});
    args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4", s.out});
    return args;
}

bool runProgram(const std::vector<std::string>& args, std::string* output, int* exitCode) {
    // Reset first, so every early failure leaves -1 and empty output.
    if (exitCode) *exitCode = -1;
    if (output) output->clear();
    if (args.empty()) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        // Standard output and error share one pipe, so the output holds both in the order written.
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        const int devNull = ::open("/dev/null", O_RDONLY);
        // Standard input is /dev/null, so the program cannot wait for input from the terminal.
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // execv() does not search PATH, so args[0] must be a path such as findOnPath() gives; exit
        // code 127 means it could not run.
        execv(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    ::close(fds[1]);
    char buffer[4096];
    // Reads to end of file before waiting, since waiting first could leave the child blocked on a
    // full pipe.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output) output->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A child ended by a signal gives false with no exit code; a nonzero exit gives false with its
    // code.
    if (waited < 0 || !WIFEXITED(status)) return false;
    if (exitCode) *exitCode = WEXITSTATUS(status);
    return WEXITSTATUS(status) == 0;
}

// Any error from closing is discarded here; call close() first to learn it.
VideoPipe::~VideoPipe() { close(nullptr); }

bool VideoPipe::open(const std::string& program, const VideoSettings& settings, std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        if (error) *error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    const std::vector<std::string> args = ffmpegArguments(settings);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        if (error) *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        // In its own process group ffmpeg does not receive the SIGINT the terminal sends to the
        // foreground group.
        setpgid(0, 0);
        // Ignored signals stay ignored across execv(), so ffmpeg gets the default handling back.
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "lumivane-capture: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    ::close(fds[0]);
    // Close-on-exec keeps later children, such as runProgram()'s, from inheriting the write end,
    // which would keep ffmpeg from ever seeing end of input.
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // A broken pipe (ffmpeg gone) is reported by write() as EPIPE instead of killing us.
    signal(SIGPIPE, SIG_IGN);
    fd_ = fds[1];
    child_ = child;
    return true;
}

bool VideoPipe::write(const OffscreenImage& image, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "ffmpeg is not running";
        return false;
    }
    const std::uint8_t* data = image.rgba.data();
    std::size_t left = image.rgba.size();
    // write() may take less than asked, so the loop continues until the whole frame is sent,
    // retrying when interrupted.
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error)
                *error = errno == EPIPE ? std::string("ffmpeg stopped taking frames (its message is above)")
                                        : std::string("cannot write to ffmpeg: ") + std::strerror(errno);
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool VideoPipe::close(std::string* error) {
    // Closing the write end gives ffmpeg end of input, so it finishes the file before the wait
    // below returns.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // A second call, or one after a failed open(), finds no child and reports success.
    if (child_ < 0) return true;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    child_ = -1;
    if (waited < 0) {
        if (error) *error = std::string("lost track of ffmpeg: ") + std::strerror(errno);
        return false;
    }
    // Only a normal exit with code 0 counts as success.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (error) {
        if (WIFEXITED(status))
            *error = "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status)) + " (its message is above)";
        else
            *error = "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status));
    }
    return false;
}
