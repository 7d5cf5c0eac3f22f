#pragma once
// The command line of lumivane-capture and the clock of the captured frames.
//
//   lumivane-capture [--size WxH] [--fps F] [--from MS] [--to MS] [--overlay] [--dry-run] (--out FILE.mp4 | --png-dir DIR)
//   lumivane-capture --segment K/N [--size WxH] [--fps F] [--from MS] [--to MS] [--overlay] [--dry-run]
//                    (--out SEGDIR | --png-dir DIR)
//   lumivane-capture --join SEGDIR --out FILE.mp4
//   lumivane-capture --frame TIME_MS --out FILE.png [--size WxH] [--overlay]

#include <cstdint>
#include <string>

// A frame rate as the fraction num / den frames per second, in lowest terms.
struct FrameRate {
    std::int64_t num = 30;
    std::int64_t den = 1;
};

enum class CaptureMode {
    video,      // an MP4 through ffmpeg
    pngFrames,  // a PNG per frame, and the music file beside them
    oneFrame,   // --frame: one PNG
    join,       // --join: segments of a capture into one MP4
    help,
};

struct CaptureOptions {
    CaptureMode mode = CaptureMode::video;
    int width = 1280;
    int height = 720;
    FrameRate fps;
    std::uint32_t fromMs = 0;
    std::uint32_t toMs = 46000;
    std::uint32_t frameMs = 0;  // --frame
    bool overlay = false;
    bool dryRun = false;  // check the command line, say which frames would be rendered, render nothing
    std::string out = "lumivane.mp4";  // the MP4; with --frame the PNG; with --segment the SEGDIR
    std::string pngDir;
    // --segment K/N: only segment K of N of the range's frames (0 / 0: the whole range).
    std::int64_t segment = 0;
    std::int64_t segments = 0;
    std::string joinDir;  // --join
};

// The most segments a capture can be split into.
constexpr std::int64_t kMaxSegments = 100000;

// The largest width or height accepted: the post-process chain holds 17 float targets of the
// frame's size, and at 4096 x 4096 these alone take 4.3 GB.
constexpr int kMaxCaptureSide = 4096;

// Reads the arguments after the program name. False with one line for the user in `error` (no
// program name, no newline) for an unknown option, a missing or malformed value, a bad size,
// frame rate or time range, or options that do not go together.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string* error = nullptr);

// "WxH" with both sides 1..kMaxCaptureSide.
bool parseSize(const std::string& text, int& width, int& height);
// What a --size option says when parseSize refuses its value.
std::string badSizeMessage(const std::string& text);
// A positive rate up to 1000: a whole or decimal number ("30", "12.5", at most three decimals)
// or a fraction "30000/1001". The NTSC rates written as decimals (23.976, 29.97, 47.952, 59.94,
// 119.88) are the exact n x 1000 / 1001 rates that video uses under those names.
bool parseFrameRate(const std::string& text, FrameRate& rate);

// Frames of a capture from fromMs (included) to toMs (excluded): frame n is shown at
// fromMs / 1000 + n / fps seconds, and every frame whose time is before toMs is captured.
std::int64_t frameCountOf(std::uint32_t fromMs, std::uint32_t toMs, FrameRate fps);
// The time of frame n as the fraction secondsNum / secondsDen seconds (exact).
void frameTimeOf(std::uint32_t fromMs, FrameRate fps, std::int64_t n, std::int64_t& secondsNum,
                 std::int64_t& secondsDen);

// Segment k (1..n) of n of `total` frames: the frames split evenly by count, the earlier segments
// taking one more each while the remainder lasts. Sets the first frame and the count (0 when
// there are fewer frames than segments).
void segmentFrames(std::int64_t total, std::int64_t k, std::int64_t n, std::int64_t& first, std::int64_t& count);

// The usage text printed by --help and named in errors.
const char* captureUsage();
