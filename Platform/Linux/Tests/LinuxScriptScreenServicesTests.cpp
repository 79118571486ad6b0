// The script platform seam's screen answers on Linux: each one reaches the installed screen
// manager (its size, modes, pending request, orientations and autorotation bits), and without a
// screen manager the headless answers stand.
#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/Linux/Display/ScreenManager.h"
#include "Platform/Linux/Program/LinuxScriptPlatformServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// A 1024 x 768 screen on a 1920 x 1080 desktop offering two modes.
class ScriptScreenTestManager : public ScreenManager
{
public:
    int32_t GetWidth() override { return 1024; }
    int32_t GetHeight() override { return 768; }
    // The desktop mode differs from GetWidth and GetHeight, so an answer taken from the wrong
    // source shows up as 1920 instead of 1024.
    Resolution GetCurrentResolution() override { return {1920, 1080, 75}; }
    void GetResolutions(dynamic_array<Resolution>& resolutions) override
    {
        resolutions.clear();
        resolutions.push_back({800, 600, 60});
        resolutions.push_back({1920, 1080, 75});
    }
    void SetSleepTimeout(int32_t timeout) override { sleepTimeout = timeout; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }

    // Neither the 30 the test sets nor the -1 the getter answers, so a timeout that never arrived
    // is told apart from both.
    int32_t sleepTimeout = -100;
};

class LinuxScriptScreenServicesTest : public testing::Test
{
protected:
    void SetUp() override { SetScreenManager(&screen); }
    // The installed pointer is to a member of this fixture, so the slot is emptied before that
    // member is destroyed.
    void TearDown() override { SetScreenManager(nullptr); }

    ScriptScreenTestManager screen;
    LinuxScriptPlatformServices services;
};

TEST_F(LinuxScriptScreenServicesTest, TheScreenAnswersAndRequestsReachTheScreenManager)
{
    EXPECT_EQ(services.GetScreenWidth(), 1024);
    EXPECT_EQ(services.GetScreenHeight(), 768);
    EXPECT_EQ(services.GetScreenDPI(), 0.0f);
    const ScriptScreenResolution desktop = services.GetCurrentScreenResolution();
    EXPECT_EQ(desktop.width, 1920);
    EXPECT_EQ(desktop.height, 1080);
    EXPECT_EQ(desktop.refreshRate, 75);
    dynamic_array<ScriptScreenResolution> modes;
    // A stale entry the call has to discard: two modes are expected afterwards, not three.
    modes.push_back({1, 1, 1});
    services.GetScreenResolutions(modes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].width, 800);
    EXPECT_EQ(modes[1].refreshRate, 75);

    // The arguments run width, height, fullscreen, refresh rate; the 1 and the 50 are read back
    // separately below, which catches a swap of the two.
    services.SetRequestedScreenResolution(640, 480, 1, 50);
    EXPECT_EQ(screen.GetRequestedWidth(), 640);
    EXPECT_EQ(screen.GetRequestedRefreshRate(), 50);
    EXPECT_EQ(services.GetRequestedScreenFullscreen(), 1);
    services.SetPendingScreenFullscreen(false);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 0);
    EXPECT_FALSE(services.IsScreenFullscreen());

    services.SetScreenSleepTimeout(30);
    EXPECT_EQ(screen.sleepTimeout, 30);
    // The getter does not echo the 30 just passed on; it answers -1 even with a manager installed.
    EXPECT_EQ(services.GetScreenSleepTimeout(), -1);

    // Offsetting from the current value makes the request differ from it whatever orientation the
    // manager starts with.
    const int32_t current = services.GetScreenOrientation();
    services.RequestScreenOrientation(current + 2);
    EXPECT_EQ(screen.GetRequestedOrientation(), current + 2);
    EXPECT_EQ(services.GetScreenOrientation(), current) << "a request leaves the current orientation";

    // The first argument is a bit value, not an index: 4 and 1 combine to 5, and taking 4 away
    // again leaves 1.
    services.SetAllowedScreenOrientation(4, true);
    services.SetAllowedScreenOrientation(1, true);
    EXPECT_EQ(services.GetAllowedScreenOrientations(), 5);
    services.SetAllowedScreenOrientation(4, false);
    EXPECT_EQ(screen.GetAutorotationMask(), 1);
}

TEST(LinuxScriptScreenServicesHeadless, WithoutAScreenManagerTheHeadlessAnswersStand)
{
    SetScreenManager(nullptr);
    LinuxScriptPlatformServices services;
    // Supplies the expected values, so the comparisons follow its defaults instead of fixed
    // numbers.
    const ScriptPlatformServices headless;
    EXPECT_EQ(services.GetScreenWidth(), headless.GetScreenWidth());
    EXPECT_EQ(services.GetScreenHeight(), headless.GetScreenHeight());
    EXPECT_EQ(services.GetCurrentScreenResolution().width, headless.GetCurrentScreenResolution().width);
    dynamic_array<ScriptScreenResolution> modes;
    modes.push_back({1, 1, 1});
    services.GetScreenResolutions(modes);
    EXPECT_TRUE(modes.empty());
    // With no manager to receive them, both requests are dropped: the fullscreen request reads -1,
    // not the 1 or the true just passed.
    services.SetRequestedScreenResolution(640, 480, 1, 60);
    services.SetPendingScreenFullscreen(true);
    EXPECT_EQ(services.GetRequestedScreenFullscreen(), -1);
    EXPECT_FALSE(services.IsScreenFullscreen());
    EXPECT_EQ(services.GetScreenSleepTimeout(), -1);
    services.SetAllowedScreenOrientation(8, true);
    EXPECT_EQ(services.GetAllowedScreenOrientations(), 0);
}
} // namespace
