// Output formats of "lvtool expr" and "lvtool param", which scripts rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Runs the built lvtool binary with these arguments and returns its captured output and exit code.
ToolRun lvtool(const std::vector<std::string>& args) { return runTool(LVTOOL_PATH, args); }

// A double printed with 17 significant digits round-trips exactly, as 1/3 shows; infinities print
// as inf and -inf, and every NaN, even -(0/0) or a parse failure, as nan.
TEST(LvtoolExpr, PrintsSeventeenDigitsAndNan) {
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        {"1/3", "0.33333333333333331\n"}, {"2+3*4", "14\n"}, {"-2^2", "4\n"}, {"pi", "3.1415926535897931\n"},
        {"1/0", "inf\n"}, {"-1/0", "-inf\n"}, {"0/0", "nan\n"}, {"-(0/0)", "nan\n"}, {"foo", "nan\n"},
        {"", "nan\n"}, {"fac(13)", "inf\n"}, {"1e-300*1e-300", "0\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = lvtool({"expr", c.text});
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.exitCode, 0) << c.text;
    }
    // A missing or an extra argument exits with code 2.
    EXPECT_EQ(lvtool({"expr"}).exitCode, 2);
    EXPECT_EQ(lvtool({"expr", "1", "2"}).exitCode, 2);
}

TEST(LvtoolParam, EvaluatesLikeTheTimeline) {
    struct Case {
        const char* text;
        const char* time;
        const char* out;
    } cases[] = {
        {"time*100", "1.5", "150\n"},
        {"2time", "1.5", "21.5\n"},
        {"0.1", "0", "0.100000001\n"},       // narrowed to float
        {"time/3", "1", "0.333333343\n"},
        {"1-2", "0", "1\n"},                 // digits, "." and "-" only: a plain number, read by atof
        {"1 -2", "0", "-1\n"},               // an expression
        {"sin(time)", "0", "0\n"},
        {"sometime", "1", "nan\n"},
        {"1/0", "0", "inf\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = lvtool({"param", c.text, c.time});
        EXPECT_EQ(r.out, c.out) << c.text << " at " << c.time;
        EXPECT_EQ(r.exitCode, 0) << c.text;
    }
    // A time that is not a number, or a missing time, also exits 2.
    EXPECT_EQ(lvtool({"param", "time", "soon"}).exitCode, 2);
    EXPECT_EQ(lvtool({"param", "time"}).exitCode, 2);
    // A 261-character text exits 1 and prints nothing.
    const ToolRun tooLong = lvtool({"param", std::string(256, '1') + "+time", "0"});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_EQ(tooLong.out, "");
}

}  // namespace
