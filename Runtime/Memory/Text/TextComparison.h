#pragma once
// Comparison, prefix and suffix tests and substring search over C texts, and the byte classes
// the parsers share. Bytes compare as unsigned values; case folding touches 'A' to 'Z' only, so
// UTF-8 sequences and every byte from 0x80 up compare exactly. Pure functions: any thread.
#include <cstddef>

/// 'A' to 'Z' become 'a' to 'z'; every other byte is returned unchanged.
inline char FoldCaseASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Difference of the first differing bytes (a's minus b's), 0 when the texts are equal.
int StrCmp(const char* a, const char* b);
/// As StrCmp on case-folded bytes; the result is the difference of the folded bytes.
int StrICmp(const char* a, const char* b);
/// As StrCmp over at most n bytes; n = 0 gives 0.
int StrNCmp(const char* a, const char* b, size_t n);
/// As StrICmp over at most n bytes; n = 0 gives 0.
int StrNICmp(const char* a, const char* b, size_t n);

/// First occurrence of pattern in text, or null; an empty pattern gives the text.
const char* StrStr(const char* text, const char* pattern);
/// As StrStr with case folding; a null or empty pattern gives the text.
const char* StrIStr(const char* text, const char* pattern);

/// True when text starts with prefix; an empty prefix always matches.
bool BeginsWith(const char* text, const char* prefix);
/// BeginsWith with case folding.
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
/// True when the text's last suffixLength bytes are the suffix; an empty suffix always matches.
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
/// EndsWith with case folding.
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

/// False for ' ' and the control bytes 9 to 13 (tab to carriage return), true for every other byte.
bool IsNotWhitespace(char c);
