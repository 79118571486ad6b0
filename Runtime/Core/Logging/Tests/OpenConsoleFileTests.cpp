/*
 * Checks that OpenConsoleFile passes the kept log file path to the installed opener, once per
 * call. A recording hook stands in for the opener, so no application starts, and leaves the path
 * and a call count in globals. The fixture saves the previous hook and puts it back, because the
 * hook outlives the test.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/LogFilePath.h"
#include "Runtime/Core/Services/ApplicationLauncher.h"
#include "Runtime/Core/Logging/OpenConsoleFile.h"

namespace
{
core::string g_ConsoleFileOpened;
int g_ConsoleFileOpenCount = 0;

bool RecordConsoleFileOpen(const core::string& path)
{
    g_ConsoleFileOpened = path;
    ++g_ConsoleFileOpenCount;
    return true;
}

class OpenConsoleFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedOpener = GetOpenWithDefaultApplicationHook();
        SetOpenWithDefaultApplicationHook(&RecordConsoleFileOpen);
        // This text differs from every expected path, so an opener called with the empty path can
        // be told from one that was not called.
        g_ConsoleFileOpened = core::string("untouched");
        g_ConsoleFileOpenCount = 0;
    }
    void TearDown() override
    {
        SetOpenWithDefaultApplicationHook(m_SavedOpener);
        ClearLogFilePath();
    }

    OpenWithDefaultApplicationHook m_SavedOpener = nullptr;
};
} // namespace

TEST_F(OpenConsoleFileTest, OpensTheKeptLogFilePath)
{
    SetLogFilePathText("/home/player/.config/Player.log");
    OpenConsoleFile();
    EXPECT_EQ(g_ConsoleFileOpenCount, 1);
    EXPECT_EQ(g_ConsoleFileOpened, "/home/player/.config/Player.log");
}

TEST_F(OpenConsoleFileTest, WithoutALogFileTheEmptyPathIsOpened)
{
    ClearLogFilePath();
    OpenConsoleFile();
    EXPECT_EQ(g_ConsoleFileOpenCount, 1);
    EXPECT_EQ(g_ConsoleFileOpened, "");
}

TEST_F(OpenConsoleFileTest, WithoutAnOpenerNothingHappens)
{
    SetOpenWithDefaultApplicationHook(nullptr);
    // A path is kept here so that the missing opener is the only reason for a count of zero.
    SetLogFilePathText("/tmp/Player.log");
    OpenConsoleFile();
    EXPECT_EQ(g_ConsoleFileOpenCount, 0);
}
