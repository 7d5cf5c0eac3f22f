// Picture tests: one frame of each scene renderer at its time in the show, rendered off-screen at
// 320 x 180 in time order (as playback draws them, so what a scene leaves behind, such as the
// sphere scene's camera, reaches the later ones) and compared with the golden frames in
// tests/capture/golden/. The comparison absorbs rounding but catches a wrong or missing effect,
// a missing texture, a flipped picture or a shifted sprite: the mean absolute difference over all
// channels must stay within kMaxMeanDifference and at most kMaxShareOff of the pixels may differ
// by more than kPixelOff in any channel. A failing frame is written with a difference picture to
// golden-failures/ in the test's build folder.
//
// Refreshing the goldens after an intended change of the content or the renderer: run this test
// with LV_UPDATE_GOLDENS=1 in the environment (from the build folder:
// `LV_UPDATE_GOLDENS=1 ctest -R GoldenFrames.Every`), look at the new tests/capture/golden/*.png, and
// commit them with the change that explains them.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "app/offscreen.h"
#include "tests/support/runnable_folder.h"
#include "tools/capture/png_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr double kMaxMeanDifference = 2.0;  // of 255, over every channel of every pixel
constexpr int kPixelOff = 24;               // a channel this far off makes the pixel "off"
constexpr double kMaxShareOff = 0.01;       // share of pixels allowed off

struct Golden {
    const char* scene;
    std::uint32_t timeMs;
};
// In time order, inside each scene's span of content/timeline.json and away from its flashes.
const Golden kGoldens[] = {
    {"Intro", 5000},         {"Ocean", 10000},          {"Smoke", 12500},
    {"Particles", 14000},    {"CloudTunnel", 16100},    {"CloudTunnel2", 19700},
    {"CloudTunnelHeat", 21000}, {"CloudTunnel2Heat", 21800}, {"Vuvevaredo2", 24500},
    {"Terrain", 28000},      {"Rings", 31000},          {"CloudTunnelObject", 32900},
    {"TerrainHeat", 34300},  {"VuvevaredoHeat", 35200}, {"Vuvevaredo", 36600},
    {"VuvevaredoTerrainHeat", 38700},
};

// RGB only: the alpha of a frame is not shown.
struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> data;
};

Rgb rgbOf(const OffscreenImage& image) {
    Rgb rgb{image.width, image.height, std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) * image.height * 3)};
    for (std::size_t i = 0; i < rgb.data.size() / 3; ++i) std::memcpy(&rgb.data[i * 3], &image.rgba[i * 4], 3);
    return rgb;
}

bool readPng(const fs::path& path, Rgb& rgb) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    rgb.width = static_cast<int>(png.width);
    rgb.height = static_cast<int>(png.height);
    rgb.data.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, rgb.data.data(), 0, nullptr) != 0;
}

bool writePng(const fs::path& path, const Rgb& rgb) {
    OffscreenImage image{rgb.width, rgb.height, std::vector<std::uint8_t>(rgb.data.size() / 3 * 4, 255)};
    for (std::size_t i = 0; i < rgb.data.size() / 3; ++i) std::memcpy(&image.rgba[i * 4], &rgb.data[i * 3], 3);
    return writeFramePng(path.string(), image, nullptr);
}

struct Difference {
    double mean = 0.0;      // mean absolute difference per channel
    double shareOff = 0.0;  // share of pixels with a channel more than kPixelOff off
    Rgb picture;            // per pixel the largest channel difference, magnified, as grey
};

Difference compare(const Rgb& actual, const Rgb& golden) {
    Difference d;
    d.picture = actual;
    const std::size_t pixels = actual.data.size() / 3;
    double sum = 0.0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(int(actual.data[i * 3 + c]) - int(golden.data[i * 3 + c]));
            sum += delta;
            largest = std::max(largest, delta);
        }
        off += largest > kPixelOff;
        const auto grey = static_cast<std::uint8_t>(std::min(255, largest * 4));
        std::memset(&d.picture.data[i * 3], grey, 3);
    }
    d.mean = pixels ? sum / (3.0 * pixels) : 0.0;
    d.shareOff = pixels ? static_cast<double>(off) / pixels : 0.0;
    return d;
}

bool matches(const Difference& d) { return d.mean <= kMaxMeanDifference && d.shareOff <= kMaxShareOff; }

const fs::path kGoldenDir = fs::path(LV_SOURCE_DIR_PATH) / "tests/capture/golden";

TEST(GoldenFrames, EverySceneMatchesItsGolden) {
    const bool update = std::getenv("LV_UPDATE_GOLDENS") && std::string(std::getenv("LV_UPDATE_GOLDENS")) == "1";
    const InFolder run(LV_RUN_DIR);
    ASSERT_TRUE(run.ok()) << LV_RUN_DIR;
    engineState.testMode = false;
    engineState.showOverlay = false;
    engineState.freeCamera = false;
    std::string error;
    ASSERT_TRUE(startOffscreen(kWidth, kHeight, &error)) << error;
    ASSERT_TRUE(offscreenHasMusic());

    const fs::path failures = fs::path(LV_TEST_OUTPUT_DIR) / "golden-failures";
    for (const Golden& g : kGoldens) {
        OffscreenImage image;
        ASSERT_TRUE(renderOffscreenFrame(g.timeMs, image)) << g.scene;
        const Rgb actual = rgbOf(image);
        const fs::path goldenFile = kGoldenDir / (std::string(g.scene) + ".png");
        if (update) {
            fs::create_directories(kGoldenDir);
            EXPECT_TRUE(writePng(goldenFile, actual)) << goldenFile;
            continue;
        }
        Rgb golden;
        ASSERT_TRUE(readPng(goldenFile, golden)) << goldenFile << " is missing (LV_UPDATE_GOLDENS=1 makes it)";
        ASSERT_EQ(golden.width, kWidth) << goldenFile;
        ASSERT_EQ(golden.height, kHeight) << goldenFile;
        const Difference d = compare(actual, golden);
        if (!matches(d)) {
            fs::create_directories(failures);
            const fs::path actualFile = failures / (std::string(g.scene) + ".actual.png");
            const fs::path diffFile = failures / (std::string(g.scene) + ".diff.png");
            writePng(actualFile, actual);
            writePng(diffFile, d.picture);
            ADD_FAILURE() << g.scene << " at " << g.timeMs << " ms differs from " << goldenFile
                          << ": mean difference " << d.mean << " (at most " << kMaxMeanDifference << "), "
                          << d.shareOff * 100.0 << " % of the pixels off by more than " << kPixelOff << " (at most "
                          << kMaxShareOff * 100.0 << " %); see " << actualFile << " and " << diffFile;
        }
    }
    stopOffscreen();
}

// The tolerance itself, on a real golden: rounding passes; a flipped picture, a picture shifted
// by a few pixels, a sprite moved and a darkened picture (a wrong effect) all fail.
TEST(GoldenFrames, TheToleranceCatchesWhatItShould) {
    Rgb golden;
    ASSERT_TRUE(readPng(kGoldenDir / "Intro.png", golden));
    const int w = golden.width, h = golden.height;
    auto at = [w](Rgb& p, int x, int y) { return &p.data[(static_cast<std::size_t>(y) * w + x) * 3]; };

    Rgb rounded = golden;  // every channel one step off, alternately up and down
    for (std::size_t i = 0; i < rounded.data.size(); ++i)
        rounded.data[i] = static_cast<std::uint8_t>(std::clamp(int(rounded.data[i]) + (i % 2 ? 1 : -1), 0, 255));
    EXPECT_TRUE(matches(compare(rounded, golden))) << compare(rounded, golden).mean;

    Rgb flipped = golden;
    for (int y = 0; y < h; ++y) std::memcpy(at(flipped, 0, y), at(golden, 0, h - 1 - y), static_cast<std::size_t>(w) * 3);
    EXPECT_FALSE(matches(compare(flipped, golden)));

    Rgb shifted = golden;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(at(shifted, x, y), at(golden, std::max(0, x - 3), y), 3);
    EXPECT_FALSE(matches(compare(shifted, golden))) << compare(shifted, golden).mean << " " << compare(shifted, golden).shareOff;

    // The title sprite ("LUMIVANE" across the middle) drawn 4 pixels further right.
    Rgb moved = golden;
    for (int y = 78; y < 112; ++y)
        for (int x = 56; x < 264; ++x) std::memcpy(at(moved, x + 4, y), at(golden, x, y), 3);
    const Difference sprite = compare(moved, golden);
    EXPECT_FALSE(matches(sprite)) << sprite.mean << " " << sprite.shareOff;

    Rgb dark = golden;
    for (std::uint8_t& v : dark.data) v = static_cast<std::uint8_t>(v * 3 / 4);
    EXPECT_FALSE(matches(compare(dark, golden))) << compare(dark, golden).mean << " " << compare(dark, golden).shareOff;
}

}  // namespace
