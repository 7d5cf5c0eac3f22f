// lvtool expr TEXT:           the value of an expression, "%.17g" ("nan" for any NaN).
// lvtool param TEXT TIME_SEC: the value a timeline parameter written as TEXT takes at that time:
//                             the loader's plain-number rule, then the "time" substitution and
//                             the evaluator, narrowed to float; "%.9g" ("nan" for any NaN).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "expr/expr.h"
#include "timeline/eval_param.h"
#include "timeline/timeline.h"
#include "tools/lvtool/command.h"

namespace {

void printNumber(double value, const char* format) {
    if (std::isnan(value)) {
        std::printf("nan\n");
    } else {
        std::printf(format, value);
        std::printf("\n");
    }
}

int runExpr(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: lvtool expr TEXT\n");
        return 2;
    }
    printNumber(exprEvaluate(argv[0]), "%.17g");
    return 0;
}

int runParam(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lvtool param TEXT TIME_SEC\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const float timeSec = std::strtof(argv[1], &end);
    if (end == argv[1] || *end || errno == ERANGE) {
        std::fprintf(stderr, "lvtool param: TIME_SEC must be a number of seconds, got '%s'\n", argv[1]);
        return 2;
    }
    ExprParam param;
    if (!parseParam(argv[0], &param)) {
        std::fprintf(stderr, "lvtool param: the text is longer than the %d bytes a timeline parameter holds\n",
                     kTextFieldSize - 1);
        return 1;
    }
    printNumber(evalParam(param, timeSec), "%.9g");
    return 0;
}

LvCommand exprCommand("expr", "TEXT   value of an expression", &runExpr);
LvCommand paramCommand("param", "TEXT TIME_SEC   value of a timeline parameter at that time", &runParam);

}  // namespace
