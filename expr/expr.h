#pragma once
// The arithmetic language of timeline parameters: compile, fold, evaluate, free.

#include <cstddef>
#include <cstdint>

// Value of the expression `text`, or NaN when it does not parse.
double exprEvaluate(const char* text);

// Type word of a node: the low five bits give the kind, ExprPure marks a node whose result
// depends only on its arguments (it may be folded).
enum : std::int32_t {
    ExprVariable = 0,  // points to a caller-owned double
    ExprConstant = 1,
    ExprFunction0 = 8,  // ExprFunction0 + n: function of n arguments (n = 0..7)
    ExprClosure0 = 16,  // ExprClosure0 + n: like a function, also handed the context pointer
    ExprPure = 32,
};

// Generic function pointer. Every function of the language takes and returns doubles; the node's
// type word tells the real signature: double(double, ...) with n arguments, and for closures
// double(void* context, double, ...). Calls cast back to that signature.
using ExprFunction = void (*)();

struct ExprNode {
    std::int32_t type;
    std::uint32_t depth;  // height of the subtree, bounded by the parser
    union {
        double value;            // constants
        const double* variable;  // variables
        ExprFunction function;   // functions and closures
    };
    ExprNode* parameters[1];  // arity arguments, then the context pointer for closures
};

// A name the caller binds for one compile: a variable (type ExprVariable, `address` points to a
// double) or a function/closure (type word as above, `address` is the function). Bound names are
// looked up before the built-ins.
struct ExprBinding {
    const char* name;
    const void* address;
    std::int32_t type;
    void* context;
};

int exprArity(std::int32_t type);

// Compiles `text` into a tree. `complete` is set when the whole text parsed without error; on
// false the (possibly partial or null) tree must still be released with exprFree.
ExprNode* exprCompile(const char* text, const ExprBinding* bindings, int bindingCount, bool* complete);
// Replaces every pure subtree whose arguments are all constant by a constant, bottom-up.
void exprFold(ExprNode* node);
// Value of a tree; arguments are evaluated from the last to the first; a missing node is NaN.
double exprEval(const ExprNode* node);
void exprFree(ExprNode* node);

// Nesting limit of the parser and height limit of a tree. Deeper texts fail (NaN) instead of
// exhausting the stack in the recursive parser, folder, evaluator and release.
constexpr std::uint32_t kExprMaxDepth = 1000;

// Node allocation, replaceable for tests (null restores malloc/free). An allocation that fails
// makes the compile fail; nothing leaks.
void exprSetAllocator(void* (*allocate)(std::size_t), void (*release)(void*));
