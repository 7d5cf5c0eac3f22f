#pragma once
// lumivane-live's run: the checks before anything starts (folders, display), the window, the
// session, and the loop that turns keys, saves and the music into frames.

#include "tools/live/live_options.h"

// Runs the tool; returns its exit code (tools/live/live_options.h). Messages go to standard error.
int runLive(const LiveOptions& options, const char* defaultContentDir);
