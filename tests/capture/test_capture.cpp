// lumivane-capture run as a program from the runnable folder, at tiny sizes on short ranges: its
// refusals (one line on standard error, non-zero exit, before the engine loads), one frame as a
// PNG, a PNG sequence with the music, MP4s that ffprobe reads as H.264 with sound and the right
// frame count (an odd size and 29.97 fps among them), Ctrl-C leaving a playable file, the same
// frame giving the same bytes through every path, and a capture split into segments: PNG
// segments giving the one-machine files byte for byte, MP4 segments joined into the one-machine
// video, and the join's refusals.

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string err;  // standard error
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("lv-capture-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Starts lumivane-capture in `cwd` with its standard error into a file; `path` replaces PATH
    // when given.
    pid_t start(const std::vector<std::string>& args, const char* path = nullptr, const char* cwd = LV_RUN_DIR) {
        const std::string errFile = (dir_ / "stderr.txt").string();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(cwd) != 0) _exit(120);
            if (!freopen("/dev/null", "w", stdout) || !freopen(errFile.c_str(), "w", stderr)) _exit(121);
            if (path) setenv("PATH", path, 1);
            std::vector<char*> argv{const_cast<char*>(LV_CAPTURE_PROGRAM)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(LV_CAPTURE_PROGRAM, argv.data());
            _exit(122);
        }
        return child;
    }
    Outcome finish(pid_t child) {
        Outcome run;
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.err = readFile(dir_ / "stderr.txt");
        return run;
    }
    Outcome capture(const std::vector<std::string>& args, const char* path = nullptr, const char* cwd = LV_RUN_DIR) {
        return finish(start(args, path, cwd));
    }
    std::string out(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// ffprobe's value of `entry` for the stream `select` ("v:0", "a:0"), frames counted.
std::string probe(const std::string& file, const char* select, const char* entry) {
    const std::string command = std::string("ffprobe -v error -count_frames -select_streams ") + select +
                                " -show_entries stream=" + entry + " -of default=nw=1:nk=1 '" + file + "'";
    std::string result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) result += buffer;
        pclose(pipe);
    }
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

bool readPng(const std::string& path, Picture& picture) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// Pixels with some colour (a channel above 8 of 255).
int colouredPixels(const Picture& picture) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        count += picture.rgb[i] > 8 || picture.rgb[i + 1] > 8 || picture.rgb[i + 2] > 8;
    return count;
}

const std::vector<std::string> kShortRange = {"--fps", "10", "--from", "22000", "--to", "22400"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Capture, RefusalsAreOneLineAndANonZeroExitBeforeAnythingIsRendered) {
    struct Case {
        std::vector<std::string> args;
        const char* path;  // PATH for the run (null: inherited)
        std::string says;
    };
    const std::string missingFolder = out("no-such-folder");
    const Case cases[] = {
        {{"--bogus"}, nullptr, "unknown option '--bogus'"},
        {{"--size", "64x0", "--out", out("a.mp4")}, nullptr, "bad size '64x0'"},
        {{"--fps", "0"}, nullptr, "bad frame rate"},
        {{"--to", "0"}, nullptr, "empty time range"},
        {{"--out", missingFolder + "/a.mp4"}, nullptr, "cannot write " + missingFolder + "/a.mp4: No such file"},
        {{"--frame", "1000", "--out", missingFolder + "/a.png"}, nullptr, "cannot write"},
        {{"--out", out("a.mp4")}, "/nonexistent", "the ffmpeg program is not installed"},
    };
    for (const Case& c : cases) {
        const Outcome run = capture(c.args, c.path);
        EXPECT_NE(run.exitCode, 0) << c.says;
        EXPECT_EQ(run.err.rfind("lumivane-capture: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(fs::exists(out("a.mp4"))) << "a refused run leaves no file";

    // Outside the runnable folder it says where to run it.
    const Outcome run = capture({"--frame", "1000", "--out", out("a.png")}, nullptr, dir_.c_str());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("run lumivane-capture in the runnable folder"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out("a.png")));
}

TEST_F(Capture, OneFrameAndAPngSequenceAreTheSameFramesByteForByte) {
    Outcome run = capture({"--frame", "22100", "--size", "64x36", "--out", out("one.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Picture one;
    ASSERT_TRUE(readPng(out("one.png"), one));
    EXPECT_EQ(one.width, 64);
    EXPECT_EQ(one.height, 36);
    EXPECT_GT(colouredPixels(one), 64 * 36 / 4) << "the frame is (nearly) black";

    run = capture(std::vector<std::string>{"--size", "64x36", "--png-dir", out("seq")} + kShortRange);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out("seq"))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KAV_rev_cut2_45s.ogg", "frame_00000.png", "frame_00001.png",
                                               "frame_00002.png", "frame_00003.png"}));
    EXPECT_TRUE(readFile(out("seq/KAV_rev_cut2_45s.ogg")) == readFile(fs::path(LV_RUN_DIR) / "Data/KAV_rev_cut2_45s.ogg"))
        << "the music beside the frames is not the track";

    // Frame 1 of the sequence is 22100 ms: the same picture as --frame 22100, to the byte, and
    // its neighbours differ from it (the clock really moves).
    const std::string single = readFile(out("one.png"));
    EXPECT_TRUE(readFile(out("seq/frame_00001.png")) == single) << "frame 1 of the sequence differs from --frame 22100";
    EXPECT_FALSE(readFile(out("seq/frame_00000.png")) == single) << "frame 0 shows 22100 ms";

    // "Vuvevaredo" is steered by the camera the sphere scene (31875-33750 ms) leaves behind: a
    // single frame after it shows what a capture that ran through the sphere scene shows.
    run = capture({"--frame", "36600", "--size", "64x36", "--out", out("late.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = capture({"--size", "64x36", "--fps", "10", "--from", "31000", "--to", "36700", "--png-dir", out("through")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(readFile(out("through/frame_00056.png")) == readFile(out("late.png")))
        << "--frame 36600 differs from the capture's frame at 36600 ms";

    // An odd size is kept as asked for a PNG.
    run = capture({"--frame", "22100", "--size", "65x37", "--out", out("odd.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Picture odd;
    ASSERT_TRUE(readPng(out("odd.png"), odd));
    EXPECT_EQ(odd.width, 65);
    EXPECT_EQ(odd.height, 37);
}

TEST_F(Capture, Mp4IsH264WithTheMusicAndOneFramePerFrameTime) {
    struct Case {
        const char* size;
        const char* fps;
        const char* width;   // as encoded: odd sides padded to even
        const char* height;
        const char* rate;
        const char* frames;
    };
    const Case cases[] = {{"64x36", "10", "64", "36", "10/1", "4"},
                          {"65x37", "29.97", "66", "38", "30000/1001", "12"}};  // 0.4 s x 29.97 = 11.99
    for (const Case& c : cases) {
        const std::string file = out("v.mp4");
        const Outcome run = capture({"--size", c.size, "--fps", c.fps, "--from", "22000", "--to", "22400", "--out", file});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(probe(file, "v:0", "codec_name"), "h264");
        EXPECT_EQ(probe(file, "v:0", "pix_fmt"), "yuv420p");
        EXPECT_EQ(probe(file, "v:0", "width"), c.width);
        EXPECT_EQ(probe(file, "v:0", "height"), c.height);
        EXPECT_EQ(probe(file, "v:0", "r_frame_rate"), c.rate);
        EXPECT_EQ(probe(file, "v:0", "nb_read_frames"), c.frames) << c.size << " at " << c.fps;
        EXPECT_EQ(probe(file, "a:0", "codec_name"), "aac");
        const double audio = std::atof(probe(file, "a:0", "duration").c_str());
        EXPECT_NEAR(audio, 0.4, 0.03) << "the music is trimmed to the frames' range";
    }
    // Past the end of the music (the track is 45 s long): every frame is kept, and the sound,
    // padded with silence, lasts as long as the pictures.
    const std::string file = out("end.mp4");
    const Outcome run = capture({"--size", "64x36", "--from", "44000", "--to", "46000", "--out", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(probe(file, "v:0", "nb_read_frames"), "60");
    EXPECT_NEAR(std::atof(probe(file, "a:0", "duration").c_str()), 2.0, 0.05);
}

// The files of a folder, by name.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

TEST_F(Capture, PngSegmentsInOneFolderAreTheOneMachineFilesByteForByte) {
    // Through the sphere scene, whose camera the later scenes keep, at a rate between milliseconds.
    const std::vector<std::string> range = {"--size", "64x36", "--fps", "29.97", "--from", "31000", "--to", "34500"};
    Outcome run = capture(range + std::vector<std::string>{"--png-dir", out("whole")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto whole = filesIn(out("whole"));
    ASSERT_EQ(whole.size(), 105u + 1) << "104.9 frames and the music";

    // Segment 2 of 3 alone writes its own frames under their whole-capture names, and the music.
    run = capture(range + std::vector<std::string>{"--segment", "2/3", "--png-dir", out("segs")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("segment 2 of 3, frames 35-69 of 105"), std::string::npos) << run.err;
    auto segs = filesIn(out("segs"));
    EXPECT_EQ(segs.size(), 35u + 1);
    EXPECT_TRUE(segs.count("frame_00035.png") && segs.count("frame_00069.png") && segs.count("KAV_rev_cut2_45s.ogg"));

    for (const char* k : {"3/3", "1/3"}) {
        run = capture(range + std::vector<std::string>{"--segment", k, "--png-dir", out("segs")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    segs = filesIn(out("segs"));
    EXPECT_EQ(segs.size(), whole.size());
    for (const auto& [name, bytes] : whole) EXPECT_TRUE(segs[name] == bytes) << name << " differs from the one-machine capture";

    // --dry-run says which frames a segment takes and renders nothing.
    run = capture(range + std::vector<std::string>{"--segment", "3/3", "--png-dir", out("dry"), "--dry-run"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(out("dry")));
}

// ffmpeg's PSNR (the mean over Y, U and V, in dB) of each frame of `a` against the same frame of
// `b`; "inf" for identical frames is kept as 999.
std::vector<double> framePsnr(const std::string& a, const std::string& b, const std::string& statsFile) {
    const std::string command = "ffmpeg -v error -i '" + a + "' -i '" + b + "' -lavfi '[0:v][1:v]psnr=shortest=1:stats_file=" +
                                statsFile + "' -f null - 2>&1";
    std::vector<double> psnr;
    if (std::system(command.c_str()) != 0) return psnr;
    std::istringstream lines(readFile(statsFile));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("psnr_avg:");
        if (at == std::string::npos) continue;
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        psnr.push_back(value == "inf" ? 999.0 : std::atof(value.c_str()));
    }
    return psnr;
}

// The presentation time of every frame of a video's first video stream.
std::string frameTimes(const std::string& file) {
    std::string times;
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of default=nw=1:nk=1 '" + file + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) times += buffer;
        pclose(pipe);
    }
    return times;
}

TEST_F(Capture, JoinedSegmentsAreTheOneMachineVideo) {
    // 29.97 fps: frames between milliseconds, where a join that rounds would shift them.
    const std::vector<std::string> range = {"--size", "96x54", "--fps", "29.97", "--from", "30500", "--to", "32500"};
    Outcome run = capture(range + std::vector<std::string>{"--out", out("whole.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* k : {"1/3", "2/3", "3/3"}) {
        run = capture(range + std::vector<std::string>{"--segment", k, "--out", out("segs")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // A segment is a video of its own frames only, starting on a key frame, without sound.
    const std::string second = out("segs/segment-2-of-3.mp4");
    EXPECT_EQ(probe(second, "v:0", "nb_read_frames"), "20");
    EXPECT_EQ(probe(second, "a:0", "codec_name"), "");
    const std::string firstFrame = "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -read_intervals '%+#1' "
                                   "-of default=nw=1:nk=1 '" + second + "'";
    std::string keyFrame;
    if (FILE* pipe = popen(firstFrame.c_str(), "r")) {
        char buffer[16] = {};
        if (fgets(buffer, sizeof buffer, pipe)) keyFrame = buffer;
        pclose(pipe);
    }
    EXPECT_EQ(keyFrame, "1\n");

    run = capture({"--join", out("segs"), "--out", out("joined.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string whole = out("whole.mp4"), joined = out("joined.mp4");
    EXPECT_EQ(probe(joined, "v:0", "nb_read_frames"), "60");
    EXPECT_EQ(probe(joined, "v:0", "r_frame_rate"), "30000/1001");
    EXPECT_EQ(frameTimes(joined), frameTimes(whole)) << "frame n is shown when the one-machine video shows it";
    EXPECT_EQ(probe(joined, "a:0", "codec_name"), "aac");
    EXPECT_EQ(probe(joined, "a:0", "duration"), probe(whole, "a:0", "duration"));
    // The pictures: the segments were encoded on their own, so the encoder decided differently
    // near their starts; each frame must still be what the encoder makes of the same picture. At
    // this size and CRF two encodings of one frame stay above 30 dB PSNR of each other, while
    // neighbouring frames of the piece (a frame early or late) fall far below.
    const std::vector<double> psnr = framePsnr(joined, whole, out("psnr.txt"));
    ASSERT_EQ(psnr.size(), 60u);
    for (std::size_t n = 0; n < psnr.size(); ++n) EXPECT_GT(psnr[n], 30.0) << "frame " << n;
    const std::vector<double> shifted = framePsnr(joined, out("segs/segment-2-of-3.mp4"), out("psnr2.txt"));
    ASSERT_EQ(shifted.size(), 20u);
    EXPECT_LT(*std::min_element(shifted.begin(), shifted.end()), 30.0) << "the check tells frames apart";
}

TEST_F(Capture, JoinRefusesSegmentsThatDoNotMakeOneWholeCapture) {
    const std::vector<std::string> range = {"--size", "64x36", "--fps", "10", "--from", "22000", "--to", "22400"};
    for (const char* k : {"1/2", "2/2"}) {
        const Outcome run = capture(range + std::vector<std::string>{"--segment", k, "--out", out("segs")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const Outcome other = capture({"--size", "64x36", "--fps", "10", "--from", "22000", "--to", "22500", "--segment",
                                   "2/2", "--out", out("other")});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    const std::string seg2 = out("segs/segment-2-of-2.mp4"), kept = out("kept.mp4");
    fs::rename(seg2, kept);

    struct Case {
        std::function<void()> spoil;
        std::string says;
    };
    const Case cases[] = {
        {[] {}, "is missing 1 of the 2 segments: segment-2-of-2.mp4"},
        {[&] { fs::copy_file(out("other/segment-2-of-2.mp4"), seg2); },
         "belongs to another capture (22000-22500 ms at 10 fps, 64x36, in 2 segments)"},
        {[&] { std::ofstream(seg2) << "not a video"; }, "is not a video ffprobe can read"},
        {[&] { fs::copy_file(out("segs/segment-1-of-2.mp4"), seg2); }, "says it is segment 1 of 2: it was renamed"},
        {[&] { fs::copy_file(kept, out("segs/segment-1-of-3.mp4")); }, "split in different numbers of segments (2, 3)"},
    };
    for (const Case& c : cases) {
        fs::remove(seg2);
        fs::remove(out("segs/segment-1-of-3.mp4"));
        c.spoil();
        const Outcome run = capture({"--join", out("segs"), "--out", out("joined.mp4")});
        EXPECT_EQ(run.exitCode, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out("joined.mp4")));
    }
    fs::remove(out("segs/segment-1-of-3.mp4"));
    fs::copy_file(kept, seg2, fs::copy_options::overwrite_existing);
    const Outcome run = capture({"--join", out("segs"), "--out", out("joined.mp4")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(probe(out("joined.mp4"), "v:0", "nb_read_frames"), "4");
}

TEST_F(Capture, CtrlCStopsAndLeavesAPlayableVideoOfWhatWasRendered) {
    const std::string file = out("stopped.mp4");
    const pid_t child = start({"--size", "160x90", "--out", file});  // the whole piece: 1380 frames
    // Wait for the first tenth of the frames (the progress line off a terminal), then Ctrl-C.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (readFile(dir_ / "stderr.txt").find("frame 138/1380") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child, SIGINT);
    const Outcome run = finish(child);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("stopped by Ctrl-C"), std::string::npos) << run.err;
    EXPECT_EQ(probe(file, "v:0", "codec_name"), "h264");
    const int frames = std::atoi(probe(file, "v:0", "nb_read_frames").c_str());
    EXPECT_GE(frames, 138);
    EXPECT_LT(frames, 1380);
    EXPECT_EQ(probe(file, "a:0", "codec_name"), "aac");
}

}  // namespace
