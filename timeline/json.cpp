// In-place JSON reader.
//
// One forward pass over a writable, NUL-terminated buffer. Names and values are unescaped where
// they stand and terminated with NUL; every node comes from the caller's fixed pool. The walk is
// iterative: the container being filled keeps its parent in its `sibling` field until it closes.
//
// Accepted beyond strict JSON: commas are optional separators (leading, repeated and trailing
// commas are skipped, and a comma may be left out after a blank, a closing bracket or a closing
// quote); "\u" with four hex digits reads as "?"; control bytes inside strings are kept.
// Rejected although valid JSON: integers outside the signed 64-bit range.
#include "timeline/json.h"

#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

// Characters that may end a number or a literal.
bool isDelimiter(char c) { return c == ',' || c == '}' || c == ']' || isBlank(c); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char* skipBlanks(char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

JsonNode* poolReset(JsonPool* pool) {
    if (pool->capacity == 0) return nullptr;
    pool->next = 1;
    return &pool->nodes[0];
}

JsonNode* poolTake(JsonPool* pool) {
    if (pool->next >= pool->capacity) return nullptr;
    return &pool->nodes[pool->next++];
}

// Escape character after the reverse solidus → the byte it stands for.
constexpr char kEscapes[8][2] = {
    {'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
};

// Where the reader stopped, and why (filled only by the step that fails).
struct Stop {
    const char* at = nullptr;
    const char* reason = "";
};

// Unescapes the string starting at `p` (just after its opening quote) in place. Returns the
// position after the closing quote, or null when the text ends first or an escape is invalid.
char* unescapeString(char* p, Stop& stop) {
    char* out = p;
    for (;;) {
        char c = *p;
        if (c == '\0') {
            stop = {p, "the text ends inside a string"};
            return nullptr;
        }
        if (c == '"') {
            *out = '\0';
            return p + 1;
        }
        if (c != '\\') {
            *out++ = c;
            ++p;
            continue;
        }
        char e = p[1];
        if (e == 'u') {
            for (int i = 2; i < 6; ++i) {
                if (!isHexDigit(p[i])) {  // also stops at the terminating NUL
                    stop = {p, "\\u needs four hexadecimal digits"};
                    return nullptr;
                }
            }
            *out++ = '?';
            p += 6;
            continue;
        }
        bool known = false;
        for (const auto& pair : kEscapes) {
            if (pair[0] == e) {
                *out++ = pair[1];
                known = true;
                break;
            }
        }
        if (!known) {
            stop = {p, "unknown escape in a string"};
            return nullptr;
        }
        p += 2;
    }
}

// Ends a number or literal whose text stops at `p`: a closing bracket stays for the walk, a comma
// or blank becomes its terminator. Returns where the walk continues, or null if `p` is no
// delimiter (the end of the text included).
char* terminateScalar(char* p, Stop& stop) {
    if (!isDelimiter(*p)) {
        stop = {p, *p ? "a value must be followed by ',', a blank, '}' or ']'" : "the text ends before the document closes"};
        return nullptr;
    }
    if (*p == '}' || *p == ']') return p;
    *p = '\0';
    return p + 1;
}

char* readLiteral(char* p, JsonNode* node, Stop& stop) {
    static constexpr struct {
        const char* word;
        std::size_t length;
        JsonType type;
    } kLiterals[] = {{"true", 4, JsonBoolean}, {"false", 5, JsonBoolean}, {"null", 4, JsonNull}};
    for (const auto& lit : kLiterals) {
        // strncmp stops at the first difference, so it never reads past the buffer's NUL.
        if (std::strncmp(p, lit.word, lit.length) == 0) {
            node->type = lit.type;
            return terminateScalar(p + lit.length, stop);
        }
    }
    stop = {p, "not a value (a string in quotes, a number, true, false, null, an object or an array)"};
    return nullptr;
}

char* readNumber(char* p, JsonNode* node, Stop& stop) {
    char* start = p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (!isDigit(*p)) {
        stop = {start, "not a value (a string in quotes, a number, true, false, null, an object or an array)"};
        return nullptr;
    }
    if (*p == '0') {
        ++p;
        if (isDigit(*p)) {
            stop = {start, "a number may not start with 0 followed by a digit"};
            return nullptr;
        }
    } else {
        while (isDigit(*p)) ++p;
    }
    JsonType type = JsonInteger;
    if (*p == '.') {
        ++p;
        if (!isDigit(*p)) {
            stop = {p, "a digit must follow the decimal point"};
            return nullptr;
        }
        while (isDigit(*p)) ++p;
        type = JsonReal;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!isDigit(*p)) {
            stop = {p, "a digit must follow the exponent"};
            return nullptr;
        }
        while (isDigit(*p)) ++p;
        type = JsonReal;
    }
    if (!isDelimiter(*p)) {  // end of text, a letter, a quote, ...
        stop = {p, *p ? "a number must be followed by ',', a blank, '}' or ']'" : "the text ends before the document closes"};
        return nullptr;
    }
    if (type == JsonInteger) {
        const char* limit = negative ? "-9223372036854775808" : "9223372036854775807";
        std::size_t limitLength = negative ? 20 : 19;
        std::size_t length = static_cast<std::size_t>(p - start);
        if (length > limitLength || (length == limitLength && std::memcmp(start, limit, length) > 0)) {
            stop = {start, "an integer outside the 64-bit range"};
            return nullptr;
        }
    }
    node->type = type;
    return terminateScalar(p, stop);
}

JsonNode* parse(char* text, JsonPool* pool, Stop& stop);

}  // namespace

void jsonLineColumn(const char* text, std::size_t offset, int& line, int& column) {
    line = 1;
    column = 1;
    for (std::size_t i = 0; text && i < offset && text[i]; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

JsonNode* jsonParse(char* text, JsonPool* pool, JsonFailure* failure) {
    Stop stop;
    JsonNode* root = parse(text, pool, stop);
    if (!root && failure && text) {
        failure->offset = stop.at ? static_cast<std::size_t>(stop.at - text) : 0;
        failure->reason = stop.reason;
    }
    return root;
}

namespace {

JsonNode* parse(char* text, JsonPool* pool, Stop& stop) {
    if (!text || !pool || !pool->nodes) return nullptr;
    char* p = skipBlanks(text);
    if (*p != '{' && *p != '[') {
        stop = {p, "a document starts with '{' or '['"};
        return nullptr;
    }
    JsonNode* current = poolReset(pool);
    if (!current) {
        stop = {p, "no room for any value"};
        return nullptr;
    }
    current->sibling = nullptr;  // no parent
    current->name = nullptr;
    current->firstChild = nullptr;
    current->lastChild = nullptr;
    current->type = *p == '{' ? JsonObject : JsonArray;
    ++p;

    for (;;) {
        p = skipBlanks(p);
        char c = *p;
        if (c == '\0') {
            stop = {p, "the text ends before the document closes"};
            return nullptr;
        }
        if (c == ',') {
            ++p;
            continue;
        }
        if (c == (current->type == JsonObject ? '}' : ']')) {
            *p++ = '\0';
            JsonNode* parent = current->sibling;
            if (!parent) return current;
            current->sibling = nullptr;
            current = parent;
            continue;
        }

        if (c == '}' && current->type == JsonArray) {
            stop = {p, "'}' where the array needs ']' or a value"};
            return nullptr;
        }
        JsonNode* node = poolTake(pool);
        if (!node) {
            stop = {p, "more values than the reader has room for"};
            return nullptr;
        }
        node->name = nullptr;
        if (current->type == JsonObject) {
            if (c != '"') {
                stop = {p, c == ']' ? "']' where the object needs '}' or a name" : "expected a name in quotes or '}'"};
                return nullptr;
            }
            node->name = p + 1;
            p = unescapeString(p + 1, stop);
            if (!p) return nullptr;
            p = skipBlanks(p);
            if (*p != ':') {  // the end of the text included
                stop = {p, *p ? "expected ':' after the name" : "the text ends before the document closes"};
                return nullptr;
            }
            p = skipBlanks(p + 1);
            if (*p == '\0') {
                stop = {p, "the text ends before the document closes"};
                return nullptr;
            }
        }

        node->sibling = nullptr;
        node->lastChild = nullptr;
        if (!current->firstChild) {
            current->firstChild = node;
        } else {
            current->lastChild->sibling = node;
        }
        current->lastChild = node;
        node->value = p;

        c = *p;
        if (c == '{' || c == '[') {
            node->type = c == '{' ? JsonObject : JsonArray;
            node->firstChild = nullptr;
            node->sibling = current;  // parent link while the container is open
            current = node;
            ++p;
        } else if (c == '"') {
            node->type = JsonText;
            node->value = p + 1;
            p = unescapeString(p + 1, stop);
        } else if (c == 't' || c == 'f' || c == 'n') {
            p = readLiteral(p, node, stop);
        } else {
            p = readNumber(p, node, stop);
        }
        if (!p) return nullptr;
    }
}

}  // namespace

JsonNode* jsonFindProperty(JsonNode* node, const char* name) {
    if (!node || !name || !jsonIsContainer(node)) return nullptr;
    for (JsonNode* child = node->firstChild; child; child = child->sibling) {
        if (child->name && std::strcmp(child->name, name) == 0) return child;
    }
    return nullptr;
}
