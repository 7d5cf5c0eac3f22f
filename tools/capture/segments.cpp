/*
 * Reads and writes the one-line record a segment MP4 carries in its comment tag, finds the
 * segment-K-of-N.mp4 files of one capture in a folder, and joins them. runJoin() gets an ordered
 * file list from findSegments() and probes each file with ffprobe. Each file's record is checked
 * against segment 1's through parseSegmentRecord() and sameCapture(). It then writes a ConcatList
 * with exact start times and runs ffmpeg to copy the video and add the music.
 */
#include "tools/capture/segments.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "app/demo.h"
#include "platform/audio/pcm.h"
#include "platform/os/files.h"
#include "tools/capture/capture.h"
#include "tools/capture/video_pipe.h"

namespace fs = std::filesystem;

namespace {

// The first word of every record; text that does not start with it is not a record.
constexpr char kRecordTag[] = "lumivane-capture";

// A whole number of at most 18 digits without a sign or leading zeros ("0" itself allowed).
bool wholeNumber(const std::string& text, std::int64_t& value) {
    // At most 18 digits keeps the value below 10^18, well inside int64, so the loop cannot
    // overflow.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "A<sep>B" of two whole numbers.
bool numberPair(const std::string& text, char sep, std::int64_t& a, std::int64_t& b) {
    const std::size_t at = text.find(sep);
    // Splits at the first separator only, so "1/2/3" leaves "2/3" for b, which wholeNumber()
    // rejects.
    return at != std::string::npos && wholeNumber(text.substr(0, at), a) && wholeNumber(text.substr(at + 1), b);
}

// K and N of a file named segment-K-of-N.mp4.
bool segmentName(const std::string& name, std::int64_t& k, std::int64_t& n) {
    const std::string head = "segment-", middle = "-of-", tail = ".mp4";
    // The name must be longer than the 16 characters of fixed text, leaving room for numbers;
    // segment-2-of-4.mp4 gives K 2 and N 4.
    if (name.size() <= head.size() + middle.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string numbers = name.substr(head.size(), name.size() - head.size() - tail.size());
    const std::size_t at = numbers.find(middle);
    // Splits at the first "-of-", so "1-of-2-of-3" fails because "2-of-3" is not a number.
    return at != std::string::npos && wholeNumber(numbers.substr(0, at), k) &&
           wholeNumber(numbers.substr(at + middle.size()), n);
}

std::string listOf(const std::vector<std::string>& names) {
    std::string text;
    // At most ten names are listed; with 13 the text ends " and 3 more".
    const std::size_t shown = names.size() > 10 ? 10 : names.size();
    for (std::size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + names[i];
    if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

std::string describe(const SegmentRecord& r) {
    std::ostringstream text;
    // Gives, for example, "0-46000 ms at 30000/1001 fps, 1920x1080, in 4 segments"; a denominator
    // of 1 is not shown.
    text << r.fromMs << "-" << r.toMs << " ms at " << r.fps.num;
    if (r.fps.den != 1) text << "/" << r.fps.den;
    text << " fps, " << r.width << "x" << r.height << ", in " << r.n << " segments";
    if (r.overlay) text << ", with the overlay";
    return text.str();
}

// Returns the exit code so callers can write return fail(...).
int fail(const std::string& message, int code = kCaptureFailed) {
    std::fprintf(stderr, "lumivane-capture: %s\n", message.c_str());
    return code;
}

// What ffprobe says of a segment's video stream and comment tag: "key=value" lines.
std::map<std::string, std::string> probeSegment(const std::string& ffprobe, const std::string& file, std::string* why) {
    std::map<std::string, std::string> values;
    std::string output;
    int code = -1;
    if (!runProgram({ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                     "stream=codec_name,width,height,nb_frames:format_tags=comment", "-of", "default=noprint_wrappers=1",
                     file},
                    &output, &code)) {
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        // runProgram() merges ffprobe's standard output and error, so the last line after trimming
        // is its final message; with no output at all the exit code is reported instead.
        const std::size_t lastLine = output.rfind('\n');
        if (why)
            *why = output.empty() ? "ffprobe failed with exit code " + std::to_string(code)
                                  : output.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        return values;
    }
    // Each line is split at its first '=', so a value containing '=' keeps it; the tag arrives
    // under the key "TAG:comment". A successful run with no lines also gives an empty map, which
    // runJoin() treats as unreadable.
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool musicDecodes() {
    std::vector<unsigned char> bytes;
    // Only a successful decode of a non-empty track counts; a warning from the decoder is ignored.
    if (!lv::readWholeFile(kMusicFile, bytes)) return false;
    lv::audio::Pcm track;
    std::string warning;
    return lv::audio::decodeOgg(bytes.data(), bytes.size(), track, &warning) == lv::audio::DecodeStatus::ok &&
           track.frames() > 0;
}

// A file for ffmpeg's concat demuxer listing `files` in order; removed with the object.
class ConcatList {
public:
    // Removes the list only if write() got as far as creating it.
    ~ConcatList() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    // `ends[k]`: where file k ends, in microseconds from the start of the first.
    bool write(const std::vector<std::string>& files, const std::vector<std::int64_t>& ends, std::string* why) {
        // mkstemp() replaces the XXXXXX in place and creates the file exclusively, so two joins at
        // once get different lists.
        std::string pattern = (fs::temp_directory_path() / "lumivane-join-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            if (why) *why = std::string("cannot make a temporary file: ") + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        std::string text = "ffconcat version 1.0\n";
        for (std::size_t k = 0; k < files.size(); ++k) {
            std::string quoted;  // inside '...', a quote is written '\''
            // Paths are made absolute because the list lives in the temporary folder, against
            // which the demuxer would resolve relative names; a name such as it's is written
            // 'it'\''s'.
            for (char c : fs::absolute(files[k]).string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            // The demuxer starts each file where the durations before it add up to; given as the
            // differences of the rounded end times, every file starts within half a microsecond
            // of its exact time, however many there are (a file's own duration is rounded to
            // milliseconds, which would shift the later segments' frames).
            const std::int64_t duration = ends[k] - (k ? ends[k - 1] : 0);
            char line[64];
            // A duration of 3336667 microseconds is written "duration 3.336667", the fraction
            // padded to six digits.
            std::snprintf(line, sizeof line, "duration %lld.%06lld\n", static_cast<long long>(duration / 1000000),
                          static_cast<long long>(duration % 1000000));
            text += "file '" + quoted + "'\n" + line;
        }
        // The text must go out in one write; a short write counts as failure.
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (!ok && why) *why = std::string("cannot write ") + path_ + ": " + std::strerror(errno);
        return ok;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::string segmentFileName(std::int64_t k, std::int64_t n) {
    // k 2 of n 4 gives segment-2-of-4.mp4, the form segmentName() reads back.
    return "segment-" + std::to_string(k) + "-of-" + std::to_string(n) + ".mp4";
}

SegmentRecord segmentRecordOf(const CaptureOptions& o) {
    SegmentRecord r;
    r.k = o.segment;
    r.n = o.segments;
    r.fromMs = o.fromMs;
    r.toMs = o.toMs;
    r.fps = o.fps;
    r.width = o.width;
    r.height = o.height;
    r.overlay = o.overlay;
    std::int64_t first = 0;
    // Only the segment's frame count is kept; its first frame index is not recorded.
    segmentFrames(frameCountOf(o.fromMs, o.toMs, o.fps), o.segment, o.segments, first, r.frames);
    return r;
}

std::string formatSegmentRecord(const SegmentRecord& r) {
    // Produces, for example, "lumivane-capture segment=2/4 from=0 to=46000 fps=30/1 size=1920x1080
    // overlay=0 frames=345", whose seven keys are the ones the parser requires.
    return std::string(kRecordTag) + " segment=" + std::to_string(r.k) + "/" + std::to_string(r.n) +
           " from=" + std::to_string(r.fromMs) + " to=" + std::to_string(r.toMs) + " fps=" + std::to_string(r.fps.num) +
           "/" + std::to_string(r.fps.den) + " size=" + std::to_string(r.width) + "x" + std::to_string(r.height) +
           " overlay=" + (r.overlay ? "1" : "0") + " frames=" + std::to_string(r.frames);
}

bool parseSegmentRecord(const std::string& text, SegmentRecord& record) {
    std::istringstream words(text);
    std::string word;
    if (!(words >> word) || word != kRecordTag) return false;
    SegmentRecord r;
    std::set<std::string> seen;
    while (words >> word) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        // A repeated key fails; together with the count check after the loop, each of the seven
        // keys must appear exactly once.
        if (!seen.insert(key).second) return false;
        std::int64_t a = 0, b = 0;
        // Each branch takes only its own key with a valid value; an unknown key or a bad value
        // reaches the final else and fails the whole parse.
        if (key == "segment" && numberPair(value, '/', a, b)) {
            r.k = a, r.n = b;
        } else if ((key == "from" || key == "to") && wholeNumber(value, a) && a <= UINT32_MAX) {
            (key == "from" ? r.fromMs : r.toMs) = static_cast<std::uint32_t>(a);
        } else if (key == "fps" && numberPair(value, '/', a, b) && a > 0 && b > 0) {
            r.fps = {a, b};
        } else if (key == "size" && numberPair(value, 'x', a, b) && a >= 1 && b >= 1 && a <= kMaxCaptureSide &&
                   b <= kMaxCaptureSide) {
            r.width = static_cast<int>(a), r.height = static_cast<int>(b);
        } else if (key == "overlay" && (value == "0" || value == "1")) {
            r.overlay = value == "1";
        } else if (key == "frames" && wholeNumber(value, a)) {
            r.frames = a;
        } else {
            return false;
        }
    }
    // Seven distinct keys mean every one was given; k must lie in 1..n, which also rules out n 0,
    // and the range must not be empty. record is left untouched on every failure.
    if (seen.size() != 7 || r.k < 1 || r.k > r.n || r.toMs <= r.fromMs) return false;
    record = r;
    return true;
}

bool sameCapture(const SegmentRecord& a, const SegmentRecord& b) {
    // k and frames are left out because they differ between segments of one capture.
    return a.n == b.n && a.fromMs == b.fromMs && a.toMs == b.toMs && a.fps.num == b.fps.num && a.fps.den == b.fps.den &&
           a.width == b.width && a.height == b.height && a.overlay == b.overlay;
}

bool findSegments(const std::string& dir, std::int64_t& n, std::vector<std::string>& files, std::string* error) {
    std::map<std::int64_t, std::set<std::int64_t>> found;  // n -> the k there are
    std::error_code ec;
    // The error_code overloads end the loop on a read error instead of throwing; files with other
    // names are ignored.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::int64_t k = 0, of = 0;
        // Grouped by N, so segment-1-of-3.mp4 and segment-1-of-4.mp4 count as two different
        // splits.
        if (segmentName(it->path().filename().string(), k, of)) found[of].insert(k);
    }
    if (ec) {
        if (error) *error = "cannot read the folder " + dir + ": " + ec.message();
        return false;
    }
    if (found.empty()) {
        if (error) *error = "no segments in " + dir + " (files named segment-K-of-N.mp4, from lumivane-capture --segment K/N)";
        return false;
    }
    if (found.size() > 1) {
        std::string splits;
        for (const auto& [of, ks] : found) splits += (splits.empty() ? "" : ", ") + std::to_string(of);
        if (error) *error = dir + " holds segments of captures split in different numbers of segments (" + splits +
                "): keep the segments of one capture in a folder";
        return false;
    }
    n = found.begin()->first;
    const std::set<std::int64_t>& ks = found.begin()->second;
    std::vector<std::string> wrong, missing;
    for (std::int64_t k : ks)
        if (k < 1 || k > n) wrong.push_back(segmentFileName(k, n));
    if (!wrong.empty()) {
        if (error) *error = dir + " holds " + listOf(wrong) + ", which no capture in " + std::to_string(n) + " segments has";
        return false;
    }
    for (std::int64_t k = 1; k <= n; ++k)
        if (!ks.count(k)) missing.push_back(segmentFileName(k, n));
    if (!missing.empty()) {
        if (error) *error = dir + " is missing " + std::to_string(missing.size()) + " of the " + std::to_string(n) +
                " segments: " + listOf(missing);
        return false;
    }
    files.clear();
    // Names are rebuilt from k rather than taken from the listing, so files[k - 1] is segment k.
    for (std::int64_t k = 1; k <= n; ++k) files.push_back((fs::path(dir) / segmentFileName(k, n)).string());
    return true;
}

int runJoin(const CaptureOptions& o) {
    // findOnPath() yields full paths, which runProgram() needs because execv() does not search
    // PATH.
    const std::string ffmpeg = findOnPath("ffmpeg"), ffprobe = findOnPath("ffprobe");
    if (ffmpeg.empty() || ffprobe.empty())
        return fail("the ffmpeg and ffprobe programs are not installed (Debian package ffmpeg)");
    std::string why;
    // The output path is checked before any segment is probed, so a bad path fails at once.
    if (!canWriteFile(o.out, &why)) return fail("cannot write " + o.out + ": " + why);
    // Without Data/ the music cannot be found, and the join would only warn and produce a silent
    // video, so it stops here with a hint.
    if (!fs::is_directory("Data")) {
        char* cwd = getcwd(nullptr, 0);
        const std::string here = cwd ? cwd : ".";
        std::free(cwd);
        return fail("no Data/ folder in " + here + ": run lumivane-capture --join in the runnable folder (build/run), "
                    "where the music is");
    }

    std::int64_t n = 0;
    std::vector<std::string> files;
    if (!findSegments(o.joinDir, n, files, &why)) return fail(why);

    // Every segment must say it belongs to the capture segment 1 belongs to, be the part of it
    // its name says, and hold all its frames.
    SegmentRecord capture;
    for (std::int64_t k = 1; k <= n; ++k) {
        const std::string& file = files[static_cast<std::size_t>(k - 1)];
        const auto probe = probeSegment(ffprobe, file, &why);
        if (probe.empty()) return fail(file + " is not a video ffprobe can read: " + why);
        SegmentRecord r;
        const auto tag = probe.find("TAG:comment");
        if (tag == probe.end() || !parseSegmentRecord(tag->second, r))
            return fail(file + " does not say which capture it belongs to: it was not made by lumivane-capture --segment");
        if (r.k != k || r.n != n)
            return fail(file + " says it is segment " + std::to_string(r.k) + " of " + std::to_string(r.n) +
                        ": it was renamed");
        // Segment 1 sets the reference, so for k 1 sameCapture() compares the record with itself.
        if (k == 1) capture = r;
        if (!sameCapture(r, capture))
            return fail(file + " belongs to another capture (" + describe(r) + ") than " + files[0] + " (" +
                        describe(capture) + ")");
        std::int64_t first = 0, count = 0;
        // The expected count is recomputed from the record's range and rate, and both the recorded
        // frames and ffprobe's nb_frames must equal it. The codec must be h264 because the
        // pictures are copied, not encoded again.
        segmentFrames(frameCountOf(r.fromMs, r.toMs, r.fps), k, n, first, count);
        const std::string frames = probe.count("nb_frames") ? probe.at("nb_frames") : "";
        if (probe.count("codec_name") == 0 || probe.at("codec_name") != "h264" || r.frames != count ||
            frames != std::to_string(count))
            return fail(file + " holds " + (frames.empty() ? std::string("no") : frames) + " frames; segment " +
                        std::to_string(k) + " of " + std::to_string(n) + " of this capture has " +
                        std::to_string(count) + " (render it again)");
    }

    const std::int64_t total = frameCountOf(capture.fromMs, capture.toMs, capture.fps);
    // For example, 1380 frames at 30000/1001 fps last 1380 * 1001 / 30000 = 46.046 s, the length
    // the music is cut to.
    const double seconds = static_cast<double>(total) * static_cast<double>(capture.fps.den) /
                           static_cast<double>(capture.fps.num);
    std::vector<std::int64_t> ends;
    for (std::int64_t k = 1; k <= n; ++k) {
        std::int64_t first = 0, count = 0;
        segmentFrames(total, k, n, first, count);
        // Rounded to the nearest microsecond: 100 frames at 30000/1001 end at (100 * 1001 *
        // 1000000 + 15000) / 30000 = 3336667, the exact value being 3336666.67.
        ends.push_back(((first + count) * capture.fps.den * 1000000 + capture.fps.num / 2) / capture.fps.num);
    }
    ConcatList list;
    if (!list.write(files, ends, &why)) return fail(why);
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                     "-f", "concat", "-safe", "0", "-i", list.path()};
    const bool music = musicDecodes();
    char number[64];
    if (music) {
        std::snprintf(number, sizeof number, "%.6f", capture.fromMs / 1000.0);
        // -ss and -t placed before the music's -i apply to that input, so the music starts at the
        // capture's first millisecond and is cut to the video's length.
        args.insert(args.end(), {"-ss", number});
        std::snprintf(number, sizeof number, "%.6f", seconds);
        // Input 0 is the joined video, copied as is; input 1 is the music, encoded with the
        // settings a whole capture uses.
        args.insert(args.end(), {"-t", number, "-i", kMusicFile, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"});
        const std::vector<std::string> sound = audioArguments();  // as a whole capture has it
        args.insert(args.end(), sound.begin(), sound.end());
    } else {
        std::fprintf(stderr, "lumivane-capture: %s could not be decoded; the video has no sound\n", kMusicFile);
        args.insert(args.end(), {"-map", "0:v:0", "-c:v", "copy"});
    }
    // -map_metadata -1 drops the inputs' metadata, so segment 1's record does not reach the joined
    // file.
    args.insert(args.end(), {"-map_metadata", "-1", "-movflags", "+faststart", "-f", "mp4", o.out});
    std::string output;
    int code = -1;
    if (!runProgram(args, &output, &code)) {
        if (!output.empty()) std::fputs(output.c_str(), stderr);
        // A failed run may leave a partial file at the output path; it is removed.
        unlink(o.out.c_str());
        return fail("ffmpeg could not join the segments (exit code " + std::to_string(code) + ")");
    }
    std::fprintf(stderr, "lumivane-capture: joined %lld segments into %s: %lld frames (%.1f s) at %dx%d\n",
                 static_cast<long long>(n), o.out.c_str(), static_cast<long long>(total), seconds, capture.width,
                 capture.height);
    return kCaptureOk;
}
