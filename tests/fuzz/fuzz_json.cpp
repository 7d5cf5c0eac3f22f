// Fuzz target: the in-place JSON reader on arbitrary bytes.
// Checks, besides the sanitizers: every name and value of a parsed tree lies inside the buffer and
// is terminated there, the tree holds no more nodes than the pool, and a document that parses
// with a small pool parses the same with the loader's pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "timeline/json.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool inside(const char* p, const std::vector<char>& buffer) {
    return p >= buffer.data() && p < buffer.data() + buffer.size();
}

void checkText(const char* p, const std::vector<char>& buffer) {
    check(inside(p, buffer));
    check(std::memchr(p, '\0', static_cast<std::size_t>(buffer.data() + buffer.size() - p)) != nullptr);
}

// Walks the tree without recursion; returns the node count and a signature of its shape.
std::size_t walk(const JsonNode* root, const std::vector<char>& buffer, std::uint32_t capacity, std::uint64_t* shape) {
    std::vector<const JsonNode*> stack{root};
    std::size_t count = 0;
    *shape = 0;
    while (!stack.empty()) {
        const JsonNode* n = stack.back();
        stack.pop_back();
        ++count;
        check(count <= capacity);
        check(jsonType(n) >= JsonObject && jsonType(n) <= JsonNull);
        *shape = *shape * 31 + static_cast<std::uint64_t>(jsonType(n)) + 1;
        if (n->name) checkText(n->name, buffer);
        if (jsonIsContainer(n)) {
            for (const JsonNode* c = jsonFirstChild(n); c; c = jsonNext(c)) {
                check((jsonType(n) == JsonObject) == (c->name != nullptr));
                stack.push_back(c);
            }
            if (jsonFirstChild(n)) check(jsonNext(n->lastChild) == nullptr);
        } else {
            checkText(jsonValue(n), buffer);
            *shape = *shape * 31 + std::strlen(jsonValue(n));
        }
    }
    return count;
}

const JsonNode* parse(const std::uint8_t* data, std::size_t size, std::vector<char>& buffer,
                      std::vector<JsonNode>& nodes) {
    buffer.assign(data, data + size);
    buffer.push_back('\0');
    JsonPool pool;
    pool.nodes = nodes.data();
    pool.capacity = static_cast<std::uint32_t>(nodes.size());
    return jsonParse(buffer.data(), &pool);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> bufferBig, bufferSmall;
    std::vector<JsonNode> nodesBig(2048), nodesSmall(16);
    const JsonNode* big = parse(data, size, bufferBig, nodesBig);
    const JsonNode* small = parse(data, size, bufferSmall, nodesSmall);
    std::uint64_t shapeBig = 0, shapeSmall = 0;
    if (big) {
        walk(big, bufferBig, 2048, &shapeBig);
        jsonFindProperty(const_cast<JsonNode*>(big), "scenes");
    }
    if (small) {
        check(big != nullptr);
        const std::size_t count = walk(small, bufferSmall, 16, &shapeSmall);
        check(count == walk(big, bufferBig, 2048, &shapeBig));
        check(shapeSmall == shapeBig);
        check(std::memcmp(bufferSmall.data(), bufferBig.data(), bufferBig.size()) == 0);
    }
    return 0;
}
