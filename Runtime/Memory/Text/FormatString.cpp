/*
 * Turns a format and its arguments into text along two paths. The printf-style builders funnel
 * into one helper that prints into a stack buffer and copies the result into a string of the
 * requested label, while the buffer forms pass vsnprintf's result straight back. Positional
 * templates are expanded twice, first to measure and then to write, with the argument list
 * collected once and shared by both passes.
 */
#include "Runtime/Memory/Text/FormatString.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/PositionalPlaceholders.h"

namespace
{
// Below this size a scratch buffer lives on the stack.
constexpr size_t kFormatStackScratchLimit = 2000;

// Consumes `arguments`, so the caller may only va_end the list afterwards.
core::string FormatStringWithLabel(MemLabelIdentifier label, const char* format, va_list arguments)
{
    char buffer[kFormatStringBufferSize];
    int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (length < 0)
        length = 0;
    // vsnprintf reports the uncut length: a 12000-character result gives 12000 here and is lowered
    // to 10239, the characters really in the buffer.
    if (static_cast<size_t>(length) >= sizeof(buffer))
        length = static_cast<int>(sizeof(buffer) - 1);
    return core::string(buffer, static_cast<size_t>(length), label);
}
}

int FormatToBuffer(char* buffer, size_t size, const char* format, va_list arguments)
{
    return vsnprintf(buffer, size, format, arguments);
}

int FormatToBufferVariadic(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

int FormattedLength(const char* format, va_list arguments)
{
    va_list copy;
    // Measuring walks a copy, which leaves the caller's list usable for the real formatting call.
    va_copy(copy, arguments);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return length < 0 ? -1 : length;
}

core::string FormatStringV(const char* format, va_list arguments)
{
    return FormatStringWithLabel(kMemString, format, arguments);
}

core::string FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    core::string result = FormatStringWithLabel(kMemString, format, arguments);
    va_end(arguments);
    return result;
}

core::string FormatStringTemp(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    core::string result = FormatStringWithLabel(kMemTempAlloc, format, arguments);
    va_end(arguments);
    return result;
}

core::string FormatWithPositionalArguments(const char* templateText, ...)
{
    PositionalArguments positional;
    va_list arguments;
    va_start(arguments, templateText);
    // Stops at the null or after ten texts, so an eleventh is never read; a shorter list must end
    // with a null pointer of pointer type.
    while (positional.m_Count < kMaxPositionalArguments)
    {
        const char* text = va_arg(arguments, const char*);
        if (text == nullptr)
            break;
        // Only the pointer is kept, so each text must stay alive until the second expansion.
        positional.m_Texts[positional.m_Count] = text;
        positional.m_Lengths[positional.m_Count] = std::strlen(text);
        ++positional.m_Count;
    }
    va_end(arguments);

    // The null buffer makes this the measuring pass; it leaves the size in m_ExpandedLength.
    ExpandPositionalPlaceholders(templateText, positional, nullptr);
    if (positional.m_Count == 0)
        return core::string(templateText, kMemString);

    const size_t size = static_cast<size_t>(positional.m_ExpandedLength);
    char stackBuffer[kFormatStackScratchLimit];
    char* buffer = stackBuffer;
    // A size of 1999 still uses the stack, 2000 allocates.
    if (size >= kFormatStackScratchLimit)
    {
        buffer = static_cast<char*>(AllocateMemory(size, 1, kMemTempAlloc));
        if (buffer == nullptr)
            return core::string(kMemString);
    }
    ExpandPositionalPlaceholders(templateText, positional, buffer);
    // The size includes one byte beyond the text, hence the - 1. The string takes its copy before
    // the scratch buffer is freed.
    core::string result(buffer, size - 1, kMemString);
    if (buffer != stackBuffer)
        FreeMemory(buffer, kMemTempAlloc);
    return result;
}
