/*
 * Tests the expression library: exprEvaluate parses and evaluates text in one call and gives NaN
 * for any parse, depth or allocation failure, while exprCompile builds a node tree that exprFold
 * collapses where subtrees are constant and pure, and exprEval then evaluates it as often as
 * needed. Bindings add variables, closures and functions that are looked up before the built-ins.
 * A replaceable allocator lets the last test fail each allocation in turn and count leaked blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "expr/expr.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One input text and its expected value; a NaN expected value means any NaN result passes.
struct Case {
    const char* text;
    double value;
};

TEST(ExprEvaluate, Values) {
    const Case cases[] = {
        // precedence and associativity
        {"2+3*4", 14}, {"(2+3)*4", 20}, {"7%3", 1}, {"-7%3", -1}, {"2^3^2", 64}, {"-2^2", 4}, {"--3", 3},
        {"+-+3", -3}, {"1,2", 2}, {"(1,2)*3", 6}, {"10-4-3", 3}, {"64/4/2", 8}, {"2*-3", -6}, {"2^-1", 0.5},
        {" \t\r\n 1 + 1 ", 2},
        // numbers read by strtod
        {"1e3", 1000}, {".5", 0.5}, {"1.", 1}, {"0x10", 16}, {"2E-1", 0.2},
        // functions: no parentheses for one argument, optional "()" for none
        {"sin 0", 0}, {"sqrt 4^2", 4}, {"sin 0^0", 1}, {"cos pi^2", 1}, {"sqrt -4^2", NAN}, {"abs -2*3", 6},
        {"pi", 3.141592653589793}, {"pi()", 3.141592653589793}, {"pi ( )", 3.141592653589793},
        {"e", 2.718281828459045}, {"e()*2", 2 * 2.718281828459045},
        // every built-in
        {"abs(-2.5)", 2.5}, {"acos(1)", 0}, {"asin(1)", std::asin(1.0)}, {"atan(1)", std::atan(1.0)},
        {"atan2(1,2)", std::atan2(1.0, 2.0)}, {"ceil(1.2)", 2}, {"clamp(5,0,1)", 1}, {"clamp(-1,0,1)", 0},
        {"clamp(0.5,0,1)", 0.5}, {"cos(0)", 1}, {"cosh(1)", std::cosh(1.0)}, {"exp(1)", std::exp(1.0)},
        {"floor(-1.5)", -2}, {"ln(e)", 1}, {"log(100)", 2}, {"log10(1000)", 3}, {"max(2,3)", 3},
        {"min(2,3)", 2}, {"pow(2,10)", 1024}, {"sin(pi/2)", 1}, {"sinh(1)", std::sinh(1.0)},
        {"tan(1)", std::tan(1.0)}, {"tanh(1)", std::tanh(1.0)},
        // fac, ncr, npr in unsigned 32-bit arithmetic
        {"fac(0)", 1}, {"fac(5)", 120}, {"fac(12)", 479001600}, {"fac(12.9)", 479001600}, {"fac(13)", kInf},
        {"fac(-1)", NAN}, {"fac(4294967296)", kInf}, {"fac(0/0)", NAN},
        {"ncr(5,2)", 10}, {"ncr(5,3)", 10}, {"ncr(5,0)", 1}, {"ncr(5,5)", 1}, {"ncr(30,15)", 155117520},
        {"ncr(34,17)", kInf}, {"ncr(5,6)", NAN}, {"ncr(-1,0)", NAN}, {"ncr(5,-1)", NAN},
        {"ncr(4294967296,1)", kInf}, {"npr(5,2)", 20}, {"npr(13,13)", kInf},
        // arithmetic domain results are values, not errors
        {"1/0", kInf}, {"-1/0", -kInf}, {"0/0", NAN}, {"sqrt(-1)", NAN}, {"1e999", kInf},
    };
    for (const Case& c : cases) {
        const double v = exprEvaluate(c.text);
        // NaN never compares equal, so NaN expectations are checked with isnan instead.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << c.text << " = " << v;
        } else {
            // EXPECT_DOUBLE_EQ allows a few units in the last place, enough for results such as
            // 2E-1 or sin(pi/2).
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ExprEvaluate, ParseErrorsGiveNaN) {
    const char* cases[] = {
        "", "   ", "\f1", "1\v", "2 3", "1 2", "2#3", "Sin(0)", "foo", "sinx", "pi(", "pi(1)", "(1", "1)", "()",
        "atan2(1)", "atan2 1,2", "min(1,2,3)", "clamp(1,2)", "max(1,2", "sin", "sin()", "1+", "*1", "1,", ",1",
        ".", "..5", "1..2", "e_", "ln_(1)", "1 = 1", "time", "2time",
    };
    for (const char* text : cases) EXPECT_TRUE(std::isnan(exprEvaluate(text))) << '"' << text << '"';
    EXPECT_TRUE(std::isnan(exprEvaluate(nullptr)));
}

TEST(ExprEvaluate, DepthIsBounded) {
    // Wraps 1 in the given number of parentheses, e.g. 2 gives ((1)).
    auto nested = [](std::uint32_t levels) {
        return std::string(levels, '(') + "1" + std::string(levels, ')');
    };
    // kExprMaxDepth - 1 nested levels is the deepest text that still evaluates; one more level
    // fails.
    EXPECT_EQ(exprEvaluate(nested(kExprMaxDepth - 1).c_str()), 1);
    EXPECT_TRUE(std::isnan(exprEvaluate(nested(kExprMaxDepth).c_str())));
    EXPECT_TRUE(std::isnan(exprEvaluate(nested(200000).c_str())));  // no stack exhaustion

    auto sum = [](int terms) {
        std::string s = "1";
        for (int i = 1; i < terms; ++i) s += "+1";
        return s;
    };
    // A long chain of additions is also bounded: 500 terms evaluate to 500, while 100000 give NaN.
    EXPECT_EQ(exprEvaluate(sum(500).c_str()), 500);
    EXPECT_TRUE(std::isnan(exprEvaluate(sum(100000).c_str())));
    EXPECT_EQ(exprEvaluate(std::string(100000, '-').append("1").c_str()), 1);  // signs loop, no nesting
    std::string sines;
    for (int i = 0; i < 100000; ++i) sines += "sin ";
    // Each "sin " prefix nests one more call, so 100000 of them must fail instead of evaluating.
    EXPECT_TRUE(std::isnan(exprEvaluate((sines + "0").c_str())));
}

TEST(ExprCompile, FoldingCollapsesConstantSubtrees) {
    bool complete = false;
    ExprNode* n = exprCompile("2+3*sin(0)-max(1,pi)", nullptr, 0, &complete);
    ASSERT_TRUE(complete);
    ASSERT_NE(n, nullptr);
    // Before folding, the root is the outer subtraction, a two-argument function node; the mask
    // keeps the node kind and drops flag bits such as ExprPure.
    EXPECT_EQ(n->type & 31, ExprFunction0 + 2);
    exprFold(n);
    EXPECT_EQ(n->type, ExprConstant);
    // Folding traces as 3*sin(0) = 0 and max(1,pi) = pi, so the result is 2+0-pi.
    EXPECT_DOUBLE_EQ(n->value, 2 - 3.141592653589793);
    exprFree(n);

    // a bound variable keeps the nodes above it, constant siblings still fold
    double x = 2;
    const ExprBinding vars[] = {{"x", &x, ExprVariable, nullptr}};
    n = exprCompile("x*(1+2)+x", vars, 1, &complete);
    ASSERT_TRUE(complete);
    exprFold(n);
    EXPECT_EQ(n->type & 31, ExprFunction0 + 2);
    // n is x*(1+2)+x; its first argument is the product, whose (1+2) folded to the constant 3
    // while x stayed a variable.
    const ExprNode* const* mul = n->parameters[0]->parameters;
    EXPECT_EQ(mul[0]->type, ExprVariable);
    EXPECT_EQ(mul[1]->type, ExprConstant);
    // Evaluation reads x through its pointer each time: 2*3+2 = 8, then 5*3+5 = 20.
    EXPECT_EQ(exprEval(n), 8);
    x = 5;
    EXPECT_EQ(exprEval(n), 20);
    exprFree(n);

    // names are searched in the bound list first
    const ExprBinding shadow[] = {{"pi", &x, ExprVariable, nullptr}, {"xx", &x, ExprVariable, nullptr}};
    // The bound "pi" shadows the built-in constant, so the result is x, which is 5.
    EXPECT_DOUBLE_EQ(exprEval(n = exprCompile("pi", shadow, 2, &complete)), 5);
    exprFree(n);
    n = exprCompile("x", shadow, 2, &complete);  // "xx" does not match "x"
    EXPECT_FALSE(complete);
    exprFree(n);
    EXPECT_TRUE(std::isnan(exprEval(nullptr)));
}

// Closure calls append their context strings here, recording the order in which arguments run.
std::string callLog;
double logA(void* ctx) {
    callLog += static_cast<const char*>(ctx);
    return 1;
}
double sub3(double a, double b, double c) { return a - b - c; }

TEST(ExprCompile, ArgumentsEvaluateLastToFirstAndImpureNodesStay) {
    // Three impure closures that return 1 and whose contexts name them, plus sub3 bound as a pure
    // three-argument function.
    const ExprBinding bound[] = {
        {"a", reinterpret_cast<const void*>(&logA), ExprClosure0, const_cast<char*>("a")},
        {"b", reinterpret_cast<const void*>(&logA), ExprClosure0, const_cast<char*>("b")},
        {"c", reinterpret_cast<const void*>(&logA), ExprClosure0, const_cast<char*>("c")},
        {"f", reinterpret_cast<const void*>(&sub3), (ExprFunction0 + 3) | ExprPure, nullptr},
    };
    bool complete = false;
    ExprNode* n = exprCompile("f(a, b(), c*2)", bound, 4, &complete);
    ASSERT_TRUE(complete);
    exprFold(n);  // the closures are not pure: nothing folds
    EXPECT_EQ(n->type, (ExprFunction0 + 3) | ExprPure);
    callLog.clear();
    // sub3(1, 1, 1*2) = 1 - 1 - 2 = -2; the log "cba" shows the third argument evaluated first.
    EXPECT_EQ(exprEval(n), 1 - 1 - 2);
    EXPECT_EQ(callLog, "cba");
    exprFree(n);

    callLog.clear();
    n = exprCompile("a, b", bound, 4, &complete);
    EXPECT_EQ(exprEval(n), 1);
    // With the comma, b runs before a, although "1,2" = 2 shows the value is the right side's.
    EXPECT_EQ(callLog, "ba");
    exprFree(n);
}

// Allocator that fails from a chosen allocation on and counts live blocks.
int allocations = 0, failAt = 0, live = 0;
void* countingAlloc(std::size_t size) {
    // Allocation number failAt and every one after it return null without counting as live; e.g.
    // failAt = 3 lets two blocks succeed.
    if (++allocations >= failAt) return nullptr;
    ++live;
    return std::malloc(size);
}
void countingFree(void* p) {
    if (p) --live;
    std::free(p);
}

TEST(ExprEvaluate, AllocationFailureYieldsNaNAndLeaksNothing) {
    const char* texts[] = {"1+2*3", "clamp(sin(1), -min(2,3), 4^2)", "-(1,2)", "pi()+e*fac 3", "max(1,2"};
    exprSetAllocator(countingAlloc, countingFree);
    for (const char* text : texts) {
        int nodes = 0;
        allocations = live = 0;
        // A failAt this high never triggers, so this run counts how many allocations the text
        // needs.
        failAt = 1 << 30;
        const double full = exprEvaluate(text);
        nodes = allocations;
        EXPECT_EQ(live, 0) << text;
        // Failing each allocation in turn must still yield NaN and free every block already taken.
        for (failAt = 1; failAt <= nodes; ++failAt) {
            allocations = live = 0;
            EXPECT_TRUE(std::isnan(exprEvaluate(text))) << text << " failing allocation " << failAt;
            EXPECT_EQ(live, 0) << text << " failing allocation " << failAt;
        }
        // "max(1,2" is a parse error, so even its full run is NaN.
        if (std::string(text) != "max(1,2") {
            EXPECT_FALSE(std::isnan(full)) << text;
        }
    }
    exprSetAllocator(nullptr, nullptr);
}

}  // namespace
