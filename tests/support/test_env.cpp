// Linked into every test executable: gives the tests the repository's location as
// LV_SOURCE_DIR (unless the caller set it), so they can find committed fixtures from any folder.
#include <cstdlib>

namespace {
const bool sourceDirSet = [] { return ::setenv("LV_SOURCE_DIR", LV_SOURCE_DIR_PATH, 0) == 0; }();
}  // namespace
