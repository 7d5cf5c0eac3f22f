/*
 * Parses lumivane-capture's arguments into CaptureOptions and holds the arithmetic of the frame
 * clock. Every number goes through parseWhole, so signs, spaces and exponents are refused, and
 * frame rates end up as reduced fractions. Frame times are exact fractions, with no floating
 * point. parseCaptureOptions first reads each option, with a later copy overriding an earlier one.
 * Only after the whole line is read does it check which options go together.
 */
#include "tools/capture/capture_options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <numeric>

namespace {

bool parseWhole(const std::string& text, std::int64_t limit, std::int64_t& value) {
    // At most 12 digits, so the value stays below 10^12 and the loop cannot overflow; only ASCII
    // digits pass, so an empty text, a sign or a space is refused.
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return value <= limit;
}

// Only `text` is lowered, so `tail` must be given in lower case: ".mp4" matches "CLIP.MP4".
bool endsWithNoCase(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

FrameRate reduced(std::int64_t num, std::int64_t den) {
    const std::int64_t g = std::gcd(num, den);
    return {num / g, den / g};
}

}  // namespace

const char* captureUsage() {
    return "usage: lumivane-capture [--size WxH] [--fps F] [--from MS] [--to MS] [--overlay] [--dry-run] "
           "(--out FILE.mp4 | --png-dir DIR)\n"
           "       lumivane-capture --segment K/N [--size WxH] [--fps F] [--from MS] [--to MS] [--overlay] [--dry-run] "
           "(--out SEGDIR | --png-dir DIR)\n"
           "       lumivane-capture --join SEGDIR --out FILE.mp4\n"
           "       lumivane-capture --frame TIME_MS --out FILE.png [--size WxH] [--overlay]\n"
           "Run it in the runnable folder (it reads Data/ and Shaders/ from the working directory).\n"
           "Defaults: --size 1280x720 --fps 30 --from 0 --to 46000 --out lumivane.mp4\n"
           "--segment K/N renders the K-th of N equal parts of the frames (for rendering on N machines):\n"
           "  SEGDIR/segment-K-of-N.mp4, or its frames under their whole-capture names in DIR.\n"
           "--join SEGDIR checks that all N segments are there and joins them, with the music, into FILE.mp4.\n"
           "--dry-run checks the command line and prints which frames would be rendered, rendering nothing.\n";
}

std::string badSizeMessage(const std::string& text) {
    return "bad size '" + text + "': expected WxH with both sides from 1 to " + std::to_string(kMaxCaptureSide) +
           ", e.g. 1280x720";
}

bool parseSize(const std::string& text, int& width, int& height) {
    // The first "x" or "X" splits the sides: "1280x720" gives 1280 and 720, while "1280x" fails on
    // its empty height.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    std::int64_t w = 0, h = 0;
    if (!parseWhole(text.substr(0, x), kMaxCaptureSide, w) || !parseWhole(text.substr(x + 1), kMaxCaptureSide, h))
        return false;
    if (w < 1 || h < 1) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool parseFrameRate(const std::string& text, FrameRate& rate) {
    std::int64_t num = 0, den = 1;
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos) {
        // A fraction takes both parts as they are, up to 10^9 each; 30000/1001 stays exact, and
        // the range check below still applies.
        if (!parseWhole(text.substr(0, slash), 1000000000, num) || !parseWhole(text.substr(slash + 1), 1000000000, den))
            return false;
    } else {
        const std::size_t dot = text.find('.');
        // Without a dot, `whole` is the entire text; ".5" leaves it empty and means 0.5, while
        // "5." is refused for its empty fraction.
        const std::string whole = text.substr(0, dot);
        const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
        if (dot != std::string::npos && (fraction.empty() || fraction.size() > 3)) return false;
        std::int64_t w = 0, f = 0;
        if (!whole.empty() && !parseWhole(whole, 1000, w)) return false;
        if (!fraction.empty() && !parseWhole(fraction, 999, f)) return false;
        // The decimals become a fraction over a power of ten: "29.97" gives num 2997 over den 100.
        for (std::size_t i = 0; i < fraction.size(); ++i) den *= 10;
        num = w * den + f;
        // The NTSC family: 24, 30, 48, 60 and 120 frames slowed by 1000/1001, written with two or
        // three decimals (num / den is that rate rounded to den's decimals).
        if (den >= 100)
            for (std::int64_t base : {24, 30, 48, 60, 120})
                if (std::llabs(num * 1001 - base * 1000 * den) * 2 < 1001) {
                    rate = {base * 1000, 1001};
                    return true;
                }
    }
    // Refuses zero, a zero denominator and anything above 1000 frames per second, compared without
    // division: 2000/2 passes, 2001/2 does not.
    if (num <= 0 || den <= 0 || num > 1000 * den) return false;
    rate = reduced(num, den);
    return true;
}

// Counts the n whose time n / fps falls within the span, using a ceiling division. From 0 to 46000
// ms at 30 fps this gives 1380000 / 1000 = 1380 frames. At 30000/1001 it gives 1380000000 /
// 1001000 rounded up, which is 1379.
std::int64_t frameCountOf(std::uint32_t fromMs, std::uint32_t toMs, FrameRate fps) {
    if (toMs <= fromMs) return 0;
    const std::int64_t span = static_cast<std::int64_t>(toMs - fromMs) * fps.num;  // n < span / (1000 den)
    const std::int64_t unit = 1000 * fps.den;
    return (span + unit - 1) / unit;
}

void frameTimeOf(std::uint32_t fromMs, FrameRate fps, std::int64_t n, std::int64_t& secondsNum,
                 std::int64_t& secondsDen) {
    // Both terms over the common denominator 1000 x num, fromMs / 1000 + n x den / num: from 500
    // ms at 30 fps, frame 3 is 18000 / 30000 = 0.6 s.
    secondsNum = static_cast<std::int64_t>(fromMs) * fps.num + n * 1000 * fps.den;
    secondsDen = 1000 * fps.num;
}

void segmentFrames(std::int64_t total, std::int64_t k, std::int64_t n, std::int64_t& first, std::int64_t& count) {
    first = count = 0;
    // Out-of-range input leaves both at 0 rather than failing.
    if (total <= 0 || n <= 0 || k < 1 || k > n) return;
    const std::int64_t base = total / n, extra = total % n;
    count = base + (k <= extra ? 1 : 0);
    // Each earlier segment that took an extra frame shifts the start by one: 10 frames in 4
    // segments give 3, 3, 2 and 2 frames starting at 0, 3, 6 and 8.
    first = (k - 1) * base + std::min(k - 1, extra);
}

// "K/N" with 1 <= K <= N <= kMaxSegments.
static bool parseSegment(const std::string& text, std::int64_t& k, std::int64_t& n) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    if (!parseWhole(text.substr(0, slash), kMaxSegments, k) || !parseWhole(text.substr(slash + 1), kMaxSegments, n))
        return false;
    // K and N are each capped at kMaxSegments by parseWhole; K >= 1 and K <= N also refuse N = 0.
    return k >= 1 && k <= n;
}

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string* error) {
    // The options start from their defaults on every call, so nothing from a previous parse
    // remains.
    options = CaptureOptions{};
    // haveOther records every option except --out and --join, including --png-dir, which is what
    // --join may not be combined with; haveOut tells an explicit --out from the default file name.
    bool haveOut = false, haveFrame = false, haveRangeOrRate = false, haveOther = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // --help ends the parse at once and ignores the rest of the line; the options before it
        // have already been checked.
        if (arg == "--help" || arg == "-h") {
            options.mode = CaptureMode::help;
            return true;
        }
        if (arg == "--overlay" || arg == "--dry-run") {
            (arg == "--overlay" ? options.overlay : options.dryRun) = true;
            haveOther = true;
            continue;
        }
        const bool takesValue = arg == "--size" || arg == "--fps" || arg == "--from" || arg == "--to" ||
                                arg == "--out" || arg == "--png-dir" || arg == "--frame" || arg == "--segment" ||
                                arg == "--join";
        if (!takesValue) {
            if (error) *error = "unknown option '" + arg + "' (--help lists the options)";
            return false;
        }
        if (i + 1 >= argc) {
            if (error) *error = "option " + arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        std::int64_t ms = 0;
        if (arg != "--out" && arg != "--join") haveOther = true;
        if (arg == "--segment") {
            if (!parseSegment(value, options.segment, options.segments)) {
                if (error)
                    *error = "bad segment '" + value + "': expected K/N with 1 <= K <= N <= " +
                             std::to_string(kMaxSegments) + ", e.g. 2/4";
                return false;
            }
        } else if (arg == "--join") {
            if (value.empty()) {
                if (error) *error = "--join needs a folder name";
                return false;
            }
            options.joinDir = value;
        } else if (arg == "--size") {
            if (!parseSize(value, options.width, options.height)) {
                if (error) *error = badSizeMessage(value);
                return false;
            }
        } else if (arg == "--fps") {
            if (!parseFrameRate(value, options.fps)) {
                if (error) *error = "bad frame rate '" + value + "': expected a rate above 0 and up to 1000, e.g. 30, 29.97 or 30000/1001";
                return false;
            }
            haveRangeOrRate = true;
        } else if (arg == "--from" || arg == "--to" || arg == "--frame") {
            // Times are whole milliseconds up to UINT32_MAX, the range of the fields they go into.
            if (!parseWhole(value, UINT32_MAX, ms)) {
                if (error) *error = "bad time '" + value + "' for " + arg + ": expected whole milliseconds, e.g. 22500";
                return false;
            }
            if (arg == "--from") options.fromMs = static_cast<std::uint32_t>(ms), haveRangeOrRate = true;
            if (arg == "--to") options.toMs = static_cast<std::uint32_t>(ms), haveRangeOrRate = true;
            if (arg == "--frame") options.frameMs = static_cast<std::uint32_t>(ms), haveFrame = true;
        } else if (arg == "--out") {
            if (value.empty()) {
                if (error) *error = "--out needs a file name";
                return false;
            }
            options.out = value;
            haveOut = true;
        } else {  // --png-dir
            if (value.empty()) {
                if (error) *error = "--png-dir needs a folder name";
                return false;
            }
            options.pngDir = value;
        }
    }

    // The combination checks run in a fixed order, so each message names the first rule broken.
    // --join comes first, then the combinations of --frame and the output of --segment. The output
    // kind, the range and the segment count come last.
    if (!options.joinDir.empty()) {
        if (haveOther) {
            if (error) *error = "--join takes only --out FILE.mp4: the size, rate and range come from the segments";
            return false;
        }
        if (!haveOut || !endsWithNoCase(options.out, ".mp4")) {
            if (error) *error = "--join needs --out FILE.mp4";
            return false;
        }
        options.mode = CaptureMode::join;
        return true;
    }
    if (haveFrame && (options.segments > 0 || options.dryRun)) {
        if (error) *error = "--frame renders one picture: it takes no --segment or --dry-run";
        return false;
    }
    if (options.segments > 0 && !haveOut && options.pngDir.empty()) {
        if (error) *error = "--segment needs --out SEGDIR (a folder for segment-K-of-N.mp4) or --png-dir DIR";
        return false;
    }
    if (haveFrame) {
        if (haveRangeOrRate || !options.pngDir.empty()) {
            if (error) *error = "--frame renders one picture: it takes --out FILE.png, --size and --overlay, not --fps, --from, --to or --png-dir";
            return false;
        }
        if (!haveOut || !endsWithNoCase(options.out, ".png")) {
            if (error) *error = "--frame needs --out FILE.png";
            return false;
        }
        options.mode = CaptureMode::oneFrame;
        return true;
    }
    if (!options.pngDir.empty()) {
        if (haveOut) {
            if (error) *error = "give either --out FILE.mp4 or --png-dir DIR, not both";
            return false;
        }
        options.mode = CaptureMode::pngFrames;
    } else if (options.segments == 0 && endsWithNoCase(options.out, ".png")) {
        if (error) *error = "--out " + options.out + " is a PNG: one frame needs --frame TIME_MS, a sequence --png-dir DIR";
        return false;
    }
    // --join and --frame have returned above, so this rule applies only to video and PNG-sequence
    // captures. It also guarantees at least one frame, since a positive span makes frameCountOf at
    // least 1.
    if (options.toMs <= options.fromMs) {
        if (error) *error = "empty time range: --to " + std::to_string(options.toMs) + " must be after --from " +
                std::to_string(options.fromMs);
        return false;
    }
    if (options.segments > 0) {
        const std::int64_t total = frameCountOf(options.fromMs, options.toMs, options.fps);
        // More segments than frames would leave some segments empty; with 1380 frames, --segment
        // 1/2000 is refused.
        if (options.segments > total) {
            if (error) *error = "--segment " + std::to_string(options.segment) + "/" + std::to_string(options.segments) +
                    ": the range has only " + std::to_string(total) + " frame" + (total == 1 ? "" : "s") +
                    ", too few for " + std::to_string(options.segments) + " segments";
            return false;
        }
    }
    return true;
}
