#pragma once
// Where the parser's ambiguity report goes: the console log, one call per line.
#include <cstdio>

/// fprintf-shaped so the generated parser can call it in place of fprintf; the stream is ignored.
int PrintExpressionGrammarReport(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
