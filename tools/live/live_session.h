#pragma once
// lumivane-live's engine: the program's own loading sequence and frame, hosted with the timeline
// and the shaders of an authored folder (tools/live/live_content.h), the music under the
// transport's control, and reloads of whatever is saved while it plays.
//
// A frame is drawn as the capture tool draws it: the clock at a whole millisecond T (timeSec is
// T / 1000), the music analysed at frame T x rate / 1000 of the decoded track, and after any jump
// (a seek, a loop going round, a new timeline) the catch-up of app/offscreen.h (catchUpTimes)
// from the state a fresh engine has, with the catch-up frames' drawing skipped (their pixels are
// never seen, only the state they leave). So the picture at T is the capture's frame at T for the
// same content.
//
// Reloads never stop playback and never open a message box. A file that cannot be used leaves
// what was loaded before in place and becomes a problem (its messages, kept until the file is
// fixed, and written once to standard error):
// - timeline.json: packed as the build packs it and loaded by the loader; on success it replaces
//   the timeline at the same time.
// - a shader source (or an include it reads): packed, then every program built from it is built
//   again; only when all of them build are they swapped in (in their records, so every holder of
//   a program sees the new one).
// - a texture of Data/ (PNG or DDS): loaded again; swapped in when it loads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/folder_watch.h"
#include "tools/live/live_content.h"
#include "tools/live/live_music.h"
#include "tools/live/strip.h"
#include "tools/live/transport.h"

struct HWND__;
struct OffscreenImage;

// A file that could not be used, and why (one or more lines).
struct LiveProblem {
    std::string file;
    std::string text;
};

class LiveSession {
public:
    struct Config {
        std::string contentDir;
        int width = 1280;
        int height = 720;
        HWND__* window = nullptr;  // null: an off-screen surface (no display needed)
        int audioDevice = -1;      // as BASS_Init takes it: -1 the default output, 0 the silent one
        std::uint32_t showMs = 46000;
    };

    LiveSession();
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Starts the engine (one session per process). False with the reason when the graphics
    // device or the audio output cannot be made; problems with files are no failure.
    bool start(const Config& config, std::string* reason);
    void stop();
    bool running() const { return running_; }

    Transport& transport() { return *transport_; }
    const Transport& transport() const { return *transport_; }
    LiveMusic& music() { return music_; }

    // Takes in the files saved since the last call, once they have settled, and reloads what
    // they feed. True when anything was reloaded.
    bool takeSaves();
    // Reloads the given files (as the watcher names them) / everything (the timeline, every shader
    // source, every texture of Data/ the engine holds).
    void reload(const std::vector<std::string>& files);
    void reloadAll();

    // Draws the picture at `timeMs` into the back buffer; with `jumped` (or after a new timeline)
    // the catch-up comes first. The overlay and the present are the caller's.
    void drawPicture(std::uint32_t timeMs, bool jumped);
    // The time of the last picture drawn.
    std::uint32_t pictureMs() const { return pictureMs_; }

    // The problems to show, in the order they arose.
    const std::vector<LiveProblem>& problems() const { return problems_; }
    // Counts reloads done (of any file), for tests and benchmarks to wait on.
    std::uint64_t reloads() const { return reloads_; }

    // The timeline for the strip: one block per scene, and the descriptions of its commands.
    const std::vector<StripBlock>& strip() const { return strip_; }
    int stripRows() const { return stripRows_; }
    std::vector<std::string> commandsOf(int scene) const;
    // The labels of the scenes playing at `timeMs`.
    std::vector<std::string> activeScenes(std::uint32_t timeMs) const;

    // The back buffer as the window would show it (tests: the picture before any overlay).
    bool readPicture(OffscreenImage& image, std::string* error = nullptr);

private:
    void reloadTimeline();
    void reloadSource(const std::string& source);
    void reloadTexture(const std::string& file);
    void setProblem(const std::string& key, const std::string& file, const std::string& text);
    void clearProblem(const std::string& key);
    std::string authorsLine(const std::string& line) const;
    void catchUp(std::uint32_t timeMs);
    void rebuildStrip();

    bool running_ = false;
    bool ownWindow_ = false;
    HWND__* window_ = nullptr;
    Config config_;
    std::unique_ptr<LiveContent> content_;
    LiveMusic music_;
    std::unique_ptr<Transport> transport_;
    lv::FolderWatcher watcher_;
    std::string dataFolder_;

    // The timeline's sprite textures: per scene, per command, the file ("Data\name" as the loader
    // names it, "" for none).
    std::vector<std::vector<std::string>> spritePaths_;
    std::map<std::string, std::vector<unsigned char>> goodPackages_;  // package path -> bytes in use
    bool timelineChanged_ = true;
    std::uint32_t pictureMs_ = 0;

    std::vector<LiveProblem> problems_;
    std::map<std::string, std::size_t> problemKeys_;  // key -> index in problems_
    std::uint64_t reloads_ = 0;

    std::vector<StripBlock> strip_;
    int stripRows_ = 0;
    std::vector<std::vector<std::string>> commandTexts_;
};
