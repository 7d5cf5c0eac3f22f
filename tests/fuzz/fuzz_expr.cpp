// Fuzz target: the expression evaluator and parameter evaluation on arbitrary text.
// Checks, besides the sanitizers (leaks included): exprEvaluate equals compile + fold + eval of
// the same text, folding does not change the value, and failures are NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr/expr.h"
#include "timeline/eval_param.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL
    const double value = exprEvaluate(text.c_str());

    bool complete = false;
    ExprNode* tree = exprCompile(text.c_str(), nullptr, 0, &complete);
    if (complete) {
        const double unfolded = exprEval(tree);
        exprFold(tree);
        check(same(exprEval(tree), value));
        check(same(unfolded, value));
    } else {
        check(std::isnan(value));
    }
    exprFree(tree);

    // the same text with a bound name: variable nodes stay through folding
    double t = 3;
    const ExprBinding bound[] = {{"t", &t, ExprVariable, nullptr}};
    tree = exprCompile(text.c_str(), bound, 1, &complete);
    if (complete) {
        exprFold(tree);
        exprEval(tree);
    }
    exprFree(tree);

    ExprParam param;
    std::strncpy(param.text, text.c_str(), sizeof param.text - 1);
    evalParam(param, 1.5f);
    evalParam(text.c_str(), -1e30f);
    return 0;
}
