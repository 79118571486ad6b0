/*
 * Checks that the engine's version functions agree with one another, without fixing a particular
 * version, so the tests stay valid when the version changes. The plain text and the revision are
 * the base from which the other forms are rebuilt here and compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Memory/Values/EngineVersionRecord.h"

TEST(EngineVersion, TheVersionTextsCarryThePlainVersionAndTheRevision)
{
    const std::string plain = GetEngineVersionText();
    const std::string revision = GetEngineRevision();
    EXPECT_EQ(std::string(GetEngineVersionWithRevision()), plain + "_" + revision);

    // The revision form with its '_' turned into " (" and ')' appended is the display form.
    std::string display = GetEngineVersionWithRevision();
    // The ASSERT guards the replace below, which throws when given npos as its position.
    const size_t joint = display.find('_');
    ASSERT_NE(joint, std::string::npos);
    display.replace(joint, 1, " (");
    display += ")";
    EXPECT_EQ(std::string(GetEngineVersion()), display);
}

TEST(EngineVersion, TheRevisionIsTwelveLowerCaseHexDigitsAndItsFirstSixAreTheRevisionNumber)
{
    const std::string revision = GetEngineRevision();
    ASSERT_EQ(revision.size(), 12u);
    EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Six hex digits are 24 bits, hence the limit of 1 << 24. A revision "0123456789ab" would give
    // 0x012345, which is 74565.
    const long expected = std::strtol(revision.substr(0, 6).c_str(), nullptr, 16);
    EXPECT_EQ(GetEngineRevisionNumber(), static_cast<int32_t>(expected));
    EXPECT_LT(GetEngineRevisionNumber(), 1 << 24);
}

TEST(EngineVersion, TheBranchNamesTheVersionsYearAndMajor)
{
    const std::string plain = GetEngineVersionText();
    // If there is no dot at all, npos + 1 wraps to 0 and the second search fails as well, so one
    // ASSERT covers both cases. "5.0.0a1" would give "5.0/release".
    const size_t secondDot = plain.find('.', plain.find('.') + 1);
    ASSERT_NE(secondDot, std::string::npos);
    EXPECT_EQ(std::string(GetEngineBranch()), plain.substr(0, secondDot) + "/release");
}

TEST(EngineVersion, TheRecordIsTheParsedPlainVersionText)
{
    EngineVersionRecord expected;
    {
        // A build that passes a malformed version text would only see it as this report.
        LogCapture capture;
        ParseEngineVersion(expected, GetEngineVersionText());
        EXPECT_TRUE(capture.Empty());
    }
    EXPECT_TRUE(GetEngineVersionRecord() == expected);
    // Recent enough for the oldest data the loaders accept.
    EngineVersionRecord oldestAccepted;
    ParseEngineVersion(oldestAccepted, "5.0.0a1");
    // The comparison is strict, so a version of exactly 5.0.0a1 would fail.
    EXPECT_TRUE(GetEngineVersionRecord() > oldestAccepted);
    EXPECT_GT(GetEngineBuildTime(), 0);
}
