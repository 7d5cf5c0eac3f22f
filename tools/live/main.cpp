// lumivane-live: the show in a window, reloaded as its author saves (tools/live/live_app.h;
// --help for the command line).

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/demo.h"
#include "tools/live/live_app.h"

namespace {

// The folder played without --content: the source tree's content/, which the build names in
// "lumivane-live.content" beside the program (in build/bin and in the runnable folder). A copy of
// the program without that file (a release) has no default and asks for --content.
std::string defaultContentDir() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<std::size_t>(n));
    path = path.substr(0, path.find_last_of('/') + 1) + "lumivane-live.content";
    std::ifstream in(path);
    std::string dir;
    std::getline(in, dir);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    LiveOptions options;
    std::string error;
    if (!parseLiveOptions(argc - 1, argv + 1, kDemoWallTimeMs, options, &error)) {
        std::fprintf(stderr, "lumivane-live: %s\n", error.c_str());
        return kLiveBadUsage;
    }
    const std::string dir = defaultContentDir();
    return runLive(options, dir.c_str());
}
