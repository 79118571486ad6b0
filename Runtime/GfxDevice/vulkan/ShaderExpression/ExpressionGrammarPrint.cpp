/*
 * Forwards each formatted report line to the console log and returns 0 instead of fprintf's
 * character count.
 */
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionGrammarPrint.h"

#include <cstdarg>

#include "Runtime/Core/Logging/PrintConsole.h"

int PrintExpressionGrammarReport(FILE*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleTyped(kConsoleTypePlain, format, arguments);
    va_end(arguments);
    return 0;
}
