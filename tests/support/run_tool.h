#pragma once
// Runs one of the project's programs (or any other) the way a user would and captures what it
// says: no shell in between, so arguments need no quoting.

#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1;  // -1 when the program did not end by itself (a signal) or could not start
    std::string out;    // standard output
    std::string err;    // standard error (empty with mergeErr: it went to `out`)
};

struct ToolOptions {
    std::string cwd;               // folder to run in; empty: the test's own
    bool mergeErr = false;         // standard error into `out`, interleaved as written
    std::vector<std::string> env;  // "NAME=value" entries set for the program only
};

ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const ToolOptions& options = {});
