// Hostile sizes and counts read from disk: each file gives its documented outcome or a clear
// refusal, quickly and without taking memory in proportion to what its header claims. The peak
// resident size of the whole test process (getrusage) is checked after every case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/win32.h"
#include "render/shader_package.h"
#include "tests/textures/dds_fixture.h"
#include "tests/textures/png_fixture.h"
#include "textures/dds.h"
#include "textures/image_texture.h"
#include "timeline/eval_param.h"
#include "timeline/timeline_loader.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// ru_maxrss counts kilobytes here, so 1024 × 1024 KiB is the 1 GiB ceiling that every case's
// teardown checks.
constexpr long kMaxResidentKiB = 1024L * 1024L;  // 1 GiB
constexpr auto kMaxTime = std::chrono::seconds(3);

// ru_maxrss is a high-water mark for the whole process and never falls, so once one case crosses
// the ceiling, every later case's check fails as well.
long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class Hostile : public testing::Test {
protected:
    void SetUp() override {
        // Naming the directory by process id keeps separate test processes apart; cases within one
        // process reuse it, since TearDown removes it after each case.
        dir_ = fs::temp_directory_path() / ("lv_hostile_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        start_ = std::chrono::steady_clock::now();
    }
    void TearDown() override {
        // The clock starts in SetUp, so the three seconds cover file writing as well as the load
        // under test.
        EXPECT_LT(std::chrono::steady_clock::now() - start_, kMaxTime);
        EXPECT_LT(peakResidentKiB(), kMaxResidentKiB);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The temporary ofstream is destroyed at the end of the statement, which flushes and closes
    // the file before its path is returned; write errors are not reported.
    std::string write(const char* name, const void* data, std::size_t size) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return p.string();
    }
    std::string write(const char* name, const std::vector<std::uint8_t>& bytes) {
        return write(name, bytes.data(), bytes.size());
    }

    // result stays -1 unless the loader ran; boxes is the number of MessageLog entries the load
    // produced.
    struct Load {
        int result = -1;
        std::size_t scenes = 0, functions = 0;
        int boxes = 0;
        std::string err;
    };
    // Clearing MessageLog first makes boxes and MessageLog::last() reflect only this load; stdout
    // is captured and dropped, stderr is kept in err for the assertions.
    Load loadTimelineBytes(const std::vector<unsigned char>& bytes) {
        const std::string path = write("scenes.dat", bytes.data(), bytes.size());
        lv::MessageLog::clear();
        std::vector<Scene> scenes;
        Load l;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        l.result = loadTimelineFile(path.c_str(), scenes);
        testing::internal::GetCapturedStdout();
        l.err = testing::internal::GetCapturedStderr();
        l.boxes = lv::MessageLog::count();
        l.scenes = scenes.size();
        for (const Scene& s : scenes) l.functions += s.functions.size();
        return l;
    }
    // A failed pack is recorded as a non-fatal failure with packContainer's message, and whatever
    // bytes were produced are still returned.
    static std::vector<unsigned char> pack(const std::string& json) {
        std::vector<unsigned char> bytes;
        std::string error;
        EXPECT_TRUE(packContainer(json.data(), json.size(), bytes, &error)) << error;
        return bytes;
    }

    fs::path dir_;
    std::chrono::steady_clock::time_point start_;
};

// A timeline of `strobes` commands; the document holds 5 + 2 x strobes values besides its root
// object, plus one for `extra`.
std::string strobeTimeline(int strobes, bool extra) {
    std::string json = R"({"scenes": [{"start": 0, "end": 1000, "functions": [)";
    for (int i = 0; i < strobes; ++i) {
        json += i ? "," : "";
        // Only the first command gets the extra "x" member, adding exactly one value: 1021 strobes
        // give 5 + 2042 = 2047 values, or 2048 with extra.
        json += (extra && i == 0) ? R"({"function": "Strobo", "x": 1})" : R"({"function": "Strobo"})";
    }
    return json + "]}]}";
}

}  // namespace

// The two documents differ by a single value, so loading must accept 2047 values and refuse 2048
// with one message box and no scenes.
TEST_F(Hostile, TimelineValueCountAtAndOverTheLimit) {
    const Load full = loadTimelineBytes(pack(strobeTimeline(1021, false)));  // 2047 values
    EXPECT_EQ(full.result, 0) << full.err;
    EXPECT_EQ(full.scenes, 1u);
    EXPECT_EQ(full.functions, 1021u);
    EXPECT_EQ(full.boxes, 0);

    const Load over = loadTimelineBytes(pack(strobeTimeline(1021, true)));  // 2048 values
    EXPECT_EQ(over.result, 1);
    EXPECT_EQ(over.scenes, 0u);
    EXPECT_EQ(over.boxes, 1);
    EXPECT_STREQ(lv::MessageLog::last(), "ERROR: Error json create.");
}

TEST_F(Hostile, TimelineOfDeeplyNestedBrackets) {
    // 200000 unclosed brackets must be refused with the same single message as the value-count
    // overflow.
    const Load l = loadTimelineBytes(pack(std::string(200000, '[')));
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.scenes, 0u);
    EXPECT_EQ(l.boxes, 1);
    EXPECT_STREQ(lv::MessageLog::last(), "ERROR: Error json create.");
}

TEST_F(Hostile, TimelineHeaderDeclaringFourGiB) {
    auto bytes = pack(strobeTimeline(1, false));
    for (int i = 0; i < 4; ++i) bytes[i] = 0xFF;  // text length 0xFFFFFFFF
    const Load l = loadTimelineBytes(bytes);
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.scenes, 0u);
    EXPECT_EQ(l.boxes, 1);
    // The stderr text must name the file whose header claims 0xFFFFFFFF bytes of text.
    EXPECT_THAT(l.err, HasSubstr("scenes.dat"));
}

TEST_F(Hostile, ExpressionsFillingTheTextField) {
    // Each text is exactly 255 bytes, the most a timeline parameter holds.
    auto repeat = [](const std::string& unit, std::string tail) {
        std::string s;
        while (s.size() + unit.size() + tail.size() <= 255) s += unit;
        s += tail;
        return std::string(255 - s.size(), ' ') + s;
    };
    // A 51st "time+" plus the "0" tail would need 256 bytes, so repeat stops at 50 units (250
    // bytes), adds "0" to reach 251 and pads with four spaces; at time 1.5 this sums to 75.
    const std::string sum = repeat("time+", "0");                         // 51 x time, each 1.5
    const std::string nested = std::string(127, '(') + "1" + std::string(127, ')');
    // "sin(" is 4 bytes: 63 units make 252 bytes plus three spaces, leaving 63 calls unclosed.
    const std::string calls = repeat("sin(", "");                         // unbalanced
    const std::string digits(255, '9');
    ASSERT_EQ(sum.size(), 255u);
    ASSERT_EQ(nested.size(), 255u);
    ASSERT_EQ(calls.size(), 255u);

    ExprParam p{};
    auto eval = [&](const std::string& text) {
        std::memcpy(p.text, text.data(), text.size());
        // The terminator lands at index 255, so p.text must have room for 256 chars for these
        // texts.
        p.text[text.size()] = '\0';
        return evalParam(p, 1.5f);
    };
    EXPECT_FLOAT_EQ(eval(sum), 1.5f * 50);
    EXPECT_FLOAT_EQ(eval(nested), 1.0f);
    EXPECT_TRUE(std::isnan(eval(calls)));
    EXPECT_TRUE(std::isinf(eval(digits)));  // 10^255 does not fit a float
}

TEST_F(Hostile, PngDeclaring20000By20000) {
    const std::string path =
        write("huge.png", handmadePng(20000, 20000, 8, PNG_COLOR_TYPE_RGBA, std::vector<std::uint8_t>(64, 0)));
    // Each byte becomes one wide char, which matches the narrow path only while it is ASCII.
    const std::wstring wpath(path.begin(), path.end());
    ImageTexturePlan plan;
    std::unique_ptr<std::uint8_t[]> pixels;
    // 20000 × 20000 RGBA at 8 bits would decode to 1.6e9 bytes from a 64-byte payload; the load
    // must refuse with this code and leave pixels null.
    EXPECT_EQ(loadImageTexturePixels(wpath.c_str(), 0xb000, nullptr, nullptr, &plan, &pixels),
              WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
    EXPECT_EQ(pixels, nullptr);
}

TEST_F(Hostile, DdsDeclaring2048SlicesOf16384Squared) {
    const std::string path = write(
        "huge.dds",
        DdsBuilder::dx10(DXGI_FORMAT_R32G32B32A32_FLOAT, DDS_DIMENSION_TEXTURE2D, 16384, 16384, 2048).mips(15).data(8).bytes());
    const std::wstring wpath(path.begin(), path.end());
    std::unique_ptr<std::uint8_t[]> data;
    const DdsHeader* header = nullptr;
    const std::uint8_t* bits = nullptr;
    std::size_t bitSize = 0;
    HRESULT hr = loadDdsFile(wpath.c_str(), &data, &header, &bits, &bitSize);
    ASSERT_EQ(hr, S_OK);  // the headers are sound; the pixel data is what is short
    EXPECT_EQ(bitSize, 8u);
    DdsLayout layout;
    ASSERT_EQ(readDdsLayout(header, &layout), S_OK);
    EXPECT_EQ(layout.arraySize, 2048u);
    // The table needs only 15 × 2048 = 30720 entries, however large the texels they describe.
    std::vector<DdsSubresource> table(layout.mipCount * layout.arraySize);
    std::size_t w = 0, h = 0, d = 0, skip = 0;
    // fillInitData must stop with ERROR_HANDLE_EOF as soon as the first subresource outruns the 8
    // available bytes.
    EXPECT_EQ(fillInitData(layout.width, layout.height, layout.depth, layout.mipCount, layout.arraySize, layout.format,
                           0, bitSize, bits, w, h, d, skip, table.data()),
              HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
}
