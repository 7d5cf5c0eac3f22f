#pragma once
// File access for the engine. Paths may be written with "\" (as in "Data\seafloor.dds");
// every open goes through here and maps "\" to "/" so the same names work on Linux.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace lv {
std::string nativePath(const char* path);
std::string nativePath(const wchar_t* path);
FILE* openFile(const char* path, const char* mode);
FILE* openFile(const wchar_t* path, const char* mode);
// Whole regular file into bytes; false (and `out` empty) if it is not a regular file, is larger
// than maxBytes, or cannot be read completely.
constexpr std::size_t kDefaultMaxFileBytes = std::size_t{1} << 30;
bool readWholeFile(const char* path, std::vector<unsigned char>& out, std::size_t maxBytes = kDefaultMaxFileBytes);

// Files held in memory in place of files on disk, for tools that serve what they build while
// running (shader packages packed from sources being edited, a timeline packed from its JSON).
// While a path is mounted, openFile and readWholeFile of it (written with "/" or "\") read
// the mounted bytes, and only for reading: the stream is a read-only file of its own (fstat
// sees a regular file of that size). Mounting again replaces the bytes for later opens; streams
// already open keep what they read. Opening for writing is refused while mounted.
void mountFile(const char* path, std::vector<unsigned char> bytes);
void unmountFile(const char* path);
void unmountAllFiles();
bool isMounted(const char* path);
}  // namespace lv
