/*
 * Feeds literal byte and unit sequences to the UTF-8, UTF-16 and UTF-32 converters, the sequence
 * checks, the string wrappers and the ASCII shortcuts, and compares results with hand-written
 * expectations. Most tests loop over a table whose rows carry input and expected output together,
 * and a trace names the row that failed. The low-level converters take the addresses of a source
 * and a target pointer and move both, so a test reads progress from the pointers and must set them
 * back before the next call. The decoder table is built once and shared; the other tables are
 * local to their test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/Unicode.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;
using CodePoints = std::vector<uint32_t>;

// Turns bytes into text such as "C3 A9 ", so that a failed comparison prints the sequences instead
// of a bare mismatch. A count of 0 gives the empty text and reads nothing.
std::string HexOfBytes(const uint8_t* bytes, size_t count)
{
    std::string text;
    // Room for two hex digits, the space and the terminator. A uint8_t is at most FF, so the
    // output cannot grow past these four bytes.
    char digits[4];
    for (size_t i = 0; i < count; ++i)
    {
        snprintf(digits, sizeof(digits), "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

// One input with what both decoders must do with it. The result and the consumed count are shared
// by the UTF-16 and the UTF-32 decoder; only the written output has a column for each.
struct UTF8DecodeCase
{
    const char* name;
    Bytes input;
    ConversionResult result;
    // Bytes passed before the decoder stopped. On failure it is the offset of the sequence that
    // failed, not of the offending byte inside it: 61 ED B0 80 gives 1, the position of ED.
    size_t consumed;
    Units units;        // what ConvertUTF8ToUTF16 writes
    CodePoints points;  // what ConvertUTF8ToUTF32 writes
};

const std::vector<UTF8DecodeCase>& UTF8DecodeCases()
{
    // The initializers follow the field order of UTF8DecodeCase. Bits are gathered six per
    // continuation byte: E2 82 AC is 2 << 12 | 2 << 6 | 2C, which is 20AC. A four-byte character
    // is where the outputs part: UTF-16 gets the single unit FFFD, UTF-32 the real value. For
    // tails, F0 9F 98 is exhausted because one more byte could complete it, while E0 80 is illegal
    // because no further byte could.
    static const std::vector<UTF8DecodeCase> cases = {
        {"empty", {}, kConversionOK, 0, {}, {}},
        {"ASCII", {0x41, 0x7F}, kConversionOK, 2, {0x41, 0x7F}, {0x41, 0x7F}},
        {"two-byte e acute", {0xC3, 0xA9}, kConversionOK, 2, {0xE9}, {0xE9}},
        {"three-byte euro", {0xE2, 0x82, 0xAC}, kConversionOK, 3, {0x20AC}, {0x20AC}},
        {"last value before the surrogates", {0xED, 0x9F, 0xBF}, kConversionOK, 3, {0xD7FF}, {0xD7FF}},
        {"U+FFFF", {0xEF, 0xBF, 0xBF}, kConversionOK, 3, {0xFFFF}, {0xFFFF}},
        {"four-byte emoji becomes one replacement unit", {0xF0, 0x9F, 0x98, 0x80}, kConversionOK, 4, {0xFFFD}, {0x1F600}},
        {"U+10FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, kConversionOK, 4, {0xFFFD}, {0x10FFFF}},
        {"overlong NUL", {0xC0, 0x80}, kSourceIllegal, 0, {}, {}},
        {"overlong two-byte lead C1", {0xC1, 0xBF}, kSourceIllegal, 0, {}, {}},
        {"overlong three-byte form", {0xE0, 0x80, 0x80}, kSourceIllegal, 0, {}, {}},
        {"overlong four-byte form", {0xF0, 0x80, 0x80, 0x80}, kSourceIllegal, 0, {}, {}},
        {"encoded high surrogate", {0xED, 0xA0, 0x80}, kSourceIllegal, 0, {}, {}},
        {"encoded low surrogate after text", {0x61, 0xED, 0xB0, 0x80}, kSourceIllegal, 1, {0x61}, {0x61}},
        {"value above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, kSourceIllegal, 0, {}, {}},
        {"lead byte F5", {0xF5, 0x80, 0x80, 0x80}, kSourceIllegal, 0, {}, {}},
        {"five-byte form", {0xF8, 0x88, 0x80, 0x80, 0x80}, kSourceIllegal, 0, {}, {}},
        {"lone continuation byte", {0x41, 0x80, 0x41}, kSourceIllegal, 1, {0x41}, {0x41}},
        {"continuation byte replaced by ASCII", {0xE2, 0x41, 0x82}, kSourceIllegal, 0, {}, {}},
        {"ASCII after ED", {0xED, 0x41, 0x80}, kSourceIllegal, 0, {}, {}},
        {"truncated three-byte sequence", {0x61, 0x62, 0xE2}, kSourceExhausted, 2, {0x61, 0x62}, {0x61, 0x62}},
        {"truncated two-byte sequence", {0xC3}, kSourceExhausted, 0, {}, {}},
        {"truncated four-byte sequence", {0xF0, 0x9F, 0x98}, kSourceExhausted, 0, {}, {}},
        {"cut-off sequence with a wrong continuation byte", {0x61, 0xE2, 0x41}, kSourceIllegal, 1, {0x61}, {0x61}},
        {"cut-off four-byte sequence with ASCII inside", {0xF0, 0x9F, 0x41}, kSourceIllegal, 0, {}, {}},
        {"cut-off overlong three-byte form", {0xE0, 0x80}, kSourceIllegal, 0, {}, {}},
        {"cut-off encoded surrogate", {0xED, 0xA0}, kSourceIllegal, 0, {}, {}},
        {"cut-off value above U+10FFFF", {0xF4, 0x90}, kSourceIllegal, 0, {}, {}},
        {"lead byte C0 as the last byte", {0x61, 0xC0}, kSourceIllegal, 1, {0x61}, {0x61}},
        {"lead byte F5 as the last byte", {0xF5}, kSourceIllegal, 0, {}, {}},
        {"lead byte FF as the last byte", {0x61, 0xFF}, kSourceIllegal, 1, {0x61}, {0x61}},
        {"five-byte lead cut off", {0xF8, 0x88}, kSourceIllegal, 0, {}, {}},
        // Near the end, only a tail that could still begin a legal sequence counts as cut off.
        {"lead byte FF before the last bytes", {0x61, 0x62, 0x63, 0xFF, 0x77, 0x78, 0x79, 0x7A}, kSourceIllegal, 3,
            {0x61, 0x62, 0x63}, {0x61, 0x62, 0x63}},
        {"lead byte E0 followed by ASCII at the end", {0x61, 0x62, 0xE0, 0x78}, kSourceIllegal, 2, {0x61, 0x62},
            {0x61, 0x62}},
        {"four-byte start above U+10FFFF at the end", {0xF4, 0x90, 0x80}, kSourceIllegal, 0, {}, {}},
    };
    return cases;
}

// Runs each row through the plain UTF-16 decoder, the UTF-32 decoder, and the flagged UTF-16
// decoder in both modes. The same expected result is used for strict and lenient, so the mode must
// make no difference to any row here.
TEST(UnicodeConversion, UTF8DecodersFollowTheTableOfSequences)
{
    for (const UTF8DecodeCase& row : UTF8DecodeCases())
    {
        SCOPED_TRACE(row.name);
        // A byte yields at most one unit, so the input size is enough, and the extra element keeps
        // the buffer non-empty for the empty row. The AAAA filler exposes an element that the
        // target pointer passed without a write.
        std::vector<uint16_t> units(row.input.size() + 1, 0xAAAA);
        const UTF8* source = row.input.data();
        UTF16* target = units.data();
        EXPECT_EQ(ConvertUTF8ToUTF16(&source, row.input.data() + row.input.size(), &target), row.result);
        // The decoder has moved source, so its distance from the start is the consumed count.
        EXPECT_EQ(static_cast<size_t>(source - row.input.data()), row.consumed);
        // Building the vector from the range up to target checks the number of units written as
        // well as their values.
        EXPECT_EQ(Units(units.data(), target), row.units);

        // The filler lies above 10FFFF, so it cannot be mistaken for a decoded code point.
        std::vector<uint32_t> points(row.input.size() + 1, 0xAAAAAAAA);
        // The previous call left source at its stopping point; without this reset the second
        // decoder would start there.
        source = row.input.data();
        UTF32* pointTarget = points.data();
        EXPECT_EQ(ConvertUTF8ToUTF32(&source, row.input.data() + row.input.size(), &pointTarget), row.result);
        EXPECT_EQ(static_cast<size_t>(source - row.input.data()), row.consumed);
        EXPECT_EQ(CodePoints(points.data(), pointTarget), row.points);

        for (ConversionFlags flags : {kStrictConversion, kLenientConversion})
        {
            // This trace nests inside the row's trace, so a failure shows both the row and the
            // mode.
            SCOPED_TRACE(flags == kStrictConversion ? "strict" : "lenient");
            source = row.input.data();
            target = units.data();
            EXPECT_EQ(ConvertUTF8ToUTF16WithFlags(&source, row.input.data() + row.input.size(), &target, flags), row.result);
            EXPECT_EQ(Units(units.data(), target), row.units);
        }
    }
}

// One UTF-16 input with its expected UTF-8 in both modes. Only the strict side has a consumed
// count, since the lenient conversion is required to read the input to its end for every row.
struct UTF16EncodeCase
{
    const char* name;
    Units input;
    ConversionResult lenientResult;
    Bytes lenientBytes;
    ConversionResult strictResult;
    size_t strictConsumed;
    Bytes strictBytes;
};

// Lenient mode writes a lone surrogate as a plain three-byte value, D83D becoming ED A0 BD, while
// strict mode stops in front of it and keeps what was written before. A high surrogate that is the
// last unit is the exception: the table expects strict mode to encode it too and report success.
TEST(UnicodeConversion, UTF16ToUTF8EncodesPairsAndTreatsLoneSurrogatesByMode)
{
    // The pair row combines as 10000 + (3D << 10) + 200 = 1F600, hence four bytes. 7FF and 800 sit
    // on either side of the step from two bytes to three.
    const UTF16EncodeCase cases[] = {
        {"ASCII and NUL", {0x41, 0x00}, kConversionOK, {0x41, 0x00}, kConversionOK, 2, {0x41, 0x00}},
        {"two-byte boundary", {0x7FF, 0x800}, kConversionOK, {0xDF, 0xBF, 0xE0, 0xA0, 0x80}, kConversionOK, 2,
            {0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
        {"pair", {0xD83D, 0xDE00}, kConversionOK, {0xF0, 0x9F, 0x98, 0x80}, kConversionOK, 2, {0xF0, 0x9F, 0x98, 0x80}},
        {"high surrogate before a letter", {0xD83D, 0x41}, kConversionOK, {0xED, 0xA0, 0xBD, 0x41}, kSourceIllegal, 0, {}},
        {"lone low surrogate", {0x41, 0xDE00}, kConversionOK, {0x41, 0xED, 0xB8, 0x80}, kSourceIllegal, 1, {0x41}},
        {"high surrogate as the last unit", {0x41, 0xD83D}, kConversionOK, {0x41, 0xED, 0xA0, 0xBD}, kConversionOK, 2,
            {0x41, 0xED, 0xA0, 0xBD}},
        {"U+FFFF", {0xFFFF}, kConversionOK, {0xEF, 0xBF, 0xBF}, kConversionOK, 1, {0xEF, 0xBF, 0xBF}},
    };
    for (const UTF16EncodeCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The longest expected output is five bytes, so running out of room is not a reason to
        // stop in any of these rows.
        uint8_t bytes[32] = {};
        const UTF16* source = row.input.data();
        UTF8* target = bytes;
        EXPECT_EQ(ConvertUTF16ToUTF8(&source, row.input.data() + row.input.size(), &target, bytes + sizeof(bytes)),
            row.lenientResult);
        // Lenient conversion must get through all the units, even those that form no pair.
        EXPECT_EQ(source, row.input.data() + row.input.size());
        EXPECT_EQ(HexOfBytes(bytes, target - bytes), HexOfBytes(row.lenientBytes.data(), row.lenientBytes.size()));

        // Both pointers go back to the start, and the bytes of the last run are simply
        // overwritten. This call expects the same values as the one without flags, which pins the
        // plain function to lenient behaviour.
        source = row.input.data();
        target = bytes;
        EXPECT_EQ(ConvertUTF16ToUTF8WithFlags(&source, row.input.data() + row.input.size(), &target, bytes + sizeof(bytes),
                      kLenientConversion),
            row.lenientResult);
        EXPECT_EQ(HexOfBytes(bytes, target - bytes), HexOfBytes(row.lenientBytes.data(), row.lenientBytes.size()));

        source = row.input.data();
        target = bytes;
        EXPECT_EQ(ConvertUTF16ToUTF8WithFlags(&source, row.input.data() + row.input.size(), &target, bytes + sizeof(bytes),
                      kStrictConversion),
            row.strictResult);
        // In strict mode source must rest on the unit that was refused: 41 DE00 gives 1, with only
        // the byte 41 written.
        EXPECT_EQ(static_cast<size_t>(source - row.input.data()), row.strictConsumed);
        EXPECT_EQ(HexOfBytes(bytes, target - bytes), HexOfBytes(row.strictBytes.data(), row.strictBytes.size()));
    }
}

// When the output is full, both pointers must stay at a character boundary, so that a caller can
// go on from there with a new buffer. No part of the character that did not fit may be counted as
// written.
TEST(UnicodeConversion, EncodersStopBeforeACharacterThatDoesNotFit)
{
    // The first unit needs one byte and the second two, three in total against two available. One
    // byte therefore stays unused.
    const UTF16 units[] = {0x41, 0xE9};
    uint8_t bytes[2] = {};
    const UTF16* source = units;
    UTF8* target = bytes;
    EXPECT_EQ(ConvertUTF16ToUTF8(&source, units + 2, &target, bytes + 2), kTargetExhausted);
    EXPECT_EQ(source, units + 1);
    EXPECT_EQ(target, bytes + 1);

    // The pair needs four bytes and three are offered. Source must remain on the high surrogate
    // and not between the halves, or the rest would start with a lone low surrogate.
    const UTF16 pair[] = {0xD83D, 0xDE00};
    uint8_t three[3] = {};
    source = pair;
    target = three;
    EXPECT_EQ(ConvertUTF16ToUTF8(&source, pair + 2, &target, three + 3), kTargetExhausted);
    EXPECT_EQ(source, pair);
    EXPECT_EQ(target, three);

    // One byte plus four is five, one more than the buffer holds, so only the first code point is
    // taken.
    const UTF32 points[] = {0x41, 0x1F600};
    uint8_t four[4] = {};
    const UTF32* pointSource = points;
    target = four;
    EXPECT_EQ(ConvertUTF32ToUTF8(&pointSource, points + 2, &target, four + 4), kTargetExhausted);
    EXPECT_EQ(pointSource, points + 1);
    EXPECT_EQ(target, four + 1);
}

// Four bytes carry 3 + 6 + 6 + 6 = 21 bits, so 1FFFFF is the last value that fits the form. Values
// from 110000 up to there are still encoded although they lie outside Unicode; larger ones become
// EF BF BD, the encoding of FFFD, and the call still succeeds.
TEST(UnicodeConversion, UTF32ToUTF8ReplacesOnlyValuesFrom0x200000)
{
    const struct
    {
        UTF32 value;
        Bytes bytes;
    } cases[] = {
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0xD800, {0xED, 0xA0, 0x80}},  // surrogate values are encoded as they are
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x110000, {0xF4, 0x90, 0x80, 0x80}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x200000, {0xEF, 0xBF, 0xBD}},
        {0xFFFFFFFF, {0xEF, 0xBF, 0xBD}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.value);
        uint8_t bytes[8] = {};
        // The row's single value serves as an array of one element, with the address after it as
        // the end.
        const UTF32* source = &row.value;
        UTF8* target = bytes;
        EXPECT_EQ(ConvertUTF32ToUTF8(&source, &row.value + 1, &target, bytes + sizeof(bytes)), kConversionOK);
        EXPECT_EQ(HexOfBytes(bytes, target - bytes), HexOfBytes(row.bytes.data(), row.bytes.size()));
    }
}

// The function judges exactly one sequence, not a text: 41 42 is refused although both bytes are
// ASCII, and so is an empty input. After E0, ED, F0 and F4 the second byte has a narrower range
// than usual. E0 9F 80, for example, would give 7C0, which two bytes can hold, so E0 needs at
// least A0 next.
TEST(UnicodeConversion, LegalSequenceTestFollowsTheWellFormedRanges)
{
    const struct
    {
        Bytes bytes;
        bool legal;
    } cases[] = {
        {{0x00}, true},
        {{0x7F}, true},
        {{0x80}, false},
        {{0xC1, 0xBF}, false},
        {{0xC2, 0x80}, true},
        {{0xC2, 0xC0}, false},
        {{0xE0, 0x9F, 0x80}, false},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false},
        {{0xED, 0x41, 0x80}, false},
        {{0xEF, 0xBF, 0x7F}, false},
        {{0xF0, 0x8F, 0xBF, 0xBF}, false},
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},
        {{0xF4, 0x90, 0x80, 0x80}, false},
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
        {{}, false},
        // The length must be the one the lead byte announces.
        {{0x41, 0x80}, false},
        {{0x41, 0x42}, false},
        {{0xC3}, false},
        {{0xE2, 0x82}, false},
        {{0xC3, 0xA9, 0x80}, false},
        {{0xF0, 0x9F, 0x98}, false},
    };
    for (const auto& row : cases)
    {
        // The rows have no names, so their bytes in hex identify them in a failure.
        SCOPED_TRACE(HexOfBytes(row.bytes.data(), row.bytes.size()));
        EXPECT_EQ(IsLegalUTF8Sequence(row.bytes.data(), row.bytes.size()), row.legal);
    }
}

// This check covers a whole text and is looser than IsLegalUTF8Sequence: it accepts the empty
// input, surrogate values and four-byte values up to 1FFFFF. The overlong rows sit right at the
// limits: E0 9F BF would be 7FF and F0 8F BF BF would be FFFF, each one below the first value that
// needs that length.
TEST(UnicodeConversion, ValidUTF8RejectsOverlongAndTruncatedFormsButNotSurrogates)
{
    const struct
    {
        Bytes bytes;
        bool valid;
    } cases[] = {
        {{}, true},
        {{0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, true},
        {{0xED, 0xA0, 0x80}, true},            // a surrogate value is not rejected
        {{0xF4, 0x90, 0x80, 0x80}, true},      // nor a value above U+10FFFF
        {{0xF7, 0xBF, 0xBF, 0xBF}, true},
        {{0xC0, 0x80}, false},                 // overlong two-byte form
        {{0xC2, 0x80}, true},
        {{0xE0, 0x9F, 0xBF}, false},           // overlong three-byte form
        {{0xE0, 0xA0, 0x80}, true},
        {{0xF0, 0x8F, 0xBF, 0xBF}, false},     // four bytes for U+FFFF
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xE2, 0x82}, false},                 // runs past the end
        {{0x80}, false},                       // continuation as a lead
        {{0xC3, 0x41}, false},                 // missing continuation
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(HexOfBytes(row.bytes.data(), row.bytes.size()));
        EXPECT_EQ(IsValidUTF8(row.bytes.data(), row.bytes.size()), row.valid);
    }
}

// The wrappers reduce the converter's result to a bool. An exhausted source counts as success and
// keeps the text before the cut, so "ab" plus E2 gives two units. Illegal input gives false and
// drops everything, even the "ab" that came before the bad bytes.
TEST(UnicodeConversion, WrappersTurnIllegalTextIntoFalseWithCountZero)
{
    // A hex escape takes in every hex digit that follows it, so the letters placed right after one
    // here are not hex digits, and 41 is written as an escape of its own.
    const struct
    {
        const char* name;
        std::string text;
        bool legal;
        Units units;
    } cases[] = {
        {"e acute", "\xC3\xA9", true, {0xE9}},
        {"overlong NUL", std::string("\xC0\x80", 2), false, {}},
        {"surrogate", "\xED\xA0\x80", false, {}},
        {"text after illegal bytes", "ab\xC0\x80", false, {}},
        {"truncated last sequence", "ab\xE2", true, {0x61, 0x62}},
        {"last byte a lead that starts nothing", "ab\xFF", false, {}},
        {"last sequence cut off after a wrong continuation byte", "ab\xE2\x41", false, {}},
        {"illegal lead byte before the last characters", "abc\xFFwxyz", false, {}},
        {"three-byte lead followed by one ASCII letter", "ab\xE0x", false, {}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::vector<UTF16> units(row.text.size() + 1);
        // No row expects 99 units, so a wrapper that leaves the count untouched is noticed.
        size_t count = 99;
        EXPECT_EQ(UTF8ToUTF16(row.text.data(), row.text.size(), units.data(), count), row.legal);
        EXPECT_EQ(Units(units.data(), units.data() + count), row.units);

        dynamic_array<UTF16> array;
        EXPECT_EQ(UTF8ToUTF16Array(row.text.data(), row.text.size(), array), row.legal);
        EXPECT_EQ(Units(array.begin(), array.end()), row.units);

        dynamic_array<UTF16> fromString;
        // The overload taking a string must agree with the one taking a pointer and a length.
        const core::string text(row.text.data(), row.text.size());
        EXPECT_EQ(UTF8ToUTF16Array(text, fromString), row.legal);
        EXPECT_EQ(Units(fromString.begin(), fromString.end()), row.units);

        std::vector<UTF32> points(row.text.size() + 1);
        count = 99;
        EXPECT_EQ(UTF8ToUTF32(row.text.data(), row.text.size(), points.data(), count), row.legal);
        // Each character in these rows decodes to one unit and one code point, so the unit count
        // also serves as the expected UTF-32 count.
        EXPECT_EQ(count, row.units.size());
    }
}

// The units come to 1 + 4 + 2 = 7 bytes. The string starts out longer than that, so the test fails
// if old characters remain behind the new text.
TEST(UnicodeConversion, UTF16ToUTF8StringSizesTheStringToTheBytesWritten)
{
    const UTF16 units[] = {0x61, 0xD83D, 0xDE00, 0xE9};
    core::string text("previous text that is longer than what comes");
    EXPECT_TRUE(UTF16ToUTF8String(units, 4, text));
    EXPECT_EQ(text, core::string("a\xF0\x9F\x98\x80\xC3\xA9"));

    // Four units give at most three bytes each, so twelve would do.
    char bytes[16];
    size_t byteCount = 0;
    EXPECT_TRUE(UTF16ToUTF8(units, 4, bytes, byteCount));
    EXPECT_EQ(byteCount, 7u);

    // Zero units are a success with an empty result, not an error.
    core::string empty;
    EXPECT_TRUE(UTF16ToUTF8String(units, 0, empty));
    EXPECT_TRUE(empty.empty());
}

// The copy works unit by unit and stops at the first one above 7F, leaving what it has already
// copied in place.
TEST(UnicodeConversion, ASCIIShortcutsStopAtTheFirstUnitAbove127)
{
    const UTF16 mixed[] = {'a', 'b', 0xE9, 'c'};
    // The filler shows how far the copy went: after "ab" the third byte is still x, so neither the
    // refused unit nor a terminator was written.
    char bytes[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_FALSE(ConvertASCIIUTF16ToChars(bytes, mixed, 4));
    EXPECT_EQ(std::string(bytes, 5), "abxxx");

    const UTF16 plain[] = {'o', 'k', 0x7F};
    EXPECT_TRUE(ConvertASCIIUTF16ToChars(bytes, plain, 3));
    EXPECT_EQ(std::string(bytes, 3), "ok\x7F");

    // With a count of 0 there is no unit to object to, so the answer is true.
    EXPECT_TRUE(IsASCIIUTF16(mixed, 0));
    EXPECT_TRUE(IsASCIIUTF16(plain, 3));
    EXPECT_FALSE(IsASCIIUTF16(mixed, 4));
    // 80 is the first value outside ASCII, the neighbour of the 7F accepted above.
    const UTF16 unit128[] = {0x80};
    EXPECT_FALSE(IsASCIIUTF16(unit128, 1));

    // Narrowing keeps the low byte and makes no range check: 0141 becomes 41, 'A', and 2042
    // becomes 42, 'B'.
    const UTF16 wide[] = {0x0141, 0x2042};
    NarrowUTF16ToChars(bytes, wide, 2);
    EXPECT_EQ(std::string(bytes, 2), "AB");
}
}
