/*
 * Checks the CRC-32 routines against the shared vector file, then uses the C-string checksum as
 * the reference for property name ids. A fixture installs string services that read a fake managed
 * string, so the id code receives UTF-16 units without a managed runtime. The installed services
 * are global state: SetUp sets them before each fixture test and TearDown clears them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Memory/Hashing/Tests/HashVectors.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// A stand-in for the managed runtime: a managed string is a record of UTF-16 units.
struct PropertyNameFakeString
{
    std::vector<uint16_t> units;
};

const uint16_t* PropertyNameFakeChars(ScriptingStringPtr string)
{
    return reinterpret_cast<PropertyNameFakeString*>(string)->units.data();
}

int32_t PropertyNameFakeLength(ScriptingStringPtr string)
{
    // Null has length 0 here, so only a non-null string is dereferenced.
    return string == nullptr ? 0 : static_cast<int32_t>(reinterpret_cast<PropertyNameFakeString*>(string)->units.size());
}

class PropertyNameIdTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static because its address is handed on and has to stay valid after SetUp returns.
        static ScriptingStringServices services;
        services.m_GetStringChars = PropertyNameFakeChars;
        services.m_GetStringLength = PropertyNameFakeLength;
        SetScriptingStringServices(&services);
    }
    void TearDown() override { SetScriptingStringServices(nullptr); }

    static uint32_t IdOf(const std::vector<uint16_t>& units)
    {
        // The fake string lives in this frame, so the id is computed before it goes; only the
        // number leaves.
        PropertyNameFakeString string{units};
        return PropertyNameIdFromString(reinterpret_cast<ScriptingStringPtr>(&string));
    }

    static std::vector<uint16_t> UnitsOf(const char* ascii)
    {
        // One char becomes one unit, which is right for ASCII only; other text is written out as
        // units in the tables.
        return std::vector<uint16_t>(ascii, ascii + std::strlen(ascii));
    }
};

TEST(Crc32Vectors, TheSharedChecksumAndTheTextChecksumMatchThePublishedValues)
{
    const std::vector<std::vector<std::string>> rows = HashVectorRows("[CRC-32");
    // A title that matches no section, or several, yields no rows; without this check the loop
    // would pass having tested nothing.
    ASSERT_FALSE(rows.empty());
    for (const std::vector<std::string>& row : rows)
    {
        ASSERT_EQ(row.size(), 3u);
        SCOPED_TRACE(row[0]);
        bool known = false;
        const std::vector<uint8_t> input = HashVectorInput(row[0], known);
        ASSERT_TRUE(known);
        // Compares the built input with the file's length column, so a wrongly built input is not
        // mistaken for a wrong checksum.
        ASSERT_EQ(input.size(), std::stoul(row[1]));
        const uint32_t expected = static_cast<uint32_t>(HashVectorNumber(row[2]));
        EXPECT_EQ(Crc32End(Crc32Update(Crc32Begin(), input.data(), input.size())), expected);
        // Texts without a NUL inside also go through the C-string form.
        if (std::find(input.begin(), input.end(), 0) == input.end())
        {
            const std::string text(input.begin(), input.end());
            EXPECT_EQ(Crc32OfText(text.c_str()), expected);
        }
    }
    EXPECT_EQ(Crc32OfText(nullptr), 0u);
}

TEST_F(PropertyNameIdTest, AsciiAndNonAsciiNamesGiveTheCrcOfTheirUtf8Text)
{
    const struct
    {
        const char* name;
        std::vector<uint16_t> units;
        const char* utf8;
    } cases[] = {
        {"abc", UnitsOf("abc"), "abc"},
        {"Transform", UnitsOf("Transform"), "Transform"},
        {"empty", {}, ""},
        {"two-byte sequences", {0x00E9, 0x0074, 0x00E9}, "\xC3\xA9t\xC3\xA9"},
        {"three-byte sequence", {0x0041, 0x20AC}, "A\xE2\x82\xAC"},
        {"surrogate pair", {0xD83D, 0xDE00, 0x0021}, "\xF0\x9F\x98\x80!"},
        // Exactly the 128 units below 128 as ASCII; 128 is the first that needs UTF-8.
        {"highest ASCII", {0x007F}, "\x7F"},
        {"lowest non-ASCII", {0x0080}, "\xC2\x80"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IdOf(row.units), Crc32OfText(row.utf8));
    }
    EXPECT_EQ(IdOf(UnitsOf("abc")), 0x352441C2u);
}

TEST_F(PropertyNameIdTest, LongAsciiNamesAreCheckedWhole)
{
    // Longer than the narrowing buffer, with the one differing byte far past its first fill.
    std::string text(1000, 'x');
    text[700] = 'y';
    EXPECT_EQ(IdOf(UnitsOf(text.c_str())), Crc32OfText(text.c_str()));
}

TEST_F(PropertyNameIdTest, ANullStringGivesZero)
{
    EXPECT_EQ(PropertyNameIdFromString(nullptr), 0u);
    // Null has to give zero even when no services are installed to ask for its length.
    SetScriptingStringServices(nullptr);
    EXPECT_EQ(PropertyNameIdFromString(nullptr), 0u);
}
}
