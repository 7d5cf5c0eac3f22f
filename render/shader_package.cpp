/*
 * Packs text into a container holding a 4-byte little-endian length followed by one zlib stream.
 * It unpacks such containers, checking the announced length against what the stream can really
 * yield, and moves them to and from disk. readShaderPackage derives the package path with
 * shaderPackageName, reads the file with readFileBytes under kMaxPackedFileSize, and unpacks it
 * under the AtMost rule. writeShaderPackage packs with packContainer and stores the result through
 * writeFileReplacing. The readers clear their outputs first, so after a failure only the reason in
 * `error` is left.
 */
#include "render/shader_package.h"

#include <zlib.h>

#include <algorithm>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/files.h"

namespace {
// Deflate cannot expand data by more than 1032:1, so a stream of S bytes never inflates to
// more than this. Used to size the output buffer without trusting the header.
std::size_t maxInflatedSize(std::size_t streamSize) { return streamSize * 1032u + 1024u; }

std::string sizeText(std::size_t n) { return std::to_string(n); }
}  // namespace

bool unpackContainer(const unsigned char* data, std::size_t size, PackedLengthRule rule, std::string& text,
                     std::string* error) {
    text.clear();
    if (error) error->clear();
    // A null pointer is reported as 0 bytes. Anything under 4 bytes cannot hold the length header.
    if (!data || size < 4) {
        if (error) *error = "too short for the 4-byte length header (" + sizeText(data ? size : 0) + " bytes)";
        return false;
    }
    // The header is read little-endian, byte 0 lowest: the bytes 2C 01 00 00 announce 300.
    const std::uint32_t announced = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                    std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
    // This is checked before anything is allocated, so a corrupt header can never ask for more
    // than kMaxPackedTextSize.
    if (announced > kMaxPackedTextSize) {
        if (error) *error = "header announces " + sizeText(announced) + " bytes, more than the limit of " +
                sizeText(kMaxPackedTextSize);
        return false;
    }
    const std::size_t streamSize = size - 4;
    const std::size_t reachable = maxInflatedSize(streamSize);
    // Worked numbers: a 10-byte container holds a 6-byte stream, which can reach at most 6 * 1032
    // + 1024 = 7216 bytes. Exact refuses an announcement of 8000, while AtMost goes on with a
    // 7216-byte buffer.
    if (rule == PackedLengthRule::Exact && announced > reachable) {
        if (error) *error = "header announces " + sizeText(announced) + " bytes, more than a " + sizeText(streamSize) +
                "-byte stream can hold";
        return false;
    }
    // The buffer is the smaller of the announcement and the reachable size, so the real stream
    // also bounds it, not only the header.
    const std::size_t capacity = std::min<std::size_t>(announced, reachable);
    std::string out(capacity, '\0');
    uLongf produced = static_cast<uLongf>(capacity);
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &produced, data + 4, static_cast<uLong>(streamSize));
    // A buffer too small for the output ends up here, which is how AtMost rejects a stream that
    // inflates to more than the announced length.
    if (rc == Z_BUF_ERROR) {
        if (error) *error = "zlib stream is truncated or inflates to more than the " + sizeText(announced) +
                " bytes the header announces";
        return false;
    }
    if (rc == Z_MEM_ERROR) {
        if (error) *error = "out of memory while inflating";
        return false;
    }
    if (rc != Z_OK) {
        if (error) *error = "corrupt zlib stream";
        return false;
    }
    // Under AtMost a shorter result is accepted, and `produced` becomes the text's length.
    if (rule == PackedLengthRule::Exact && produced != announced) {
        if (error) *error = "zlib stream inflates to " + sizeText(produced) + " bytes, the header announces " +
                sizeText(announced);
        return false;
    }
    // Trims the zero padding left when the stream inflated to less than the buffer.
    out.resize(produced);
    text = std::move(out);
    return true;
}

bool packContainer(const void* text, std::size_t size, std::vector<unsigned char>& out, std::string* error) {
    out.clear();
    if (error) error->clear();
    // The limit keeps the length within the uint32 header and within what unpackContainer accepts.
    if (size > kMaxPackedTextSize) {
        if (error) *error = "text is " + sizeText(size) + " bytes, more than the limit of " + sizeText(kMaxPackedTextSize);
        return false;
    }
    // compressBound gives zlib's worst case, so the first resize leaves enough room. The second
    // resize trims to what compress2 reported.
    uLongf streamSize = compressBound(static_cast<uLong>(size));
    out.resize(4 + streamSize);
    // A null text is replaced by an empty literal, so zlib always gets a valid pointer.
    const int rc = compress2(out.data() + 4, &streamSize, static_cast<const Bytef*>(text ? text : ""),
                             static_cast<uLong>(size), Z_BEST_COMPRESSION);
    if (rc != Z_OK) {
        out.clear();
        if (error) *error = "zlib compression failed (code " + std::to_string(rc) + ")";
        return false;
    }
    out.resize(4 + streamSize);
    // The header is written after compression, lowest byte first: a 300-byte text gives 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(size >> (8 * i));
    return true;
}

bool readFileBytes(const char* path, std::size_t maxSize, std::vector<unsigned char>& out, std::string* error) {
    out.clear();
    if (error) error->clear();
    const std::string name = path ? path : "";
    FILE* f = lv::openFile(name.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot open '" + name + "': " + std::strerror(errno);
        return false;
    }
    std::string why;
    struct stat info {};
    // fstat runs on the open handle, so the checks apply to the file that is then read. A failed
    // fstat falls through to the last branch, which reports errno.
    bool ok = fstat(fileno(f), &info) == 0;
    // Directories and devices are refused before their size is trusted.
    if (ok && !S_ISREG(info.st_mode)) {
        why = "'" + name + "' is not a regular file";
    } else if (ok && static_cast<std::uint64_t>(info.st_size) > maxSize) {
        why = "'" + name + "' is " + sizeText(static_cast<std::size_t>(info.st_size)) +
              " bytes, more than the limit of " + sizeText(maxSize);
    } else if (ok) {
        out.resize(static_cast<std::size_t>(info.st_size));
        // An empty file skips fread and yields an empty vector. A short read clears the partial
        // data.
        if (!out.empty() && std::fread(out.data(), 1, out.size(), f) != out.size()) {
            why = "cannot read '" + name + "'";
            out.clear();
        }
    } else {
        why = "cannot read '" + name + "': " + std::strerror(errno);
    }
    // The file is closed on every path before the result is reported.
    std::fclose(f);
    if (why.empty()) return true;
    if (error) *error = std::move(why);
    return false;
}

bool writeFileReplacing(const char* path, const std::vector<unsigned char>& bytes, std::string* error) {
    if (error) error->clear();
    const std::string target = lv::nativePath(path);
    // The data goes to a sibling file with ".tmp" appended, so the target is touched only by the
    // final rename.
    const std::string temp = target + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot create '" + temp + "': " + std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is saved before fclose can change it.
    int savedErrno = errno;
    // fclose flushes buffered data, so its failure also counts as a failed write. Only the first
    // failure's errno is reported.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        // A failed write removes the partial temporary file.
        std::remove(temp.c_str());
        if (error) *error = "cannot write '" + temp + "': " + std::strerror(savedErrno);
        return false;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        savedErrno = errno;
        std::remove(temp.c_str());
        if (error) *error = "cannot replace '" + target + "': " + std::strerror(savedErrno);
        return false;
    }
    return true;
}

bool shaderPackageName(const char* sourcePath, std::string& packagePath, std::string* error) {
    static const char kSuffix[] = ".shader";
    packagePath.clear();
    if (error) error->clear();
    if (!sourcePath) {
        if (error) *error = "no source path";
        return false;
    }
    const std::size_t length = std::strlen(sourcePath);
    // This check runs before the name is built; 259 characters is the longest accepted path.
    if (length >= kShaderPathBufferSize) {
        if (error) *error = "source path '" + std::string(sourcePath) + "' is " + sizeText(length) +
                " characters long, at most " + sizeText(kShaderPathBufferSize - 1) + " fit";
        return false;
    }
    std::string name(sourcePath, length);
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts as the extension only when it lies in the last component. "a.b/name" keeps its
    // dots and becomes "a.b/name.shader", while "dir/name.fx" becomes "dir/name.shader".
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot >= componentStart) name.resize(dot);
    name += kSuffix;
    // Checked again because the suffix can lengthen the name: a 255-character path without an
    // extension grows to 262 and is refused.
    if (name.size() >= kShaderPathBufferSize) {
        if (error) *error = "package name for '" + std::string(sourcePath) + "' is " + sizeText(name.size()) +
                " characters long, at most " + sizeText(kShaderPathBufferSize - 1) + " fit";
        return false;
    }
    packagePath = std::move(name);
    return true;
}

bool readShaderPackageFile(const char* packagePath, std::string& hlsl, std::string* error) {
    hlsl.clear();
    if (error) error->clear();
    std::vector<unsigned char> bytes;
    std::string why;
    // The file limit is the largest text plus zlib's worst-case overhead, so any package
    // packContainer can produce fits.
    if (!readFileBytes(packagePath, kMaxPackedFileSize, bytes, &why)) {
        if (error) *error = "shader package " + why;
        return false;
    }
    // Under AtMost, the inflated length, not the header, decides the size of `hlsl`.
    if (!unpackContainer(bytes.data(), bytes.size(), PackedLengthRule::AtMost, hlsl, &why)) {
        if (error) *error = "shader package '" + std::string(packagePath) + "': " + why;
        return false;
    }
    return true;
}

bool readShaderPackage(const char* sourcePath, std::string& hlsl, std::string* error) {
    hlsl.clear();
    std::string packagePath;
    if (!shaderPackageName(sourcePath, packagePath, error)) return false;
    return readShaderPackageFile(packagePath.c_str(), hlsl, error);
}

bool writeShaderPackage(const char* packagePath, const std::string& hlsl, std::string* error) {
    std::vector<unsigned char> bytes;
    std::string why;
    // The || short-circuits, so nothing is written when packing fails; `why` holds the reason from
    // whichever step failed.
    if (!packContainer(hlsl.data(), hlsl.size(), bytes, &why) || !writeFileReplacing(packagePath, bytes, &why)) {
        if (error) *error = "shader package '" + std::string(packagePath ? packagePath : "") + "': " + why;
        return false;
    }
    return true;
}
