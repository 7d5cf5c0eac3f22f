// lvtool: inspects and packs the demo's content with the same code the program runs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/lvtool/command.h"

// Sorts a copy of the registry, so the alphabetical listing leaves the order that main searches
// untouched.
static void printUsage(FILE* out) {
    auto cmds = LvCommand::registry();
    std::sort(cmds.begin(), cmds.end(), [](auto* a, auto* b) { return std::strcmp(a->name, b->name) < 0; });
    std::fprintf(out, "usage: lvtool COMMAND [ARGS]\n\ncommands:\n");
    for (const LvCommand* c : cmds) std::fprintf(out, "  lvtool %s %s\n", c->name, c->usage);
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        // With no command at all, the list goes to standard error and the exit code is 2; an
        // explicit --help or -h prints to standard output and exits 0.
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const LvCommand* c : LvCommand::registry()) {
        // The first command whose name matches gets only the arguments after its name, and its
        // return value becomes the exit code.
        if (!std::strcmp(c->name, argv[1])) return c->run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "lvtool: unknown command '%s' (lvtool --help lists them)\n", argv[1]);
    return 2;
}
