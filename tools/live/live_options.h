#pragma once
// The command line of lumivane-live:
//
//   lumivane-live [--content DIR] [--size WxH] [--at MS] [--loop FROM_MS-TO_MS] [--paused]
//
// DIR is the folder of authored sources (timeline.json, shaders/); the default is the source
// tree's content/ folder. --size is the picture's size (and the window's at first), --at the time
// playback starts at, --loop a range played again and again (playback starts at its beginning
// unless --at says otherwise), --paused starts paused.

#include <cstdint>
#include <string>

struct LiveOptions {
    std::string contentDir;  // empty: the default
    int width = 1280;
    int height = 720;
    std::uint32_t atMs = 0;
    bool haveAt = false;
    bool loop = false;
    std::uint32_t loopFromMs = 0;
    std::uint32_t loopToMs = 0;
    bool paused = false;
    bool help = false;
};

// Exit codes.
constexpr int kLiveOk = 0;
constexpr int kLiveFailed = 1;    // the engine could not start (named on standard error)
constexpr int kLiveBadUsage = 2;  // a bad command line, a missing folder, no display

// Reads the arguments after the program name; `showMs` is the show's length (times after it are
// refused). False with one line for the user in `error` (no program name, no newline).
bool parseLiveOptions(int argc, const char* const* argv, std::uint32_t showMs, LiveOptions& options,
                      std::string* error = nullptr);

// The usage text of --help.
const char* liveUsage();
