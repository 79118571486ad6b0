/*
 * Checks how version text becomes an EngineVersionRecord and how two records compare. Parsing
 * tests run inside a LogCapture, because ParseEngineVersion returns nothing and a logged error is
 * its only sign of a malformed text. The ordering tests build their records through the parser, so
 * they rely on the parsing tests that come first in the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Values/EngineVersionRecord.h"

namespace
{
EngineVersionRecord MakeEngineVersion(int32_t major, int32_t minor, int32_t revision, int32_t type, int32_t build)
{
    EngineVersionRecord record;
    record.m_Major = major;
    record.m_Minor = minor;
    record.m_Revision = revision;
    record.m_ReleaseType = type;
    record.m_BuildNumber = build;
    return record;
}

// Parses into a new, all-zero record, so this helper cannot show whether old values are cleared;
// EveryFieldIsResetBeforeReading does that with a filled one.
EngineVersionRecord ParsedEngineVersion(const char* text)
{
    EngineVersionRecord record;
    ParseEngineVersion(record, text);
    return record;
}

// Compares field by field instead of with operator==, so a failure names the field and does not
// depend on the operator tested further down.
void ExpectEngineVersionFields(const EngineVersionRecord& record, const EngineVersionRecord& expected)
{
    EXPECT_EQ(record.m_Major, expected.m_Major);
    EXPECT_EQ(record.m_Minor, expected.m_Minor);
    EXPECT_EQ(record.m_Revision, expected.m_Revision);
    EXPECT_EQ(record.m_ReleaseType, expected.m_ReleaseType);
    EXPECT_EQ(record.m_BuildNumber, expected.m_BuildNumber);
}
} // namespace

// The end of the text is accepted after any part, and the type is then final. An 'x' stops the
// reading at once, so the 7 in "8.1.0x7" is not stored. The major 4294967297 is kept modulo 2^32,
// which leaves 1.
TEST(ParseEngineVersion, WellFormedTextsGiveTheirFiveNumbersWithoutAReport)
{
    const struct
    {
        const char* text;
        EngineVersionRecord expected;
    } kRows[] = {
        {"5.0.0a1", MakeEngineVersion(5, 0, 0, kEngineReleaseAlpha, 1)},
        {"7.3", MakeEngineVersion(7, 3, 0, kEngineReleaseFinal, 0)}, // missing parts 0, no letter final
        {"7", MakeEngineVersion(7, 0, 0, kEngineReleaseFinal, 0)},
        {"", MakeEngineVersion(0, 0, 0, kEngineReleaseFinal, 0)},
        {"2024.1.12b3", MakeEngineVersion(2024, 1, 12, kEngineReleaseBeta, 3)},
        {"3.9.1P2", MakeEngineVersion(3, 9, 1, kEngineReleasePatch, 2)}, // letters are not case-sensitive
        {"3.9.1F2", MakeEngineVersion(3, 9, 1, kEngineReleaseFinal, 2)},
        {"8.1.0x7", MakeEngineVersion(8, 1, 0, kEngineReleaseExperimental, 0)}, // x ends the parse
        {"8.1.0x!", MakeEngineVersion(8, 1, 0, kEngineReleaseExperimental, 0)},
        {"5.0.0f1 (0123456789ab)", MakeEngineVersion(5, 0, 0, kEngineReleaseFinal, 1)}, // the rest is ignored
        {"5.0.0f", MakeEngineVersion(5, 0, 0, kEngineReleaseFinal, 0)},
        {"4294967297.0.0f1", MakeEngineVersion(1, 0, 0, kEngineReleaseFinal, 1)}, // 2^32 + 1 wraps
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.text);
        // A fresh capture per row, made before the parse, ties a report to the text that caused
        // it.
        LogCapture capture;
        ExpectEngineVersionFields(ParsedEngineVersion(row.text), row.expected);
        EXPECT_TRUE(capture.Empty());
    }
}

// A fault before the release letter leaves the type at 0, which is also the value of alpha: "7-3"
// gives type 0 where "7" gives final. In "5.0.0f (rev)" the letter is already stored when the
// space turns up in place of a build digit, so the type stays final.
TEST(ParseEngineVersion, AFaultIsReportedAsAnErrorAndKeepsWhatWasReadBefore)
{
    const struct
    {
        const char* text;
        EngineVersionRecord expected;
        const char* message;
    } kRows[] = {
        {"7-3", MakeEngineVersion(7, 0, 0, 0, 0),
            "Invalid version provided - separator (.) or end of string expected, got -"},
        {"7.3.0q1", MakeEngineVersion(7, 3, 0, 0, 0),
            "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"v5.0", MakeEngineVersion(0, 0, 0, 0, 0),
            "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5..1", MakeEngineVersion(5, 0, 0, 0, 0),
            "Invalid version provided - number digit(0 - 9) or end of string expected, got ."},
        {"5.0.0f (rev)", MakeEngineVersion(5, 0, 0, kEngineReleaseFinal, 0),
            "Invalid version provided - number digit(0 - 9) or end of string expected, got  "},
        {"5.2.1.4", MakeEngineVersion(5, 2, 1, 0, 0),
            "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got ."},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.text);
        LogCapture capture;
        ExpectEngineVersionFields(ParsedEngineVersion(row.text), row.expected);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // Exactly one report is expected per fault. ASSERT ends the test here, since entries[0]
        // must not be read from an empty list.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, row.message);
        EXPECT_EQ(entries[0].mode, uint32_t(kLogModeError));
    }
}

TEST(ParseEngineVersion, EveryFieldIsResetBeforeReading)
{
    // None of these values is expected after the parse, so a field left over from before would
    // show.
    EngineVersionRecord record = MakeEngineVersion(9, 9, 9, 4, 9);
    ParseEngineVersion(record, "1.2");
    ExpectEngineVersionFields(record, MakeEngineVersion(1, 2, 0, kEngineReleaseFinal, 0));
    // A null text gives the all-zero record, type 0 included, whereas an empty text gives type
    // final.
    ParseEngineVersion(record, nullptr);
    ExpectEngineVersionFields(record, EngineVersionRecord());
}

// In most rows a later field points the other way, so comparing in the wrong order would fail.
// "5.0.0" is final and "5.0.1a0" only alpha, yet the revision decides before the type is looked
// at.
TEST(EngineVersionRecord, TheFirstDifferingFieldOrdersTwoVersions)
{
    const struct
    {
        const char* lower;
        const char* higher;
    } kRows[] = {
        {"5.0.0b9", "5.0.0f1"}, // release type before build number
        {"4.9.9p9", "5.0.0a1"}, // major first
        {"5.0.0a1", "5.0.0a2"},
        {"5.0.0a9", "5.0.0b1"},
        {"5.0.0f9", "5.0.0p1"},
        {"5.0.0p9", "5.0.0x"},
        {"5.0.9f1", "5.1.0a1"},
        {"5.0.0", "5.0.1a0"},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(std::string(row.lower) + " < " + row.higher);
        const EngineVersionRecord lower = ParsedEngineVersion(row.lower);
        const EngineVersionRecord higher = ParsedEngineVersion(row.higher);
        EXPECT_TRUE(lower < higher);
        EXPECT_FALSE(higher < lower);
        EXPECT_TRUE(higher > lower);
        EXPECT_FALSE(lower > higher);
        EXPECT_FALSE(lower == higher);
    }
}

// The text in brackets after the build number is not stored, so two builds that differ only there
// compare equal.
TEST(EngineVersionRecord, RecordsEqualInAllFiveFieldsAreEqual)
{
    const EngineVersionRecord left = ParsedEngineVersion("5.0.0f1 (abcdef012345)");
    const EngineVersionRecord right = MakeEngineVersion(5, 0, 0, kEngineReleaseFinal, 1);
    EXPECT_TRUE(left == right);
    EXPECT_FALSE(left < right);
    EXPECT_FALSE(left > right);
    EXPECT_TRUE(EngineVersionRecord() == MakeEngineVersion(0, 0, 0, 0, 0));
    // Fields compare signed: a wrapped negative number orders first.
    EXPECT_TRUE(MakeEngineVersion(-1, 0, 0, 0, 0) < EngineVersionRecord());
}
