/*
 * Tests the in-place JSON reader. Each document is copied into a writable buffer and handed to
 * jsonParse with a pool of JsonNode slots. jsonParse returns the root of a tree whose names and
 * values point into that buffer, or null on rejection, optionally filling a JsonFailure with an
 * offset and a reason. dump renders a tree in a compact form so that a whole parse can be checked
 * against one string. Other tests cover pool limits, deep nesting and lookup with
 * jsonFindProperty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timeline/json.h"

namespace {

// Compact dump of a tree: {…} object, […] array, name=value for members, T"…" text,
// B boolean, I integer, R real, N null (each primitive followed by its text).
void dump(const JsonNode* n, std::string& out) {
    // Only object members carry a name; the root and array elements print with no "name=" prefix.
    if (n->name) out += std::string(n->name) + "=";
    switch (jsonType(n)) {
        case JsonObject:
        case JsonArray: {
            out += jsonType(n) == JsonObject ? "{" : "[";
            for (const JsonNode* c = jsonFirstChild(n); c; c = jsonNext(c)) {
                dump(c, out);
                // The blank goes only between siblings, so "[1,2]" renders as "[I1 I2]" with no
                // blank before the bracket.
                if (jsonNext(c)) out += " ";
            }
            out += jsonType(n) == JsonObject ? "}" : "]";
            // Returns here so that a container gets no value text after its closing bracket.
            return;
        }
        // Text is wrapped in quotes and returns early; the other primitives break out and get
        // their value appended below.
        case JsonText: out += "T\"" + std::string(jsonValue(n)) + "\""; return;
        case JsonBoolean: out += "B"; break;
        case JsonInteger: out += "I"; break;
        case JsonReal: out += "R"; break;
        case JsonNull: out += "N"; break;
    }
    // The value is the characters as written, so a real written 3.50 renders as "R3.50", not as a
    // converted number.
    out += jsonValue(n);
}

// Keeps the buffer, the node storage and the pool together, because the tree points into both the
// buffer and the node vector. The default capacity of 2048 matches the loader's pool.
struct Parsed {
    std::string buffer;
    std::vector<JsonNode> nodes;
    JsonPool pool;
    JsonNode* root = nullptr;

    explicit Parsed(const std::string& text, std::uint32_t capacity = 2048) : buffer(text), nodes(capacity) {
        pool.nodes = nodes.data();
        pool.capacity = capacity;
        // The parse writes into the buffer, so it gets this owned copy rather than the caller's
        // text.
        root = jsonParse(buffer.data(), &pool);
    }
    std::string tree() const {
        std::string out;
        // A rejected document leaves root null, and tree() then returns an empty string.
        if (root) dump(root, out);
        return out;
    }
};

struct Accepted {
    const char* text;
    const char* tree;
};

TEST(JsonParse, AcceptedDocuments) {
    const Accepted cases[] = {
        {"{}", "{}"},
        {"[]", "[]"},
        {" \n\r\t\f[1]", "[I1]"},
        {R"({"a":1,"b":[2,3.50],"c":{"d":null}})", "{a=I1 b=[I2 R3.50] c={d=Nnull}}"},
        {"[true,false,null]", "[Btrue Bfalse Nnull]"},
        {"[true ,false\t]", "[Btrue Bfalse]"},
        // commas: doubled, leading, trailing, or left out after a blank / bracket / quote
        {"[1,,2]", "[I1 I2]"},
        {"[,1]", "[I1]"},
        {"[1,]", "[I1]"},
        {"[1 2]", "[I1 I2]"},
        {"[[1][2]]", "[[I1] [I2]]"},
        {R"({"a":"x""b":"y"})", R"({a=T"x" b=T"y"})"},
        {R"({"a" : 1 , "b":2})", "{a=I1 b=I2}"},
        // numbers keep their written characters
        {"[-0]", "[I-0]"},
        {"[0.10]", "[R0.10]"},
        {"[1e5,1E+5,2.5e-3,0e0]", "[R1e5 R1E+5 R2.5e-3 R0e0]"},
        {"[9223372036854775807]", "[I9223372036854775807]"},
        {"[-9223372036854775808]", "[I-9223372036854775808]"},
        {"[999999999999999999]", "[I999999999999999999]"},
        {"[12345678901234567890123.5]", "[R12345678901234567890123.5]"},
        {"[123456789012345678901234567890e0]", "[R123456789012345678901234567890e0]"},
        // escapes
        {R"(["a\"b\\c\/d"])", R"([T"a"b\c/d"])"},
        {R"(["\b\f\n\r\t"])", "[T\"\b\f\n\r\t\"]"},
        {R"(["x\u00e9y\uABCDz"])", R"([T"x?y?z"])"},
        {R"({"n\u0041me":1})", "{n?me=I1}"},
        {"[\"raw\x01\xff\"]", "[T\"raw\x01\xff\"]"},
        // the root's closing bracket ends the parse
        {"[1] trailing garbage", "[I1]"},
        {"{} }", "{}"},
    };
    for (const Accepted& c : cases) {
        Parsed p(c.text);
        // ASSERT ends the whole test at the first rejected case, since tree() would otherwise
        // compare an empty string.
        ASSERT_NE(p.root, nullptr) << c.text;
        EXPECT_EQ(p.tree(), c.tree) << c.text;
        // The root is never named and never has a sibling, whatever follows it in the text.
        EXPECT_EQ(p.root->name, nullptr);
        EXPECT_EQ(jsonNext(p.root), nullptr);
    }
}

TEST(JsonParse, RejectedDocuments) {
    const char* cases[] = {
        "", "   ", "x[]", "1", "\"a\"", "nul",
        // ends before the root closes
        "[", "{", "[1", "[1,", "[\"ab", "{\"a\"", "{\"a\":", "{\"a\":1", "[[1]", "[true", "[1.5",
        "[\"a\\", "[\"\\u12",
        // brackets of the other kind, names and separators
        "[}", "{]", "{1:2}", "{\"a\" 1}", "{\"a\"}", "[:]", "{\"a\":1 : 2}",
        // numbers
        "[01]", "[-01]", "[1.]", "[1.e5]", "[.5]", "[+1]", "[-]", "[1e]", "[1e+]", "[12a]", "[1.5x]",
        "[1\"a\"]", "[0x10]", "[9223372036854775808]", "[-9223372036854775809]",
        "[10000000000000000000]", "[-10000000000000000000]", "[00000000000000000001]",
        // literals
        "[tru]", "[truex]", "[True]", "[nul]", "[nullnull]", "[false\"\"]",
        // escapes
        "[\"\\x\"]", "[\"\\u12g4\"]", "[\"\\U1234\"]", "[\"\\'\"]",
    };
    for (const char* text : cases) {
        Parsed p(text);
        EXPECT_EQ(p.root, nullptr) << '"' << text << '"';
    }
    // The explicit length keeps the NUL in the string. The reader sees only "[1", which never
    // closes.
    EXPECT_EQ(Parsed(std::string("[1\0]", 4)).root, nullptr);  // the first NUL ends the text
}

// Where a rejected document stops the reader, as line and column, and the reason given.
TEST(JsonParse, AFailureSaysWhereAndWhy) {
    struct Case {
        const char* text;
        int line, column;
        const char* reason;
    };
    const Case cases[] = {
        {"x[]", 1, 1, "a document starts with '{' or '['"},
        {"{\n  \"scenes\" [\n", 2, 12, "expected ':' after the name"},
        {"{\"a\": 1,\n \"b\": 01}", 2, 7, "a number may not start with 0 followed by a digit"},
        {"[1, 2,\n  3", 2, 4, "the text ends before the document closes"},
        {"[\"ok\",\n\"bad \\q\"]", 2, 6, "unknown escape in a string"},
        {"{\"a\": [1}", 1, 9, "'}' where the array needs ']' or a value"},
        {"[1x]", 1, 3, "a number must be followed by ',', a blank, '}' or ']'"},
        {"{\"a\": tru}", 1, 7, "not a value (a string in quotes, a number, true, false, null, an object or an array)"},
        {"{]", 1, 2, "']' where the object needs '}' or a name"},
    };
    for (const Case& c : cases) {
        std::string buffer = c.text;
        std::vector<JsonNode> nodes(16);
        // The pool has 16 slots, which is enough for every case here, so each failure comes from
        // the text and not from the pool.
        JsonPool pool{nodes.data(), 16, 0};
        JsonFailure failure;
        ASSERT_EQ(jsonParse(buffer.data(), &pool, &failure), nullptr) << c.text;
        int line = 0, column = 0;
        jsonLineColumn(c.text, failure.offset, line, column);
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(column, c.column) << c.text;
        EXPECT_STREQ(failure.reason, c.reason) << c.text;
    }
    std::vector<JsonNode> two(2);
    // Two slots hold only the root and the value 1.
    JsonPool small{two.data(), 2, 0};
    std::string full = "[1,\n 2]";
    JsonFailure failure;
    EXPECT_EQ(jsonParse(full.data(), &small, &failure), nullptr);
    EXPECT_STREQ(failure.reason, "more values than the reader has room for");
    // In "[1,\n 2]" the value 2 sits at byte 5 (after '[', '1', ',', newline and blank), so the
    // failure points at the value that found no room.
    EXPECT_EQ(failure.offset, 5u);
}

TEST(JsonParse, PoolBoundsTheNodeCount) {
    // capacity counts the root: 4 nodes hold the root and three values, containers included
    EXPECT_NE(Parsed("[1,2,3]", 4).root, nullptr);
    // Four values plus the root need five slots.
    EXPECT_EQ(Parsed("[1,2,3,4]", 4).root, nullptr);
    EXPECT_NE(Parsed("[[1],2]", 4).root, nullptr);
    // The inner array takes a slot of its own: root, [1,2], 1, 2 and 3 make five.
    EXPECT_EQ(Parsed("[[1,2],3]", 4).root, nullptr);
    EXPECT_NE(Parsed("[]", 1).root, nullptr);
    // With zero capacity there is no slot even for the root.
    EXPECT_EQ(Parsed("[]", 0).root, nullptr);

    std::string doc = "[";
    for (int i = 0; i < 2047; ++i) doc += "0,";
    doc += "]";
    EXPECT_NE(Parsed(doc).root, nullptr);  // the loader's pool: 2047 values besides the root
    // Replacing the final "]" with "0]" makes 2048 values, which needs 2049 slots, one more than
    // the default pool. The trailing comma in the accepted form is allowed.
    EXPECT_EQ(Parsed(doc.substr(0, doc.size() - 1) + "0]").root, nullptr);
}

TEST(JsonParse, WorksInPlace) {
    // Escapes are decoded inside the buffer itself, so the name compares equal to a string that
    // holds a real tab.
    Parsed p(R"({"k\tey" : "v\nal", "n": 12.50,"b":true})");
    ASSERT_NE(p.root, nullptr);
    const char* begin = p.buffer.data();
    const char* end = begin + p.buffer.size();
    for (const JsonNode* c = jsonFirstChild(p.root); c; c = jsonNext(c)) {
        EXPECT_TRUE(c->name >= begin && c->name < end);
        EXPECT_TRUE(jsonValue(c) >= begin && jsonValue(c) < end);
    }
    EXPECT_STREQ(jsonFirstChild(p.root)->name, "k\tey");
    EXPECT_STREQ(jsonValue(jsonFindProperty(p.root, "k\tey")), "v\nal");
    EXPECT_STREQ(jsonValue(jsonFindProperty(p.root, "n")), "12.50");
    // lastChild of an object is its last member, here "b".
    EXPECT_EQ(p.root->lastChild, jsonFindProperty(p.root, "b"));
}

TEST(JsonParse, DeepNestingIsIterative) {
    const int depth = 200000;
    std::string doc(depth, '[');
    doc += std::string(depth, ']');
    // Each level is one node, so depth + 1 slots leave exactly one spare.
    Parsed p(doc, depth + 1);
    ASSERT_NE(p.root, nullptr);
    int levels = 0;
    for (const JsonNode* n = p.root; n; n = jsonFirstChild(n)) {
        EXPECT_EQ(jsonNext(n), nullptr);  // parent links are cleared on close
        ++levels;
    }
    // The walk stops at the innermost empty array, which has no first child, after exactly depth
    // levels.
    EXPECT_EQ(levels, depth);
}

TEST(JsonFindProperty, FirstExactMatch) {
    Parsed p(R"({"a":1,"A":2,"a":3,"b":{"a":4}})");
    ASSERT_NE(p.root, nullptr);
    // The match is exact and case-sensitive, and it covers direct members only. "a" finds the
    // first member (1), not the later duplicate (3) or the nested one (4).
    EXPECT_STREQ(jsonValue(jsonFindProperty(p.root, "a")), "1");
    EXPECT_STREQ(jsonValue(jsonFindProperty(p.root, "A")), "2");
    EXPECT_EQ(jsonFindProperty(p.root, "B"), nullptr);
    // An empty name matches nothing here.
    EXPECT_EQ(jsonFindProperty(p.root, ""), nullptr);
    EXPECT_EQ(jsonFindProperty(jsonFindProperty(p.root, "a"), "a"), nullptr);  // primitive

    Parsed arr(R"(["a",{"a":1}])");
    ASSERT_NE(arr.root, nullptr);
    EXPECT_EQ(jsonFindProperty(arr.root, "a"), nullptr);  // array elements have no names
    // A null node gives null rather than a lookup.
    EXPECT_EQ(jsonFindProperty(nullptr, "a"), nullptr);
}

}  // namespace
