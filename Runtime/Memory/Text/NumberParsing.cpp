/*
 * Tests whether text is a plain decimal number and converts text with the C library's strto
 * functions. The two kinds are independent: conversions do not call the test first, and they
 * accept leading spaces and stop at the first character that does not fit.
 */
#include "Runtime/Memory/Text/NumberParsing.h"

#include <cstdlib>
#include <cstring>

bool IsNumber(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return false;
    // Tracked separately because "-" and "." pass the character checks yet hold no number.
    bool hasDigit = false;
    bool hasDecimalMark = false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        // "-1,5" and ".5" pass; "1.2.3", "5-", "1e5" and " 5" fail.
        if (c >= '0' && c <= '9')
            hasDigit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && !hasDecimalMark)
            hasDecimalMark = true;
        else
            return false;
    }
    return hasDigit;
}

bool IsNumber(const char* text)
{
    return text != nullptr && IsNumber(text, std::strlen(text));
}

bool IsNumber(const core::string& text)
{
    return IsNumber(text.c_str(), text.size());
}

// The 32-bit forms keep the low bits of the 64-bit conversion. The cut goes through unsigned
// types so that values beyond the 32-bit range wrap without signed overflow.
int32_t StringToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    const long value = std::strtol(text, nullptr, 10);
    // With a 64-bit long, "4294967297" (2^32 + 1) yields 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

uint32_t StringToUnsignedInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // strtoul accepts a minus sign and negates in the unsigned type, so "-1" yields 4294967295.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

int64_t StringToInt64(const char* text)
{
    if (text == nullptr)
        return 0;
    return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

uint64_t StringToUInt64(const char* text)
{
    if (text == nullptr)
        return 0;
    return static_cast<uint64_t>(std::strtoull(text, nullptr, 10));
}
