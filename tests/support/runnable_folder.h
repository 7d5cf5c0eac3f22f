#pragma once
// Working folders for tests that run the engine's loaders, which read the runnable folder's files
// ("Shaders/...", "Data/...") relative to the working directory.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

// The working directory for as long as the object lives; the one before comes back after.
class InFolder {
public:
    explicit InFolder(const std::string& path) {
        char* cwd = getcwd(nullptr, 0);
        previous_ = cwd ? cwd : ".";
        free(cwd);
        entered_ = !path.empty() && chdir(path.c_str()) == 0;
    }
    ~InFolder() {
        if (entered_ && chdir(previous_.c_str()) != 0) std::perror("chdir");
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    bool ok() const { return entered_; }

private:
    std::string previous_;
    bool entered_ = false;
};

// A fresh folder laid out as a runnable folder (empty Shaders/ and Data/), the working directory
// while the object lives, removed with everything in it afterwards. path() is empty when it
// could not be made or entered.
class ScratchFolder {
public:
    ScratchFolder() : made_(make()) {
        if (made_.empty()) return;
        in_.emplace(made_);
        if (in_->ok()) path_ = made_;
    }
    ~ScratchFolder() {
        in_.reset();  // back to the folder before, then away with this one
        std::error_code ignored;
        if (!made_.empty()) std::filesystem::remove_all(made_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

private:
    static std::string make() {
        char pattern[] = "/tmp/lv-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) return {};
        std::error_code ignored;
        std::filesystem::create_directories(std::string(made) + "/Shaders", ignored);
        std::filesystem::create_directories(std::string(made) + "/Data", ignored);
        return made;
    }
    std::string made_;
    std::string path_;
    std::optional<InFolder> in_;
};
