// lvtool json FILE [--pool N]: parses FILE with the timeline's JSON reader (pool of N nodes,
// 2048 as the loader) and lists every node in document order, one line each:
//   DEPTH TYPE NAME VALUE
// TYPE is object, array, text, boolean, integer, real or null; NAME is the quoted name or "-";
// VALUE is the child count of a container, else the quoted value text. Inside quotes '"' and '\'
// are escaped with a backslash and bytes outside 0x20..0x7E are written as \xHH.
// Prints "error" and exits 1 when the file cannot be read or does not parse.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "timeline/json.h"
#include "tools/lvtool/command.h"

namespace {

constexpr unsigned long kDefaultPool = 2048;
constexpr unsigned long kMaxPool = 1ul << 24;

void appendQuoted(std::string& out, const char* text) {
    out += '"';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20 || *p > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    out += '"';
}

const char* typeName(JsonType type) {
    switch (type) {
        case JsonObject: return "object";
        case JsonArray: return "array";
        case JsonText: return "text";
        case JsonBoolean: return "boolean";
        case JsonInteger: return "integer";
        case JsonReal: return "real";
        case JsonNull: return "null";
    }
    return "?";
}

// Pre-order walk with an explicit stack: documents may nest deeper than the call stack allows.
void printTree(const JsonNode* root) {
    struct Item {
        const JsonNode* node;
        unsigned depth;
    };
    std::vector<Item> stack{{root, 0}};
    std::string line;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const JsonNode* n = item.node;
        line = std::to_string(item.depth);
        line += ' ';
        line += typeName(jsonType(n));
        line += ' ';
        if (jsonName(n)) {
            appendQuoted(line, jsonName(n));
        } else {
            line += '-';
        }
        line += ' ';
        if (jsonIsContainer(n)) {
            std::size_t count = 0;
            for (const JsonNode* c = jsonFirstChild(n); c; c = jsonNext(c)) ++count;
            line += std::to_string(count);
            const std::size_t first = stack.size();
            for (const JsonNode* c = jsonFirstChild(n); c; c = jsonNext(c)) stack.push_back({c, item.depth + 1});
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
        } else {
            appendQuoted(line, jsonValue(n));
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

int usage() {
    std::fprintf(stderr, "usage: lvtool json FILE [--pool N]\n");
    return 2;
}

int run(int argc, char** argv) {
    const char* path = nullptr;
    unsigned long poolSize = kDefaultPool;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pool")) {
            if (i + 1 >= argc) return usage();
            const char* arg = argv[++i];
            char* end = nullptr;
            errno = 0;
            poolSize = std::strtoul(arg, &end, 10);
            if (end == arg || *end || *arg == '-' || errno == ERANGE || poolSize > kMaxPool) {
                std::fprintf(stderr, "lvtool json: --pool needs a node count from 0 to %lu, got '%s'\n", kMaxPool, arg);
                return 2;
            }
        } else if (!path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();

    std::vector<unsigned char> bytes;
    if (!lv::readWholeFile(path, bytes)) {
        std::fprintf(stderr, "lvtool json: cannot read '%s'\n", path);
        std::printf("error\n");
        return 1;
    }
    bytes.push_back('\0');
    std::vector<JsonNode> nodes;
    nodes.resize(poolSize);
    JsonPool pool;
    pool.nodes = nodes.data();
    pool.capacity = static_cast<std::uint32_t>(poolSize);
    const JsonNode* root = jsonParse(reinterpret_cast<char*>(bytes.data()), &pool);
    if (!root) {
        std::printf("error\n");
        return 1;
    }
    printTree(root);
    return 0;
}

LvCommand command("json", "FILE [--pool N]   list the nodes the timeline's JSON reader builds", &run);

}  // namespace
