#pragma once
// Free functions that cut, split and rewrite engine strings. Whitespace means the bytes 9 to 13
// and 32. A piece cut out of a string (a trim result, a split piece) keeps the source's label;
// a string built afresh gets label String; functions that rewrite a string in place leave its
// label as it was. None locks: the caller's strings belong to the calling thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

template<typename T>
class dynamic_array; // the piece and token lists, under the caller's label

/// The text without leading and trailing characters of `set` (see the C-text form).
core::string TrimCharacters(const core::string& text, const core::string& set);

/// Appends the non-empty pieces between `separator` characters; a positive `maxPieces` limits the
/// count, the last piece then keeping the rest of the text (1 gives the whole text).
void SplitString(const core::string& text, char separator, dynamic_array<core::string>& pieces, int32_t maxPieces = 0);
/// SplitString at any character of the C text `separators` (an empty set splits nothing).
void SplitStringAny(const core::string& text, const char* separators, dynamic_array<core::string>& pieces,
    int32_t maxPieces = 0);

/// The text with every whitespace byte removed.
core::string RemoveWhitespace(const core::string& text);
/// Writes carriage returns, line feeds and backslashes as "\r", "\n" and "\\", in place.
void EscapeString(core::string& text);
/// Reverses EscapeString in place; a backslash before another character is dropped, one at the
/// end or before a NUL byte stays.
void UnescapeString(core::string& text);
/// Replaces every occurrence of `from` at or after `start` by `to`, left to right, in place.
void ReplaceAll(core::string& text, const core::string& from, const core::string& to, size_t start = 0);
/// Appends the tokens of a command line: split at whitespace outside double quotes, quotes removed.
void TokenizeCommandLine(const core::string& text, dynamic_array<core::string>& tokens);
/// True when the text begins with ASCII letters followed by "://".
bool HasURLScheme(const char* text);
/// HasURLScheme of the string's text.
bool HasURLScheme(const core::string& text);

/// output[i] = input[i] XOR ((i + key[i mod keyLength]) mod 256); applying it twice restores the
/// input. An empty key is refused with an error, false and the output untouched.
[[nodiscard]] bool XorScramble(const uint8_t* key, size_t keyLength, const uint8_t* input, size_t length,
    uint8_t* output);
/// The scrambled bytes of `text` as lower-case hex into `out` (resized to twice the length);
/// with an empty key `out` is left as it was.
void ScrambleToHex(const core::string& key, const core::string& text, core::string& out);
/// Reads hex.size() / 2 bytes of digit pairs (unvalidated), unscrambles them into `out`.
void UnscrambleFromHex(const core::string& key, const core::string& hex, core::string& out);
/// Fills `byteCount` bytes with the pattern's bytes repeated in memory order.
void FillWithPattern32(void* buffer, uint32_t pattern, size_t byteCount);
