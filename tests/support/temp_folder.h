#pragma once
// A temporary folder of this process's own, removed with everything in it when the object goes.
// Tests run side by side as separate processes: under a fixed name, one test's clean-up would
// remove the files another is still using.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lvtest {

// Makes "<temporary folder>/<prefix>_XXXXXX" with a name no other process has.
inline std::filesystem::path makeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    return pattern;
}

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix) : path(makeTempFolder(prefix)) {}
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    const std::filesystem::path path;
};

}  // namespace lvtest
