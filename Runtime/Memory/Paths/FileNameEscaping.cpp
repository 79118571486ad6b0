#include "Runtime/Memory/Paths/FileNameEscaping.h"

#include <cstdio>

#include "Runtime/Memory/Text/HexText.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
bool IsInEscapeAlphabet(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

void AppendByteEscape(core::string& output, unsigned char byte)
{
    char escape[3] = {'_'};
    BytesToHexString(&byte, 1, escape + 1);
    output.append(escape, sizeof(escape));
}

// Appended as a run, not with push_back, so that growth past the reserve doubles.
void AppendEscapedCharacter(core::string& output, char c)
{
    output.append(&c, 1);
}

void AppendLowerCasedRun(core::string& output, const char* text, size_t length)
{
    if (length == 0)
        return;
    const size_t start = output.size();
    output.append(text, length);
    char* written = output.data() + start;
    for (size_t i = 0; i < length; ++i)
        written[i] = FoldCaseASCII(written[i]);
}
}

core::string EscapeToFileName(const core::string& text)
{
    const char* bytes = text.c_str();
    const size_t length = text.size();
    core::string output(kMemString);
    output.reserve(length);
    size_t position = 0;
    while (position < length)
    {
        size_t special = position;
        while (special < length && IsInEscapeAlphabet(bytes[special]))
            ++special;
        AppendLowerCasedRun(output, bytes + position, special - position);
        if (special == length)
            break;

        const char c = bytes[special];
        if (c == '%' && length - special > 2)
        {
            // A character that is not a hex digit counts as 0.
            unsigned char decoded = 0;
            HexStringToBytes(bytes + special + 1, 1, &decoded);
            decoded = static_cast<unsigned char>(FoldCaseASCII(static_cast<char>(decoded)));
            if ((decoded >= '0' && decoded <= '9') || (decoded >= 'a' && decoded <= 'z') || decoded == ' ')
                AppendEscapedCharacter(output, static_cast<char>(decoded));
            else if (decoded == '/')
                AppendEscapedCharacter(output, '-');
            else
                AppendByteEscape(output, decoded);
            position = special + 3;
        }
        else if (c == '?')
        {
            // The query of a URL does not name a different file.
            break;
        }
        else if (c == '/')
        {
            while (special < length && bytes[special] == '/')
                ++special;
            AppendEscapedCharacter(output, '-');
            position = special;
        }
        else
        {
            AppendByteEscape(output, static_cast<unsigned char>(c));
            position = special + 1;
        }
    }
    return output;
}

core::string UnescapeFileName(const core::string& text)
{
    const char* bytes = text.c_str();
    const size_t length = text.size();
    core::string output(kMemString);
    output.reserve(length);
    size_t position = 0;
    while (position < length)
    {
        size_t underscore = position;
        while (underscore < length && bytes[underscore] != '_')
            ++underscore;
        output.append(bytes + position, underscore - position);
        if (underscore == length)
            break;

        // The escape is read from a bounded copy, so scanning never runs past the text.
        char escape[4] = {'_', '\0', '\0', '\0'};
        for (size_t i = 1; i < 3 && underscore + i < length; ++i)
            escape[i] = bytes[underscore + i];
        unsigned int value = 32;
        std::sscanf(escape, "_%x", &value);
        output.push_back(static_cast<char>(value & 0xFF));
        position = underscore + 3;
    }
    return output;
}
