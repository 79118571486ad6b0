#pragma once
// Conversions between UTF-8, UTF-16 and UTF-32. The converters advance a source and a target
// cursor and return a result code; on return both cursors point just past what was converted.
// The engine never produces surrogate pairs from UTF-8: a value above U+FFFF becomes one U+FFFD
// unit, because the text and GUI code index UTF-16 text one unit per character.
// All functions work on caller-owned memory and hold no state: any thread.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/Containers/StringFwd.h"

template<typename T>
class dynamic_array;

using UTF8 = uint8_t;
using UTF16 = uint16_t;
using UTF32 = uint32_t;

/// Result of a converter.
enum ConversionResult : int32_t
{
    /// Everything was converted.
    kConversionOK = 0,
    /// The last UTF-8 sequence runs past the end of the source.
    kSourceExhausted = 1,
    /// The next character does not fit before the end of the target.
    kTargetExhausted = 2,
    /// The source holds an ill-formed sequence.
    kSourceIllegal = 3,
};

/// How the flag-taking converters treat surrogate values.
enum ConversionFlags : int32_t
{
    kStrictConversion = 0,
    kLenientConversion = 1,
};

/// The unit written in place of a value that UTF-16 text of the engine cannot hold.
constexpr UTF32 kReplacementCharacter = 0xFFFD;

/// UTF-16 to UTF-8, lenient: an unpaired surrogate is encoded on its own in three bytes.
ConversionResult ConvertUTF16ToUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart, UTF8* targetEnd);
/// UTF-16 to UTF-8; strict stops with kSourceIllegal on an unpaired surrogate, except a high
/// surrogate as the last unit, which both modes encode on its own.
ConversionResult ConvertUTF16ToUTF8WithFlags(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
    UTF8* targetEnd, ConversionFlags flags);
/// UTF-8 to single UTF-16 units; the target needs room for one unit per source byte.
ConversionResult ConvertUTF8ToUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart);
/// UTF-8 to single UTF-16 units; a surrogate value stops a strict conversion with kSourceIllegal.
ConversionResult ConvertUTF8ToUTF16WithFlags(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
    ConversionFlags flags);
/// UTF-8 to code points; the target needs room for one value per source byte.
ConversionResult ConvertUTF8ToUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart);
/// Code points to UTF-8; a value at or above 0x200000 is written as U+FFFD.
ConversionResult ConvertUTF32ToUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart, UTF8* targetEnd);

/// True when the `length` bytes (1 to 4) form one well-formed UTF-8 sequence of exactly the
/// length its lead byte announces.
bool IsLegalUTF8Sequence(const UTF8* bytes, size_t length);
/// True when the bytes split into complete, not overlong sequences (surrogate values and values
/// above U+10FFFF are not rejected).
bool IsValidUTF8(const UTF8* bytes, size_t length);

/// Converts into `units` (room for one unit per byte). False with a count of 0 for ill-formed
/// text; a truncated last sequence is dropped and counts as success.
bool UTF8ToUTF16(const char* text, size_t byteCount, UTF16* units, size_t& unitCount);
/// UTF8ToUTF16 into an array sized to the units written (0 and false for ill-formed text).
bool UTF8ToUTF16Array(const char* text, size_t byteCount, dynamic_array<UTF16>& array);
/// UTF8ToUTF16Array over the whole of `text`.
bool UTF8ToUTF16Array(const core::string& text, dynamic_array<UTF16>& array);
/// Converts into `bytes` (room for 4 bytes per unit); no terminator. Always true.
bool UTF16ToUTF8(const UTF16* units, size_t unitCount, char* bytes, size_t& byteCount);
/// UTF16ToUTF8 into `string`, resized to the bytes written. Always true.
bool UTF16ToUTF8String(const UTF16* units, size_t unitCount, core::string& string);
/// Converts into `codePoints` (room for one per byte); false with a count of 0 for ill-formed text.
bool UTF8ToUTF32(const char* text, size_t byteCount, UTF32* codePoints, size_t& codePointCount);

/// True when `count` is 0 or every unit is below 128.
bool IsASCIIUTF16(const UTF16* units, size_t count);
/// Copies units below 128 as bytes; false at the first other unit, the bytes before it written.
bool ConvertASCIIUTF16ToChars(char* bytes, const UTF16* units, size_t count);
/// Stores the low byte of each unit, unchecked.
void NarrowUTF16ToChars(char* bytes, const UTF16* units, size_t count);
