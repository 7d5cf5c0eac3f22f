#pragma once
// Value of a timeline parameter at a given demo time.

#include "timeline/timeline.h"

// A parameter without text is its stored `value`. Otherwise every occurrence of the four letters
// "time" in the text (also inside a longer word) is replaced by `timeSec` formatted with "%f",
// and the result is evaluated as an expression and narrowed to float (NaN when it does not
// parse). Reads at most the 255 bytes the text field holds.
float evalParam(const ExprParam& param, float timeSec);

// The same for a text of any length (an empty text is evaluated, and so gives NaN).
float evalParam(const char* text, float timeSec);

// Writes the text with every "time" replaced by `number` into `out` (NUL-terminated) when it
// fits in `outSize` bytes. Returns the size the result needs, the NUL included.
std::size_t substituteTime(const char* text, std::size_t length, const char* number, char* out,
                           std::size_t outSize);
