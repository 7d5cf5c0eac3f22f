/*
 * Tests the mesh reader two ways: parseMeshBytes on bytes in memory and readMeshFile on paths,
 * including backslash paths and a FIFO. The cases cover scaling and field order, every truncated
 * length, headers whose counts would need huge buffers, indices past the vertex count, and missing
 * files. A refused mesh is expected to come back empty. Errors from a path must begin with that
 * path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "mesh_fixture.h"
#include "render/mesh.h"

using namespace meshtest;

namespace {

class MeshFile : public ::testing::Test {
protected:
    // Each test gets its own scratch folder, and TearDown removes it again.
    void SetUp() override { dir = scratchDir("lv_mesh_test"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(MeshFile, ScalesPositionsAndPutsTheTextureCoordinateBeforeTheNormal) {
    writeFile(dir / "sphere1.vbo", triangleBytes());
    MeshData mesh;
    std::string error;
    // Written with "\" as the program writes its data paths.
    const std::string path = dir.string() + "\\sphere1.vbo";
    // At scale 0.05 the first vertex (20, -40, 2) becomes (1, -2, 0.1).
    ASSERT_EQ(readMeshFile(path.c_str(), 0.05f, mesh, &error), MeshFileStatus::Ok) << error;
    ASSERT_EQ(mesh.vertices.size(), 3u);
    ASSERT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    const MeshVertex& v = mesh.vertices[0];
    EXPECT_FLOAT_EQ(v.position[0], 1.0f);
    EXPECT_FLOAT_EQ(v.position[1], -2.0f);
    EXPECT_FLOAT_EQ(v.position[2], 0.1f);
    EXPECT_EQ(v.texcoord[0], 0.25f);
    EXPECT_EQ(v.texcoord[1], 0.75f);
    EXPECT_EQ(v.normal[0], 0.0f);  // normals are not scaled
    EXPECT_EQ(v.normal[1], 0.6f);
    EXPECT_EQ(v.normal[2], 0.8f);
    // The third vertex's y of 1 times 0.05 gives 0.05.
    EXPECT_FLOAT_EQ(mesh.vertices[2].position[1], 0.05f);
    EXPECT_EQ(mesh.vertices[2].texcoord[1], 1.0f);
}

TEST_F(MeshFile, EveryShortFileIsRefusedWithoutReadingPastItsEnd) {
    const std::vector<unsigned char> full = triangleBytes();
    // Every prefix from 0 to 115 bytes is checked, the bare 8-byte header and cuts inside a vertex
    // or an index among them, and each must be Truncated.
    for (std::size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        // Exactly-sized heap copies: a read past the end trips the sanitizer build.
        std::vector<unsigned char> prefix(full.begin(), full.begin() + std::ptrdiff_t(length));
        MeshData mesh;
        EXPECT_EQ(parseMeshBytes(prefix.data(), prefix.size(), 1.0f, mesh), MeshFileStatus::Truncated);
        // A refused parse leaves no vertices or indices behind.
        EXPECT_TRUE(mesh.vertices.empty() && mesh.indices.empty());
        const std::string path = writeFile(dir / "short.vbo", prefix);
        std::string error;
        EXPECT_EQ(readMeshFile(path.c_str(), 1.0f, mesh, &error), MeshFileStatus::Truncated);
        // rfind at position 0 returning 0 means the message starts with the path followed by ":
        // truncated".
        EXPECT_EQ(error.rfind(path + ": truncated", 0), 0u) << error;
    }
    // Extra bytes after the indices are ignored.
    std::vector<unsigned char> longer = full;
    // Five 0xEE bytes follow the last index.
    longer.resize(full.size() + 5, 0xEE);
    MeshData mesh;
    EXPECT_EQ(parseMeshBytes(longer.data(), longer.size(), 1.0f, mesh), MeshFileStatus::Ok);
    EXPECT_EQ(mesh.indices.size(), 3u);
}

TEST_F(MeshFile, HostileHeadersAreRefusedBeforeAnyLargeAllocation) {
    const struct {
        std::uint32_t vertices, indices;
        MeshFileStatus status;
    } cases[] = {
        {0xFFFFFFFFu, 3, MeshFileStatus::TooLarge},       // 128 GiB of vertices
        {3, 0xFFFFFFFFu, MeshFileStatus::TooLarge},       // 16 GiB of indices
        {0x02000000u, 0x01000000u, MeshFileStatus::TooLarge},  // just over 1 GiB together
        {1000000, 3000000, MeshFileStatus::Truncated},    // plausible counts, 8-byte file
        {0, 3, MeshFileStatus::Empty},
        {3, 0, MeshFileStatus::Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.vertices << " " << c.indices);
        // Header only, 8 bytes: nothing is there to back the counts.
        const std::vector<unsigned char> bytes = header(c.vertices, c.indices);
        MeshData mesh;
        std::string error;
        EXPECT_EQ(parseMeshBytes(bytes.data(), bytes.size(), 1.0f, mesh, &error), c.status);
        // Every refusal, Empty included, fills in an error.
        EXPECT_FALSE(error.empty());
        const std::string path = writeFile(dir / "hostile.vbo", bytes);
        EXPECT_EQ(readMeshFile(path.c_str(), 1.0f, mesh, &error), c.status);
        // Errors from the file reader start with the path and ": ".
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    }
}

TEST_F(MeshFile, IndicesMustNameExistingVertices) {
    // Two vertices, so only indices 0 and 1 are valid; the third index is 2.
    std::vector<unsigned char> bytes = meshBytes({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}}, {0, 1, 2});
    MeshData mesh;
    std::string error;
    EXPECT_EQ(parseMeshBytes(bytes.data(), bytes.size(), 1.0f, mesh, &error), MeshFileStatus::IndexOutOfRange);
    EXPECT_NE(error.find("index 2 is 2, but the mesh has only 2 vertices"), std::string::npos) << error;
    // The refusal clears the vertices that were already read.
    EXPECT_TRUE(mesh.vertices.empty());
}

TEST_F(MeshFile, MissingFileAndPipes) {
    MeshData mesh;
    std::string error;
    const std::string missing = (dir / "nothere.vbo").string();
    // A path that does not exist gives CannotOpen and this exact message.
    EXPECT_EQ(readMeshFile(missing.c_str(), 1.0f, mesh, &error), MeshFileStatus::CannotOpen);
    EXPECT_EQ(error, missing + ": cannot open the file");

    // A pipe has no length to check against: the reader takes what arrives and finds the end.
    const std::string fifo = (dir / "pipe.vbo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (bool complete : {true, false}) {
        std::vector<unsigned char> bytes = triangleBytes();
        if (!complete) bytes.resize(bytes.size() - 1);
        // The FIFO is written from a second thread, because opening either end of a pipe blocks
        // until the other end is opened too.
        std::thread writer([&] { writeFile(fifo, bytes); });
        const MeshFileStatus status = readMeshFile(fifo.c_str(), 2.0f, mesh, &error);
        // Joined before the next round, because the thread holds bytes by reference.
        writer.join();
        if (complete) {
            ASSERT_EQ(status, MeshFileStatus::Ok) << error;
            // At scale 2 the first vertex's x of 20 reads as 40.
            EXPECT_EQ(mesh.vertices[0].position[0], 40.0f);
        } else {
            // One byte short of the last index: the end of the pipe arrives before the data does.
            EXPECT_EQ(status, MeshFileStatus::Truncated);
        }
    }
}
