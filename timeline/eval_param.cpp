// Parameter evaluation: the textual "time" substitution, then the expression evaluator.
//
// The substitution is specified as "replace, then search again from the start of the text".
// The replacement ("%f" of a float: digits, "-", ".", or "inf"/"nan") can neither contain the
// letters "time" nor complete them together with its neighbours, so a single left-to-right pass
// gives the same text; that is what substituteTime does.
//
// Buffer: "%f" of a float is at most 47 characters ("-340282346638528859811704183484516925440.000000"),
// so a 255-byte text field needs at most 63 * 47 + 3 + 1 bytes after substitution. That fits the
// fixed stack buffer below, so evaluating a stored parameter never truncates and never allocates
// (besides the expression tree). Longer texts of the plain-text entry get an exact heap buffer.
#include "timeline/eval_param.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expr/expr.h"

namespace {

constexpr std::size_t kMaxFloatText = 47;
constexpr std::size_t kMaxFieldText = kTextFieldSize - 1;
constexpr std::size_t kStackBufferSize = 3072;
static_assert(kMaxFieldText / 4 * kMaxFloatText + kMaxFieldText % 4 + 1 <= kStackBufferSize,
              "the stack buffer holds any substituted text field");

float evaluate(const char* text, std::size_t length, float timeSec) {
    // "%f" of the time, written without regard to the process locale (always a "." decimal point)
    char number[64];
#ifdef __EMSCRIPTEN__
    // The browser build's C++ library has no floating-point to_chars; its C library has only the
    // "C" locale, so "%f" writes the same text.
    const int written = std::snprintf(number, sizeof number, "%f", static_cast<double>(timeSec));
    if (written < 0 || static_cast<std::size_t>(written) > kMaxFloatText) return NAN;
#else
    const auto [end, error] =
        std::to_chars(number, number + sizeof number - 1, static_cast<double>(timeSec), std::chars_format::fixed, 6);
    if (error != std::errc() || static_cast<std::size_t>(end - number) > kMaxFloatText) return NAN;  // never for a float
    *end = '\0';
#endif

    char stackBuffer[kStackBufferSize];
    const std::size_t needed = substituteTime(text, length, number, stackBuffer, sizeof stackBuffer);
    if (needed <= sizeof stackBuffer) return static_cast<float>(exprEvaluate(stackBuffer));

    char* heapBuffer = static_cast<char*>(std::malloc(needed));
    if (!heapBuffer) return NAN;
    substituteTime(text, length, number, heapBuffer, needed);
    const float value = static_cast<float>(exprEvaluate(heapBuffer));
    std::free(heapBuffer);
    return value;
}

}  // namespace

std::size_t substituteTime(const char* text, std::size_t length, const char* number, char* out,
                           std::size_t outSize) {
    const std::size_t numberLength = std::strlen(number);
    std::size_t needed = 1;
    for (std::size_t i = 0; i < length;) {
        if (length - i >= 4 && std::memcmp(text + i, "time", 4) == 0) {
            needed += numberLength;
            i += 4;
        } else {
            needed += 1;
            i += 1;
        }
    }
    if (needed > outSize) return needed;
    char* o = out;
    for (std::size_t i = 0; i < length;) {
        if (length - i >= 4 && std::memcmp(text + i, "time", 4) == 0) {
            std::memcpy(o, number, numberLength);
            o += numberLength;
            i += 4;
        } else {
            *o++ = text[i++];
        }
    }
    *o = '\0';
    return needed;
}

float evalParam(const ExprParam& param, float timeSec) {
    // A field filled to the last byte without a terminator counts as its first 255 bytes.
    const std::size_t length = strnlen(param.text, kMaxFieldText);
    if (length == 0) return param.value;
    return evaluate(param.text, length, timeSec);
}

float evalParam(const char* text, float timeSec) {
    if (!text) return NAN;
    return evaluate(text, std::strlen(text), timeSec);
}
