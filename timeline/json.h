#pragma once
// In-place JSON reader: no allocation, nodes from a caller-supplied fixed pool, strings
// unescaped where they stand. See json.cpp for the exact acceptance rules.

#include <cstddef>
#include <cstdint>

enum JsonType : std::int32_t {
    JsonObject = 0,
    JsonArray = 1,
    JsonText = 2,
    JsonBoolean = 3,
    JsonInteger = 4,
    JsonReal = 5,
    JsonNull = 6,
};

struct JsonNode {
    JsonNode* sibling;  // next node of the same parent; the parent while a container is open
    char* name;         // NUL-terminated name inside the buffer, or null
    union {
        char* value;           // primitives: NUL-terminated text inside the buffer
        JsonNode* firstChild;  // containers: first child or null
    };
    JsonNode* lastChild;  // containers only
    JsonType type;
};

struct JsonPool {
    JsonNode* nodes = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t next = 0;
};

// Where and why a parse failed: the byte offset into the text of the character the reader stopped
// at, and a short reason ("expected ':' after the name").
struct JsonFailure {
    std::size_t offset = 0;
    const char* reason = "";
};

// Parses the writable, NUL-terminated `text` in place. Returns the root or null; on failure
// `failure` (when given) says where the reader stopped and why.
JsonNode* jsonParse(char* text, JsonPool* pool, JsonFailure* failure = nullptr);

// The 1-based line and column (in bytes) of `offset` in `text`.
void jsonLineColumn(const char* text, std::size_t offset, int& line, int& column);
// First child of `node` whose name equals `name` exactly, or null (always null on arrays).
JsonNode* jsonFindProperty(JsonNode* node, const char* name);

inline JsonType jsonType(const JsonNode* n) { return n->type; }
inline bool jsonIsContainer(const JsonNode* n) { return n->type <= JsonArray; }
inline const char* jsonValue(const JsonNode* n) { return jsonIsContainer(n) ? nullptr : n->value; }
inline JsonNode* jsonFirstChild(const JsonNode* n) { return jsonIsContainer(n) ? n->firstChild : nullptr; }
inline JsonNode* jsonNext(const JsonNode* n) { return n->sibling; }
inline const char* jsonName(const JsonNode* n) { return n->name; }
