#pragma once
// The progress bar of a capture on standard error: frame, percentage, frames per second and the
// time left. On a terminal it is redrawn in place a few times a second; otherwise a line is
// written at every tenth of the way, so logs stay short.

#include <chrono>
#include <cstdint>
#include <string>

class CaptureProgress {
public:
    explicit CaptureProgress(std::int64_t totalFrames);
    // After each finished frame: `done` frames so far.
    void update(std::int64_t done);
    // Ends the bar's line (on a terminal) before other output.
    void finish();
    double elapsedSeconds() const;

    // The bar's text for `done` of `total` frames after `seconds` of wall time (no newline).
    static std::string line(std::int64_t done, std::int64_t total, double seconds);

private:
    std::int64_t total_;
    bool terminal_;
    bool open_ = false;
    int lastTenth_ = -1;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
