/*
 * Compares and searches C texts byte by byte, with the exact and the case-folding form of a
 * comparison or prefix test produced from one template. A bool parameter picks the folding at
 * compile time, and the public functions are thin calls into these templates. Comparisons stop at
 * a difference, a shared NUL or the limit. The suffix tests instead work from lengths given by the
 * caller.
 */
#include "Runtime/Memory/Text/TextComparison.h"

#include <cstring>

namespace
{
// Plain char may be signed, which would sort bytes from 0x80 up before ASCII. With the cast, 'a'
// against C3 gives 97 - 195 = -98.
int ByteValueOf(char c)
{
    return static_cast<unsigned char>(c);
}

// Shared walk of the four comparisons; `limit` bounds the positions compared.
template <bool kFoldCase>
int CompareTextsUpTo(const char* a, const char* b, size_t limit)
{
    for (size_t i = 0; i < limit; ++i)
    {
        const char ca = kFoldCase ? FoldCaseASCII(a[i]) : a[i];
        const char cb = kFoldCase ? FoldCaseASCII(b[i]) : b[i];
        if (ca != cb)
            return ByteValueOf(ca) - ByteValueOf(cb);
        // The two bytes are equal here, so one test finds the end of both texts and keeps the loop
        // from reading past it.
        if (ca == '\0')
            return 0;
    }
    return 0;
}

// Only the prefix decides when to stop, so an empty one matches without text being read.
template <bool kFoldCase>
bool BeginsWithText(const char* text, const char* prefix)
{
    // A text shorter than the prefix stops at its NUL, which differs from the prefix's byte there.
    for (size_t i = 0; prefix[i] != '\0'; ++i)
    {
        const char ct = kFoldCase ? FoldCaseASCII(text[i]) : text[i];
        const char cp = kFoldCase ? FoldCaseASCII(prefix[i]) : prefix[i];
        if (ct != cp)
            return false;
    }
    return true;
}
}

int StrCmp(const char* a, const char* b)
{
    // The cast gives the largest size_t, which leaves the NUL as the practical end of the walk.
    return CompareTextsUpTo<false>(a, b, static_cast<size_t>(-1));
}

int StrICmp(const char* a, const char* b)
{
    return CompareTextsUpTo<true>(a, b, static_cast<size_t>(-1));
}

int StrNCmp(const char* a, const char* b, size_t n)
{
    return CompareTextsUpTo<false>(a, b, n);
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    return CompareTextsUpTo<true>(a, b, n);
}

const char* StrStr(const char* text, const char* pattern)
{
    // strstr needs two non-null pointers, whereas StrIStr below handles null itself.
    return std::strstr(text, pattern);
}

const char* StrIStr(const char* text, const char* pattern)
{
    if (pattern == nullptr || pattern[0] == '\0')
        return text;
    if (text == nullptr)
        return nullptr;
    // Folded once, since every start position is compared with it. The inner loop can then begin
    // at index 1.
    const char first = FoldCaseASCII(pattern[0]);
    for (const char* start = text; *start != '\0'; ++start)
    {
        if (FoldCaseASCII(*start) != first)
            continue;
        // The candidate's NUL differs from any pattern byte, so the inner walk never passes it.
        size_t i = 1;
        while (pattern[i] != '\0' && FoldCaseASCII(start[i]) == FoldCaseASCII(pattern[i]))
            ++i;
        if (pattern[i] == '\0')
            return start;
    }
    return nullptr;
}

bool BeginsWith(const char* text, const char* prefix)
{
    return BeginsWithText<false>(text, prefix);
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    return BeginsWithText<true>(text, prefix);
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Must come before the subtraction, which is unsigned and would wrap for a suffix longer than
    // the text.
    if (textLength < suffixLength)
        return false;
    return std::strncmp(text + (textLength - suffixLength), suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    const char* tail = text + (textLength - suffixLength);
    for (size_t i = 0; i < suffixLength; ++i)
    {
        const char ct = FoldCaseASCII(tail[i]);
        const char cs = FoldCaseASCII(suffix[i]);
        if (ct != cs)
            return false;
        // A NUL matched on both sides ends the comparison as equal, just as strncmp does in
        // EndsWith.
        if (ct == '\0')
            return true;
    }
    return true;
}

bool IsNotWhitespace(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    // NUL counts as not whitespace, so a loop that skips whitespace with this test stops at the
    // end of the text.
    return byte != ' ' && (byte < 9 || byte > 13);
}
