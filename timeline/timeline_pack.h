#pragma once
// Writing and reading the timeline file: a 4-byte length followed by a zlib stream of the JSON.
// What fails returns false and says why in `error`, unless that is null.

#include <cstddef>
#include <string>
#include <vector>

// Packs a JSON timeline. Refuses (false, `error` set) a text the loader could not read back: one
// the JSON reader rejects with the loader's pool of 2048 nodes, or one holding a NUL byte.
bool packTimelineText(const std::string& json, std::vector<unsigned char>& out, std::string* error = nullptr);
// The JSON text of a packed timeline held in memory, with the loader's container checks.
bool unpackTimelineData(const unsigned char* data, std::size_t size, std::string& json, std::string* error = nullptr);

// File forms of the two; errors name the file at fault. The output is replaced only when the
// whole new file has been written.
bool packTimelineFile(const char* jsonPath, const char* datPath, std::string* error = nullptr);
bool unpackTimelineFile(const char* datPath, const char* jsonPath, std::string* error = nullptr);
