#pragma once
// Formatted console output: the player log, or standard output while no log is open. Any thread.

/// printf-style; the text goes out as one piece.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
