#include "tools/capture/capture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/demo.h"
#include "app/engine_state.h"
#include "app/offscreen.h"
#include "tools/capture/png_file.h"
#include "tools/capture/progress.h"
#include "tools/capture/video_pipe.h"

namespace {

volatile sig_atomic_t g_stopRequested = 0;

void onStopSignal(int) { g_stopRequested = 1; }

// Ctrl-C (and SIGTERM) ask the capture to stop after the frame being drawn; a second Ctrl-C
// ends the process at once.
void catchStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int fail(const std::string& message, int code = kCaptureFailed) {
    std::fprintf(stderr, "lumivane-capture: %s\n", message.c_str());
    return code;
}

// Whether `path` can be written, checked by opening it for writing without truncating it. A
// file this check creates is removed again.
bool canWriteFile(const std::string& path, std::string& why) {
    const bool existed = access(path.c_str(), F_OK) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    close(fd);
    if (!existed) unlink(path.c_str());
    return true;
}

std::string framePngName(const std::string& dir, std::int64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(n));
    return (std::filesystem::path(dir) / name).string();
}

// Frames depend on what earlier frames left in the engine (the camera the sphere scene sets
// stays for the scenes after it). A capture that starts later than 0 first draws, unseen, a frame
// at the start of every scene before its first frame, so it shows what playback shows.
void catchUpTo(std::uint32_t firstMs) {
    std::vector<std::uint32_t> starts;
    for (const Scene& scene : engineState.scenes)
        if (scene.start < firstMs) starts.push_back(scene.start);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    OffscreenImage unseen;
    for (std::uint32_t t : starts) {
        if (g_stopRequested) return;
        renderOffscreenFrame(t, unseen);
    }
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace

int runCapture(const CaptureOptions& o) {
    if (o.mode == CaptureMode::help) {
        std::fputs(captureUsage(), stdout);
        return kCaptureOk;
    }

    // Everything that can be checked before the engine loads (which takes a while).
    std::string ffmpeg, why;
    if (o.mode == CaptureMode::video) {
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty())
            return fail("the ffmpeg program is not installed (Debian package ffmpeg); "
                        "--png-dir DIR writes a PNG sequence without it");
    }
    if (o.mode == CaptureMode::pngFrames) {
        std::error_code ec;
        std::filesystem::create_directories(o.pngDir, ec);
        if (ec || !std::filesystem::is_directory(o.pngDir))
            return fail("cannot make the folder " + o.pngDir + ": " + (ec ? ec.message() : "a file has that name"));
        if (access(o.pngDir.c_str(), W_OK) != 0) return fail("cannot write into " + o.pngDir + ": " + std::strerror(errno));
    } else if (!canWriteFile(o.out, why)) {
        return fail("cannot write " + o.out + ": " + why);
    }
    // The runnable folder is known by its two folders; a file missing from them is the
    // program's business: it draws what it could load, and its loaders say what they could not.
    if (!std::filesystem::is_directory("Data") || !std::filesystem::is_directory("Shaders")) {
        char* cwd = getcwd(nullptr, 0);
        const std::string here = cwd ? cwd : ".";
        std::free(cwd);
        return fail("no Data/ or Shaders/ folder in " + here +
                    ": run lumivane-capture in the runnable folder (build/run)");
    }

    catchStopSignals();
    engineState.showOverlay = o.overlay;
    std::string error;
    if (!startOffscreen(o.width, o.height, &error)) return fail("cannot start the engine: " + error);
    const bool music = offscreenHasMusic();

    int code = kCaptureOk;
    if (o.mode == CaptureMode::oneFrame) {
        catchUpTo(o.frameMs);
        OffscreenImage image;
        if (g_stopRequested)
            code = fail("stopped before the frame was drawn", kCaptureInterrupted);
        else if (!renderOffscreenFrameAt(o.frameMs, 1000, image))
            code = fail("the frame at " + std::to_string(o.frameMs) + " ms could not be read back");
        else if (!writeFramePng(o.out, image, &error))
            code = fail(error);
        stopOffscreen();
        if (code == kCaptureOk) std::fprintf(stderr, "lumivane-capture: wrote %s\n", o.out.c_str());
        return code;
    }

    const std::int64_t total = frameCountOf(o.fromMs, o.toMs, o.fps);
    VideoPipe video;
    if (o.mode == CaptureMode::video) {
        VideoSettings settings;
        settings.width = o.width;
        settings.height = o.height;
        settings.fps = o.fps;
        settings.out = o.out;
        if (music) {
            settings.audioFile = kMusicFile;
            settings.audioStart = o.fromMs / 1000.0;
            settings.audioSeconds = static_cast<double>(total) * static_cast<double>(o.fps.den) /
                                    static_cast<double>(o.fps.num);
        } else {
            std::fprintf(stderr, "lumivane-capture: %s could not be decoded; the video has no sound\n", kMusicFile);
        }
        if (!video.open(ffmpeg, settings, &error)) {
            stopOffscreen();
            return fail(error);
        }
    } else if (music) {
        std::error_code ec;
        const auto target = std::filesystem::path(o.pngDir) / std::filesystem::path(kMusicFile).filename();
        std::filesystem::copy_file(kMusicFile, target, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            stopOffscreen();
            return fail("cannot copy the music to " + target.string() + ": " + ec.message());
        }
    }

    std::int64_t secondsNum = 0, secondsDen = 1;
    frameTimeOf(o.fromMs, o.fps, 0, secondsNum, secondsDen);
    catchUpTo(static_cast<std::uint32_t>(secondsNum * 1000 / secondsDen));

    CaptureProgress progress(total);
    OffscreenImage image;
    std::int64_t done = 0;
    progress.update(0);
    while (done < total && !g_stopRequested) {
        frameTimeOf(o.fromMs, o.fps, done, secondsNum, secondsDen);
        if (!renderOffscreenFrameAt(secondsNum, secondsDen, image)) {
            error = "frame " + std::to_string(done) + " could not be read back";
            break;
        }
        const bool stored = o.mode == CaptureMode::video ? video.write(image, &error)
                                                         : writeFramePng(framePngName(o.pngDir, done), image, &error);
        if (!stored) break;
        ++done;
        progress.update(done);
    }
    progress.finish();
    stopOffscreen();

    std::string closeError;
    const bool closed = video.close(&closeError);  // ffmpeg finishes the file with the frames it got
    const std::string where = o.mode == CaptureMode::video ? o.out : o.pngDir;
    const double seconds = static_cast<double>(done) * static_cast<double>(o.fps.den) / static_cast<double>(o.fps.num);
    if (done < total && !g_stopRequested) return fail(error.empty() ? closeError : error);
    if (done == 0) {  // stopped while loading: there is nothing to keep
        if (o.mode == CaptureMode::video) unlink(o.out.c_str());
        return fail("stopped by Ctrl-C before the first frame; nothing was written", kCaptureInterrupted);
    }
    if (!closed) return fail(closeError);
    if (done < total) {
        std::fprintf(stderr, "lumivane-capture: stopped by Ctrl-C; %s holds the %lld frames rendered (%s)\n",
                     where.c_str(), static_cast<long long>(done), secondsText(seconds).c_str());
        return kCaptureInterrupted;
    }
    std::fprintf(stderr, "lumivane-capture: wrote %s: %lld frames (%s) at %dx%d in %s\n", where.c_str(),
                 static_cast<long long>(done), secondsText(seconds).c_str(), o.width, o.height,
                 secondsText(progress.elapsedSeconds()).c_str());
    return kCaptureOk;
}
