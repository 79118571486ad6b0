#include "Runtime/Memory/Text/PositionalPlaceholders.h"

#include <cstring>

namespace
{
// Counts every character and stores it only when there is somewhere to store it, so the
// measuring pass and the writing pass cannot disagree about the length.
class PlaceholderWriter
{
public:
    explicit PlaceholderWriter(char* output)
        : m_Output(output)
    {
    }

    void Put(char c)
    {
        if (m_Output != nullptr)
            m_Output[m_Written] = c;
        ++m_Written;
    }

    void Put(const char* text, size_t length)
    {
        if (m_Output != nullptr && length != 0)
            std::memcpy(m_Output + m_Written, text, length);
        m_Written += length;
    }

    size_t Written() const { return m_Written; }

private:
    char* m_Output;
    size_t m_Written = 0;
};

// Position just past the next '}' at or after p, or null when the template ends first.
const char* SkipPastClosingBrace(const char* p)
{
    while (*p != '\0' && *p != '}')
        ++p;
    return *p == '}' ? p + 1 : nullptr;
}
}

void ExpandPositionalPlaceholders(const char* templateText, PositionalArguments& arguments, char* output)
{
    PlaceholderWriter writer(output);
    int32_t count = arguments.m_Count;
    if (count < 0)
        count = 0;
    if (count > kMaxPositionalArguments)
        count = kMaxPositionalArguments;

    const char* p = templateText != nullptr ? templateText : "";
    while (p != nullptr && *p != '\0')
    {
        if (p[0] == '{' && p[1] == '{')
        {
            writer.Put('{');
            p += 2;
        }
        else if (p[0] == '}' && p[1] == '}')
        {
            writer.Put('}');
            p += 2;
        }
        else if (p[0] == '{' && p[1] >= '0' && p[1] <= '9')
        {
            const int32_t index = p[1] - '0';
            if (index < count)
            {
                writer.Put(arguments.m_Texts[index], static_cast<size_t>(arguments.m_Lengths[index]));
                p = SkipPastClosingBrace(p + 2);
            }
            else
            {
                // An argument the caller did not give stays visible in the message, exactly as
                // written: an unclosed one gains no brace it did not have.
                const char* contentEnd = p + 1;
                while (*contentEnd != '\0' && *contentEnd != '}')
                    ++contentEnd;
                const bool closed = *contentEnd == '}';
                const char* textEnd = closed ? contentEnd + 1 : contentEnd;
                writer.Put(p, static_cast<size_t>(textEnd - p));
                p = closed ? textEnd : nullptr;
            }
        }
        else if (p[0] == '{')
        {
            p = SkipPastClosingBrace(p + 1);
        }
        else
        {
            writer.Put(*p);
            ++p;
        }
    }
    writer.Put('\0');
    arguments.m_ExpandedLength = writer.Written();
}
