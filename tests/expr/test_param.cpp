#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "timeline/eval_param.h"

namespace {

ExprParam param(const char* text, float value = 0.0f) {
    ExprParam p;
    p.value = value;
    std::strncpy(p.text, text, sizeof p.text - 1);
    return p;
}

TEST(EvalParam, TimeSubstitution) {
    struct Case {
        const char* text;
        float timeSec;
        float value;
    };
    const Case cases[] = {
        {"time*100", 1.5f, 150.0f},
        {"2time", 1.5f, 21.5f},          // the digit runs into the number: 21.500000
        {"-time", 1.5f, -1.5f},
        {"sin(time)", 0.0f, 0.0f},
        {"time-time+time", 2.25f, 2.25f},
        {"time/3", 1.0f, 1.0f / 3.0f},   // narrowed to float
        {"time", 1e-7f, 0.0f},           // "%f": six decimals
        {"time", 1234567.0f, 1234567.0f},
        {"5", 9.0f, 5.0f},               // a text without "time" is still evaluated
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(evalParam(param(c.text), c.timeSec), c.value) << c.text;

    const char* failing[] = {"sometime", "timetime", "times", "Time", "TIME*2", "time(", ""};
    for (const char* text : failing) EXPECT_TRUE(std::isnan(evalParam(text, 1.0f))) << text;
    EXPECT_TRUE(std::isnan(evalParam("time", NAN)));
    EXPECT_TRUE(std::isnan(evalParam("time", INFINITY)));
}

TEST(EvalParam, EmptyTextIsTheStoredValue) {
    EXPECT_EQ(evalParam(param("", 12.5f), 3.0f), 12.5f);
    EXPECT_TRUE(std::isnan(evalParam(param("", NAN), 3.0f)));
}

TEST(EvalParam, SubstitutionFitsAnyTextField) {
    char number[64];
    std::snprintf(number, sizeof number, "%f", static_cast<double>(-FLT_MAX));
    ASSERT_EQ(std::strlen(number), 47u);

    // the worst case: a full field of "time", every one replaced by the longest float text
    std::string full;
    while (full.size() + 4 <= 255) full += "time";
    full += "tim";
    ExprParam worst = param(full.c_str());
    char out[4096];
    EXPECT_EQ(substituteTime(worst.text, 255, number, out, sizeof out), 63u * 47u + 3u + 1u);
    EXPECT_TRUE(std::isnan(evalParam(worst, -FLT_MAX)));  // does not parse, and nothing overflows

    // a long expression that parses only when nothing is cut off
    std::string zeros = "(time-time)";
    while (zeros.size() + 12 <= 255) zeros += "+(time-time)";
    EXPECT_EQ(evalParam(param(zeros.c_str()), -FLT_MAX), 0.0f);
    EXPECT_EQ(evalParam((zeros + "+(time-time)+time*0+1").c_str(), FLT_MAX), 1.0f);  // plain text: any length

    // a field without a terminator counts as its first 255 bytes
    ExprParam unterminated;
    for (int i = 0; i < kTextFieldSize; ++i) unterminated.text[i] = i % 2 ? '+' : '1';
    EXPECT_EQ(evalParam(unterminated, 0.0f), 128.0f);

    // too small an output buffer is reported, not written past
    char small[8] = "xxxxxxx";
    EXPECT_EQ(substituteTime("time", 4, "1.500000", small, 4), 9u);
    EXPECT_STREQ(small, "xxxxxxx");
}

}  // namespace
