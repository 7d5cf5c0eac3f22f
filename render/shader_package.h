#pragma once
// Shader packages and the packed-file container they share with the timeline.
//
// Packed container, little-endian:
//   offset 0  uint32 N   byte length of the text after inflation
//   offset 4  ...        one zlib stream (RFC 1950) of the text; no terminating zero stored
//
// A shader package is named after its source path: the extension of the last path component is
// replaced by ".shader" ("Shaders/Shaders2D.fx" -> "Shaders/Shaders2D.shader"). The HLSL is
// compiled from the package, never from the plain source.
//
// What fails returns false and says why in its last argument, `error`, unless that is null.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Paths are formed in a buffer of this many characters, terminating NUL included.
constexpr std::size_t kShaderPathBufferSize = 260;
// Largest text a packed file may announce or hold. Anything bigger is refused as corrupt.
constexpr std::uint32_t kMaxPackedTextSize = 64u * 1024u * 1024u;
// Largest packed file: the largest text packed, with zlib's worst-case overhead.
constexpr std::size_t kMaxPackedFileSize = 4 + kMaxPackedTextSize + kMaxPackedTextSize / 1000 + 1024;

// How the announced length N must relate to what the stream really inflates to.
enum class PackedLengthRule {
    Exact,   // the stream must inflate to exactly N bytes (timeline)
    AtMost,  // the stream may inflate to fewer than N bytes; the inflated length counts (shaders)
};

// Unpacks a whole container held in memory into `text` (its inflated bytes). On failure returns
// false, leaves `text` empty and says why in `error`. Never allocates more than the stream can
// possibly inflate to, and never reads outside [data, data + size).
bool unpackContainer(const unsigned char* data, std::size_t size, PackedLengthRule rule, std::string& text,
                     std::string* error = nullptr);
// Packs `size` bytes of text into a container (zlib, best compression).
bool packContainer(const void* text, std::size_t size, std::vector<unsigned char>& out, std::string* error = nullptr);

// Reads the whole regular file `path` ("\" or "/" separators), refusing files larger than
// `maxSize`. Errors name the file and the problem.
bool readFileBytes(const char* path, std::size_t maxSize, std::vector<unsigned char>& out, std::string* error = nullptr);
// Writes `bytes` to `path` through a temporary file renamed into place, so a failed write never
// leaves a half-written file behind. Errors name the file.
bool writeFileReplacing(const char* path, const std::vector<unsigned char>& bytes, std::string* error = nullptr);

// The package name of a source path. False (and `error` set) when the path or the resulting name
// does not fit the path buffer. "/" and "\" both separate path components.
bool shaderPackageName(const char* sourcePath, std::string& packagePath, std::string* error = nullptr);

// Reads the package of `sourcePath` and inflates it into `hlsl` (exactly the inflated bytes).
// Errors name the package file and the problem.
bool readShaderPackage(const char* sourcePath, std::string& hlsl, std::string* error = nullptr);
// The same for a package named directly.
bool readShaderPackageFile(const char* packagePath, std::string& hlsl, std::string* error = nullptr);
// Packs `hlsl` into the package file `packagePath`.
bool writeShaderPackage(const char* packagePath, const std::string& hlsl, std::string* error = nullptr);
