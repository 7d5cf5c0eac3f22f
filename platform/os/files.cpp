#include "platform/os/files.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>

#include <sys/stat.h>

namespace lv {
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

FILE* openFile(const char* path, const char* mode) { return std::fopen(nativePath(path).c_str(), mode); }
FILE* openFile(const wchar_t* path, const char* mode) { return std::fopen(nativePath(path).c_str(), mode); }

bool readWholeFile(const char* path, std::vector<unsigned char>& out, std::size_t maxBytes) {
    out.clear();
    // Only regular files: a folder or a device opens fine but has no meaningful size.
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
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
