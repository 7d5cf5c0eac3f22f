// lumivane-live: the show in a window, reloaded as its author saves (tools/live/live_app.h;
// --help for the command line).

#include <cstdio>
#include <string>

#include "app/demo.h"
#include "tools/live/live_app.h"

int main(int argc, char** argv) {
    LiveOptions options;
    std::string error;
    if (!parseLiveOptions(argc - 1, argv + 1, kDemoWallTimeMs, options, error)) {
        std::fprintf(stderr, "lumivane-live: %s\n", error.c_str());
        return kLiveBadUsage;
    }
    return runLive(options, LV_DEFAULT_CONTENT_DIR);
}
