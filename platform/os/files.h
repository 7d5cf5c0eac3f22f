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
}  // namespace lv
