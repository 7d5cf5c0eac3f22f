// The ".vbo" mesh file reader.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/os/files.h"
#include "render/mesh.h"

namespace {

// Assembles a little-endian 32-bit value whatever the host byte order; for example, the bytes 01
// 00 00 00 give 1.
std::uint32_t readU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// memcpy carries the 32 bits into a float without reading one type through a pointer to another.
float readF32(const unsigned char* p) {
    std::uint32_t bits = readU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The first vsnprintf only measures the length, and the second writes into a string of exactly
// that size. The argument list is copied beforehand because a va_list cannot be walked a second
// time. A negative length from an encoding error gives an empty string.
std::string format(const char* fmt, ...) {
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(length > 0 ? std::size_t(length) : 0, '\0');
    // size + 1 leaves room for the terminating null that vsnprintf writes after the text.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

// Stores the message only when the caller asked for one and passes the status through, so each
// failure is a single return.
MeshFileStatus fail(MeshFileStatus status, std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return status;
}

// Bytes a file with these counts needs (64-bit: cannot overflow for 32-bit counts).
std::uint64_t neededBytes(std::uint32_t vertexCount, std::uint32_t indexCount) {
    // Each count is widened to 64 bits before multiplying, so the product cannot wrap.
    return kMeshFileHeaderSize + std::uint64_t(vertexCount) * kMeshFileVertexSize +
           std::uint64_t(indexCount) * kMeshFileIndexSize;
}

// Checks the counts of a header against the bytes available; Ok when the data can be decoded.
MeshFileStatus checkCounts(std::uint32_t vertexCount, std::uint32_t indexCount, std::uint64_t available,
                           std::string* error) {
    // An empty mesh is rejected before the size checks, whatever the file length.
    if (vertexCount == 0 || indexCount == 0)
        return fail(MeshFileStatus::Empty, error,
                    format("mesh has %" PRIu32 " vertices and %" PRIu32 " indices; both must be at least 1",
                           vertexCount, indexCount));
    const std::uint64_t needed = neededBytes(vertexCount, indexCount);
    // Within this limit both counts, and the byte widths of both buffers, fit in an int32.
    if (needed > kMeshMaxFileSize)
        return fail(MeshFileStatus::TooLarge, error,
                    format("%" PRIu32 " vertices and %" PRIu32 " indices need %" PRIu64
                           " bytes, more than the largest mesh accepted (%" PRIu64 " bytes)",
                           vertexCount, indexCount, needed, kMeshMaxFileSize));
    // This check comes after the size limit, so a header asking for too much is reported as
    // TooLarge even when the data is also short.
    if (needed > available)
        return fail(MeshFileStatus::Truncated, error,
                    format("truncated: %" PRIu32 " vertices and %" PRIu32 " indices need %" PRIu64
                           " bytes, but there are only %" PRIu64,
                           vertexCount, indexCount, needed, available));
    return MeshFileStatus::Ok;
}

}  // namespace

// Decodes a file already in memory: two little-endian counts, then the vertex records, then the
// 32-bit indices. Any bytes past the needed length are ignored. out is cleared first and filled
// only on success, so every failure leaves it empty.
MeshFileStatus parseMeshBytes(const unsigned char* data, std::size_t size, float scale, MeshData& out,
                              std::string* error) {
    out.vertices.clear();
    out.indices.clear();
    if (size < kMeshFileHeaderSize)
        return fail(MeshFileStatus::Truncated, error,
                    format("truncated: %zu bytes, shorter than the 8-byte header", size));
    const std::uint32_t vertexCount = readU32(data);
    const std::uint32_t indexCount = readU32(data + 4);
    MeshFileStatus status = checkCounts(vertexCount, indexCount, size, error);
    if (status != MeshFileStatus::Ok) return status;

    // Both counts are now bounded by the size of the data in hand.
    std::vector<MeshVertex> vertices(vertexCount);
    const unsigned char* p = data + kMeshFileHeaderSize;
    for (MeshVertex& v : vertices) {
        // Only positions are scaled; normals and texture coordinates keep their stored values.
        // Each record is read as position, normal, texture coordinate.
        v.position[0] = readF32(p + 0) * scale;
        v.position[1] = readF32(p + 4) * scale;
        v.position[2] = readF32(p + 8) * scale;
        v.normal[0] = readF32(p + 12);
        v.normal[1] = readF32(p + 16);
        v.normal[2] = readF32(p + 20);
        v.texcoord[0] = readF32(p + 24);
        v.texcoord[1] = readF32(p + 28);
        p += kMeshFileVertexSize;
    }
    std::vector<std::uint32_t> indices(indexCount);
    // Each index is checked against vertexCount as it is read, so no stored index can reach past
    // the vertex array. The first bad one stops the parse, and the message gives its position and
    // value.
    for (std::uint32_t i = 0; i < indexCount; ++i, p += kMeshFileIndexSize) {
        indices[i] = readU32(p);
        if (indices[i] >= vertexCount)
            return fail(MeshFileStatus::IndexOutOfRange, error,
                        format("index %" PRIu32 " is %" PRIu32 ", but the mesh has only %" PRIu32 " vertices", i,
                               indices[i], vertexCount));
    }
    // The vectors move into out only after every index has passed.
    out.vertices = std::move(vertices);
    out.indices = std::move(indices);
    return MeshFileStatus::Ok;
}

// Opens the file in binary mode, gathers its bytes by one of two routes, and leaves every decoding
// check to parseMeshBytes. Every message put in `error` starts with the path, and out is empty on
// any failure.
MeshFileStatus readMeshFile(const char* path, float scale, MeshData& out, std::string* error) {
    out.vertices.clear();
    out.indices.clear();
    FILE* file = lv::openFile(path, "rb");
    if (!file) return fail(MeshFileStatus::CannotOpen, error, format("%s: cannot open the file", path));

    std::vector<unsigned char> bytes;
    struct stat info;
    // fstat on the stream's descriptor separates a regular file, whose st_size can be used for an
    // early check, from a pipe or device.
    const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    std::string why;
    if (regular) {
        // The length is known: check the counts against it before allocating anything.
        unsigned char header[kMeshFileHeaderSize];
        const std::size_t got = std::fread(header, 1, sizeof header, file);
        // A header shorter than 8 bytes goes to the else branch, and parseMeshBytes then reports
        // it as truncated.
        if (got == sizeof header) {
            const std::uint32_t vertexCount = readU32(header);
            const std::uint32_t indexCount = readU32(header + 4);
            // Checking against st_size rejects counts larger than the file before the big buffer
            // is allocated.
            const MeshFileStatus status = checkCounts(vertexCount, indexCount, std::uint64_t(info.st_size), &why);
            if (status != MeshFileStatus::Ok) {
                std::fclose(file);
                return fail(status, error, std::string(path) + ": " + why);
            }
            // Only the bytes the header asks for are read; anything after them stays in the file
            // unread.
            const std::size_t total = std::size_t(neededBytes(vertexCount, indexCount));
            bytes.resize(total);
            std::memcpy(bytes.data(), header, sizeof header);
            const std::size_t body = std::fread(bytes.data() + sizeof header, 1, total - sizeof header, file);
            bytes.resize(sizeof header + body);  // a file that shrank since is found short below
        } else {
            bytes.assign(header, header + got);
        }
    } else {
        // A pipe or device: take what it delivers, up to what the header asks for (bounded by
        // the largest mesh accepted), then decode with the same checks.
        unsigned char chunk[65536];
        std::uint64_t wanted = kMeshFileHeaderSize;
        while (bytes.size() < wanted) {
            // Each read asks for at most one chunk and never more than is still wanted, so the
            // loop cannot overshoot.
            const std::size_t ask = std::size_t(std::min<std::uint64_t>(sizeof chunk, wanted - bytes.size()));
            const std::size_t got = std::fread(chunk, 1, ask, file);
            // A zero return means end of stream or an error; the ferror check below tells the two
            // apart.
            if (got == 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            // Once exactly the header is in hand, wanted grows to what its counts need, capped at
            // kMeshMaxFileSize so the loop cannot read without bound; parseMeshBytes then rejects
            // an oversized header. Counts of zero keep wanted at the header size, which ends the
            // loop.
            if (wanted == kMeshFileHeaderSize && bytes.size() == kMeshFileHeaderSize)
                wanted = std::min(neededBytes(readU32(bytes.data()), readU32(bytes.data() + 4)), kMeshMaxFileSize);
        }
    }
    // The error flag must be read before fclose, because a closed stream can no longer be asked.
    const bool readError = std::ferror(file);
    std::fclose(file);
    if (readError) return fail(MeshFileStatus::ReadError, error, format("%s: read error", path));

    // parseMeshBytes writes messages without the path, so the path is added here.
    const MeshFileStatus status = parseMeshBytes(bytes.data(), bytes.size(), scale, out, &why);
    if (status != MeshFileStatus::Ok) return fail(status, error, std::string(path) + ": " + why);
    return MeshFileStatus::Ok;
}
