#include "platform/os/files.h"

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cwchar>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace lv {

namespace {

struct Mounts {
    std::mutex mutex;
    std::map<std::string, std::vector<unsigned char>> files;
};

Mounts& mounts() {
    static Mounts* m = new Mounts;  // never destroyed: files may be opened during static teardown
    return *m;
}

bool readOnly(const char* mode) {
    for (const char* c = mode; c && *c; ++c)
        if (*c == 'w' || *c == 'a' || *c == '+') return false;
    return true;
}

// A mounted file as a stream: its bytes in an anonymous in-memory file. Null with errno set
// when `path` is not mounted (ENOENT is then not meant) or it cannot be made.
FILE* openMounted(const std::string& path, const char* mode, bool& mounted) {
    Mounts& m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    const auto found = m.files.find(path);
    mounted = found != m.files.end();
    if (!mounted) return nullptr;
    if (!readOnly(mode)) {
        errno = EROFS;
        return nullptr;
    }
    const std::vector<unsigned char>& bytes = found->second;
#if defined(__EMSCRIPTEN__)
    // No memfd in the browser, whose file system is held in memory anyway: a temporary file.
    FILE* temp = std::tmpfile();
    if (!temp) return nullptr;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), temp) != bytes.size()) {
        std::fclose(temp);
        return nullptr;
    }
    std::rewind(temp);
    return temp;
#else
    const int fd = memfd_create("lv-mounted", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            ::close(fd);
            return nullptr;
        }
        written += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
#endif
}

FILE* open(const std::string& path, const char* mode) {
    bool mounted = false;
    if (FILE* f = openMounted(path, mode, mounted)) return f;
    if (mounted) return nullptr;
    return std::fopen(path.c_str(), mode);
}

}  // namespace

std::string nativePath(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string nativePath(const wchar_t* path) {
    if (!path) return {};
    std::mbstate_t state{};
    const wchar_t* src = path;
    std::size_t len = std::wcsrtombs(nullptr, &src, 0, &state);
    std::string narrow;
    if (len == static_cast<std::size_t>(-1)) {
        // Not representable in the current locale: keep the ASCII part, replace the rest.
        for (const wchar_t* w = path; *w; ++w) narrow.push_back(*w < 0x80 ? static_cast<char>(*w) : '?');
    } else {
        narrow.resize(len);
        src = path;
        state = {};
        std::wcsrtombs(narrow.data(), &src, len, &state);
    }
    return nativePath(narrow.c_str());
}

FILE* openFile(const char* path, const char* mode) { return open(nativePath(path), mode); }
FILE* openFile(const wchar_t* path, const char* mode) { return open(nativePath(path), mode); }

void mountFile(const char* path, std::vector<unsigned char> bytes) {
    Mounts& m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.files[nativePath(path)] = std::move(bytes);
}

void unmountFile(const char* path) {
    Mounts& m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.files.erase(nativePath(path));
}

void unmountAllFiles() {
    Mounts& m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.files.clear();
}

bool isMounted(const char* path) {
    Mounts& m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.files.count(nativePath(path)) != 0;
}

bool readWholeFile(const char* path, std::vector<unsigned char>& out, std::size_t maxBytes) {
    out.clear();
    // Only regular files: a folder or a device opens fine but has no meaningful size.
    struct stat st {};
    if (!isMounted(path) && (::stat(nativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return false;
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return false;
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && static_cast<unsigned long long>(size) <= maxBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}
}  // namespace lv
