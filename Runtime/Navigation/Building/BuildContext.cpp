/*
 * Supplies the do-nothing message and timer defaults, and formats printf-style messages into a
 * stack buffer that goes to the context's reportMessage only while logging is enabled.
 */
#include "Runtime/Navigation/Building/BuildContext.h"

#include <cstdarg>
#include <cstdio>

namespace NavBuild
{
void BuildContext::reportMessage(int32_t, const char*, int32_t)
{
}

void BuildContext::beginTimer(int32_t)
{
}

void BuildContext::endTimer(int32_t)
{
}

int32_t BuildContext::timerTotal(int32_t)
{
    return -1;
}

void logMessage(BuildContext* context, int32_t category, const char* format, ...)
{
    if (context == nullptr || !context->logEnabled)
        return;
    char text[kBuildMessageMaxLength + 1];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (length < 0)
    {
        // A format the C library refuses still reaches the context, as an empty text.
        text[0] = '\0';
        length = 0;
    }
    // vsnprintf returns the length the whole text would need, so a 600-character message gives 600
    // here while the buffer holds 511.
    if (length > kBuildMessageMaxLength)
        length = kBuildMessageMaxLength;
    context->reportMessage(category, text, length);
}
} // namespace NavBuild
