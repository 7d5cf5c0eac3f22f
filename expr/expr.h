#pragma once
// The arithmetic language of timeline parameters: compile, fold, evaluate, free.

// Value of the expression `text`, or NaN when it does not parse.
double exprEvaluate(const char* text);
