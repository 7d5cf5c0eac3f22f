// The musicgen command: exit codes and messages, and the peak guarantee on the written file.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "analyse.h"
#include "ogg_io.h"

using namespace lv::music;

namespace {

struct ToolRun {
    int code = -1;
    std::string err;
};

ToolRun musicgen(const std::string& args) {
    // One file per process and call: ctest runs this suite's tests in parallel processes.
    static int calls = 0;
    const std::string errFile = ::testing::TempDir() + "musicgen_stderr_" + std::to_string(::getpid()) + "_" +
                                std::to_string(++calls) + ".txt";
    const std::string cmd = std::string(LV_MUSICGEN_PATH) + " " + args + " > /dev/null 2> " + errFile;
    const int status = std::system(cmd.c_str());
    ToolRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(errFile.c_str());
    return r;
}

// A file name of this process's own: the release and sanitizer runs, and other checkouts on the
// same machine, share the temporary folder.
std::string scratchPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
}

std::string writeScore(const std::string& name, const std::string& text) {
    const std::string path = scratchPath(name);
    std::ofstream(path) << text;
    return path;
}

// One loud bar: kick, bass and hats driven hard into the limiter.
const char* kLoud =
    "tempo 128\nlength 1.2\nmaster gain=12 ceiling=-0.2\n"
    "instrument kick kick level=0\ninstrument bass bass level=0\ninstrument hat hat level=-6\n"
    "pattern k kick\n| x... x... x... x... |\n"
    "pattern b bass\n| . A2 A2 A3  . A2 A2 A2  . A2 A2 A3  . A2 A2 A2 |\n"
    "pattern h hat\n| xxxx xxxx xxxx xxxx |\n"
    "section a bars=1\n  play k\n  play b\n  play h\n";

}  // namespace

TEST(MusicgenCommand, ReportsUsageAndScoreErrors) {
    ToolRun r = musicgen("");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: musicgen SCORE"), std::string::npos) << r.err;

    r = musicgen("x.score --quality 7 -o y.ogg");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("quality must be a number from -0.1 to 1"), std::string::npos) << r.err;

    r = musicgen("x.score --bogus");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown option '--bogus'"), std::string::npos) << r.err;

    const std::string bad = writeScore("musicgen_bad.score", "tempo 128\ninstrument k kick\npattern p k\n| x... |\n");
    r = musicgen(bad + " -o " + scratchPath("musicgen_bad.ogg"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(bad + ":4: bar has 4 steps, expected 16"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(scratchPath("musicgen_bad.ogg")).good());
    std::remove(bad.c_str());
}

// Whatever the codec does to the peaks, the written file decodes with its true peak under
// --max-peak: the tool trims and encodes again when the first encoding overshoots.
TEST(MusicgenCommand, TheWrittenFileDecodesUnderTheMaximumPeak) {
    const std::string score = writeScore("musicgen_loud.score", kLoud);
    const std::string ogg = scratchPath("musicgen_loud.ogg");
    for (double maxPeakDb : {-0.5, -6.0}) {
        SCOPED_TRACE(maxPeakDb);
        char arg[32];
        std::snprintf(arg, sizeof arg, "%.1f", maxPeakDb);
        const ToolRun r = musicgen(score + " -o " + ogg + " --max-peak " + arg);
        ASSERT_EQ(r.code, 0) << r.err;
        StereoBuffer decoded;
        long rate = 0;
        std::string error;
        ASSERT_TRUE(decodeOgg(ogg, decoded, rate, &error)) << error;
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(decoded.frames(), 52920u);  // 1.2 s
        const double peakDb = 20.0 * std::log10(truePeak(decoded));
        EXPECT_LE(peakDb, maxPeakDb);
        EXPECT_GT(peakDb, maxPeakDb - 1.5);  // turned down only as far as needed
    }
    std::remove(score.c_str());
    std::remove(ogg.c_str());
}
