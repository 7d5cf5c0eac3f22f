#pragma once
// An MP4 made by the ffmpeg program: frames are written to it raw (RGBA, rows from the top) over
// a pipe, and it encodes H.264 in yuv420p with the music's stretch muxed as AAC.
//
// The encoder settings were chosen by measurement on captured frames of the piece (film grain
// everywhere, so every frame is costly to encode): x264's "veryfast" preset at CRF 17 gives the
// frames at least the SSIM of "medium" at CRF 18, for about a third of the encoder's CPU time and
// files 5-8 % larger.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/capture/capture_options.h"

struct OffscreenImage;

struct VideoSettings {
    int width = 0;  // the frames' size; an odd side is padded by one black row or column
    int height = 0;
    FrameRate fps;
    std::string out;
    std::string audioFile;      // empty: a video without sound
    double audioStart = 0.0;    // seconds into the audio file
    double audioSeconds = 0.0;  // how much of it
    std::string comment;        // written as the file's comment tag when not empty
};

inline constexpr char kVideoPreset[] = "veryfast";
inline constexpr char kVideoCrf[] = "17";

// The full path of an executable `name` found on PATH; empty when there is none.
std::string findOnPath(const std::string& name);

// Whether `path` can be written, checked by opening it for writing without truncating it. A
// file this check creates is removed again. False with the reason in `why`.
bool canWriteFile(const std::string& path, std::string* why = nullptr);

// Runs `argv` (argv[0] a full path) to its end with standard output and error into *output.
// False when it could not be started or did not exit with 0 (*exitCode: its code, or -1).
bool runProgram(const std::vector<std::string>& argv, std::string* output, int* exitCode);

// ffmpeg's arguments for the sound of a video: the music stream mapped in, encoded as AAC and
// padded with silence to the end of the video.
std::vector<std::string> audioArguments();

// The ffmpeg arguments (without the program name) for these settings.
std::vector<std::string> ffmpegArguments(const VideoSettings& settings);

class VideoPipe {
public:
    VideoPipe() = default;
    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;
    ~VideoPipe();

    // Starts `program` (the ffmpeg executable) in a process group of its own, so that Ctrl-C on
    // the terminal reaches only us and we end the video ourselves.
    bool open(const std::string& program, const VideoSettings& settings, std::string* error);
    // One frame of the settings' size.
    bool write(const OffscreenImage& image, std::string* error);
    // Closes the pipe, so ffmpeg finishes the file with what it was given, and waits for it.
    // False when ffmpeg failed.
    bool close(std::string* error);

private:
    int fd_ = -1;
    pid_t child_ = -1;
};
