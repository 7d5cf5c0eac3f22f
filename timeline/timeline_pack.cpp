/*
 * Packs timeline JSON into the container format and back, in memory or between files.
 * packTimelineText first runs the text through the same JSON reader and node budget the loader
 * uses, so a text that packs is one the loader can parse. The file functions read with a size cap,
 * put the path at fault in front of errors and pass the result to writeFileReplacing.
 */
#include "timeline/timeline_pack.h"

#include <cstring>

#include "render/shader_package.h"
#include "timeline/json.h"

namespace {
// The node count of the loader's JSON pool; parsing against the same count refuses any text the
// loader would run out of nodes for.
constexpr std::uint32_t kLoaderPoolSize = 2048;
}

bool packTimelineText(const std::string& json, std::vector<unsigned char>& out, std::string* error) {
    out.clear();
    if (error) error->clear();
    if (const std::size_t nul = json.find('\0'); nul != std::string::npos) {
        if (error) *error = "holds a NUL byte at offset " + std::to_string(nul) + "; the reader would stop there";
        return false;
    }
    std::string scratch = json;  // the reader writes into its buffer
    std::vector<JsonNode> nodes(kLoaderPoolSize);
    JsonPool pool{nodes.data(), kLoaderPoolSize, 0};
    JsonFailure failure;
    if (!jsonParse(scratch.data(), &pool, &failure)) {
        int line = 0, column = 0;
        // The line and column are found in the untouched `json`, since the parse has written into
        // `scratch`.
        jsonLineColumn(json.c_str(), failure.offset, line, column);
        if (error)
            *error = "JSON error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                     failure.reason + (pool.next >= kLoaderPoolSize ? " (the timeline holds at most 2047 values)" : "");
        return false;
    }
    // The original text is packed, not `scratch`, which the parse changed.
    return packContainer(json.data(), json.size(), out, error);
}

bool unpackTimelineData(const unsigned char* data, std::size_t size, std::string& json, std::string* error) {
    return unpackContainer(data, size, PackedLengthRule::Exact, json, error);
}

bool packTimelineFile(const char* jsonPath, const char* datPath, std::string* error) {
    std::vector<unsigned char> text, packed;
    if (!readFileBytes(jsonPath, kMaxPackedTextSize, text, error)) return false;
    std::string why;
    if (!packTimelineText(std::string(text.begin(), text.end()), packed, &why)) {
        if (error) *error = std::string(jsonPath) + ": " + why;
        return false;
    }
    return writeFileReplacing(datPath, packed, error);
}

bool unpackTimelineFile(const char* datPath, const char* jsonPath, std::string* error) {
    std::vector<unsigned char> packed;
    if (!readFileBytes(datPath, kMaxPackedFileSize, packed, error)) return false;
    std::string json, why;
    if (!unpackTimelineData(packed.data(), packed.size(), json, &why)) {
        if (error) *error = std::string(datPath) + ": " + why;
        return false;
    }
    return writeFileReplacing(jsonPath, std::vector<unsigned char>(json.begin(), json.end()), error);
}
