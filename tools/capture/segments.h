#pragma once
// A capture split into segments, for rendering on many machines: what each segment file records
// of the capture it belongs to, finding every segment of one capture in a folder, and joining
// them into one MP4 without encoding the pictures again.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/capture_options.h"

// What a segment records of itself and of its capture (in the MP4's comment tag).
struct SegmentRecord {
    std::int64_t k = 0;  // this segment, 1..n
    std::int64_t n = 0;
    std::uint32_t fromMs = 0;  // the whole capture's range, rate, size and overlay
    std::uint32_t toMs = 0;
    FrameRate fps;
    int width = 0;
    int height = 0;
    bool overlay = false;
    std::int64_t frames = 0;  // in this segment
};

// "segment-K-of-N.mp4".
std::string segmentFileName(std::int64_t k, std::int64_t n);
// The record of segment k of n of the capture `options` describe.
SegmentRecord segmentRecordOf(const CaptureOptions& options);
// The record as one line of text, and back. Parsing is strict: false for anything else.
std::string formatSegmentRecord(const SegmentRecord& record);
bool parseSegmentRecord(const std::string& text, SegmentRecord& record);
// Whether two records belong to one capture (range, rate, size, overlay and N agree).
bool sameCapture(const SegmentRecord& a, const SegmentRecord& b);

// The segment files of one capture in `dir`: files[k - 1] is segment k of n. False, with one line
// in *error naming the folder and what is wrong, when the folder cannot be read, holds no
// segment, holds segments split in more than one way, or misses some (they are named).
bool findSegments(const std::string& dir, std::int64_t& n, std::vector<std::string>& files, std::string* error = nullptr);

// --join: checks every segment (ffprobe) against the capture the first records and joins them in
// order with ffmpeg, the music of the whole range added. Returns an exit code of capture.h.
int runJoin(const CaptureOptions& options);
