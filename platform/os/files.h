#pragma once
// File access for the engine. Paths may be written with "\" (as in "Data\seafloor.dds");
// every open goes through here and maps "\" to "/" so the same names work on Linux.

#include <cstdio>
#include <string>
#include <vector>

namespace lv {
std::string nativePath(const char* path);
std::string nativePath(const wchar_t* path);
FILE* openFile(const char* path, const char* mode);
FILE* openFile(const wchar_t* path, const char* mode);
// Whole file into bytes; false if it cannot be opened or read completely.
bool readWholeFile(const char* path, std::vector<unsigned char>& out);
}  // namespace lv
