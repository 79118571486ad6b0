#include "Runtime/Core/Logging/PrintConsole.h"

#include <cstdarg>
#include <cstdio>

void PrintConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // One locked write per call keeps lines of different threads apart.
    flockfile(stdout);
    vfprintf(stdout, format, arguments);
    fflush(stdout);
    funlockfile(stdout);
    va_end(arguments);
}
