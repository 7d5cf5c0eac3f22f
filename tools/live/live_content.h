#pragma once
// The folder of authored sources lumivane-live plays from: timeline.json and shaders/ (with the
// shared code in shaders/include/). Each is packed in memory by the build's own packers, under
// the name the build gives it in the runnable folder, and served to the engine in place of the
// built file (platform/os/files.h, mountFile): the engine loads exactly as the program does.

#include <map>
#include <set>
#include <string>
#include <vector>

class LiveContent {
public:
    // `dir` is the folder; `sources` the runtime source paths the engine builds programs from
    // ("Shaders/Rings.hlsl").
    LiveContent(std::string dir, std::vector<std::string> sources);

    const std::string& dir() const { return dir_; }
    std::string timelineFile() const;   // dir/timeline.json
    std::string shaderFolder() const;   // dir/shaders
    std::string includeFolder() const;  // dir/shaders/include

    // The packed timeline (the file the engine reads as Data/scenes.dat). False with the reason.
    bool packTimeline(std::vector<unsigned char>& packed, std::string* error = nullptr) const;

    // The authored file of a runtime source path, or "" when the folder has none for it.
    std::string authoredFile(const std::string& source) const;
    // The runtime source path an authored file is packed as, or "" when it is no source the
    // engine builds programs from (notes, backup copies, other files).
    std::string sourceOf(const std::string& authoredFile) const;
    // The package of a runtime source, packed; its includes read go to `includes`. False with
    // the reason (naming the file, and the line for an include that cannot be resolved).
    bool packSource(const std::string& source, std::vector<unsigned char>& packed, std::vector<std::string>& includes,
                    std::string* error = nullptr) const;
    // The runtime sources whose last packing read the include `file`.
    std::vector<std::string> sourcesIncluding(const std::string& file) const;
    // The include files the last packing of `source` read.
    std::vector<std::string> includesOf(const std::string& source) const;
    void noteIncludes(const std::string& source, const std::vector<std::string>& includes);

    const std::vector<std::string>& sources() const { return sources_; }

private:
    std::string dir_;
    std::vector<std::string> sources_;
    std::map<std::string, std::set<std::string>> includedBy_;  // include file -> sources
};

// The package path of a runtime source ("Shaders/Rings.hlsl" -> "Shaders/Rings.shader").
std::string packageOf(const std::string& source);
