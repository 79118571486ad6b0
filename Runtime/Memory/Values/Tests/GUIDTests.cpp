/*
 * Pins down the text format of GUID values from both directions: value to text, text to value, the
 * dashed form, the ordering of texts, and the version and variant digits of generated values.
 * MakeGUID builds inputs from four words and GUIDText turns the engine string into a std::string,
 * so that each expectation can be written as plain characters. Several tests walk a table of rows,
 * and SCOPED_TRACE names the failing one. The last two tests go below the text and check the
 * random bytes, with missing device paths and with a pipe in place of a device.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/GUID.h"

namespace
{
// The words are given in text order: `a` supplies characters 0 to 7, `d` characters 24 to 31.
GUID MakeGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    GUID guid;
    guid.data[0] = a;
    guid.data[1] = b;
    guid.data[2] = c;
    guid.data[3] = d;
    return guid;
}

// The copy takes the explicit size and gives the tests std::string's find, substr and `<`.
std::string GUIDText(const GUID& guid)
{
    const core::string text = GUIDToString(guid);
    return std::string(text.c_str(), text.size());
}
}

// Each word gives eight digits, bits 0 to 3 first, so 0x12345678 reads "87654321" and a lone 0xF
// in the top bits of the last word becomes the very last character.
TEST(GUID, TextWritesEachWordFromItsLowestNibble)
{
    struct Row
    {
        GUID guid;
        const char* text;
    };
    const Row rows[] = {
        {MakeGUID(0, 0, 0, 0), "00000000000000000000000000000000"},
        {MakeGUID(0x12345678u, 0, 0, 0), "87654321000000000000000000000000"},
        {MakeGUID(0, 0, 0, 0xF0000000u), "0000000000000000000000000000000f"},
        {MakeGUID(0x1u, 0x20u, 0x300u, 0x4000u), "10000000020000000030000000040000"},
        {MakeGUID(0xFEDCBA98u, 0x76543210u, 0xDEADBEEFu, 0x0BADF00Du), "89abcdef01234567feebdaedd00fdab0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const core::string text = GUIDToString(row.guid);
        EXPECT_EQ(text.GetMemoryLabel(), kMemString);
        EXPECT_EQ(text, row.text);

        // One byte longer than the text, as a guard: '#' is no hex digit, so a write past the 32
        // characters would show in the last element.
        char characters[kGUIDStringLength + 1];
        memset(characters, '#', sizeof(characters));
        GUIDToCharacters(row.guid, characters);
        EXPECT_EQ(std::string(characters, kGUIDStringLength), row.text);
        EXPECT_EQ(characters[kGUIDStringLength], '#');  // no terminator written

        // The same row is read backwards, so writer and parser are held to one table and cannot
        // drift together unnoticed.
        EXPECT_EQ(StringToGUID(row.text, strlen(row.text)), row.guid);
    }
}

TEST(GUID, TextOfABytesGUIDGivesEachByteLowNibbleFirst)
{
    // data[0] = 0x04030201 holds bytes 01 02 03 04 in memory order.
    const GUID guid = MakeGUID(0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du);
    // Byte 0x01 gives "10" and byte 0x10 gives "01": the bytes stay in order while the two digits
    // of each are swapped.
    EXPECT_EQ(GUIDText(guid), "102030405060708090a0b0c0d0e0f001");
}

TEST(GUID, ParsingTheTextGivesTheValueBackInEitherCase)
{
    // The fixed seed repeats the same values from run to run, so a failure can be reproduced.
    std::mt19937 generator(7u);
    for (int i = 0; i < 200; ++i)
    {
        const GUID guid = MakeGUID(generator(), generator(), generator(), generator());
        const std::string text = GUIDText(guid);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Goes through the engine string overload; the upper-case check below uses the one taking
        // a pointer and a length.
        EXPECT_EQ(StringToGUID(GUIDToString(guid)), guid);

        std::string upper = text;
        for (char& character : upper)
            character = static_cast<char>(toupper(static_cast<unsigned char>(character)));
        EXPECT_EQ(StringToGUID(upper.c_str(), upper.size()), guid);
    }
}

TEST(GUID, MalformedTextParsesToTheZeroGUID)
{
    const std::string valid = "0123456789abcdefABCDEF0123456789";
    // Without this, a base text that did not parse would let every row below pass for the wrong
    // reason.
    ASSERT_TRUE(StringToGUID(valid.c_str(), valid.size()).IsValid());
    struct Row
    {
        const char* name;
        std::string text;
    };
    // The first three rows have a wrong length. The others keep 32 characters and spoil a single
    // one, so only the character check can reject them.
    const Row rows[] = {
        {"31 characters", valid.substr(0, 31)},
        {"33 characters", valid + "0"},
        {"empty", ""},
        {"a 'g'", valid.substr(0, 5) + "g" + valid.substr(6)},
        {"a space", valid.substr(0, 31) + " "},
        {"byte 0x80", "\x80" + valid.substr(1)},
        {"byte 0xFF", valid.substr(0, 16) + "\xFF" + valid.substr(17)},
        {"a NUL inside", valid.substr(0, 10) + std::string(1, '\0') + valid.substr(11)},
        {"a sign", "-" + valid.substr(1)},
        {"a letter just past 'f'", valid.substr(0, 20) + "G" + valid.substr(21)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The length is passed explicitly: strlen would stop at the embedded NUL after 10
        // characters and turn that row into a mere length test.
        const GUID guid = StringToGUID(row.text.c_str(), row.text.size());
        EXPECT_FALSE(guid.IsValid());
        const core::string engineText(row.text.c_str(), row.text.size());
        EXPECT_FALSE(StringToGUID(engineText).IsValid());
    }
    // The length is the accepted one, so the null pointer itself has to be what is rejected.
    EXPECT_FALSE(StringToGUID(nullptr, 32).IsValid());
}

TEST(GUID, TheDashedFormCutsTheTextEightFourFourFourTwelve)
{
    const GUID guid = MakeGUID(0xFEDCBA98u, 0x76543210u, 0xDEADBEEFu, 0x0BADF00Du);
    const std::string text = GUIDText(guid);
    const core::string dashed = GUIDToDashedString(guid);
    // 32 digits and four dashes.
    EXPECT_EQ(dashed.size(), 36u);
    EXPECT_EQ(dashed, (text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" +
                          text.substr(16, 4) + "-" + text.substr(20, 12)).c_str());
    EXPECT_EQ(GUIDToDashedString(GUID()), "00000000-0000-0000-0000-000000000000");
}

TEST(GUID, TextOrderIsNotTheOrderOfTheWords)
{
    struct Row
    {
        const char* name;
        GUID left;
        GUID right;
        bool leftFirst;
    };
    // 0x10 is written "01000000" and 0x01 "10000000", so the larger number sorts first. Equal
    // values give false both ways, as a strict ordering needs.
    const Row rows[] = {
        {"equal values", MakeGUID(1, 2, 3, 4), MakeGUID(1, 2, 3, 4), false},
        {"the lowest nibble decides before higher ones", MakeGUID(0x10u, 0, 0, 0), MakeGUID(0x01u, 0, 0, 0), true},
        {"and the other way round", MakeGUID(0x01u, 0, 0, 0), MakeGUID(0x10u, 0, 0, 0), false},
        {"digits sort before letters", MakeGUID(0x9u, 0, 0, 0), MakeGUID(0xAu, 0, 0, 0), true},
        {"an earlier word decides first", MakeGUID(0, 0xFFFFFFFFu, 0, 0), MakeGUID(0x1u, 0, 0, 0), true},
        {"the last character", MakeGUID(0, 0, 0, 0xE0000000u), MakeGUID(0, 0, 0, 0xF0000000u), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CompareGUIDText(row.left, row.right), row.leftFirst);
        // Ties the comparison to the real texts, so the table's hand-written answers are checked
        // as well.
        EXPECT_EQ(CompareGUIDText(row.left, row.right), GUIDText(row.left) < GUIDText(row.right));
    }
}

TEST(GUID, GeneratedGUIDsCarryTheVersionAndVariantDigits)
{
    for (int i = 0; i < 100; ++i)
    {
        const GUID guid = GenerateGUID();
        const std::string text = GUIDText(guid);
        SCOPED_TRACE(text);
        // The version is the high nibble of byte 6, written after the low one, so it stands at
        // character 13 and not 12. The variant likewise is at 17, where the bits 10xx allow 8, 9,
        // a or b.
        EXPECT_EQ(text[13], '4');
        EXPECT_NE(std::string("89ab").find(text[17]), std::string::npos);
    }
    EXPECT_FALSE(GenerateGUID() == GenerateGUID());
}

TEST(GUID, RandomBytesComeOutWithoutAnyReadableDevice)
{
    uint8_t bytes[16];
    memset(bytes, 0xEE, sizeof(bytes));
    // Neither path can be opened, so the bytes have to come from somewhere other than a device.
    GenerateRandomSeedBytesFromDevices(bytes, "/nonexistent/quelt-random-a", "/nonexistent/quelt-random-b");
    EXPECT_EQ(bytes[6] & 0xF0, 0x40);
    EXPECT_EQ(bytes[8] & 0xC0, 0x80);
    // Every byte was written (0xEE cannot survive the version and variant masks, and fourteen
    // bytes all equal to the fill value would be a one-in-2^112 chance).
    int untouched = 0;
    for (uint8_t byte : bytes)
        untouched += byte == 0xEE ? 1 : 0;
    EXPECT_LT(untouched, 14);
}

TEST(GUID, DeviceReadingCollectsPiecesAndStopsAtTheEnd)
{
    struct Row
    {
        const char* name;
        size_t written;
        size_t expected;
    };
    const Row rows[] = {
        {"nothing before the end", 0, 0},
        {"a short device", 5, 5},
        {"exactly enough", 16, 16},
        {"more than asked for", 20, 16},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        uint8_t source[20];
        // The values run from 0xA0 to 0xB3, none of them zero, so a copied byte differs from the
        // zeroed destination.
        for (size_t i = 0; i < sizeof(source); ++i)
            source[i] = static_cast<uint8_t>(0xA0 + i);
        // Written in pieces so that several reads are needed.
        for (size_t offset = 0; offset < row.written; offset += 3)
        {
            const size_t piece = row.written - offset < 3 ? row.written - offset : 3;
            ASSERT_EQ(write(pipeEnds[1], source + offset, piece), static_cast<ssize_t>(piece));
        }
        // Closed before reading: with the write end open, a read past the last byte would block
        // instead of reporting the end. The 20 bytes at most fit in the pipe's buffer, so writing
        // needs no reader.
        close(pipeEnds[1]);

        uint8_t bytes[16] = {};
        EXPECT_EQ(ReadRandomDevice(pipeEnds[0], bytes, sizeof(bytes)), row.expected);
        EXPECT_EQ(memcmp(bytes, source, row.expected), 0);
        // A short read must leave the rest alone: with 5 bytes written, elements 5 to 15 stay
        // zero.
        for (size_t i = row.expected; i < sizeof(bytes); ++i)
            EXPECT_EQ(bytes[i], 0);
        close(pipeEnds[0]);
    }
}
