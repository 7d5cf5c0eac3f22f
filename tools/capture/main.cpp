// lumivane-capture: the piece rendered off-screen, frame-exact, into a video, a PNG sequence or
// one PNG (tools/capture/capture.h; --help for the command line).

#include <cstdio>
#include <string>

#include "tools/capture/capture.h"

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc - 1, argv + 1, options, &error)) {
        std::fprintf(stderr, "lumivane-capture: %s\n", error.c_str());
        return kCaptureBadUsage;
    }
    return runCapture(options);
}
