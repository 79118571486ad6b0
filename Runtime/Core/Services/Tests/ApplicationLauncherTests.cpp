#include <gtest/gtest.h>

#include "Runtime/Core/Services/ApplicationLauncher.h"

namespace
{
core::string g_LauncherTestSeenPath;
int g_LauncherTestCalls = 0;

bool RecordingOpener(const core::string& path)
{
    g_LauncherTestSeenPath = path;
    ++g_LauncherTestCalls;
    return path != "refuse";
}

// Puts back whatever opener the process had (the platform layer's, when it is linked in).
class ApplicationLauncherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetOpenWithDefaultApplicationHook();
        g_LauncherTestSeenPath = core::string();
        g_LauncherTestCalls = 0;
    }
    void TearDown() override { SetOpenWithDefaultApplicationHook(m_Saved); }

    OpenWithDefaultApplicationHook m_Saved = nullptr;
};
} // namespace

TEST_F(ApplicationLauncherTest, WithoutAnOpenerOpeningFails)
{
    SetOpenWithDefaultApplicationHook(nullptr);
    EXPECT_FALSE(OpenWithDefaultApplication(core::string("/tmp/Player.log")));
}

TEST_F(ApplicationLauncherTest, TheInstalledOpenerReceivesThePathAndDecidesTheResult)
{
    SetOpenWithDefaultApplicationHook(&RecordingOpener);
    EXPECT_EQ(GetOpenWithDefaultApplicationHook(), &RecordingOpener);

    EXPECT_TRUE(OpenWithDefaultApplication(core::string("/tmp/Player.log")));
    EXPECT_EQ(g_LauncherTestSeenPath, "/tmp/Player.log");

    EXPECT_FALSE(OpenWithDefaultApplication(core::string("refuse")));
    EXPECT_EQ(g_LauncherTestCalls, 2);
}
