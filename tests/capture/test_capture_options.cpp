// lumivane-capture's command line (every mode, the defaults, every refusal), the clock of the
// captured frames (frame counts and exact times, NTSC rates included), and the split into
// segments: which frames each takes, what a segment records, and finding a capture's segments.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/capture/capture_options.h"
#include "tools/capture/segments.h"

namespace {

// Every command line is also read without asking for the reason: the answer must be the same.
bool parse(std::vector<const char*> args, CaptureOptions& options, std::string& error) {
    // Runs the parser twice on the same arguments: once into a throwaway CaptureOptions with no
    // error string, then into the caller's options with one. Any difference between the two
    // answers fails the calling test, and the second answer is returned.
    CaptureOptions unasked;
    const bool answer = parseCaptureOptions(static_cast<int>(args.size()), args.data(), unasked, nullptr);
    const bool ok = parseCaptureOptions(static_cast<int>(args.size()), args.data(), options, &error);
    EXPECT_EQ(answer, ok) << "with no reason asked for";
    return ok;
}

// One CaptureOptions object is reused across every parse, so each block checks only the fields its
// own command line sets.
TEST(CaptureOptions, DefaultsAndEveryMode) {
    CaptureOptions o;
    std::string error;
    // An empty command line gives the defaults: video at 1280x720 and 30/1 fps over 0 to 46000 ms,
    // written to lumivane.mp4, with no overlay.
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

    // --png-dir selects pngFrames mode. The rate 59.94 becomes the exact fraction 60000/1001, not
    // 5994/100.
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

    // --frame selects oneFrame mode, and an upper-case .PNG extension still counts as a PNG
    // output.
    ASSERT_TRUE(parse({"--frame", "36500", "--out", "Shot.PNG", "--size", "640x360"}, o, error)) << error;
    EXPECT_EQ(o.mode, CaptureMode::oneFrame);
    EXPECT_EQ(o.frameMs, 36500u);
    EXPECT_EQ(o.out, "Shot.PNG");
    EXPECT_EQ(o.width, 640);

    // --help wins even when it comes after other options, and the parse still succeeds.
    ASSERT_TRUE(parse({"--out", "x.mp4", "--help"}, o, error));
    EXPECT_EQ(o.mode, CaptureMode::help);

    // With --segment K/N the mode stays video, and --out holds a segment folder rather than a
    // file.
    ASSERT_TRUE(parse({"--segment", "3/4", "--size", "320x180", "--out", "segs"}, o, error)) << error;
    EXPECT_EQ(o.mode, CaptureMode::video);
    EXPECT_EQ(o.segment, 3);
    EXPECT_EQ(o.segments, 4);
    EXPECT_EQ(o.out, "segs");
    EXPECT_FALSE(o.dryRun);
    // A single segment (1/1) is accepted, and --dry-run combines with PNG output.
    ASSERT_TRUE(parse({"--png-dir", "frames", "--segment", "1/1", "--dry-run"}, o, error)) << error;
    EXPECT_EQ(o.mode, CaptureMode::pngFrames);
    EXPECT_EQ(o.segments, 1);
    EXPECT_TRUE(o.dryRun);

    // The --join extension check accepts upper case (.MP4).
    ASSERT_TRUE(parse({"--join", "segs", "--out", "all.MP4"}, o, error)) << error;
    EXPECT_EQ(o.mode, CaptureMode::join);
    EXPECT_EQ(o.joinDir, "segs");
    EXPECT_EQ(o.out, "all.MP4");
}

// Each refusal must fail, and its error must contain the phrase given for that case.
TEST(CaptureOptions, RefusalsNameTheProblem) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    // Worked case near the end: 0 to 400 ms at 10 fps has frames at 0, 100, 200 and 300 ms, which
    // is 4 frames and too few for 5 segments. --from 46000 alone is empty because the default --to
    // is also 46000. FrameRates accepts 1000 fps, but 1001 is refused here.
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
        {{"--segment", "0/4", "--out", "s"}, "bad segment '0/4'"},
        {{"--segment", "5/4", "--out", "s"}, "bad segment"},
        {{"--segment", "4", "--out", "s"}, "bad segment"},
        {{"--segment", "1/100001", "--out", "s"}, "bad segment"},
        {{"--segment", "1/2"}, "--segment needs --out SEGDIR"},
        {{"--segment", "1/2", "--frame", "10", "--out", "a.png"}, "no --segment"},
        {{"--segment", "5/5", "--fps", "10", "--from", "0", "--to", "400", "--out", "s"},
         "the range has only 4 frames, too few for 5 segments"},
        {{"--join", "segs"}, "--join needs --out FILE.mp4"},
        {{"--join", "segs", "--out", "a.mkv"}, "--join needs --out FILE.mp4"},
        {{"--join", "segs", "--out", "a.mp4", "--fps", "60"}, "--join takes only --out"},
        {{"--join", "segs", "--out", "a.mp4", "--segment", "1/2"}, "--join takes only --out"},
        {{"--join", "segs", "--out", "a.mp4", "--dry-run"}, "--join takes only --out"},
        {{"--frame", "10", "--out", "a.png", "--dry-run"}, "no --segment or --dry-run"},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        std::string error;
        std::string line;
        // Rebuilds the arguments as one line, used only to label a failure.
        for (const char* a : c.args) line += std::string(a) + " ";
        EXPECT_FALSE(parse(c.args, o, error)) << line;
        EXPECT_NE(error.find(c.says), std::string::npos) << line << "-> " << error;
        // An error must fit on one line, with no newline in it.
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
    // At 10 fps, frames fall at 22000, 22100, 22200 and 22300 ms, which is 4 frames. Moving --to
    // to 22401 adds the frame at 22400.
    EXPECT_EQ(frameCountOf(22000, 22400, {10, 1}), 4);
    EXPECT_EQ(frameCountOf(22000, 22401, {10, 1}), 5);
    // For 60000/1001: 46 x 59.94 = 2757.2, which rounds up to 2758. A 1 ms range still holds the
    // frame at its start.
    EXPECT_EQ(frameCountOf(0, 46000, {30000, 1001}), 1379);  // 46 s x 29.97 = 1378.6
    EXPECT_EQ(frameCountOf(0, 46000, {60000, 1001}), 2758);
    EXPECT_EQ(frameCountOf(0, 1, {30, 1}), 1);

    // Frame n of 29.97 fps at exactly n x 1001 / 30000 s after --from; no drift over the piece.
    std::int64_t num = 0, den = 0;
    // frameTimeOf returns the time as the fraction num/den seconds. Cross-multiplying checks frame
    // 1378 against 1378 x 1001 / 30000 with no rounding at all.
    frameTimeOf(0, {30000, 1001}, 1378, num, den);
    EXPECT_EQ(num * 30000, 1378LL * 1001 * den);
    // 22000 ms + 3 frames x 100 ms = 22300 ms.
    frameTimeOf(22000, {10, 1}, 3, num, den);
    EXPECT_EQ(num * 1000 / den, 22300);
    // Zero remainder modulo den/1000 means the fraction is a whole number of milliseconds. This
    // check assumes den is a multiple of 1000.
    EXPECT_EQ(num % (den / 1000), 0);  // a whole millisecond
    // 1000 ms + 1001/60 ms (16.683 ms) = 1016.683 ms, which truncates to 1016.
    frameTimeOf(1000, {60000, 1001}, 1, num, den);
    EXPECT_EQ(num * 1000 / den, 1016);  // 1 s + 16.683 ms, rounded down for timeMs
}

// segmentFrames gives the first frame and the frame count of segment k of n. 10 frames in 3
// segments split as 4, 3, 3 starting at 0, 4 and 7. Degenerate cases: with 3 frames in 4 segments,
// the 4th segment is empty at frame 3, and k = 0 gives 0, 0.
TEST(CaptureSegments, FramesSplitEvenlyEarlierSegmentsTakingTheRemainder) {
    struct Case {
        std::int64_t total, k, n, first, count;
    };
    const Case cases[] = {{10, 1, 3, 0, 4}, {10, 2, 3, 4, 3}, {10, 3, 3, 7, 3}, {1380, 2, 2, 690, 690},
                          {7, 7, 7, 6, 1},  {5, 1, 1, 0, 5},  {3, 4, 4, 3, 0},  {3, 0, 2, 0, 0}};
    for (const Case& c : cases) {
        std::int64_t first = -1, count = -1;
        segmentFrames(c.total, c.k, c.n, first, count);
        EXPECT_EQ(first, c.first) << c.k << "/" << c.n << " of " << c.total;
        EXPECT_EQ(count, c.count) << c.k << "/" << c.n << " of " << c.total;
    }
    // Every split covers each frame once, in order, and no two segments differ by more than one.
    for (std::int64_t total : {1, 2, 29, 1379, 2758})
        for (std::int64_t n = 1; n <= std::min<std::int64_t>(total, 9); ++n) {
            // smallest starts at total and largest at 0, so the first count always sets both.
            std::int64_t next = 0, smallest = total, largest = 0;
            for (std::int64_t k = 1; k <= n; ++k) {
                std::int64_t first = 0, count = 0;
                segmentFrames(total, k, n, first, count);
                // Each segment must start exactly where the previous one ended: no gap and no
                // overlap.
                EXPECT_EQ(first, next);
                next = first + count;
                smallest = std::min(smallest, count);
                largest = std::max(largest, count);
            }
            EXPECT_EQ(next, total);
            EXPECT_LE(largest - smallest, 1);
        }
}

TEST(CaptureSegments, RecordRoundTripAndStrictParsing) {
    CaptureOptions o;
    std::string error;
    // The range 1000 to 2000 ms at 29.97 fps holds 29.97 frames, which rounds up to 30. Split in
    // three, segment 2 gets 10.
    ASSERT_TRUE(parse({"--segment", "2/3", "--size", "65x37", "--fps", "29.97", "--from", "1000", "--to", "2000",
                       "--overlay", "--out", "s"},
                      o, error))
        << error;
    const SegmentRecord r = segmentRecordOf(o);
    EXPECT_EQ(r.frames, 10);  // 30 frames: 10, 10, 10
    const std::string text = formatSegmentRecord(r);
    SegmentRecord back;
    ASSERT_TRUE(parseSegmentRecord(text, back)) << text;
    // Formatting the parsed record reproduces the text byte for byte, so the text form is
    // canonical.
    EXPECT_EQ(formatSegmentRecord(back), text);
    EXPECT_TRUE(sameCapture(r, back));
    EXPECT_EQ(back.fps.num, 30000);
    EXPECT_EQ(back.width, 65);

    // Records differing only in k belong to the same capture. Any change to n, the range, the
    // rate, the size or the overlay makes them different captures.
    SegmentRecord other = r;
    other.k = 3;
    EXPECT_TRUE(sameCapture(r, other)) << "another segment of the same capture";
    // The unary + turns each capture-less lambda into a plain function pointer, so the braced list
    // has a single element type.
    for (auto change : {+[](SegmentRecord& x) { x.n = 4; }, +[](SegmentRecord& x) { x.toMs = 2001; },
                        +[](SegmentRecord& x) { x.fps.den = 1; }, +[](SegmentRecord& x) { x.height = 36; },
                        +[](SegmentRecord& x) { x.overlay = false; }}) {
        other = r;
        change(other);
        EXPECT_FALSE(sameCapture(r, other)) << formatSegmentRecord(other);
    }

    // Rejected in turn: empty text, foreign text, a missing frames field, k above n, from after
    // to, a zero denominator, overlay other than 0/1, negative frames, a repeated key, and an
    // unknown key.
    const char* bad[] = {
        "",
        "made by someone else",
        "lumivane-capture segment=2/3 from=1000 to=2000 fps=30000/1001 size=65x37 overlay=1",  // no frames
        "lumivane-capture segment=4/3 from=1000 to=2000 fps=30000/1001 size=65x37 overlay=1 frames=10",
        "lumivane-capture segment=2/3 from=2000 to=1000 fps=30000/1001 size=65x37 overlay=1 frames=10",
        "lumivane-capture segment=2/3 from=1000 to=2000 fps=30/0 size=65x37 overlay=1 frames=10",
        "lumivane-capture segment=2/3 from=1000 to=2000 fps=30/1 size=65x37 overlay=yes frames=10",
        "lumivane-capture segment=2/3 from=1000 to=2000 fps=30/1 size=65x37 overlay=1 frames=-1",
        "lumivane-capture segment=2/3 from=1000 to=2000 fps=30/1 size=65x37 overlay=1 frames=10 frames=10",
        "lumivane-capture segment=2/3 from=1000 to=2000 fps=30/1 size=65x37 overlay=1 frames=10 extra=1",
    };
    // The same back object is reused; only the returned bool is checked.
    for (const char* b : bad) EXPECT_FALSE(parseSegmentRecord(b, back)) << b;
}

TEST(CaptureSegments, FindingEverySegmentOfOneCapture) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent test runs from sharing a folder.
    const fs::path dir = fs::temp_directory_path() / ("lv-segments-" + std::to_string(getpid()));
    // reset empties and recreates the folder, then writes a one-byte file for each name. Each
    // temporary ofstream closes at the end of its statement.
    auto reset = [&](std::vector<std::string> names) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const std::string& name : names) std::ofstream(dir / name) << "x";
    };
    struct Case {
        std::vector<std::string> names;
        const char* says;  // null: found
    };
    // The first case must be found despite unsorted names, an unrelated .txt file and a .part
    // leftover. A zero-padded number or an .mkv file is not recognized as a segment at all.
    const Case cases[] = {
        {{"segment-2-of-3.mp4", "segment-1-of-3.mp4", "segment-3-of-3.mp4", "notes.txt",
          "segment-2-of-3.mp4.part"},
         nullptr},
        {{}, "no segments in"},
        {{"segment-01-of-2.mp4", "segment-1-of-2.mkv"}, "no segments in"},
        {{"segment-1-of-3.mp4", "segment-3-of-3.mp4"}, "is missing 1 of the 3 segments: segment-2-of-3.mp4"},
        {{"segment-1-of-4.mp4"}, "is missing 3 of the 4 segments: segment-2-of-4.mp4, segment-3-of-4.mp4, "
                                 "segment-4-of-4.mp4"},
        {{"segment-1-of-2.mp4", "segment-2-of-2.mp4", "segment-1-of-3.mp4"}, "different numbers of segments (2, 3)"},
        {{"segment-1-of-2.mp4", "segment-2-of-2.mp4", "segment-3-of-2.mp4"}, "segment-3-of-2.mp4, which no capture"},
    };
    for (const Case& c : cases) {
        reset(c.names);
        std::int64_t n = 0;
        std::vector<std::string> files;
        std::string error;
        const bool found = findSegments(dir.string(), n, files, &error);
        if (!c.says) {
            ASSERT_TRUE(found) << error;
            // n receives the segment count, and files lists full paths ordered by k rather than by
            // directory order.
            EXPECT_EQ(n, 3);
            EXPECT_EQ(files, (std::vector<std::string>{(dir / "segment-1-of-3.mp4").string(),
                                                       (dir / "segment-2-of-3.mp4").string(),
                                                       (dir / "segment-3-of-3.mp4").string()}));
        } else {
            EXPECT_FALSE(found) << c.says;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            // Every refusal must name the folder it looked in.
            EXPECT_NE(error.find(dir.string()), std::string::npos) << "the folder is named: " << error;
        }
    }
    // Once the folder itself is gone, findSegments reports that it cannot read it.
    fs::remove_all(dir);
    std::int64_t n = 0;
    std::vector<std::string> files;
    std::string error;
    EXPECT_FALSE(findSegments(dir.string(), n, files, &error));
    EXPECT_NE(error.find("cannot read the folder"), std::string::npos) << error;
}

}  // namespace
