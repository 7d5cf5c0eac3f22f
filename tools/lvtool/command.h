#pragma once
// Subcommand registry of lvtool. A subcommand file registers itself with
//   static LvCommand cmd("name", "usage line", &runFunction);
// runFunction gets the arguments after the subcommand name and returns the exit code.

#include <vector>

struct LvCommand {
    using Run = int (*)(int argc, char** argv);
    const char* name;
    const char* usage;
    Run run;
    LvCommand(const char* n, const char* u, Run r) : name(n), usage(u), run(r) { registry().push_back(this); }
    static std::vector<LvCommand*>& registry() {
        static std::vector<LvCommand*> all;
        return all;
    }
};
