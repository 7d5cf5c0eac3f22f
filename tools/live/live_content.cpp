/*
 * Maps between the authored content folder and the runtime names the engine loads. timeline.json
 * is packed with packTimelineText, and each shader source is flattened with its includes and
 * packed into a container. Authored shaders sit flat in dir/shaders under the base name of their
 * runtime path. sourceOf maps back only for files directly in that folder that name a known
 * source. noteIncludes records which include files each source's last packing read, so
 * sourcesIncluding can find the sources to repack when an include is saved.
 */
#include "tools/live/live_content.h"

#include <algorithm>
#include <filesystem>

#include "render/shader_package.h"
#include "render/shader_source.h"
#include "timeline/timeline_pack.h"

namespace fs = std::filesystem;

namespace {
// Keeps what follows the last / or \, so "Shaders/Rings.hlsl" gives "Rings.hlsl". A path with
// neither separator is returned whole.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// Trailing slashes are trimmed, but one is kept for a root "/". So "content//" and "content" give
// the same file paths.
LiveContent::LiveContent(std::string dir, std::vector<std::string> sources) : dir_(std::move(dir)), sources_(std::move(sources)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

std::string LiveContent::timelineFile() const { return dir_ + "/timeline.json"; }
std::string LiveContent::shaderFolder() const { return dir_ + "/shaders"; }
std::string LiveContent::includeFolder() const { return dir_ + "/shaders/include"; }

bool LiveContent::packTimeline(std::vector<unsigned char>& packed, std::string* error) const {
    std::vector<unsigned char> text;
    if (!readFileBytes(timelineFile().c_str(), kMaxPackedTextSize, text, error)) return false;
    std::string why;
    if (!packTimelineText(std::string(text.begin(), text.end()), packed, &why)) {
        if (error) *error = timelineFile() + ": " + why;
        return false;
    }
    return true;
}

std::string LiveContent::authoredFile(const std::string& source) const {
    const std::string file = shaderFolder() + "/" + baseName(source);
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file : std::string();
}

std::string LiveContent::sourceOf(const std::string& authoredFile) const {
    const fs::path file(authoredFile);
    // The comparison is on whole paths, so only files directly in shaders/ qualify, and a file in
    // shaders/include/ gives "".
    if (file.parent_path() != fs::path(shaderFolder())) return {};
    // The build's own mapping from an authored file to the source path the program reads.
    const std::string source = shaderSourceName(authoredFile);
    return std::find(sources_.begin(), sources_.end(), source) != sources_.end() ? source : std::string();
}

bool LiveContent::packSource(const std::string& source, std::vector<unsigned char>& packed,
                             std::vector<std::string>& includes, std::string* error) const {
    includes.clear();
    // As the content build packs it (packShaderSource): its includes resolved from
    // shaders/include/ under the runtime names, so the compiler names the author's files.
    const std::string file = shaderFolder() + "/" + baseName(source);
    std::string text;
    if (!flattenShaderSource(file, shaderSourceName(file), text, error, &includes)) return false;
    return packContainer(text.data(), text.size(), packed, error);
}

std::vector<std::string> LiveContent::sourcesIncluding(const std::string& file) const {
    const auto found = includedBy_.find(file);
    if (found == includedBy_.end()) return {};
    return std::vector<std::string>(found->second.begin(), found->second.end());
}

std::vector<std::string> LiveContent::includesOf(const std::string& source) const {
    std::vector<std::string> files;
    for (const auto& [include, sources] : includedBy_)
        if (sources.count(source)) files.push_back(include);
    return files;
}

void LiveContent::noteIncludes(const std::string& source, const std::vector<std::string>& includes) {
    // This replaces the record rather than merging it. The source is first removed from every
    // include's set, so an include it no longer reads stops pointing at it. Sets left empty stay
    // in the map.
    for (auto& entry : includedBy_) entry.second.erase(source);
    for (const std::string& include : includes) includedBy_[include].insert(source);
}

std::string packageOf(const std::string& source) {
    std::string package;
    return shaderPackageName(source.c_str(), package) ? package : std::string();
}
