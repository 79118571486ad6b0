/*
 * Checks the CityHash functions against expected values read from sections of a vector file. A row
 * names an input, gives its length and lists the expected results; ForEachCityRow rebuilds that
 * input and runs the check on it at two alignments. The last test guards the vectors themselves by
 * requiring certain lengths to be present.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Memory/Hashing/Tests/HashVectors.h"

namespace
{
// Must stay equal to the seed that the vector sections were computed with.
const CityHash128Value kOtherSeed128 = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};

// Runs `check(input bytes, row)` over every row of a section after checking the input's length.
template <typename Check>
void ForEachCityRow(const char* titlePart, size_t valueCount, Check check)
{
    const std::vector<std::vector<std::string>> rows = HashVectorRows(titlePart);
    // A mistyped title would otherwise run no checks and pass. A failed ASSERT leaves only this
    // function, so the calling test goes on with its next section.
    ASSERT_FALSE(rows.empty()) << "no section " << titlePart;
    for (const std::vector<std::string>& row : rows)
    {
        // Input name and length come first, so the checks can read their values from row[2] on.
        ASSERT_EQ(row.size(), 2 + valueCount);
        SCOPED_TRACE(row[0]);
        bool known = false;
        const std::vector<uint8_t> input = HashVectorInput(row[0], known);
        ASSERT_TRUE(known);
        // Shows that the rebuilt input has the length the row was computed for, before any hash is
        // compared.
        ASSERT_EQ(input.size(), std::stoul(row[1]));
        // A copy one byte off its allocation's alignment: the reads must not care.
        std::vector<uint8_t> shifted(input.size() + 1);
        std::copy(input.begin(), input.end(), shifted.begin() + 1);
        check(input.data(), input.size(), row);
        // For an empty input the copy still has one byte, so this pointer stays valid.
        check(shifted.data() + 1, input.size(), row);
    }
}

TEST(CityHash, SixtyFourAndThirtyTwoBitHashesMatchThePublishedValues)
{
    ForEachCityRow("CityHash64 and CityHash32", 2, [](const uint8_t* data, size_t length, const std::vector<std::string>& row) {
        EXPECT_EQ(CityHash64(data, length), HashVectorNumber(row[2]));
        EXPECT_EQ(CityHash32(data, length), static_cast<uint32_t>(HashVectorNumber(row[3])));
    });
}

TEST(CityHash, SeededSixtyFourBitHashesMatchThePublishedValues)
{
    // The comma keeps this title part from also fitting CityHash64WithSeeds.
    ForEachCityRow("CityHash64WithSeed,", 2, [](const uint8_t* data, size_t length, const std::vector<std::string>& row) {
        EXPECT_EQ(CityHash64WithSeed(data, length, 0), HashVectorNumber(row[2]));
        EXPECT_EQ(CityHash64WithSeed(data, length, 0x0123456789ABCDEFull), HashVectorNumber(row[3]));
    });
    ForEachCityRow("CityHash64WithSeeds", 2, [](const uint8_t* data, size_t length, const std::vector<std::string>& row) {
        EXPECT_EQ(CityHash64WithSeeds(data, length, 0, 0), HashVectorNumber(row[2]));
        EXPECT_EQ(CityHash64WithSeeds(data, length, kOtherSeed128.low, kOtherSeed128.high), HashVectorNumber(row[3]));
    });
}

TEST(CityHash, OneHundredTwentyEightBitHashesMatchThePublishedValues)
{
    // The flag is needed because an unseeded hash and one with a zero seed are separate cases with
    // their own sections; the first row's seed is not used.
    const struct
    {
        const char* section;
        bool seeded;
        CityHash128Value seed;
    } cases[] = {
        {"CityHash128]", false, {}},
        {"seed (low 0, high 0)", true, {0, 0}},
        {"seed (low 0x0123456789abcdef", true, kOtherSeed128},
    };
    for (const auto& variant : cases)
    {
        SCOPED_TRACE(variant.section);
        ForEachCityRow(variant.section, 2, [&](const uint8_t* data, size_t length, const std::vector<std::string>& row) {
            const CityHash128Value hash =
                variant.seeded ? CityHash128WithSeed(data, length, variant.seed) : CityHash128(data, length);
            EXPECT_EQ(hash.low, HashVectorNumber(row[2]));
            EXPECT_EQ(hash.high, HashVectorNumber(row[3]));
        });
    }
}

TEST(CityHash, EmptyInputGivesTheK2ConstantAndLengthClassesAreAllCovered)
{
    EXPECT_EQ(CityHash64(nullptr, 0), 0x9AE16A3B2F90404Full);
    // The vector file must reach every length class of both hashes, or a wrong class could pass.
    const size_t boundaries[] = {0, 1, 3, 4, 7, 8, 15, 16, 17, 32, 33, 64, 65, 127, 128, 191, 192, 193, 1000};
    // Only this section is searched, so the lengths in the seeded and 128-bit sections are not
    // checked here.
    const std::vector<std::vector<std::string>> rows = HashVectorRows("CityHash64 and CityHash32");
    for (size_t boundary : boundaries)
    {
        bool listed = false;
        for (const std::vector<std::string>& row : rows)
            listed = listed || std::stoul(row[1]) == boundary;
        EXPECT_TRUE(listed) << "no vector of length " << boundary;
    }
}
}
