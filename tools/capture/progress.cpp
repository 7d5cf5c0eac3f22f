/*
 * Formats the capture's progress bar and prints it to standard error. The constructor checks
 * whether standard error is a terminal, which chooses between redrawing one line and printing one
 * line per tenth of the frames. The static line() builds the text from counts and elapsed time
 * alone, update() decides whether to print it, and finish() closes a line left open by the
 * terminal mode.
 */
#include "tools/capture/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

std::string clockText(double seconds) {
    // Rounds to whole seconds: 59.6 gives "1:00" and 3725.4 gives "1:02:05".
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

CaptureProgress::CaptureProgress(std::int64_t totalFrames)
    : total_(totalFrames > 0 ? totalFrames : 1),
      terminal_(isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

double CaptureProgress::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string CaptureProgress::line(std::int64_t done, std::int64_t total, double seconds) {
    if (total <= 0) total = 1;
    constexpr int kWidth = 30;
    const double share = static_cast<double>(done) / static_cast<double>(total);
    // Truncated, so 15 of 60 frames (share 0.25) fill 7 of the 30 cells, not 8.
    const int filled = static_cast<int>(share * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    const double fps = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    // With 15 of 60 frames done in 3 s the rate is 5 fps, leaving 45 / 5 = 9 s, shown as "0:09";
    // before the first frame there is no rate to estimate from.
    const std::string left = done > 0 && fps > 0.0 ? clockText(static_cast<double>(total - done) / fps) : "--:--";
    char text[160];
    std::snprintf(text, sizeof text, "[%s] frame %lld/%lld %5.1f %% %6.2f fps, %s left", bar.c_str(),
                  static_cast<long long>(done), static_cast<long long>(total), share * 100.0, fps, left.c_str());
    return text;
}

void CaptureProgress::update(std::int64_t done) {
    const auto now = std::chrono::steady_clock::now();
    if (terminal_) {
        // Redraws at most every 200 ms, but the last frame is always drawn so the bar ends full.
        if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
        lastDraw_ = now;
        // The carriage return goes back to the start of the line, and the escape clears whatever a
        // longer previous line left.
        std::fprintf(stderr, "\r%s\x1b[K", line(done, total_, elapsedSeconds()).c_str());
        open_ = true;
    } else {
        // With 60 frames, frames 6 to 11 all fall in tenth 1; lastTenth_ starts at -1, so the
        // first call always prints.
        const int tenth = static_cast<int>(done * 10 / total_);
        if (tenth == lastTenth_) return;
        lastTenth_ = tenth;
        std::fprintf(stderr, "%s\n", line(done, total_, elapsedSeconds()).c_str());
    }
    std::fflush(stderr);
}

void CaptureProgress::finish() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
    std::fflush(stderr);
}
