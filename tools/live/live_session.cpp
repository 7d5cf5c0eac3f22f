/*
 * Runs the engine inside lumivane-live for one session at a time, driven through the process-wide
 * engineState. start mounts freshly packed authored sources over the built packages, creates the
 * device and loads content. It then turns captured engine messages into keyed problems, opens the
 * music and loads the timeline. After a frame of every stretch is drawn unseen, it watches the
 * content folders. takeSaves, reload and reloadAll repack and rebuild only what changed, keeping
 * the last good package, program or texture whenever a rebuild fails. Frames are drawn through
 * kLiveSource at g_clockMs, and rebuildStrip turns the loaded scenes into labelled blocks for the
 * overlay.
 */
#include "tools/live/live_session.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/camera.h"
#include "app/demo.h"
#include "app/engine_state.h"
#include "app/music.h"
#include "app/offscreen.h"
#include "platform/gpu/compile_ahead.h"
#include "platform/gpu/draw_control.h"
#include "platform/os/files.h"
#include "platform/os/win32.h"
#include "platform/os/window.h"
#include "platform/os/winuser.h"
#include "render/content_files.h"
#include "render/draw2d.h"
#include "render/shader_source.h"
#include "render/shader_program.h"
#include "textures/image_texture.h"
#include "timeline/timeline.h"
#include "timeline/timeline_loader.h"
#include "timeline/timeline_pack.h"
#include "tools/live/live_engine.h"

namespace fs = std::filesystem;

namespace {

// start refuses to run while this is set, and liveAnalysis reads the music through it. Frames must
// therefore be drawn only between start and stop.
LiveSession* g_live = nullptr;  // the engine state is one per process, and so is the session
// drawPicture and catchUp set this before each drawFrame, and liveClock and liveAnalysis read it.
std::uint32_t g_clockMs = 0;    // the time of the frame being drawn

// What the engine said through message boxes and debugger output since the last take.
std::vector<std::string> g_captured;

// The caption is ignored. The text is split on '\n', trailing '\r' characters are removed, and
// empty or already captured lines are dropped. For example, "a\r\n\nb" adds "a" and "b".
void captureMessage(const char*, const char* text) {
    const std::string all = text ? text : "";
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && std::find(g_captured.begin(), g_captured.end(), line) == g_captured.end())
            g_captured.push_back(line);
        start = end + 1;
    }
}

// This hands over everything captured so far and leaves the list empty, so each caller sees only
// the messages since the last take.
std::vector<std::string> takeCaptured() {
    std::vector<std::string> out;
    out.swap(g_captured);
    return out;
}

// The sprite files the loader could not load during a timeline load, with the reason.
std::map<std::string, std::string>* g_spriteFailures = nullptr;

// A failure is recorded, under the file's native path, only while reloadTimeline points
// g_spriteFailures at its map. A reported success that leaves no view is described as E_FAIL.
HRESULT loadSprite(ID3D11Device* device, const wchar_t* path, ID3D11ShaderResourceView** view) {
    const HRESULT hr = loadImageTexture(device, path, view);
    if ((FAILED(hr) || !*view) && g_spriteFailures)
        (*g_spriteFailures)[lv::nativePath(path)] = describeLoadFailure(FAILED(hr) ? hr : E_FAIL);
    return hr;
}

// The frame source: the clock at the session's millisecond, the music analysed at that frame of
// the decoded track (the capture's rule), the keys only while the free camera flies.
void liveClock() {
    engineState.timeMs = g_clockMs;
    engineState.timeSec = static_cast<float>(g_clockMs) / 1000.0f;
}
// Keys read as up unless the free camera flies, so keyboard input reaches the show only through
// the camera.
SHORT liveKeys(int key) { return engineState.freeCamera ? GetAsyncKeyState(key) : 0; }
// The sample position is ms * rate / 1000, computed in 64 bits: 1500 ms at 44100 Hz gives sample
// 66150. A track without a rate is treated as 44100 Hz.
void liveAnalysis() {
    const lv::audio::Pcm& track = g_live->music().track();
    const int rate = track.rate > 0 ? track.rate : 44100;
    analyseMusicAt(track.view(), rate, static_cast<std::int64_t>(g_clockMs) * rate / 1000);
}
double liveMusicSeconds() { return static_cast<double>(g_clockMs) / 1000.0; }
const FrameSource kLiveSource = {&liveClock, &liveKeys, &liveAnalysis, &liveMusicSeconds};

// Standard output is quiet while the timeline loads (the loader names every command there, which
// on every save would bury the terminal).
class QuietStdout {
public:
    // Pending output is flushed first so that it is not lost to /dev/null. If either descriptor
    // cannot be opened, stdout is left as it was.
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
        if (null >= 0) close(null);
    }
    // What was buffered during the load is flushed to /dev/null before the saved descriptor is put
    // back.
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

// Backslashes become forward slashes, so sprite paths compare equal to the watcher's and the
// slots' file names.
std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// A program counts only if all three of its parts exist.
bool complete(const ShaderProgram* p) { return p && p->vertexShader && p->pixelShader && p->inputLayout; }

void unregister(ShaderProgram* program) {
    auto& registry = engineState.renderer.programRegistry;
    registry.erase(std::remove(registry.begin(), registry.end(), program), registry.end());
}

// The program is removed from the registry before it is released and freed, so the registry never
// holds a deleted pointer.
void discardProgram(ShaderProgram* program) {
    unregister(program);
    releaseShaderProgram(program);
    delete program;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace

LiveSession::LiveSession() = default;

LiveSession::~LiveSession() { stop(); }

bool LiveSession::start(const Config& config, std::string* reason) {
    // The shader preparation started below is cancelled before stop tears down the device and the
    // content it reads.
    auto fail = [&](const std::string& why) {
        if (reason) *reason = why;
        cancelShaderPreparation();
        stop();
        return false;
    };
    // A second session is refused before any shared state is touched.
    if (g_live) {
        if (reason) *reason = "a live session is already running";
        return false;
    }
    g_live = this;
    running_ = true;
    config_ = config;
    dataFolder_ = kDataFolder;
    g_captured.clear();
    lv::setMessageSink(&captureMessage);

    std::vector<std::string> sources;
    // Each distinct program source is listed once, in slot order.
    for (const ProgramSlot& slot : engineProgramSlots())
        if (std::find(sources.begin(), sources.end(), slot.source) == sources.end()) sources.push_back(slot.source);
    content_ = std::make_unique<LiveContent>(config.contentDir, sources);

    // The authored files stand in for the built ones before anything loads: the device builds the
    // 2D programs. The timeline is loaded afterwards, by the same path its reloads take.
    std::vector<unsigned char> empty;
    std::string error;
    // An empty timeline is packed and mounted so that the device and loadDemoContent find one. The
    // real timeline comes later through reloadTimeline.
    packTimelineText("{\"scenes\": []}", empty);
    lv::mountFile(kTimelineFile, empty);
    for (const std::string& source : sources) {
        // Without an authored file, the built package stays mounted and is only mentioned on
        // standard error.
        if (content_->authoredFile(source).empty()) {
            std::fprintf(stderr, "lumivane-live: %s has no %s; the runnable folder's %s is used\n",
                         content_->shaderFolder().c_str(), fs::path(source).filename().c_str(), packageOf(source).c_str());
            continue;
        }
        std::vector<unsigned char> packed;
        std::vector<std::string> includes;
        // A source that fails to pack becomes a problem, and the built package stays mounted for
        // it.
        if (!content_->packSource(source, packed, includes, &error)) {
            setProblem("source:" + source, content_->authoredFile(source), error);
            continue;
        }
        content_->noteIncludes(source, includes);
        lv::mountFile(packageOf(source).c_str(), packed);
        // The last bytes that built are kept, so that a failed reload can mount them again.
        goodPackages_[packageOf(source)] = std::move(packed);
    }

    // The shaders' translation starts on a worker thread while the surface and the device are
    // made, from the packages just mounted (loadDemoContent stops it).
    prepareDemoPrograms();
    // Without a given window, the session makes its own offscreen one and destroys it in stop.
    ownWindow_ = config.window == nullptr;
    window_ = ownWindow_ ? lv::createOffscreenWindow(config.width, config.height) : config.window;
    if (!window_) return fail("no surface of " + std::to_string(config.width) + " x " + std::to_string(config.height));
    engineState.window = window_;
    resetMusicAnalysis();
    std::string missing;
    if (!createDevice(engineState.renderer, window_, config.width, config.height, true, &missing))
        return fail((missing.empty() ? std::string("a part of the graphics device") : missing) + " could not be created");
    {
        // The scope ends the silence as soon as the content is loaded.
        QuietStdout quiet;
        loadDemoContent();
    }
    // The small face of the overlay, in a slot the show does not use.
    loadFont(engineState.renderer, kOverlayFontName, 20.0f, 5);

    // What did not build or load at the start is a problem like any failed reload.
    const std::vector<std::string> said = takeCaptured();
    std::set<std::string> reported;
    // Each source is reported once, even when several of its slots failed.
    for (const ProgramSlot& slot : engineProgramSlots()) {
        if (complete(*slot.program) || reported.count(slot.source)) continue;
        reported.insert(slot.source);
        // The lines about this source or an include it read, in the author's terms.
        std::vector<std::string> names{slot.source, fs::path(slot.source).filename().string()};
        for (const std::string& include : content_->includesOf(slot.source))
            names.push_back(std::string(kShaderFolder) + "/" + kShaderIncludeFolder + "/" +
                            fs::path(include).filename().string());
        std::vector<std::string> lines;
        for (const std::string& line : said)
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return line.find(n) != std::string::npos; }))
                lines.push_back(authorsLine(line));
        const std::string file = content_->authoredFile(slot.source);
        setProblem("source:" + slot.source, file.empty() ? packageOf(slot.source) : file,
                   lines.empty() ? "its programs could not be built" : joinLines(lines));
    }
    // A texture slot left empty is tried again. If it loads now, the view is released and nothing
    // is reported; otherwise the reason becomes a problem.
    for (const TextureSlot& slot : engineTextureSlots())
        if (slot.view && !*slot.view) {
            ID3D11ShaderResourceView* view = nullptr;
            std::string why;
            if (loadTextureFile(slot.file, &view, &why)) view->Release();  // it loads now: nothing to say
            else setProblem("texture:" + slot.file, slot.file, slot.file + ": " + why);
        }

    std::string warning;
    // Music that cannot be opened ends the start, while a warning is only printed.
    if (!music_.open(kMusicFile, config.showMs, config.audioDevice, &warning, &error))
        return fail("the music cannot be played: " + error);
    if (!warning.empty()) std::fprintf(stderr, "lumivane-live: %s\n", warning.c_str());
    transport_ = std::make_unique<Transport>(music_, config.showMs);

    // The timeline load counts as a reload, so the counter is reset to count only reloads after
    // the start.
    reloadTimeline();
    reloads_ = 0;
    // As the program does behind its full loading bar: every stretch of the timeline drawn once,
    // unseen, so that the driver's code for each draw is made now rather than in the first pass
    // through the show.
    warmUpShow();

    std::string why;
    // Without a ready watcher, the session still runs, but only the R key reloads.
    if (watcher_.ready(&why)) {
        for (const std::string& folder :
             {content_->dir(), content_->shaderFolder(), content_->includeFolder(), dataFolder_})
            watcher_.add(folder);
    } else {
        std::fprintf(stderr, "lumivane-live: %s; saved files are not reloaded by themselves (R reloads)\n", why.c_str());
    }
    return true;
}

// The music and transport go first, then the content, before the device is shut down. A window
// given by the caller is left alone.
void LiveSession::stop() {
    if (!running_) return;
    music_.close();
    transport_.reset();
    if (engineState.renderer.device) {
        releaseDemoContent();
        shutdownDevice(engineState.renderer);
    }
    engineState.window = nullptr;
    if (ownWindow_ && window_) lv::destroyWindow(window_);
    window_ = nullptr;
    resetMusicAnalysis();
    lv::unmountAllFiles();
    lv::setMessageSink(nullptr);
    g_captured.clear();
    goodPackages_.clear();
    spritePaths_.clear();
    running_ = false;
    // This is cleared last, so a new session can start only after the teardown is done.
    g_live = nullptr;
}

// --- problems --------------------------------------------------------------------------------

void LiveSession::setProblem(const std::string& key, const std::string& file, const std::string& text) {
    // problems_ keeps the order in which problems arrived, and problemKeys_ maps each key to its
    // index there. The same text under the same key is neither changed nor printed again.
    const auto found = problemKeys_.find(key);
    if (found != problemKeys_.end()) {
        LiveProblem& p = problems_[found->second];
        if (p.text == text) return;  // said already
        p.file = file;
        p.text = text;
    } else {
        problemKeys_[key] = problems_.size();
        problems_.push_back({file, text});
    }
    std::fprintf(stderr, "lumivane-live: %s\n", text.c_str());
}

// After the erase, later indices shift down by one. For example, with a→0, b→1 and c→2, clearing b
// leaves c→1.
void LiveSession::clearProblem(const std::string& key) {
    const auto found = problemKeys_.find(key);
    if (found == problemKeys_.end()) return;
    const std::size_t index = found->second;
    std::fprintf(stderr, "lumivane-live: %s: fixed\n", problems_[index].file.c_str());
    problems_.erase(problems_.begin() + static_cast<std::ptrdiff_t>(index));
    problemKeys_.erase(found);
    for (auto& entry : problemKeys_)
        if (entry.second > index) --entry.second;
}

// A compiler's line in the author's terms: the runtime names the packer's #line directives give
// ("Shaders/Rings.hlsl(42): error: ...", "Shaders/include/noise.hlsli(7): ...") become the
// authored files with their lines ("DIR/shaders/Rings.hlsl:42: error: ..."); other lines stay.
std::string LiveSession::authorsLine(const std::string& line) const {
    // A line is rewritten only if it starts with the shader folder and its first '(' comes before
    // "): ". The file is the text between the prefix and '(', and the line number is the text
    // between '(' and "): ".
    const std::string prefix = std::string(kShaderFolder) + "/";
    const std::size_t open = line.find('(');
    const std::size_t close = line.find("): ");
    if (line.compare(0, prefix.size(), prefix) != 0 || open == std::string::npos || close == std::string::npos ||
        open > close)
        return line;
    return content_->shaderFolder() + "/" + line.substr(prefix.size(), open - prefix.size()) + ":" +
           line.substr(open + 1, close - open - 1) + ": " + line.substr(close + 3);
}

// --- reloads ---------------------------------------------------------------------------------

bool LiveSession::takeSaves() {
    // The result is true only if a reload actually ran; for example, a changed texture that
    // nothing holds does not count.
    const std::vector<std::string> files = watcher_.changes();
    if (files.empty()) return false;
    const std::uint64_t before = reloads_;
    reload(files);
    return reloads_ != before;
}

void LiveSession::reload(const std::vector<std::string>& files) {
    bool timeline = false;
    std::vector<std::string> sources, textures;
    auto addSource = [&](const std::string& s) {
        if (std::find(sources.begin(), sources.end(), s) == sources.end()) sources.push_back(s);
    };
    for (const std::string& file : files) {
        const fs::path path(file);
        const std::string folder = path.parent_path().string();
        // Each changed file is sorted by kind: the timeline file, an authored source, an include,
        // or a file in the data folder. Anything else is ignored.
        if (file == content_->timelineFile()) {
            timeline = true;
        } else if (const std::string source = content_->sourceOf(file); !source.empty()) {
            addSource(source);
        } else if (folder == content_->includeFolder()) {
            // An include change rebuilds the sources that read it, along with every source that
            // has an open problem.
            for (const std::string& s : content_->sourcesIncluding(file)) addSource(s);
            // A source whose packing failed may be waiting for this include.
            for (const std::string& s : content_->sources())
                if (problemKeys_.count("source:" + s)) addSource(s);
        } else if (folder == dataFolder_) {
            textures.push_back(slashes(file));
        }
    }
    // Each source and texture is handled once, and the timeline at most once, after the sources
    // and textures.
    for (const std::string& source : sources) reloadSource(source);
    for (const std::string& file : textures) reloadTexture(file);
    if (timeline) reloadTimeline();
    // What the reload freed goes back to the system, so a long session keeps its size.
    malloc_trim(0);
}

void LiveSession::reloadAll() {
    // Only sources with an authored file or an open problem are rebuilt; the others keep their
    // built package.
    for (const std::string& source : content_->sources())
        if (!content_->authoredFile(source).empty() || problemKeys_.count("source:" + source)) reloadSource(source);
    // The set loads a file shared by several slots or sprites only once.
    std::set<std::string> files;
    for (const TextureSlot& slot : engineTextureSlots()) files.insert(slot.file);
    for (const auto& scene : spritePaths_)
        for (const std::string& path : scene)
            if (!path.empty()) files.insert(slashes(path));
    for (const std::string& file : files) reloadTexture(file);
    reloadTimeline();
}

void LiveSession::reloadTimeline() {
    // A reload is counted even when it fails.
    ++reloads_;
    const std::string file = content_->timelineFile();
    std::vector<unsigned char> packed;
    std::string error;
    // If the timeline cannot be packed, the scenes now running stay as they are.
    if (!content_->packTimeline(packed, &error)) {
        setProblem("timeline", file, error);
        return;
    }
    std::vector<Scene> fresh;
    std::vector<std::vector<std::string>> paths;
    std::vector<std::string> notes;
    std::map<std::string, std::string> spriteFailures;
    TimelineLoadOptions options;
    options.device = engineState.renderer.device;
    options.messageOwner = engineState.window;
    options.loadTexture = &loadSprite;
    options.texturePaths = &paths;
    options.notes = &notes;
    // This points at the local map only for the duration of the load.
    g_spriteFailures = &spriteFailures;
    int result = 1;
    {
        QuietStdout quiet;
        result = loadTimelineData(packed.data(), packed.size(), file.c_str(), fresh, options);
    }
    g_spriteFailures = nullptr;
    // The loader's own messages are dropped, because its notes already say the same.
    takeCaptured();  // the loader's box says no more than its notes
    // On failure, only the new scenes are freed and the running timeline stays.
    if (result != 0) {
        releaseTimeline(fresh);
        setProblem("timeline", file,
                   file + ": " + (notes.empty() ? std::string("the timeline cannot be loaded") : joinLines(notes)));
        return;
    }
    // After the swap, `fresh` holds the old scenes, and they are released.
    engineState.scenes.swap(fresh);
    releaseTimeline(fresh);
    spritePaths_ = std::move(paths);
    // The next drawPicture catches up from the start, because the scenes' state was built by the
    // old timeline.
    timelineChanged_ = true;
    rebuildStrip();
    // The scene starts are what the transport uses for the previous and next scene keys.
    transport_->setSceneStarts([&] {
        std::vector<std::uint32_t> starts;
        for (const Scene& scene : engineState.scenes) starts.push_back(scene.start);
        return starts;
    }());
    // Loaded: what the loader left out or could not load is still worth a word.
    for (const auto& failure : spriteFailures) notes.push_back(failure.first + ": " + failure.second);
    if (notes.empty())
        clearProblem("timeline");
    else
        setProblem("timeline", file, file + ": " + joinLines(notes));
}

void LiveSession::reloadSource(const std::string& source) {
    ++reloads_;
    const std::string key = "source:" + source;
    const std::string package = packageOf(source);
    std::string file = content_->authoredFile(source);
    // Without an authored file, the problem names the file where it would be in the shader folder.
    if (file.empty()) file = content_->shaderFolder() + "/" + fs::path(source).filename().string();
    std::vector<unsigned char> packed;
    std::vector<std::string> includes;
    std::string error;
    if (!content_->packSource(source, packed, includes, &error)) {
        setProblem(key, file, error);
        return;
    }
    content_->noteIncludes(source, includes);
    lv::mountFile(package.c_str(), packed);

    // Old messages are cleared, so `said` holds only what this build reports.
    takeCaptured();
    // The previous text's translations are of no more use (D3DCompile keeps what it translated,
    // keyed by the whole text, so the new text is translated afresh either way).
    lv::gpu::forgetTranslations(source.c_str());
    // Every slot of the source is built before any is replaced, so either all are swapped in or
    // none is.
    std::vector<std::pair<ProgramSlot, ShaderProgram*>> built;
    bool allBuilt = true;
    for (const ProgramSlot& slot : engineProgramSlots()) {
        if (slot.source != source) continue;
        std::string why;
        ShaderProgram* fresh = createShaderProgram(engineState.renderer, slot.source.c_str(), slot.pixelEntry, "VS",
                                                   slot.layout, slot.layoutCount, slot.constantSize, &why);
        // A build's own reason joins the captured messages the same way as engine output,
        // duplicates included.
        if (!programComplete(fresh) && !why.empty()) captureMessage(nullptr, why.c_str());
        allBuilt = allBuilt && complete(fresh);
        built.emplace_back(slot, fresh);
    }
    const std::vector<std::string> said = takeCaptured();
    // If any build fails, all the new programs are discarded, and the package that built the
    // running programs is mounted again.
    if (!allBuilt) {
        for (auto& b : built) discardProgram(b.second);
        // The package in use stays the one the running programs were built from.
        const auto good = goodPackages_.find(package);
        if (good != goodPackages_.end())
            lv::mountFile(package.c_str(), good->second);
        else
            lv::unmountFile(package.c_str());
        std::vector<std::string> lines;
        for (const std::string& line : said) lines.push_back(authorsLine(line));
        setProblem(key, file, lines.empty() ? file + ": its programs could not be built" : joinLines(lines));
        return;
    }
    // The new objects are swapped into the record others already point to, so those pointers stay
    // valid. `fresh` then carries the old objects away, and `held` is registered exactly once.
    for (auto& [slot, fresh] : built) {
        ShaderProgram* held = *slot.program;
        // An empty slot simply takes the new program.
        if (!held) {
            *slot.program = fresh;
            continue;
        }
        // The new objects go into the record everyone holds; the old ones leave with `fresh`.
        std::swap(*held, *fresh);
        unregister(fresh);
        unregister(held);
        engineState.renderer.programRegistry.push_back(held);
        releaseShaderProgram(fresh);
        delete fresh;
    }
    goodPackages_[package] = std::move(packed);
    clearProblem(key);
}

// The holders are the engine slots naming this file, plus each scene function whose sprite path
// matches. spritePaths_ runs parallel to the scenes and their functions.
void LiveSession::reloadTexture(const std::string& file) {
    std::vector<ID3D11ShaderResourceView**> holders;
    for (const TextureSlot& slot : engineTextureSlots())
        if (slot.view && slot.file == file) holders.push_back(slot.view);
    for (std::size_t s = 0; s < spritePaths_.size() && s < engineState.scenes.size(); ++s)
        for (std::size_t c = 0; c < spritePaths_[s].size() && c < engineState.scenes[s].functions.size(); ++c)
            if (!spritePaths_[s][c].empty() && slashes(spritePaths_[s][c]) == file)
                holders.push_back(&engineState.scenes[s].functions[c].texture);
    // A file that nothing holds is neither loaded nor counted as a reload.
    if (holders.empty()) return;
    ++reloads_;
    ID3D11ShaderResourceView* view = nullptr;
    std::string why;
    // On failure, every holder keeps the texture it has.
    if (!loadTextureFile(file, &view, &why)) {
        setProblem("texture:" + file, file, file + ": " + why + "; the texture loaded before stays");
        return;
    }
    // Each holder gets its own reference, and the load's reference is then dropped, so the view
    // ends with one reference per holder.
    for (ID3D11ShaderResourceView** holder : holders) {
        if (*holder) (*holder)->Release();
        view->AddRef();
        *holder = view;
    }
    view->Release();
    clearProblem("texture:" + file);
    // A sprite file that failed when the timeline loaded is fine now.
    if (problemKeys_.count("timeline") && problems_[problemKeys_["timeline"]].text.find(lv::nativePath(file.c_str())) != std::string::npos)
        reloadTimeline();
}

// --- frames ----------------------------------------------------------------------------------

void LiveSession::catchUp(std::uint32_t timeMs) {
    // From the state a freshly loaded engine has (the free camera, while it flies, keeps its place).
    const bool flying = engineState.freeCamera;
    // The camera is saved so that a flying free camera can keep its place. The scene id, camera
    // and colorize value are reset to their starting values.
    const Camera camera = engineState.camera;
    engineState.sceneId = 10;
    engineState.camera = Camera{};
    engineState.postProcessor.colorizeValue = 1.0f;
    ID3D11DeviceContext* context = engineState.renderer.context;
    // Drawing is skipped while each frame from catchUpTimes runs, so the scenes' state builds up
    // without the cost of drawing.
    lv::gpu::setDrawingSkipped(context, true);
    for (std::uint32_t t : catchUpTimes(engineState.scenes, timeMs)) {
        g_clockMs = t;
        drawFrame(kLiveSource);
    }
    lv::gpu::setDrawingSkipped(context, false);
    if (flying) engineState.camera = camera;
}

// A jump, or a newly loaded timeline, replays up to `timeMs` before the visible frame is drawn.
// pictureMs_ records the time that frame shows.
void LiveSession::drawPicture(std::uint32_t timeMs, bool jumped) {
    if (!running_) return;
    if (jumped || timelineChanged_) catchUp(timeMs);
    timelineChanged_ = false;
    g_clockMs = timeMs;
    drawFrame(kLiveSource);
    pictureMs_ = timeMs;
}

bool LiveSession::readPicture(OffscreenImage& image, std::string* error) { return readBackBuffer(image, error); }

// --- the strip -------------------------------------------------------------------------------

namespace {

// The table is indexed with kind - 1, so its order must follow the kinds from FunctionDrawSprite
// to FunctionStrobo. Any other kind reads "(no kind)".
const char* kindName(FunctionKind kind) {
    static const char* const kNames[] = {"DrawSprite", "DrawSpriteAnim", "Notify", "DrawShader",
                                         "PostProcess", "DrawText", "Strobo"};
    return kind >= FunctionDrawSprite && kind <= FunctionStrobo ? kNames[kind - 1] : "(no kind)";
}

// Both '/' and '\\' count as separators.
std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For example, a Colorize post-process with multiplier 1.5 and a fade-in from 0 to 500 reads
// "PostProcess Colorize x1.50 in 0-500".
std::string describe(const SceneFunction& f, const std::string& texture) {
    std::string text = kindName(f.kind);
    char buffer[96];
    switch (f.kind) {
        case FunctionNotify:
        case FunctionPostProcess:
            text += std::string(" ") + f.message;
            if (f.kind == FunctionPostProcess && !std::strcmp(f.message, "Colorize")) {
                std::snprintf(buffer, sizeof buffer, " x%.2f", static_cast<double>(f.multiplier.value));
                text += buffer;
            }
            break;
        case FunctionDrawText: text += std::string(" \"") + f.message + "\""; break;
        case FunctionDrawSprite:
            if (!texture.empty()) text += " " + fileName(texture);
            break;
        default: break;
    }
    if (f.hasFadeIn) {
        std::snprintf(buffer, sizeof buffer, " in %u-%u", f.fadeInStart, f.fadeInEnd);
        text += buffer;
    }
    if (f.hasFadeOut) {
        std::snprintf(buffer, sizeof buffer, " out %u-%u", f.fadeOutStart, f.fadeOutEnd);
        text += buffer;
    }
    return text;
}

}  // namespace

// A block's label joins its Notify messages; failing those, its post-process effects; failing
// those, the kinds of its other commands. A name already contained in the label is skipped, so two
// DrawShader commands and a DrawSprite give "DrawShader + DrawSprite".
void LiveSession::rebuildStrip() {
    strip_.clear();
    commandTexts_.clear();
    for (std::size_t s = 0; s < engineState.scenes.size(); ++s) {
        const Scene& scene = engineState.scenes[s];
        std::vector<std::string> notify, effects, others, commands;
        for (std::size_t c = 0; c < scene.functions.size(); ++c) {
            const SceneFunction& f = scene.functions[c];
            // A function without a recorded sprite path gets an empty texture name.
            const std::string texture = s < spritePaths_.size() && c < spritePaths_[s].size() ? spritePaths_[s][c] : "";
            commands.push_back(describe(f, texture));
            if (f.kind == FunctionNotify) notify.push_back(f.message);
            else if (f.kind == FunctionPostProcess) effects.push_back(f.message);
            else others.push_back(kindName(f.kind));
        }
        std::string label;
        const std::vector<std::string>& named = !notify.empty() ? notify : !effects.empty() ? effects : others;
        for (const std::string& n : named) {
            if (label.find(n) != std::string::npos) continue;
            if (!label.empty()) label += " + ";
            label += n;
        }
        StripBlock block;
        block.start = scene.start;
        block.end = scene.end;
        block.label = label.empty() ? "(empty)" : label;
        // The scene index is what commandsOf looks up.
        block.scene = static_cast<int>(s);
        strip_.push_back(block);
        commandTexts_.push_back(std::move(commands));
    }
    // layoutStrip places overlapping blocks on separate rows and returns the number of rows.
    stripRows_ = layoutStrip(strip_);
}

// A scene outside the list gives no commands.
std::vector<std::string> LiveSession::commandsOf(int scene) const {
    return scene >= 0 && scene < static_cast<int>(commandTexts_.size()) ? commandTexts_[scene] : std::vector<std::string>{};
}

// The result holds the labels of blocks whose range [start, end) covers `timeMs`, with equal
// labels listed once.
std::vector<std::string> LiveSession::activeScenes(std::uint32_t timeMs) const {
    std::vector<std::string> labels;
    for (const StripBlock& b : strip_)
        if (b.start <= timeMs && timeMs < b.end && std::find(labels.begin(), labels.end(), b.label) == labels.end())
            labels.push_back(b.label);
    return labels;
}
