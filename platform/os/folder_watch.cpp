/*
 * Turns the inotify events of one non-blocking descriptor into a debounced set of changed file
 * paths. add records a folder and attach places its watch, storing the watch descriptor's index
 * into folders_ in byDescriptor_. changes drains events through readEvents, re-attaches every
 * folder whose watch is gone (reporting all its files), and hands out pending_ only once `quiet`
 * has passed since lastChange_. noteChange is the one place that fills pending_ and moves that
 * clock, so every new change restarts the quiet spell.
 */
#include "platform/os/folder_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lv {

namespace {

// Everything that can leave a file with other contents than before, or gone; touching a file
// (its times) counts too, as a way to ask for a reload.
constexpr std::uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FolderWatcher::FolderWatcher() {
    // IN_NONBLOCK makes read fail with EAGAIN instead of waiting, which is what ends readEvents'
    // loop and keeps changes() from blocking.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) error_ = std::string("inotify is not available: ") + std::strerror(errno);
}

FolderWatcher::~FolderWatcher() {
    if (fd_ >= 0) close(fd_);
}

bool FolderWatcher::ready(std::string* reason) const {
    if (fd_ >= 0) return true;
    if (reason) *reason = error_;
    return false;
}

bool FolderWatcher::add(const std::string& folder, std::string* reason) {
    if (!ready(reason)) return false;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const Folder& f : folders_)
        if (f.path == path) return true;
    folders_.push_back(Folder{path, -1});
    // The first attach reports nothing: files already present are not changes. Storing indices in
    // byDescriptor_ keeps them valid when push_back reallocates folders_.
    attach(folders_.back(), false, Clock::now());
    return true;
}

void FolderWatcher::attach(Folder& folder, bool reportFiles, Clock::time_point now) {
    // IN_ONLYDIR makes the watch fail on a non-folder, and IN_EXCL_UNLINK keeps events of files
    // already unlinked from arriving.
    const int wd = inotify_add_watch(fd_, folder.path.c_str(), kFileEvents | kFolderEvents | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (wd < 0) return;  // not there (yet), or not a folder: looked for again later
    folder.wd = wd;
    // The index comes from the address, so `folder` must be an element of folders_.
    byDescriptor_[wd] = static_cast<std::size_t>(&folder - folders_.data());
    if (!reportFiles) return;
    if (DIR* dir = opendir(folder.path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string path = folder.path + "/" + entry->d_name;
            struct stat st;
            // "." and ".." fail S_ISREG and are skipped.
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) noteChange(path, now);
        }
        closedir(dir);
    }
}

void FolderWatcher::noteChange(const std::string& path, Clock::time_point now) {
    pending_.insert(path);
    lastChange_ = now;
}

void FolderWatcher::readEvents(Clock::time_point now) {
    // Aligned so the casts to inotify_event at each offset are valid; each event takes
    // sizeof(inotify_event) plus its name length.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;  // EAGAIN: nothing more for now
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Advanced before the event is handled, so every `continue` below still moves to the
            // next event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every file of every folder may have changed.
                for (Folder& f : folders_)
                    if (f.wd >= 0) {
                        inotify_rm_watch(fd_, f.wd);
                        byDescriptor_.erase(f.wd);
                        f.wd = -1;
                        attach(f, true, now);
                    }
                continue;
            }
            const auto found = byDescriptor_.find(event->wd);
            if (found == byDescriptor_.end()) continue;
            Folder& folder = folders_[found->second];
            // IN_IGNORED comes when the kernel has dropped the watch; after a move the watch would
            // follow the folder to its new name, so it is removed here, and its later IN_IGNORED
            // finds no entry at the lookup above.
            if (event->mask & (kFolderEvents | IN_IGNORED)) {
                // The folder itself went: watched again when it is back.
                if (event->mask & IN_MOVE_SELF) inotify_rm_watch(fd_, event->wd);
                byDescriptor_.erase(found);
                folder.wd = -1;
                continue;
            }
            // Events without a name concern the folder itself, and sub-folders are not watched.
            if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
            noteChange(folder.path + "/" + event->name, now);
        }
    }
}

std::vector<std::string> FolderWatcher::changes(Clock::time_point now, Clock::duration quiet) {
    if (fd_ < 0) return {};
    readEvents(now);
    for (Folder& f : folders_)
        if (f.wd < 0) attach(f, true, now);
    // With quiet = 100 ms and the last change at t = 0, a call at 50 ms returns nothing and one at
    // 120 ms returns the set; a change at 90 ms would push that to 190 ms.
    if (pending_.empty() || now - lastChange_ < quiet) return {};
    std::vector<std::string> out(pending_.begin(), pending_.end());
    pending_.clear();
    return out;
}

}  // namespace lv
