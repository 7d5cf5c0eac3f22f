// Expression language of timeline parameters: tokenizer, recursive-descent parser building a
// heap tree, constant folding, evaluation in double precision and release.
//
// Grammar, loosest binding first (every two-operand level is left-associative):
//   list   = expr {"," expr}
//   expr   = term {("+" | "-") term}
//   term   = factor {("*" | "/" | "%") factor}
//   factor = power {"^" power}
//   power  = {"+" | "-"} base
//   base   = number | variable | function0 ["(" ")"] | function1 power
//          | functionN "(" expr {"," expr} ")" | "(" list ")"
#include "expr/expr.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// NaN is the result of every failed lookup, invalid argument or incomplete evaluation below, so
// callers can test one value for failure.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Every node is allocated through gAllocate and released through gRelease; exprSetAllocator
// replaces both. Nodes built before a switch are still released through whichever gRelease is
// current.
void* (*gAllocate)(std::size_t) = std::malloc;
void (*gRelease)(void*) = std::free;

// The low five bits hold the node kind; higher bits such as ExprPure are flags. The function range
// runs through the closure kinds, so each closure is also a function to isFunction.
int kindOf(std::int32_t type) { return type & 31; }
bool isFunction(std::int32_t type) { return kindOf(type) >= ExprFunction0 && kindOf(type) < ExprClosure0 + 8; }
bool isClosure(std::int32_t type) { return kindOf(type) >= ExprClosure0 && kindOf(type) < ExprClosure0 + 8; }

ExprNode** params(ExprNode* n) { return n->parameters; }
ExprNode* const* params(const ExprNode* n) { return n->parameters; }
// A closure keeps its context pointer in the parameter slot just past its last argument, stored
// there as an ExprNode* by functionCall.
void* contextOf(const ExprNode* n) { return reinterpret_cast<void*>(params(n)[exprArity(n->type)]); }

// ---- built-in functions -------------------------------------------------------------------

double fnAdd(double a, double b) { return a + b; }
double fnSub(double a, double b) { return a - b; }
double fnMul(double a, double b) { return a * b; }
double fnDiv(double a, double b) { return a / b; }
double fnMod(double a, double b) { return std::fmod(a, b); }
double fnPow(double a, double b) { return std::pow(a, b); }
double fnNegate(double a) { return -a; }
double fnComma(double, double b) { return b; }

double fnAbs(double a) { return std::fabs(a); }
double fnAcos(double a) { return std::acos(a); }
double fnAsin(double a) { return std::asin(a); }
double fnAtan(double a) { return std::atan(a); }
double fnAtan2(double a, double b) { return std::atan2(a, b); }
double fnCeil(double a) { return std::ceil(a); }
// This takes the larger of lo and x, then the smaller of that and hi. clamp(5,0,3) gives m=5, then
// 3. A NaN x fails both comparisons and stays NaN; with lo > hi the result is always hi.
double fnClamp(double x, double lo, double hi) {
    double m = lo > x ? lo : x;
    return hi < m ? hi : m;
}
double fnCos(double a) { return std::cos(a); }
double fnCosh(double a) { return std::cosh(a); }
double fnE() { return 2.718281828459045; }
double fnExp(double a) { return std::exp(a); }
double fnFloor(double a) { return std::floor(a); }
double fnLn(double a) { return std::log(a); }
double fnLog10(double a) { return std::log10(a); }
// When either side is NaN the comparison is false and the second argument wins: max(NaN,1) is 1,
// but max(1,NaN) is NaN.
double fnMax(double a, double b) { return a > b ? a : b; }
double fnMin(double a, double b) { return a < b ? a : b; }
double fnPi() { return 3.141592653589793; }
double fnSin(double a) { return std::sin(a); }
double fnSinh(double a) { return std::sinh(a); }
double fnSqrt(double a) { return std::sqrt(a); }
double fnTan(double a) { return std::tan(a); }
double fnTanh(double a) { return std::tanh(a); }

constexpr double kUint32Max = 4294967295.0;

// Factorial in unsigned 32-bit arithmetic; infinity once the product would overflow.
double fnFac(double a) {
    // NaN and negative inputs give NaN; anything past the 32-bit range is infinite at once.
    if (std::isnan(a) || a < 0) return kNaN;
    if (a > kUint32Max) return kInfinity;
    // Fractions are truncated, so fac(4.7) is fac(4) = 24.
    const std::uint32_t n = static_cast<std::uint32_t>(a);
    std::uint32_t result = 1;
    // The 64-bit index cannot wrap, even when n is UINT32_MAX.
    for (std::uint64_t i = 1; i <= n; ++i) {
        // The check comes before the multiply. 12! = 479001600 still fits, but at i = 13 the limit
        // UINT32_MAX/13 = 330382099 is exceeded, so fac(13) and above return infinity.
        if (result > UINT32_MAX / i) return kInfinity;
        result *= static_cast<std::uint32_t>(i);
    }
    return result;
}

// Binomial coefficient in unsigned 32-bit arithmetic; infinity once a product would overflow.
double fnNcr(double n, double r) {
    if (std::isnan(n) || std::isnan(r) || n < 0 || r < 0 || n < r) return kNaN;
    if (n > kUint32Max || r > kUint32Max) return kInfinity;
    const std::uint32_t un = static_cast<std::uint32_t>(n);
    std::uint32_t ur = static_cast<std::uint32_t>(r);
    // C(n,r) = C(n,n-r) keeps the loop short: ncr(10,8) runs with ur = 2.
    if (ur > un / 2) ur = un - ur;
    std::uint32_t result = 1;
    for (std::uint32_t i = 1; i <= ur; ++i) {
        // After step i the result is C(un-ur+i, i), so the division by i is exact. For ncr(10,2):
        // 1*9/1 = 9, then 9*10/2 = 45.
        const std::uint32_t factor = un - ur + i;
        // The product before dividing must fit, so a coefficient that fits can still report
        // infinity. For ncr(34,17) the answer 2333606220 fits, but the last step needs
        // 1166803110*34, which does not.
        if (result > UINT32_MAX / factor) return kInfinity;
        result *= factor;
        result /= i;
    }
    return result;
}

// npr(5,2) = 10*2 = 20. fac(r) is infinite for r of 13 or more, so any valid such call is infinite
// too.
double fnNpr(double n, double r) { return fnNcr(n, r) * fnFac(r); }

// A built-in entry holds the lookup name, the type-erased function pointer, and a type that
// carries arity and the pure flag.
struct Builtin {
    const char* name;
    ExprFunction function;
    std::int32_t type;
};

// This erases any function pointer to ExprFunction. call casts it back by arity and closure flag,
// so the type stored with it must match the real signature.
template <typename F>
ExprFunction erase(F f) {
    return reinterpret_cast<ExprFunction>(f);
}

// The type of a built-in with `arity` arguments. The ExprPure flag lets exprFold replace the call
// with its value once every argument is constant.
constexpr std::int32_t pure(int arity) { return (ExprFunction0 + arity) | ExprPure; }

// Sorted by name, byte-wise: searched by binary search.
const Builtin kBuiltins[] = {
    {"abs", erase(fnAbs), pure(1)},     {"acos", erase(fnAcos), pure(1)},   {"asin", erase(fnAsin), pure(1)},
    {"atan", erase(fnAtan), pure(1)},   {"atan2", erase(fnAtan2), pure(2)}, {"ceil", erase(fnCeil), pure(1)},
    {"clamp", erase(fnClamp), pure(3)}, {"cos", erase(fnCos), pure(1)},     {"cosh", erase(fnCosh), pure(1)},
    {"e", erase(fnE), pure(0)},         {"exp", erase(fnExp), pure(1)},     {"fac", erase(fnFac), pure(1)},
    {"floor", erase(fnFloor), pure(1)}, {"ln", erase(fnLn), pure(1)},       {"log", erase(fnLog10), pure(1)},
    {"log10", erase(fnLog10), pure(1)}, {"max", erase(fnMax), pure(2)},     {"min", erase(fnMin), pure(2)},
    {"ncr", erase(fnNcr), pure(2)},     {"npr", erase(fnNpr), pure(2)},     {"pi", erase(fnPi), pure(0)},
    {"pow", erase(fnPow), pure(2)},     {"sin", erase(fnSin), pure(1)},     {"sinh", erase(fnSinh), pure(1)},
    {"sqrt", erase(fnSqrt), pure(1)},   {"tan", erase(fnTan), pure(1)},     {"tanh", erase(fnTanh), pure(1)},
};

// Compares the name of `length` bytes at `name` with the NUL-terminated `entry`, byte-wise.
int compareName(const char* name, std::size_t length, const char* entry) {
    // Matching bytes alone are not enough: the entry must also end right there. "co" against "cos"
    // returns -1, because a prefix sorts first. "cosh" against "cos" stops at the entry's NUL with
    // a positive result.
    int c = std::strncmp(name, entry, length);
    if (c != 0) return c;
    return entry[length] == '\0' ? 0 : -1;
}

const Builtin* findBuiltin(const char* name, std::size_t length) {
    // A binary search over the half-open range [lo, hi). An unknown name such as "sec" narrows the
    // range to empty and returns null.
    std::size_t lo = 0, hi = sizeof kBuiltins / sizeof kBuiltins[0];
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        int c = compareName(name, length, kBuiltins[mid].name);
        if (c == 0) return &kBuiltins[mid];
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return nullptr;
}

// ---- evaluation ---------------------------------------------------------------------------

double call(const ExprNode* n, const double* a) {
    // The erased pointer is cast back to the exact signature for its arity. Closures get their
    // context as the first argument. Arity is at most 7, so the default case handles 7.
    const ExprFunction f = n->function;
    using D = double;
    if (isClosure(n->type)) {
        void* c = contextOf(n);
        switch (exprArity(n->type)) {
            case 0: return reinterpret_cast<D (*)(void*)>(f)(c);
            case 1: return reinterpret_cast<D (*)(void*, D)>(f)(c, a[0]);
            case 2: return reinterpret_cast<D (*)(void*, D, D)>(f)(c, a[0], a[1]);
            case 3: return reinterpret_cast<D (*)(void*, D, D, D)>(f)(c, a[0], a[1], a[2]);
            case 4: return reinterpret_cast<D (*)(void*, D, D, D, D)>(f)(c, a[0], a[1], a[2], a[3]);
            case 5: return reinterpret_cast<D (*)(void*, D, D, D, D, D)>(f)(c, a[0], a[1], a[2], a[3], a[4]);
            case 6: return reinterpret_cast<D (*)(void*, D, D, D, D, D, D)>(f)(c, a[0], a[1], a[2], a[3], a[4], a[5]);
            default:
                return reinterpret_cast<D (*)(void*, D, D, D, D, D, D, D)>(f)(c, a[0], a[1], a[2], a[3], a[4], a[5],
                                                                           a[6]);
        }
    }
    switch (exprArity(n->type)) {
        case 0: return reinterpret_cast<D (*)()>(f)();
        case 1: return reinterpret_cast<D (*)(D)>(f)(a[0]);
        case 2: return reinterpret_cast<D (*)(D, D)>(f)(a[0], a[1]);
        case 3: return reinterpret_cast<D (*)(D, D, D)>(f)(a[0], a[1], a[2]);
        case 4: return reinterpret_cast<D (*)(D, D, D, D)>(f)(a[0], a[1], a[2], a[3]);
        case 5: return reinterpret_cast<D (*)(D, D, D, D, D)>(f)(a[0], a[1], a[2], a[3], a[4]);
        case 6: return reinterpret_cast<D (*)(D, D, D, D, D, D)>(f)(a[0], a[1], a[2], a[3], a[4], a[5]);
        default: return reinterpret_cast<D (*)(D, D, D, D, D, D, D)>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    }
}

// ---- parser -------------------------------------------------------------------------------

enum Token { TokError, TokEnd, TokSeparator, TokOpen, TokClose, TokNumber, TokVariable, TokInfix, TokFunction };

// Parser holds the state of one compile. The token fields are valid only for the token named
// beside them. nesting bounds recursion through base, and failed is sticky once set.
struct Parser {
    const char* next;
    const ExprBinding* bindings;
    int bindingCount;
    Token token;
    double number;             // TokNumber
    const double* variable;    // TokVariable
    ExprFunction function;     // TokInfix, TokFunction
    std::int32_t functionType; // TokFunction
    void* context;             // TokFunction (closures)
    std::uint32_t nesting;
    bool failed;
};

// Forcing TokError makes every parsing loop and check see a token it does not accept, so parsing
// unwinds without reading further.
void fail(Parser& s) {
    s.failed = true;
    s.token = TokError;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Letters and digits as the "C" locale classifies them, whatever locale the process runs in.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// strtod in the "C" locale: a decimal point is always ".", even after a library (a GUI toolkit,
// for one) has switched the process to the user's locale.
double readNumber(const char* p, char** end) {
    // The locale is created once per process. If newlocale fails, plain strtod is used and follows
    // the current locale. Being strtod, it also accepts exponents and hexadecimal such as "0x10" =
    // 16.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return cLocale ? strtod_l(p, end, cLocale) : std::strtod(p, end);
}

void readName(Parser& s) {
    const char* start = s.next;
    // nextToken only calls this on a letter, so names are a letter followed by letters, digits or
    // underscores.
    while (isLetter(*s.next) || isDigit(*s.next) || *s.next == '_') {
        ++s.next;
    }
    const std::size_t length = static_cast<std::size_t>(s.next - start);
    // Bindings are searched linearly before the built-ins, so a binding named "sin" shadows the
    // built-in and the first duplicate wins. Entries with a null name are skipped.
    for (int i = 0; i < s.bindingCount; ++i) {
        const ExprBinding& b = s.bindings[i];
        if (!b.name || compareName(start, length, b.name) != 0) continue;
        if (kindOf(b.type) == ExprVariable) {
            s.token = TokVariable;
            s.variable = static_cast<const double*>(b.address);
        } else if (isFunction(b.type) && b.address) {
            s.token = TokFunction;
            s.function = reinterpret_cast<ExprFunction>(const_cast<void*>(b.address));
            s.functionType = b.type;
            s.context = b.context;
        } else {
            // A matching binding that is neither a variable nor a function with an address fails
            // the parse; it does not fall back to a built-in.
            fail(s);
        }
        return;
    }
    if (const Builtin* f = findBuiltin(start, length)) {
        s.token = TokFunction;
        s.function = f->function;
        s.functionType = f->type;
        s.context = nullptr;
        return;
    }
    fail(s);
}

void nextToken(Parser& s) {
    if (s.failed) return;  // the token stays TokError: every loop of the parser ends
    while (isBlank(*s.next)) ++s.next;
    const char c = *s.next;
    if (c == '\0') {
        s.token = TokEnd;
        return;
    }
    // A leading '.' starts a number too, so ".5" reads as 0.5.
    if (isDigit(c) || c == '.') {
        char* end = nullptr;
        s.number = readNumber(s.next, &end);
        if (end == s.next) {  // a lone "." reads nothing
            fail(s);
            return;
        }
        s.next = end;
        s.token = TokNumber;
        return;
    }
    if (isLetter(c)) {
        readName(s);
        return;
    }
    ++s.next;
    // Operators are told apart by the function pointer stored here; isInfix compares those
    // pointers. Parentheses and the comma override the token kind.
    s.token = TokInfix;
    switch (c) {
        case '+': s.function = erase(fnAdd); return;
        case '-': s.function = erase(fnSub); return;
        case '*': s.function = erase(fnMul); return;
        case '/': s.function = erase(fnDiv); return;
        case '^': s.function = erase(fnPow); return;
        case '%': s.function = erase(fnMod); return;
        case '(': s.token = TokOpen; return;
        case ')': s.token = TokClose; return;
        case ',': s.token = TokSeparator; return;
        default: fail(s); return;
    }
}

// A node of `type` with room for its arguments (and context); arguments start out null.
ExprNode* newNode(Parser& s, std::int32_t type) {
    // One slot per argument, plus one for a closure's context. A two-argument closure gets three
    // pointer slots after the header.
    const int slots = exprArity(type) + (isClosure(type) ? 1 : 0);
    const std::size_t size = offsetof(ExprNode, parameters) + sizeof(ExprNode*) * static_cast<std::size_t>(slots);
    auto* n = static_cast<ExprNode*>(gAllocate(size));
    if (!n) {
        fail(s);
        return nullptr;
    }
    n->type = type;
    // The function pointer is left unset here; callers that build calls assign it.
    n->depth = 1;
    n->value = 0.0;
    for (int i = 0; i < slots; ++i) params(n)[i] = nullptr;
    return n;
}

ExprNode* newConstant(Parser& s, double value) {
    ExprNode* n = newNode(s, ExprConstant);
    if (n) n->value = value;
    return n;
}

// Records the height of `n` once its arguments are in place; too tall a tree fails the parse.
void finishNode(Parser& s, ExprNode* n) {
    // A null argument counts as height 0. In 1+2*3 the constants have depth 1, the product 2 and
    // the sum 3. On failure the node is still returned, so the caller can free the tree.
    std::uint32_t height = 0;
    for (int i = 0; i < exprArity(n->type); ++i) {
        if (params(n)[i] && params(n)[i]->depth > height) height = params(n)[i]->depth;
    }
    n->depth = height + 1;
    if (n->depth > kExprMaxDepth) fail(s);
}

ExprNode* newOperator(Parser& s, ExprFunction f, ExprNode* a, ExprNode* b) {
    // A null b makes a one-argument node, used for negation. Operators are pure, so folding can
    // collapse them.
    ExprNode* n = newNode(s, pure(b ? 2 : 1));
    if (!n) {
        // When allocation fails, both operands are freed so a failed parse leaks nothing on this
        // path.
        exprFree(a);
        exprFree(b);
        return nullptr;
    }
    n->function = f;
    params(n)[0] = a;
    if (b) params(n)[1] = b;
    finishNode(s, n);
    return n;
}

ExprNode* list(Parser& s);
ExprNode* expr(Parser& s);
ExprNode* power(Parser& s);

ExprNode* functionCall(Parser& s) {
    const std::int32_t type = s.functionType;
    ExprNode* n = newNode(s, type);
    if (!n) return nullptr;
    n->function = s.function;
    if (isClosure(type)) params(n)[exprArity(type)] = static_cast<ExprNode*>(s.context);
    const int arity = exprArity(type);
    nextToken(s);
    // A zero-argument function takes an optional empty "()": "pi" and "pi()" are the same.
    if (arity == 0) {
        if (s.token == TokOpen) {
            nextToken(s);
            if (s.token != TokClose) {
                fail(s);
            } else {
                nextToken(s);
            }
        }
    } else if (arity == 1) {
        // A one-argument function binds only a power, so "sin x^2" is (sin x)^2, while "sin(x)"
        // goes through the parenthesised list in base.
        params(n)[0] = power(s);
    } else if (s.token != TokOpen) {
        fail(s);
    } else {
        int i = 0;
        for (;;) {
            // This consumes the "(" or "," before each argument. The loop stops after `arity`
            // arguments or at the first token that is not a separator.
            nextToken(s);
            params(n)[i++] = expr(s);
            if (s.token != TokSeparator || i == arity) break;
        }
        // Too few arguments leave i below arity; too many leave a separator where ")" must be.
        // Both fail. Unfilled slots stay null and evaluate to NaN.
        if (i == arity && s.token == TokClose) {
            nextToken(s);
        } else {
            fail(s);
        }
    }
    finishNode(s, n);
    return n;
}

ExprNode* base(Parser& s) {
    // Parentheses add nesting without adding nodes, so "((((1))))" is bounded here rather than by
    // finishNode.
    if (++s.nesting > kExprMaxDepth) {
        --s.nesting;
        fail(s);
        return nullptr;
    }
    ExprNode* n = nullptr;
    switch (s.token) {
        case TokNumber:
            n = newConstant(s, s.number);
            nextToken(s);
            break;
        case TokVariable:
            n = newNode(s, ExprVariable);
            if (n) n->variable = s.variable;
            nextToken(s);
            break;
        case TokFunction:
            n = functionCall(s);
            break;
        case TokOpen:
            nextToken(s);
            n = list(s);
            if (s.token != TokClose) {
                fail(s);
            } else {
                nextToken(s);
            }
            break;
        default:
            fail(s);
            // A NaN constant stands in for the missing operand, so the partial tree stays well
            // formed for evaluation and freeing.
            n = newConstant(s, kNaN);
            break;
    }
    --s.nesting;
    return n;
}

bool isInfix(const Parser& s, ExprFunction a, ExprFunction b = nullptr, ExprFunction c = nullptr) {
    return s.token == TokInfix && (s.function == a || s.function == b || s.function == c);
}

ExprNode* power(Parser& s) {
    bool negative = false;
    // Runs of signs collapse: only an odd count of '-' adds one negation. Signs bind tighter than
    // '^', so -2^2 is (-2)^2 = 4, and 2^-1 parses.
    while (isInfix(s, erase(fnAdd), erase(fnSub))) {
        if (s.function == erase(fnSub)) negative = !negative;
        nextToken(s);
    }
    ExprNode* n = base(s);
    if (negative) n = newOperator(s, erase(fnNegate), n, nullptr);
    return n;
}

ExprNode* factor(Parser& s) {
    ExprNode* n = power(s);
    // The loop is left-associative: 2^3^2 is (2^3)^2 = 64.
    while (isInfix(s, erase(fnPow))) {
        nextToken(s);
        ExprNode* rhs = power(s);
        n = newOperator(s, erase(fnPow), n, rhs);
    }
    return n;
}

ExprNode* term(Parser& s) {
    ExprNode* n = factor(s);
    // '*', '/' and '%' share one level, left to right: 7%4*2 is (7%4)*2 = 6.
    while (isInfix(s, erase(fnMul), erase(fnDiv), erase(fnMod))) {
        const ExprFunction f = s.function;
        nextToken(s);
        ExprNode* rhs = factor(s);
        n = newOperator(s, f, n, rhs);
    }
    return n;
}

ExprNode* expr(Parser& s) {
    ExprNode* n = term(s);
    while (isInfix(s, erase(fnAdd), erase(fnSub))) {
        const ExprFunction f = s.function;
        nextToken(s);
        ExprNode* rhs = term(s);
        n = newOperator(s, f, n, rhs);
    }
    return n;
}

ExprNode* list(Parser& s) {
    ExprNode* n = expr(s);
    while (s.token == TokSeparator) {
        nextToken(s);
        ExprNode* rhs = expr(s);
        // The comma evaluates both sides and yields the right one: "1,2" is 2.
        n = newOperator(s, erase(fnComma), n, rhs);
    }
    return n;
}

}  // namespace

// For function and closure types the low three bits are the argument count; for any other type it
// is 0.
int exprArity(std::int32_t type) { return (type & (ExprFunction0 | ExprClosure0)) ? (type & 7) : 0; }

ExprNode* exprCompile(const char* text, const ExprBinding* bindings, int bindingCount, bool* complete) {
    // *complete is false unless the whole text parsed without error. Even then, a partial tree may
    // be returned and must still be passed to exprFree.
    if (complete) *complete = false;
    if (!text) return nullptr;
    Parser s{};
    s.next = text;
    s.bindings = bindings;
    s.bindingCount = bindings ? bindingCount : 0;
    nextToken(s);
    ExprNode* root = list(s);
    // Leftover input such as the "2" in "1 2" stops the list before TokEnd and leaves *complete
    // false.
    if (complete) *complete = !s.failed && s.token == TokEnd;
    return root;
}

void exprFold(ExprNode* n) {
    // Only pure calls fold; constants, variables and impure calls are left alone. Children are
    // folded even when this node cannot be, so in 2*x+3*4 the 3*4 still becomes 12.
    if (!n || !isFunction(n->type) || !(n->type & ExprPure)) return;
    const int arity = exprArity(n->type);
    bool constant = true;
    for (int i = 0; i < arity; ++i) {
        ExprNode* a = params(n)[i];
        exprFold(a);
        if (!a || kindOf(a->type) != ExprConstant) constant = false;
    }
    if (!constant) return;
    const double value = exprEval(n);
    for (int i = 0; i < arity; ++i) exprFree(params(n)[i]);
    // The node becomes a constant in place; it needs no parameter slots, so its allocation is
    // large enough. A closure's context slot is dropped without being freed.
    n->type = ExprConstant;
    n->depth = 1;
    n->value = value;
}

double exprEval(const ExprNode* n) {
    // A null node, such as an argument missing after a failed parse, evaluates to NaN.
    if (!n) return kNaN;
    switch (kindOf(n->type)) {
        case ExprConstant: return n->value;
        // A variable is read through its pointer on every evaluation, so later changes to the
        // bound double are seen.
        case ExprVariable: return n->variable ? *n->variable : kNaN;
        default: break;
    }
    if (!isFunction(n->type)) return kNaN;
    double a[7];
    // Seven slots cover the largest arity that exprArity can return.
    for (int i = exprArity(n->type) - 1; i >= 0; --i) a[i] = exprEval(params(n)[i]);
    return call(n, a);
}

void exprFree(ExprNode* n) {
    if (!n) return;
    if (isFunction(n->type)) {
        // The loop stops at the arity, so a closure's context slot is never released here.
        for (int i = 0; i < exprArity(n->type); ++i) exprFree(params(n)[i]);
    }
    gRelease(n);
}

double exprEvaluate(const char* text) {
    bool complete = false;
    // No bindings are passed, so only numbers, operators and built-ins are accepted. "2*pi" gives
    // about 6.283, and any incomplete parse gives NaN.
    ExprNode* root = exprCompile(text, nullptr, 0, &complete);
    if (!complete) {
        exprFree(root);
        return kNaN;
    }
    exprFold(root);
    const double value = exprEval(root);
    exprFree(root);
    return value;
}

void exprSetAllocator(void* (*allocate)(std::size_t), void (*release)(void*)) {
    // A null argument restores malloc or free, so neither pointer is ever null.
    gAllocate = allocate ? allocate : std::malloc;
    gRelease = release ? release : std::free;
}
