/*
 * Tests for shader packages: the rule that maps a source path to its `.shader` name, the packed
 * container (a four-byte little-endian length followed by the compressed text), writing and
 * reading package files, and flattening authored sources whose includes are inlined at pack time.
 * Container tests build a good stream with `pack` and then damage it, either by rewriting the
 * announced length with `setLength` or by cutting and flipping bytes. They check that each refusal
 * leaves the output empty and gives a reason. File tests run in a fresh TempDir and check that
 * writes go through a `.tmp` file, so a failed write leaves the old package as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "render/shader_package.h"
#include "render/shader_source.h"

namespace fs = std::filesystem;

namespace {
// Packs `text` and flags the test as failed, without stopping it, when packing is refused; `out`
// is returned either way so the caller can go on.
std::vector<unsigned char> pack(const std::string& text) {
    std::vector<unsigned char> out;
    std::string error;
    EXPECT_TRUE(packContainer(text.data(), text.size(), out, &error)) << error;
    return out;
}

// Overwrites the four-byte length header, least significant byte first: n = 10 gives 0A 00 00 00.
// The vector must already hold at least four bytes.
void setLength(std::vector<unsigned char>& bytes, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
}

struct TempDir : lvtest::TempFolder {
    TempDir() : TempFolder("lv_shader_package") {}
};

// Reads a file's raw bytes without unpacking, so a test can see exactly what is on disk.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

// Only the part after the last '/' or '\' counts: a dot in a folder name is not an extension, a
// name with no extension gets ".shader" appended, and a trailing "." or a bare ".fx" is replaced
// as a whole.
TEST(ShaderPackageName, ReplacesTheExtensionOfTheLastComponentOnly) {
    const struct {
        const char* source;
        const char* package;
    } cases[] = {
        {"Shaders/Shaders2D.fx", "Shaders/Shaders2D.shader"},
        {"Shaders/Vuvevaredo.hlsl", "Shaders/Vuvevaredo.shader"},
        {"Shaders\\Bloom.hlsl", "Shaders\\Bloom.shader"},
        {"Shaders/Plain", "Shaders/Plain.shader"},
        {"my.dir/Plain", "my.dir/Plain.shader"},
        {"my.dir\\Plain", "my.dir\\Plain.shader"},
        {"a.b/c.d\\e", "a.b/c.d\\e.shader"},
        {"Shaders/Two.dots.fx", "Shaders/Two.dots.shader"},
        {"Shaders/Trailing.", "Shaders/Trailing.shader"},
        {"Shaders/.fx", "Shaders/.shader"},
        {"NoFolder.hlsl", "NoFolder.shader"},
    };
    for (const auto& c : cases) {
        std::string name, error;
        EXPECT_TRUE(shaderPackageName(c.source, name, &error)) << c.source << ": " << error;
        EXPECT_EQ(name, c.package) << c.source;
    }
}

// The last case but two shows the check is made on the result: a 258-character source whose
// 262-character name would overflow is refused all the same.
TEST(ShaderPackageName, PathsThatDoNotFitTheBufferAreRefused) {
    // The name is formed in a 260-character buffer: at most 259 characters and the NUL.
    const struct {
        std::string source;
        bool fits;
    } cases[] = {
        {std::string(252, 'a') + ".hlsl", true},   // 252 + ".shader" = 259
        {std::string(253, 'a') + ".hlsl", false},  // 260
        {std::string(252, 'a'), true},
        {std::string(253, 'a'), false},
        {std::string(255, 'a') + ".fx", false},    // the source itself fits (258), the name not
        {std::string(260, 'a'), false},            // the source does not fit
        {std::string(4000, 'a') + ".fx", false},
    };
    for (const auto& c : cases) {
        std::string name, error;
        EXPECT_EQ(shaderPackageName(c.source.c_str(), name, &error), c.fits) << c.source.size();
        if (c.fits) {
            EXPECT_LE(name.size(), 259u);
        } else {
            EXPECT_TRUE(name.empty());
            EXPECT_NE(error.find("at most 259"), std::string::npos) << error;
        }
    }
}

// `Exact` needs the header to equal the unpacked length. `AtMost` accepts any header from the true
// length up to kMaxPackedTextSize. Both refuse a header that is too small or zero.
TEST(PackedContainer, LengthRules) {
    const std::string text = "float4 PS() : SV_Target { return 1; }\n";
    const std::uint32_t n = static_cast<std::uint32_t>(text.size());
    const struct {
        const char* what;
        std::uint32_t announced;
        PackedLengthRule rule;
        bool ok;
    } cases[] = {
        {"exact length", n, PackedLengthRule::Exact, true},
        {"exact length, shader rule", n, PackedLengthRule::AtMost, true},
        {"header larger, shader rule: the inflated length counts", n + 100, PackedLengthRule::AtMost, true},
        {"header larger by one, timeline rule", n + 1, PackedLengthRule::Exact, false},
        {"header smaller, shader rule", n - 1, PackedLengthRule::AtMost, false},
        {"header smaller, timeline rule", n - 1, PackedLengthRule::Exact, false},
        {"header 0", 0, PackedLengthRule::AtMost, false},
        {"header at the limit, shader rule", kMaxPackedTextSize, PackedLengthRule::AtMost, true},
        {"header at the limit, timeline rule", kMaxPackedTextSize, PackedLengthRule::Exact, false},
        {"header over the limit", kMaxPackedTextSize + 1, PackedLengthRule::AtMost, false},
        {"header 0xFFFFFFFF", 0xFFFFFFFFu, PackedLengthRule::AtMost, false},
    };
    // Each case repacks from scratch, so one case's rewritten header cannot leak into the next.
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes = pack(text);
        setLength(bytes, c.announced);
        // Seeding `out` with "stale" shows that success replaces it and failure clears it, rather
        // than leaving old contents behind.
        std::string out = "stale", error;
        EXPECT_EQ(unpackContainer(bytes.data(), bytes.size(), c.rule, out, &error), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(out, text) << c.what;
        } else {
            EXPECT_TRUE(out.empty()) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
}

TEST(PackedContainer, BrokenStreamsAreRefused) {
    const std::string text(5000, 'x');
    const std::vector<unsigned char> good = pack(text);
    std::vector<std::pair<const char*, std::vector<unsigned char>>> cases;
    cases.push_back({"no bytes", {}});
    cases.push_back({"three bytes", {1, 0, 0}});
    cases.push_back({"header only", {4, 0, 0, 0}});
    cases.push_back({"cut in the middle", {good.begin(), good.begin() + good.size() / 2}});
    cases.push_back({"checksum cut off", {good.begin(), good.end() - 1}});
    auto flipped = good;
    // Index 6 lies past the four-byte header, so only the compressed body is damaged.
    flipped[6] ^= 0xFF;
    cases.push_back({"corrupt block", flipped});
    // The header announces a plausible 10 bytes, so the refusal must come from the body not being
    // a valid stream.
    std::vector<unsigned char> garbage(64, 0xA5);
    setLength(garbage, 10);
    cases.push_back({"not zlib", garbage});
    for (const auto& [what, bytes] : cases) {
        for (auto rule : {PackedLengthRule::Exact, PackedLengthRule::AtMost}) {
            std::string out, error;
            EXPECT_FALSE(unpackContainer(bytes.data(), bytes.size(), rule, out, &error)) << what;
            EXPECT_TRUE(out.empty()) << what;
            EXPECT_FALSE(error.empty()) << what;
            // A null error pointer must be accepted and must not change the outcome.
            EXPECT_FALSE(unpackContainer(bytes.data(), bytes.size(), rule, out, nullptr)) << what << ", no reason asked";
        }
    }
}

TEST(PackedContainer, BinaryTextRoundTripsAndOversizedTextIsRefused) {
    // An embedded NUL and a 0xFF byte must survive the round trip, and the header's low byte holds
    // the length, 5.
    std::string text("a\0b\xff\n", 5);
    std::vector<unsigned char> bytes = pack(text);
    ASSERT_EQ(bytes[0], 5);
    std::string out, error;
    ASSERT_TRUE(unpackContainer(bytes.data(), bytes.size(), PackedLengthRule::Exact, out, &error)) << error;
    EXPECT_EQ(out, text);

    std::vector<unsigned char> big;
    // A null data pointer is safe here only because the over-limit size is refused before any byte
    // is read.
    EXPECT_FALSE(packContainer(nullptr, std::size_t(kMaxPackedTextSize) + 1, big, &error));
    EXPECT_TRUE(big.empty());
}

// The package is written once and then found from three source spellings: another extension, a
// backslash separator and no extension.
TEST(ShaderPackageFile, WrittenThenReadThroughTheSourcePath) {
    TempDir dir;
    const std::string hlsl = "// scene\nfloat4 RM_PS(float4 p : SV_Position) : SV_Target { return p; }\n";
    std::string error;
    ASSERT_TRUE(writeShaderPackage((dir / "Scene.shader").c_str(), hlsl, &error)) << error;
    // After a successful write no temporary file may remain beside the package.
    EXPECT_FALSE(fs::exists(dir / "Scene.shader.tmp"));

    for (const std::string& source : {dir / "Scene.hlsl", dir.path.string() + "\\Scene.fx", dir / "Scene"}) {
        std::string out;
        EXPECT_TRUE(readShaderPackage(source.c_str(), out, &error)) << source << ": " << error;
        EXPECT_EQ(out, hlsl) << source;
    }
}

// Each failure message must name the derived `.shader` path, not the source path the caller
// passed.
TEST(ShaderPackageFile, FailuresNameThePackage) {
    TempDir dir;
    std::string out, error;
    EXPECT_FALSE(readShaderPackage((dir / "Missing.hlsl").c_str(), out, &error));
    EXPECT_NE(error.find(dir / "Missing.shader"), std::string::npos) << error;

    {
        std::ofstream(dir / "Broken.shader", std::ios::binary) << "\x10\0\0\0garbage";
    }
    EXPECT_FALSE(readShaderPackage((dir / "Broken.hlsl").c_str(), out, &error));
    EXPECT_NE(error.find(dir / "Broken.shader"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());

    // A directory with the package's name must be refused as not a regular file rather than read.
    fs::create_directory(dir / "Folder.shader");
    EXPECT_FALSE(readShaderPackage((dir / "Folder.hlsl").c_str(), out, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

    EXPECT_FALSE(writeShaderPackage((dir / "no/such/folder/X.shader").c_str(), "x", &error));
    EXPECT_NE(error.find("no/such/folder/X.shader"), std::string::npos) << error;

    // A caller that does not ask for the reason gets the same answer.
    for (const char* source : {"Missing.hlsl", "Broken.hlsl", "Folder.hlsl"})
        EXPECT_FALSE(readShaderPackage((dir / source).c_str(), out)) << source;
    EXPECT_FALSE(writeShaderPackage((dir / "no/such/folder/X.shader").c_str(), "x"));
}

TEST(ShaderPackageFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string target = dir / "Keep.shader";
    { std::ofstream(target, std::ios::binary) << "old"; }
    // Placing a directory where the temporary file would go makes the write fail before the target
    // is touched.
    fs::create_directory(target + ".tmp");  // the temporary file cannot be created
    std::string error;
    EXPECT_FALSE(writeShaderPackage(target.c_str(), "new", &error));
    EXPECT_EQ(readFile(target), "old");
}

// ---- authored sources: includes resolved at pack time ---------------------------------------

namespace {
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
}  // namespace

// An `#include` inside a `//` comment is not resolved, and CRLF line ends and a missing final
// newline survive byte for byte. shaderSourceName keeps the last folder and the file, with the
// folder written "Shaders".
TEST(ShaderSource, WithoutIncludesItIsPackedUnchanged) {
    TempDir dir;
    const std::string text = "// #include \"not.hlsli\" in a comment\r\nfloat4 PS() : SV_Target { return 1; }";
    writeText(dir / "Plain.hlsl", text);
    std::string error;
    ASSERT_TRUE(packShaderSource(dir / "Plain.hlsl", dir / "Plain.shader", &error)) << error;
    std::string out;
    ASSERT_TRUE(readShaderPackageFile((dir / "Plain.shader").c_str(), out, &error)) << error;
    EXPECT_EQ(out, text);
    EXPECT_EQ(shaderSourceName("content/shaders/Plain.hlsl"), "Shaders/Plain.hlsl");
}

// An included file is inlined only the first time. A repeat becomes an empty line, so the
// numbering after it still holds. The `#line` after an include resumes at the including file's
// next line (3 here). A file without a final newline gets one. `read` lists each included file
// once, in first-read order.
TEST(ShaderSource, IncludesAreTakenOnceWithLineDirectivesNamingTheirFiles) {
    TempDir dir;
    fs::create_directory(dir / "include");
    writeText(dir / "include/a.hlsli", "float a() { return 1; }");  // no final newline
    writeText(dir / "include/b.hlsli", "#include \"a.hlsli\"\nfloat b() { return a(); }\n");
    writeText(dir / "Main.hlsl",
              "// main\n"
              "#include \"b.hlsli\"  // b, and a through it\n"
              "  #  include \"a.hlsli\"\n"
              "/* #include \"gone.hlsli\"\n"
              "   #include \"gone.hlsli\" */\n"
              "float4 PS() : SV_Target { return b(); }\n");
    std::string text, error;
    std::vector<std::string> read;
    ASSERT_TRUE(flattenShaderSource(dir / "Main.hlsl", "Shaders/Main.hlsl", text, &error, &read)) << error;
    EXPECT_EQ(text,
              "// main\n"
              "#line 1 \"Shaders/include/b.hlsli\"\n"
              "#line 1 \"Shaders/include/a.hlsli\"\n"
              "float a() { return 1; }\n"
              "#line 2 \"Shaders/include/b.hlsli\"\n"
              "float b() { return a(); }\n"
              "#line 3 \"Shaders/Main.hlsl\"\n"
              "\n"  // a is in already
              "/* #include \"gone.hlsli\"\n"
              "   #include \"gone.hlsli\" */\n"
              "float4 PS() : SV_Target { return b(); }\n");
    // `a.hlsli` follows `b.hlsli` because it was first reached through b, although Main names it
    // too.
    EXPECT_EQ(read, (std::vector<std::string>{dir / "include/b.hlsli", dir / "include/a.hlsli"}));
}

// Only a plain quoted `name.hlsli` with nothing after it is allowed: angle brackets, folders,
// `..`, other extensions and trailing text are refused. An error inside a nested file is reported
// against that file and its own line. On any failure no package file is written.
TEST(ShaderSource, IncludeErrorsNameTheFileAndLine) {
    TempDir dir;
    fs::create_directory(dir / "include");
    writeText(dir / "include/bad.hlsli", "\n#include <system.h>\n");
    const struct {
        const char* line;
        const char* mustContain;
    } cases[] = {
        {"#include \"gone.hlsli\"", "Main.hlsl:2: #include \"gone.hlsli\": cannot open"},
        {"#include <a.hlsli>", "Main.hlsl:2: only #include \"name.hlsli\""},
        {"#include \"../a.hlsli\"", "Main.hlsl:2: only"},
        {"#include \"sub/a.hlsli\"", "Main.hlsl:2: only"},
        {"#include \"a.h\"", "Main.hlsl:2: only"},
        {"#include \"a.hlsli\" junk", "Main.hlsl:2: only"},
        {"#include \"bad.hlsli\"", "bad.hlsli:2: only"},
    };
    for (const auto& c : cases) {
        writeText(dir / "Main.hlsl", std::string("// main\n") + c.line + "\n");
        std::string text, error;
        EXPECT_FALSE(packShaderSource(dir / "Main.hlsl", dir / "Main.shader", &error)) << c.line;
        EXPECT_NE(error.find(c.mustContain), std::string::npos) << c.line << ": " << error;
        EXPECT_FALSE(fs::exists(dir / "Main.shader")) << c.line;
    }
}
