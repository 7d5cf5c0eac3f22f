/*
 * Runs one capture from parsed options. Help and --join are handed off at once, and --dry-run only
 * prints the frame range. Every other mode checks the output and the runnable folder before
 * starting the off-screen engine. A one-frame capture catches up and writes a single PNG. A
 * sequence catches up to its first frame, then renders frames through the read-back slots while a
 * FrameWriter stores the finished ones, and stops early on Ctrl-C through g_stopRequested. The
 * exit path decides what to keep: a segment's video lives under a .part name and is renamed only
 * when every frame was stored.
 */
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
#include "tools/capture/frame_writer.h"
#include "tools/capture/png_file.h"
#include "tools/capture/progress.h"
#include "tools/capture/segments.h"
#include "tools/capture/video_pipe.h"

namespace {

// The handler's only effect; catchUpTo and the render loop read it between frames and stop
// starting new ones.
volatile sig_atomic_t g_stopRequested = 0;

void onStopSignal(int) { g_stopRequested = 1; }

// Ctrl-C (and SIGTERM) ask the capture to stop after the frame being drawn; a second Ctrl-C
// ends the process at once.
void catchStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action once the handler has run, so the same signal
    // arriving a second time gets the default action and ends the process.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int fail(const std::string& message, int code = kCaptureFailed) {
    std::fprintf(stderr, "lumivane-capture: %s\n", message.c_str());
    return code;
}

std::string framePngName(const std::string& dir, std::int64_t n) {
    char name[32];
    // At least five digits, zero-padded: frame 42 is frame_00042.png, and from frame 100000 on the
    // name just grows.
    std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(n));
    return (std::filesystem::path(dir) / name).string();
}

// A capture that starts later than 0 catches up first (app/offscreen.h, catchUpTimes), so it
// shows what playback shows.
void catchUpTo(std::uint32_t firstMs) {
    OffscreenImage unseen;
    for (std::uint32_t t : catchUpTimes(engineState.scenes, firstMs)) {
        if (g_stopRequested) return;
        renderOffscreenFrame(t, unseen);
    }
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Makes `dir` (and its parents) and checks it can be written into.
bool makeWritableFolder(const std::string& dir, std::string* why) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Both an error and an existing non-folder are refused; when `ec` is empty, something other
    // than a folder holds the name.
    if (ec || !std::filesystem::is_directory(dir)) {
        if (why) *why = "cannot make the folder " + dir + ": " + (ec ? ec.message() : "a file has that name");
        return false;
    }
    // access checks write permission for the real user, so a read-only folder is refused here,
    // before the engine loads.
    if (access(dir.c_str(), W_OK) != 0) {
        if (why) *why = "cannot write into " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Copies the music into `dir` under its own name, by way of a temporary name, so that segments
// rendered into one folder at once never leave a half-written copy.
bool copyMusicInto(const std::string& dir, std::string* why) {
    namespace fs = std::filesystem;
    const fs::path target = fs::path(dir) / fs::path(kMusicFile).filename();
    // The temporary name carries the process id, so several segment renders copying into one
    // folder never share it; the rename then replaces any earlier copy.
    const fs::path part = target.string() + "." + std::to_string(getpid()) + ".part";
    std::error_code ec;
    fs::copy_file(kMusicFile, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, target, ec);
    if (ec) {
        // A failed copy or rename removes the temporary file, so only a complete copy carries the
        // music's name.
        fs::remove(part);
        if (why) *why = "cannot copy the music to " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

int runCapture(const CaptureOptions& o) {
    if (o.mode == CaptureMode::help) {
        std::fputs(captureUsage(), stdout);
        return kCaptureOk;
    }
    if (o.mode == CaptureMode::join) return runJoin(o);
    if (o.dryRun) {
        // A dry run needs no engine. With --from 0 --to 46000 --fps 30 --segment 2/4 it finds 1380
        // frames, with segment 2 being frames 345-689, and prints 11.500-22.967 s.
        const std::int64_t total = frameCountOf(o.fromMs, o.toMs, o.fps);
        std::int64_t first = 0, count = total;
        if (o.segments > 0) segmentFrames(total, o.segment, o.segments, first, count);
        std::int64_t num = 0, den = 1, lastNum = 0, lastDen = 1;
        frameTimeOf(o.fromMs, o.fps, first, num, den);
        frameTimeOf(o.fromMs, o.fps, first + count - 1, lastNum, lastDen);
        std::printf("frames %lld-%lld of %lld at %dx%d, %.3f-%.3f s\n", static_cast<long long>(first),
                    static_cast<long long>(first + count - 1), static_cast<long long>(total), o.width, o.height,
                    static_cast<double>(num) / static_cast<double>(den),
                    static_cast<double>(lastNum) / static_cast<double>(lastDen));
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
    const bool segment = o.segments > 0;
    // The output check follows the mode: a PNG sequence, segmented or not, needs its folder, a
    // video segment needs the SEGDIR, and a single video needs a writable file.
    if (o.mode == CaptureMode::pngFrames) {
        if (!makeWritableFolder(o.pngDir, &why)) return fail(why);
    } else if (segment) {
        if (!makeWritableFolder(o.out, &why)) return fail(why);
    } else if (!canWriteFile(o.out, &why)) {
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

    // Stop signals are caught before the engine loads, so a Ctrl-C during loading is seen and
    // handled as a stop before the first frame.
    catchStopSignals();
    engineState.showOverlay = o.overlay;
    std::string error;
    if (!startOffscreen(o.width, o.height, &error)) return fail("cannot start the engine: " + error);
    const bool music = offscreenHasMusic();

    int code = kCaptureOk;
    // A single frame catches up to its own time; each failure still reaches stopOffscreen below,
    // and only success reports the file.
    if (o.mode == CaptureMode::oneFrame) {
        catchUpTo(o.frameMs);
        OffscreenImage image;
        if (g_stopRequested)
            code = fail("stopped before the frame was drawn", kCaptureInterrupted);
        else if (!renderOffscreenFrameAt(o.frameMs, 1000, image, &error))
            code = fail("the frame at " + std::to_string(o.frameMs) + " ms could not be read back: " + error);
        else if (!writeFramePng(o.out, image, &error))
            code = fail(error);
        stopOffscreen();
        if (code == kCaptureOk) std::fprintf(stderr, "lumivane-capture: wrote %s\n", o.out.c_str());
        return code;
    }

    // The frames first .. first + count - 1 of the whole range: all of them, or one segment's.
    const std::int64_t total = frameCountOf(o.fromMs, o.toMs, o.fps);
    std::int64_t first = 0, count = total;
    if (segment) segmentFrames(total, o.segment, o.segments, first, count);
    const std::string segmentFile =
        segment ? (std::filesystem::path(o.out) / segmentFileName(o.segment, o.segments)).string() : std::string();
    const std::string videoFile = segment ? segmentFile + ".part" : o.out;  // a segment is kept only whole
    VideoPipe video;
    if (o.mode == CaptureMode::video) {
        VideoSettings settings;
        settings.width = o.width;
        settings.height = o.height;
        settings.fps = o.fps;
        settings.out = videoFile;
        if (segment) {
            settings.comment = formatSegmentRecord(segmentRecordOf(o));  // the join adds the music
        } else if (music) {
            settings.audioFile = kMusicFile;
            // The music starts at the capture's first moment and lasts as long as the frames do:
            // 1380 frames at 30 fps give 46 s, and at 30000/1001 the 1379 frames give about 46.01
            // s.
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
    } else if (music && !copyMusicInto(o.pngDir, &error)) {
        stopOffscreen();
        return fail(error);
    }

    std::int64_t secondsNum = 0, secondsDen = 1;
    frameTimeOf(o.fromMs, o.fps, first, secondsNum, secondsDen);
    // The first frame's exact time, truncated to milliseconds for the catch-up: segment 2/4 above
    // starts at 345000 / 30000 s, that is 11500 ms.
    catchUpTo(static_cast<std::uint32_t>(secondsNum * 1000 / secondsDen));

    // Frame n + 1 renders while frame n is read back, and frames are stored (encoded or written
    // as PNG) on the writer's thread while later ones render.
    FrameWriter writer(
        [&](std::int64_t index, const OffscreenImage& image, std::string* why) {
            // Adding `first` names a segment's PNGs by their place in the whole capture, as the
            // usage text describes.
            return o.mode == CaptureMode::video ? video.write(image, why)
                                                : writeFramePng(framePngName(o.pngDir, first + index), image, why);
        },
        2);
    CaptureProgress progress(count);
    progress.update(0);
    std::int64_t begun = 0, taken = 0;
    auto beginNext = [&] {
        frameTimeOf(o.fromMs, o.fps, first + begun, secondsNum, secondsDen);
        std::string why;
        // Frame `begun` is drawn in slot begun % kOffscreenReadBackSlots; the read-back below
        // finds it in the slot computed the same way from `taken`.
        if (!beginOffscreenFrameAt(secondsNum, secondsDen, static_cast<int>(begun % kOffscreenReadBackSlots), &why)) {
            error = "frame " + std::to_string(first + begun) + " could not be rendered: " + why;
            return false;
        }
        ++begun;
        return true;
    };
    // Nothing is begun for an empty range or for a stop that came during catch-up, and the loop
    // below then never runs.
    bool ok = count == 0 || g_stopRequested || beginNext();
    while (ok && taken < begun) {
        // Each pass starts the next frame before reading back the oldest one, so a frame renders
        // while its predecessor is read back. It skips the start when the range is done, a stop
        // was asked or the writer failed. After a stop, the loop only drains the frames already
        // begun.
        if (begun < count && !g_stopRequested && !writer.failed()) ok = beginNext();
        OffscreenImage image = writer.spare();
        std::string why;
        if (!finishOffscreenFrame(static_cast<int>(taken % kOffscreenReadBackSlots), image, &why)) {
            error = "frame " + std::to_string(first + taken) + " could not be read back: " + why;
            ok = false;
        } else if (!writer.push(std::move(image))) {
            ok = false;
        } else {
            ++taken;
            progress.update(taken);
        }
    }
    // `done`, the count the writer reports when it finishes, decides below what is kept.
    const std::int64_t done = writer.finish();
    if (writer.failed()) error = writer.error();
    progress.finish();
    stopOffscreen();

    std::string closeError;
    const bool closed = video.close(&closeError);  // ffmpeg finishes the file with the frames it got
    // A stop counts only when frames are missing and nothing failed; a failure during a stop is
    // reported as a failure.
    const bool stopped = g_stopRequested && done < count && error.empty() && !writer.failed();
    const std::string where = o.mode == CaptureMode::video ? (segment ? segmentFile : o.out) : o.pngDir;
    // Seconds of video stored, done x den / num: 1380 frames at 30 fps give 46.0 s.
    const double seconds = static_cast<double>(done) * static_cast<double>(o.fps.den) / static_cast<double>(o.fps.num);
    // An unfinished or badly closed segment file is deleted, since a segment is kept only whole; a
    // plain video keeps its partial frames.
    if (segment && o.mode == CaptureMode::video && (done < count || !closed)) unlink(videoFile.c_str());
    if (done < count && !stopped) return fail(error.empty() ? closeError : error);
    if (done == 0 && count > 0) {  // stopped while loading: there is nothing to keep
        if (o.mode == CaptureMode::video) unlink(videoFile.c_str());
        return fail("stopped by Ctrl-C before the first frame; nothing was written", kCaptureInterrupted);
    }
    if (!closed) return fail(closeError);
    if (segment && o.mode == CaptureMode::video && done < count) {
        std::fprintf(stderr, "lumivane-capture: stopped by Ctrl-C; %s was not written (a segment is kept only whole)\n",
                     segmentFile.c_str());
        return kCaptureInterrupted;
    }
    if (done < count) {
        std::fprintf(stderr, "lumivane-capture: stopped by Ctrl-C; %s holds the %lld frames rendered (%s)\n",
                     where.c_str(), static_cast<long long>(done), secondsText(seconds).c_str());
        return kCaptureInterrupted;
    }
    // Only a complete, closed segment reaches its final name, by renaming the .part file.
    if (segment && o.mode == CaptureMode::video && std::rename(videoFile.c_str(), segmentFile.c_str()) != 0)
        return fail("cannot name the segment " + segmentFile + ": " + std::strerror(errno));
    std::string what = std::to_string(done) + " frames";
    if (segment)
        what = "segment " + std::to_string(o.segment) + " of " + std::to_string(o.segments) + ", frames " +
               std::to_string(first) + "-" + std::to_string(first + count - 1) + " of " + std::to_string(total);
    std::fprintf(stderr, "lumivane-capture: wrote %s: %s (%s) at %dx%d in %s\n", where.c_str(), what.c_str(),
                 secondsText(seconds).c_str(), o.width, o.height, secondsText(progress.elapsedSeconds()).c_str());
    return kCaptureOk;
}
