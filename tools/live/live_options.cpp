/*
 * Parses lumivane-live's command line into LiveOptions and holds its usage text. parseLiveOptions
 * resets the options and walks argv from index 0, so a program name left there would be rejected
 * as an unknown option. It stops at the first error and writes a message, and --help ends parsing
 * at once. Times are whole milliseconds bounded by showMs, and --size uses the capture tool's
 * parser. When an option is repeated, the last value wins.
 */
#include "tools/live/live_options.h"

#include <cctype>

#include "tools/capture/capture_options.h"

namespace {

// Whole milliseconds: digits only, at most `limit`.
bool parseMs(const std::string& text, std::uint32_t limit, std::uint32_t& value) {
    // Text of more than nine digits is refused before any arithmetic, so v stays below 10^9. The
    // limit then sets the range: with a limit of 225000, "225000" passes and "225001" fails. Signs
    // and spaces fail the digit test.
    if (text.empty() || text.size() > 9) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > limit) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

const char* liveUsage() {
    return "usage: lumivane-live [--content DIR] [--size WxH] [--at MS] [--loop FROM_MS-TO_MS] [--paused]\n"
           "Plays the show in a window and reloads what you save while it plays.\n"
           "Run it in the runnable folder (cd build/run): textures, cube maps, mesh, fonts and music come\n"
           "from its Data/; the timeline and the shaders from DIR (default: the source tree's content/).\n"
           "  --content DIR        the folder with timeline.json and shaders/\n"
           "  --size WxH           the picture's size (default 1280x720); the window can be resized\n"
           "  --at MS              start at this time (default 0, or the loop's start)\n"
           "  --loop FROM_MS-TO_MS play this range again and again\n"
           "  --paused             start paused\n"
           "F1 in the window lists the keys.\n";
}

bool parseLiveOptions(int argc, const char* const* argv, std::uint32_t showMs, LiveOptions& options,
                      std::string* error) {
    options = LiveOptions{};
    const std::string showText = std::to_string(showMs);
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        if (arg == "--paused") {
            options.paused = true;
            continue;
        }
        // Every option except --paused and --help takes the next argument as its value, even one
        // that starts with --.
        if (arg != "--content" && arg != "--size" && arg != "--at" && arg != "--loop") {
            if (error) *error = "unknown option '" + arg + "' (--help lists the options)";
            return false;
        }
        if (i + 1 >= argc) {
            if (error) *error = "option " + arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--content") {
            if (value.empty()) {
                if (error) *error = "--content needs a folder name";
                return false;
            }
            options.contentDir = value;
        } else if (arg == "--size") {
            if (!parseSize(value, options.width, options.height)) {
                if (error) *error = badSizeMessage(value);
                return false;
            }
        } else if (arg == "--at") {
            if (!parseMs(value, showMs, options.atMs)) {
                if (error) *error = "bad time '" + value + "' for --at: expected whole milliseconds from 0 to " + showText +
                        ", e.g. 22500";
                return false;
            }
            options.haveAt = true;
        } else {  // --loop
            const std::size_t dash = value.find('-');
            std::uint32_t from = 0, to = 0;
            if (dash == std::string::npos || !parseMs(value.substr(0, dash), showMs, from) ||
                !parseMs(value.substr(dash + 1), showMs, to)) {
                if (error) *error = "bad range '" + value + "' for --loop: expected FROM_MS-TO_MS within 0-" + showText +
                        ", e.g. 22500-26250";
                return false;
            }
            // Equal ends are refused as well as reversed ones, so a loop spans at least 1 ms.
            if (to <= from) {
                if (error) *error = "empty range '" + value + "' for --loop: its end must be after its start";
                return false;
            }
            options.loop = true;
            options.loopFromMs = from;
            options.loopToMs = to;
        }
    }
    // A loop without --at starts at the loop's start, so --loop 22500-26250 gives an atMs of
    // 22500. Adding --at 1000 starts playback at 1000 instead.
    if (options.loop && !options.haveAt) options.atMs = options.loopFromMs;
    return true;
}
