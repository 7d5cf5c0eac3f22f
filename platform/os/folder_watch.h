#pragma once
// Watching folders for files that change (Linux inotify), for tools that reload what an author
// saves while they run.
//
// Every way an editor saves is seen: writing the file in place, writing a temporary file and
// renaming it over the old one, deleting and creating it again. What is reported is the path of
// each file that was created, written, renamed into place, renamed away or deleted; the caller
// looks at the file afterwards to see what became of it. Changes are held back until none has
// come for a quiet spell, so a burst (an editor's save in several steps, a script writing many
// files) is reported once, each file once.
//
// A folder is watched for its own files, not its sub-folders (add those separately). A folder
// that does not exist yet, or that is deleted or renamed away, is looked for again at every call
// of changes(); when it is there again, every file in it is reported, since they may have been
// written before the watch came back.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace lv {

class FolderWatcher {
public:
    using Clock = std::chrono::steady_clock;

    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when the system offers no inotify (then `reason` says why and nothing is watched).
    bool ready(std::string* reason = nullptr) const;

    // Starts watching `folder`. False, with the reason, only when inotify is not available; a
    // folder that is missing now is watched from when it appears.
    bool add(const std::string& folder, std::string* reason = nullptr);

    // Takes in what happened, without waiting. Returns the changed files ("folder/name", the
    // folder as given to add), sorted, once `quiet` has passed since the last change at `now`;
    // until then, and when nothing changed, an empty list.
    std::vector<std::string> changes(Clock::time_point now = Clock::now(),
                                     Clock::duration quiet = std::chrono::milliseconds(100));

    // Readable when there is something to take in (for poll()); -1 without inotify.
    int descriptor() const { return fd_; }

private:
    struct Folder {
        std::string path;
        int wd = -1;  // -1 while the folder is missing
    };
    void readEvents(Clock::time_point now);
    void attach(Folder& folder, bool reportFiles, Clock::time_point now);
    void noteChange(const std::string& path, Clock::time_point now);

    int fd_ = -1;
    std::string error_;
    std::vector<Folder> folders_;
    std::map<int, std::size_t> byDescriptor_;  // watch descriptor -> index in folders_
    std::set<std::string> pending_;
    Clock::time_point lastChange_{};
};

}  // namespace lv
