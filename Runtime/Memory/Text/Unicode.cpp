#include "Runtime/Memory/Text/Unicode.h"

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
constexpr UTF32 kUnicodeHighSurrogateStart = 0xD800;
constexpr UTF32 kUnicodeHighSurrogateEnd = 0xDBFF;
constexpr UTF32 kUnicodeLowSurrogateStart = 0xDC00;
constexpr UTF32 kUnicodeLowSurrogateEnd = 0xDFFF;
constexpr UTF32 kUnicodeMaxBasicPlane = 0xFFFF;
constexpr UTF32 kUnicodeSurrogateBase = 0x10000;
constexpr int kUnicodeSurrogateShift = 10;
// Values from here up have no UTF-8 form of at most four bytes.
constexpr UTF32 kUnicodeFirstUnencodableValue = 0x200000;

// Number of continuation bytes a lead byte announces. Bytes from 0xF8 up announce sequences
// longer than four bytes, which the legality test refuses.
constexpr uint8_t UnicodeTrailingByteCount(UTF8 lead)
{
    return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}

// What the lead-byte marker bits and continuation markers add up to for a sequence with the given
// number of continuation bytes; subtracting it leaves the code point.
constexpr UTF32 kUnicodeDecodingOffsets[6] = {
    0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// The marker bits of a lead byte, by the total length of its sequence.
constexpr UTF8 kUnicodeLeadBytePrefix[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

inline bool UnicodeIsHighSurrogate(UTF32 value)
{
    return value >= kUnicodeHighSurrogateStart && value <= kUnicodeHighSurrogateEnd;
}

inline bool UnicodeIsLowSurrogate(UTF32 value)
{
    return value >= kUnicodeLowSurrogateStart && value <= kUnicodeLowSurrogateEnd;
}

inline size_t UnicodeEncodedLength(UTF32 value)
{
    return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

// Writes `length` bytes of `value` at `target`, last byte first.
inline void UnicodeWriteUTF8(UTF32 value, size_t length, UTF8* target)
{
    constexpr UTF32 kContinuationMask = 0x3F;
    constexpr UTF32 kContinuationMarker = 0x80;
    for (size_t i = length - 1; i > 0; --i)
    {
        target[i] = static_cast<UTF8>((value & kContinuationMask) | kContinuationMarker);
        value >>= 6;
    }
    target[0] = static_cast<UTF8>(value | kUnicodeLeadBytePrefix[length]);
}

// The code point of a sequence that passed IsLegalUTF8Sequence.
inline UTF32 UnicodeDecodeUTF8(const UTF8* source, size_t trailingCount)
{
    UTF32 value = 0;
    for (size_t i = 0; i <= trailingCount; ++i)
    {
        value = (value << 6) + source[i];
    }
    return value - kUnicodeDecodingOffsets[trailingCount];
}

// True when a lead byte can begin a sequence at all: ASCII, or 0xC2 to 0xF4.
inline bool UnicodeIsLegalLeadByte(UTF8 lead)
{
    return lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4);
}

// True when the `count` bytes after a legal lead byte are continuation bytes that a legal
// sequence may carry (the second byte's narrower range after E0, ED, F0 and F4 included).
inline bool UnicodeAreLegalContinuations(const UTF8* bytes, size_t count)
{
    const UTF8 lead = bytes[0];
    for (size_t i = 1; i <= count; ++i)
    {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
        {
            return false;
        }
    }
    if (count >= 1)
    {
        // The second byte excludes overlong three- and four-byte forms, surrogates and values
        // above U+10FFFF.
        const UTF8 second = bytes[1];
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90)
            || (lead == 0xF4 && second >= 0x90))
        {
            return false;
        }
    }
    return true;
}

// Decodes the sequence at `source`: kConversionOK with its code point and byte count, or the
// reason it cannot be decoded (cut off by the end of the input, or illegal). Only a tail that
// could still begin a legal sequence counts as cut off; a lead byte that never starts one, or a
// wrong continuation byte, is illegal wherever it stands.
inline ConversionResult UnicodeReadUTF8(const UTF8* source, const UTF8* sourceEnd, UTF32* value, size_t* byteCount)
{
    const size_t trailingCount = UnicodeTrailingByteCount(*source);
    const size_t available = static_cast<size_t>(sourceEnd - source);
    if (trailingCount >= available)
    {
        const bool legalStart = UnicodeIsLegalLeadByte(*source) && UnicodeAreLegalContinuations(source, available - 1);
        return legalStart ? kSourceExhausted : kSourceIllegal;
    }
    if (!IsLegalUTF8Sequence(source, trailingCount + 1))
    {
        return kSourceIllegal;
    }
    *value = UnicodeDecodeUTF8(source, trailingCount);
    *byteCount = trailingCount + 1;
    return kConversionOK;
}

// The one UTF-8 decoding loop of the converters. `store` writes the units of a decoded value and
// advances the target, or returns false to stop with kSourceIllegal before the value's sequence.
template<typename Unit, typename Store>
ConversionResult UnicodeUTF8DecodeLoop(const UTF8** sourceStart, const UTF8* sourceEnd, Unit** targetStart, Store store)
{
    ConversionResult result = kConversionOK;
    const UTF8* source = *sourceStart;
    Unit* target = *targetStart;
    while (source < sourceEnd)
    {
        UTF32 value = 0;
        size_t byteCount = 0;
        result = UnicodeReadUTF8(source, sourceEnd, &value, &byteCount);
        if (result != kConversionOK)
        {
            break;
        }
        if (!store(value, target))
        {
            result = kSourceIllegal;
            break;
        }
        source += byteCount;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// The UTF-8 to UTF-16 decoding: single units only. `strictSurrogates` stops at a surrogate value.
ConversionResult UnicodeUTF8ToUTF16Loop(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
    bool strictSurrogates)
{
    return UnicodeUTF8DecodeLoop(sourceStart, sourceEnd, targetStart, [strictSurrogates](UTF32 value, UTF16*& target) {
        if (value > kUnicodeMaxBasicPlane)
        {
            *target++ = static_cast<UTF16>(kReplacementCharacter);
        }
        else if (value >= kUnicodeHighSurrogateStart && value <= kUnicodeLowSurrogateEnd)
        {
            // The legality test already refuses encoded surrogates; kept so that the converter
            // stays safe if that test is ever relaxed.
            if (strictSurrogates)
            {
                return false;
            }
            *target++ = static_cast<UTF16>(kReplacementCharacter);
        }
        else
        {
            *target++ = static_cast<UTF16>(value);
        }
        return true;
    });
}
}

ConversionResult ConvertUTF16ToUTF8WithFlags(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = kConversionOK;
    const UTF16* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd)
    {
        const UTF16* unitStart = source;
        UTF32 value = *source++;
        if (UnicodeIsHighSurrogate(value))
        {
            // A high surrogate as the last unit is encoded on its own in both modes: the text may
            // have been cut by a caller and the rest is simply not there.
            if (source < sourceEnd)
            {
                const UTF32 next = *source;
                if (UnicodeIsLowSurrogate(next))
                {
                    value = ((value - kUnicodeHighSurrogateStart) << kUnicodeSurrogateShift) + (next - kUnicodeLowSurrogateStart) + kUnicodeSurrogateBase;
                    ++source;
                }
                else if (flags == kStrictConversion)
                {
                    source = unitStart;
                    result = kSourceIllegal;
                    break;
                }
            }
        }
        else if (flags == kStrictConversion && UnicodeIsLowSurrogate(value))
        {
            source = unitStart;
            result = kSourceIllegal;
            break;
        }
        const size_t length = UnicodeEncodedLength(value);
        if (static_cast<size_t>(targetEnd - target) < length)
        {
            source = unitStart;
            result = kTargetExhausted;
            break;
        }
        UnicodeWriteUTF8(value, length, target);
        target += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF16ToUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart, UTF8* targetEnd)
{
    return ConvertUTF16ToUTF8WithFlags(sourceStart, sourceEnd, targetStart, targetEnd, kLenientConversion);
}

ConversionResult ConvertUTF8ToUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart)
{
    return UnicodeUTF8ToUTF16Loop(sourceStart, sourceEnd, targetStart, false);
}

ConversionResult ConvertUTF8ToUTF16WithFlags(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
    ConversionFlags flags)
{
    return UnicodeUTF8ToUTF16Loop(sourceStart, sourceEnd, targetStart, flags == kStrictConversion);
}

ConversionResult ConvertUTF8ToUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart)
{
    return UnicodeUTF8DecodeLoop(sourceStart, sourceEnd, targetStart, [](UTF32 value, UTF32*& target) {
        *target++ = value;
        return true;
    });
}

ConversionResult ConvertUTF32ToUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart, UTF8* targetEnd)
{
    ConversionResult result = kConversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd)
    {
        UTF32 value = *source;
        if (value >= kUnicodeFirstUnencodableValue)
        {
            value = kReplacementCharacter;
        }
        const size_t length = UnicodeEncodedLength(value);
        if (static_cast<size_t>(targetEnd - target) < length)
        {
            result = kTargetExhausted;
            break;
        }
        UnicodeWriteUTF8(value, length, target);
        target += length;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool IsLegalUTF8Sequence(const UTF8* bytes, size_t length)
{
    if (length < 1 || length > 4)
    {
        return false;
    }
    const UTF8 lead = bytes[0];
    // One sequence is exactly as long as its lead byte announces.
    if (!UnicodeIsLegalLeadByte(lead) || static_cast<size_t>(UnicodeTrailingByteCount(lead)) + 1 != length)
    {
        return false;
    }
    return UnicodeAreLegalContinuations(bytes, length - 1);
}

bool IsValidUTF8(const UTF8* bytes, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        const UTF8 lead = bytes[i];
        size_t trailingCount;
        UTF32 value;
        UTF32 smallest;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            trailingCount = 1;
            value = lead & 0x1F;
            smallest = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            trailingCount = 2;
            value = lead & 0x0F;
            smallest = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            trailingCount = 3;
            value = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }
        if (trailingCount >= length - i)
        {
            return false;
        }
        for (size_t k = 1; k <= trailingCount; ++k)
        {
            const UTF8 continuation = bytes[i + k];
            if ((continuation & 0xC0) != 0x80)
            {
                return false;
            }
            value = (value << 6) | (continuation & 0x3F);
        }
        if (value < smallest)
        {
            return false;
        }
        i += trailingCount + 1;
    }
    return true;
}

namespace
{
// Runs a UTF-8 converter over the whole text. An illegal sequence gives nothing at all; a sequence
// cut off by the end only drops that last sequence.
template<typename Unit>
bool UnicodeConvertWholeUTF8(ConversionResult (*convert)(const UTF8**, const UTF8*, Unit**), const char* text,
    size_t byteCount, Unit* units, size_t& unitCount)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    Unit* target = units;
    if (convert(&source, source + byteCount, &target) == kSourceIllegal)
    {
        unitCount = 0;
        return false;
    }
    unitCount = static_cast<size_t>(target - units);
    return true;
}
}

bool UTF8ToUTF16(const char* text, size_t byteCount, UTF16* units, size_t& unitCount)
{
    return UnicodeConvertWholeUTF8<UTF16>(ConvertUTF8ToUTF16, text, byteCount, units, unitCount);
}

bool UTF8ToUTF16Array(const char* text, size_t byteCount, dynamic_array<UTF16>& array)
{
    // One unit per byte at most; without that room (out of memory, reported by the manager) the
    // conversion would write past the array.
    if (!array.resize_uninitialized(byteCount))
    {
        array.clear();
        return false;
    }
    size_t unitCount = 0;
    const bool legal = UTF8ToUTF16(text, byteCount, array.data(), unitCount);
    array.resize_uninitialized(unitCount);
    return legal;
}

bool UTF8ToUTF16Array(const core::string& text, dynamic_array<UTF16>& array)
{
    return UTF8ToUTF16Array(text.c_str(), text.size(), array);
}

bool UTF16ToUTF8(const UTF16* units, size_t unitCount, char* bytes, size_t& byteCount)
{
    const UTF16* source = units;
    UTF8* target = reinterpret_cast<UTF8*>(bytes);
    ConvertUTF16ToUTF8(&source, units + unitCount, &target, target + 4 * unitCount);
    byteCount = static_cast<size_t>(target - reinterpret_cast<UTF8*>(bytes));
    return true;
}

bool UTF16ToUTF8String(const UTF16* units, size_t unitCount, core::string& string)
{
    string.resize(4 * unitCount);
    size_t byteCount = 0;
    UTF16ToUTF8(units, unitCount, string.data(), byteCount);
    string.resize(byteCount);
    return true;
}

bool UTF8ToUTF32(const char* text, size_t byteCount, UTF32* codePoints, size_t& codePointCount)
{
    return UnicodeConvertWholeUTF8<UTF32>(ConvertUTF8ToUTF32, text, byteCount, codePoints, codePointCount);
}

bool IsASCIIUTF16(const UTF16* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
        {
            return false;
        }
    }
    return true;
}

bool ConvertASCIIUTF16ToChars(char* bytes, const UTF16* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
        {
            return false;
        }
        bytes[i] = static_cast<char>(units[i]);
    }
    return true;
}

void NarrowUTF16ToChars(char* bytes, const UTF16* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        bytes[i] = static_cast<char>(units[i] & 0xFF);
    }
}
