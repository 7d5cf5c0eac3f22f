// lumivane-capture's command line (every mode, the defaults, every refusal) and the clock of the
// captured frames (frame counts and exact times, NTSC rates included).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/capture/capture_options.h"

namespace {

bool parse(std::vector<const char*> args, CaptureOptions& options, std::string& error) {
    return parseCaptureOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CaptureOptions, DefaultsAndEveryMode) {
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error)) << error;
    EXPECT_EQ(o.mode, CaptureMode::video);
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_EQ(o.fps.num, 30);
    EXPECT_EQ(o.fps.den, 1);
    EXPECT_EQ(o.fromMs, 0u);
    EXPECT_EQ(o.toMs, 46000u);
    EXPECT_EQ(o.out, "lumivane.mp4");
    EXPECT_FALSE(o.overlay);

    ASSERT_TRUE(parse({"--size", "65x37", "--fps", "59.94", "--from", "22000", "--to", "22400", "--overlay",
                       "--png-dir", "frames"},
                      o, error))
        << error;
    EXPECT_EQ(o.mode, CaptureMode::pngFrames);
    EXPECT_EQ(o.width, 65);
    EXPECT_EQ(o.height, 37);
    EXPECT_EQ(o.fps.num, 60000);
    EXPECT_EQ(o.fps.den, 1001);
    EXPECT_EQ(o.fromMs, 22000u);
    EXPECT_EQ(o.toMs, 22400u);
    EXPECT_TRUE(o.overlay);
    EXPECT_EQ(o.pngDir, "frames");

    ASSERT_TRUE(parse({"--frame", "36500", "--out", "Shot.PNG", "--size", "640x360"}, o, error)) << error;
    EXPECT_EQ(o.mode, CaptureMode::oneFrame);
    EXPECT_EQ(o.frameMs, 36500u);
    EXPECT_EQ(o.out, "Shot.PNG");
    EXPECT_EQ(o.width, 640);

    ASSERT_TRUE(parse({"--out", "x.mp4", "--help"}, o, error));
    EXPECT_EQ(o.mode, CaptureMode::help);
}

TEST(CaptureOptions, RefusalsNameTheProblem) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"out.mp4"}, "unknown option 'out.mp4'"},
        {{"--size"}, "--size needs a value"},
        {{"--size", "1280"}, "bad size '1280'"},
        {{"--size", "0x720"}, "bad size"},
        {{"--size", "1280x-720"}, "bad size"},
        {{"--size", "4097x100"}, "bad size"},
        {{"--size", "12a0x720"}, "bad size"},
        {{"--fps", "0"}, "bad frame rate '0'"},
        {{"--fps", "-30"}, "bad frame rate"},
        {{"--fps", "1001"}, "bad frame rate"},
        {{"--fps", "30."}, "bad frame rate"},
        {{"--fps", "29.9701"}, "bad frame rate"},
        {{"--fps", "30/0"}, "bad frame rate"},
        {{"--from", "1.5"}, "bad time '1.5' for --from"},
        {{"--to", "99999999999"}, "bad time"},
        {{"--from", "500", "--to", "500"}, "empty time range"},
        {{"--from", "46000"}, "empty time range"},
        {{"--out", "a.mp4", "--png-dir", "d"}, "not both"},
        {{"--out", "shot.png"}, "needs --frame"},
        {{"--frame", "1000"}, "--frame needs --out FILE.png"},
        {{"--frame", "1000", "--out", "a.mp4"}, "--frame needs --out FILE.png"},
        {{"--frame", "1000", "--out", "a.png", "--fps", "30"}, "not --fps"},
        {{"--frame", "1000", "--png-dir", "d"}, "not --fps"},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        std::string error;
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        EXPECT_FALSE(parse(c.args, o, error)) << line;
        EXPECT_NE(error.find(c.says), std::string::npos) << line << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(CaptureOptions, FrameRates) {
    struct Case {
        const char* text;
        std::int64_t num, den;
    };
    const Case cases[] = {{"30", 30, 1},        {"60", 60, 1},          {"12.5", 25, 2},         {".5", 1, 2},
                          {"29.97", 30000, 1001}, {"29.970", 30000, 1001}, {"59.94", 60000, 1001},
                          {"23.976", 24000, 1001}, {"119.88", 120000, 1001}, {"30000/1001", 30000, 1001},
                          {"30.00", 30, 1},       {"29.98", 1499, 50},    {"1000", 1000, 1}};
    for (const Case& c : cases) {
        FrameRate rate;
        ASSERT_TRUE(parseFrameRate(c.text, rate)) << c.text;
        EXPECT_EQ(rate.num, c.num) << c.text;
        EXPECT_EQ(rate.den, c.den) << c.text;
    }
}

TEST(CaptureClock, FrameCountsAndExactTimes) {
    // Every frame whose time is before --to: a partial last frame interval still gets its frame.
    EXPECT_EQ(frameCountOf(0, 46000, {30, 1}), 1380);
    EXPECT_EQ(frameCountOf(22000, 22400, {10, 1}), 4);
    EXPECT_EQ(frameCountOf(22000, 22401, {10, 1}), 5);
    EXPECT_EQ(frameCountOf(0, 46000, {30000, 1001}), 1379);  // 46 s x 29.97 = 1378.6
    EXPECT_EQ(frameCountOf(0, 46000, {60000, 1001}), 2758);
    EXPECT_EQ(frameCountOf(0, 1, {30, 1}), 1);

    // Frame n of 29.97 fps at exactly n x 1001 / 30000 s after --from; no drift over the piece.
    std::int64_t num = 0, den = 0;
    frameTimeOf(0, {30000, 1001}, 1378, num, den);
    EXPECT_EQ(num * 30000, 1378LL * 1001 * den);
    frameTimeOf(22000, {10, 1}, 3, num, den);
    EXPECT_EQ(num * 1000 / den, 22300);
    EXPECT_EQ(num % (den / 1000), 0);  // a whole millisecond
    frameTimeOf(1000, {60000, 1001}, 1, num, den);
    EXPECT_EQ(num * 1000 / den, 1016);  // 1 s + 16.683 ms, rounded down for timeMs
}

}  // namespace
