#pragma once
// lumivane-capture's run: checks what it can before the engine starts (ffmpeg, the output, the
// runnable folder), starts the engine off-screen, renders every frame at its exact time and
// hands it to the video, the PNG sequence or the one PNG.

#include "tools/capture/capture_options.h"

// Exit codes.
constexpr int kCaptureOk = 0;
constexpr int kCaptureFailed = 1;       // an error, named on standard error
constexpr int kCaptureBadUsage = 2;     // the command line was wrong
constexpr int kCaptureInterrupted = 130;  // Ctrl-C: what was rendered is written and playable

// Runs the capture the options describe; messages go to standard error.
int runCapture(const CaptureOptions& options);
