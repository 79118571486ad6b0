#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "Runtime/Core/Logging/LogFilePath.h"

namespace
{
// The kept path is process-wide: every test leaves it cleared.
class LogFilePathTest : public testing::Test
{
protected:
    void SetUp() override { ClearLogFilePath(); }
    void TearDown() override { ClearLogFilePath(); }
};
} // namespace

TEST_F(LogFilePathTest, NoPathIsKeptAtFirstAndTheGetterGivesTheEmptyText)
{
    EXPECT_FALSE(HasLogFilePath());
    EXPECT_TRUE(GetLogFilePath().empty());
}

TEST_F(LogFilePathTest, EachSetReplacesTheKeptPathWithACopy)
{
    struct Step
    {
        const char* path;
        bool expectKept;
        const char* expectText;
    };
    const Step steps[] = {
        {"/tmp/Player.log", true, "/tmp/Player.log"},
        {"/a/much/longer/path/than/the/inline/area/of/a/string/Player.log", true,
            "/a/much/longer/path/than/the/inline/area/of/a/string/Player.log"},
        {"", true, ""},
        {nullptr, false, ""},
        {"x.log", true, "x.log"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.path != nullptr ? step.path : "(null)");
        char buffer[128] = {};
        if (step.path != nullptr)
            std::snprintf(buffer, sizeof(buffer), "%s", step.path);
        SetLogFilePathText(step.path != nullptr ? buffer : nullptr);
        // The caller's text may change or die after the call.
        std::memset(buffer, 'Z', sizeof(buffer) - 1);
        EXPECT_EQ(HasLogFilePath(), step.expectKept);
        EXPECT_EQ(GetLogFilePath(), step.expectText);
    }
}

TEST_F(LogFilePathTest, AnEngineStringIsKeptUpToItsTerminator)
{
    SetLogFilePathText(core::string("/var/log/game.log"));
    EXPECT_EQ(GetLogFilePath(), "/var/log/game.log");

    const core::string withZero("ab\0cd", 5);
    SetLogFilePathText(withZero);
    EXPECT_EQ(GetLogFilePath(), "ab");
}

TEST_F(LogFilePathTest, ClearingForgetsThePath)
{
    SetLogFilePathText("/tmp/Player.log");
    ClearLogFilePath();
    EXPECT_FALSE(HasLogFilePath());
    EXPECT_TRUE(GetLogFilePath().empty());
    ClearLogFilePath();
    EXPECT_FALSE(HasLogFilePath());
}

TEST_F(LogFilePathTest, ReadersOnOtherThreadsAlwaysSeeAWholePath)
{
    const char* const kFirst = "/first/path/to/the/log/file/Player.log";
    const char* const kSecond = "/second.log";
    SetLogFilePathText(kFirst);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            SetLogFilePathText((i & 1) ? kFirst : kSecond);
    });
    bool allWhole = true;
    for (int i = 0; i < 2000; ++i)
    {
        const core::string seen = GetLogFilePath();
        allWhole = allWhole && (seen == kFirst || seen == kSecond);
    }
    writer.join();
    EXPECT_TRUE(allWhole);
}
