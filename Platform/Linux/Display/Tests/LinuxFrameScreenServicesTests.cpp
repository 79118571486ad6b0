/*
 * Tests the adapter through which the frame loop asks about the screen. Its answers come from two
 * global sources, the installed screen manager and the display table, and the tests change each in
 * turn to see the answers follow. A fake screen manager supplies the sizes and records the
 * requests that reach it. With no manager installed, the adapter must give the same answers as a
 * plain FrameScreenServices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/LinuxFrameScreenServices.h"
#include "Platform/Linux/Display/ScreenManager.h"

namespace
{
// A screen whose size, refresh rate and stereo flag a test sets, recording the mode changes and
// display selections it is asked for.
class SettableFrameScreenManager : public ScreenManager
{
public:
    // One recorded call of RequestResolution, with its arguments as they arrived.
    struct ModeRequest
    {
        int32_t width, height;
        bool fullscreen;
        int32_t refreshRate;
    };

    bool RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override
    {
        // The request is recorded and reported as done, but the fake's own size stays as it is, so
        // a test controls the size alone.
        modeRequests.push_back({width, height, fullscreen, refreshRate});
        return true;
    }
    void OnBeginRenderDisplay(int32_t displayIndex) override { selectedDisplays.push_back(displayIndex); }
    Resolution GetCurrentResolution() override { return {width, height, refreshRate}; }
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
    bool IsStereoscopic() override { return stereoscopic; }

    int32_t width = 1024;
    int32_t height = 768;
    int32_t refreshRate = 75;
    bool stereoscopic = false;
    std::vector<ModeRequest> modeRequests;
    std::vector<int32_t> selectedDisplays;
};

// The test's screen manager and an empty display table, both given back afterwards.
class LinuxFrameScreenServicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display table is global, and a table left by an earlier test would change the
        // display count and sizes seen here.
        ClearDisplays();
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        SetScreenManager(nullptr);
        ClearDisplays();
    }

    SettableFrameScreenManager m_Screen;
    // The one shared adapter, not a new one per test, so nothing it answers may depend on what an
    // earlier test did.
    LinuxFrameScreenServices& m_Services = GetLinuxFrameScreenServices();
};
} // namespace

TEST_F(LinuxFrameScreenServicesTest, ScreenAnswersFollowTheScreenManagerAsItChanges)
{
    EXPECT_EQ(m_Services.GetScreenWidth(), 1024);
    EXPECT_EQ(m_Services.GetScreenHeight(), 768);
    EXPECT_EQ(m_Services.GetCurrentRefreshRate(), 75);
    EXPECT_FALSE(m_Services.IsStereoscopic());

    // Changed after the first answers were read: an adapter that kept a copy of them would still
    // say 1024 x 768.
    m_Screen.width = 640;
    m_Screen.height = 360;
    m_Screen.refreshRate = 144;
    m_Screen.stereoscopic = true;
    EXPECT_EQ(m_Services.GetScreenWidth(), 640);
    EXPECT_EQ(m_Services.GetScreenHeight(), 360);
    EXPECT_EQ(m_Services.GetCurrentRefreshRate(), 144);
    EXPECT_TRUE(m_Services.IsStereoscopic());
}

TEST_F(LinuxFrameScreenServicesTest, PointerAndDisplaySelectionReachTheScreenManager)
{
    m_Services.SetPointerInsideWindow(true);
    // IsMouseInsideWindow is not overridden by the fake, so this reads the flag as the real base
    // class stores it.
    EXPECT_TRUE(m_Screen.IsMouseInsideWindow());
    m_Services.SetPointerInsideWindow(false);
    EXPECT_FALSE(m_Screen.IsMouseInsideWindow());

    m_Services.SelectDisplay(1);
    m_Services.SelectDisplay(0);
    // The order is checked too: display 1 first, then back to the main display.
    EXPECT_EQ(m_Screen.selectedDisplays, (std::vector<int32_t>{1, 0}));
}

TEST_F(LinuxFrameScreenServicesTest, APendingRequestIsAppliedOnce)
{
    EXPECT_FALSE(m_Services.ApplyPendingRequest());
    // The third argument asks for fullscreen, and a refresh rate of -1 means keep the current one,
    // so the request arrives with the fake's 75. Applying it clears it, which is why the second
    // apply returns false and one mode change is recorded.
    m_Screen.SetRequestedResolution(800, 600, 1, -1);
    EXPECT_TRUE(m_Services.ApplyPendingRequest());
    EXPECT_FALSE(m_Services.ApplyPendingRequest());
    ASSERT_EQ(m_Screen.modeRequests.size(), 1u);
    EXPECT_EQ(m_Screen.modeRequests[0].width, 800);
    EXPECT_EQ(m_Screen.modeRequests[0].height, 600);
    EXPECT_TRUE(m_Screen.modeRequests[0].fullscreen);
    EXPECT_EQ(m_Screen.modeRequests[0].refreshRate, 75) << "the kept refresh rate is the current one";
}

TEST_F(LinuxFrameScreenServicesTest, DisplayAnswersComeFromTheDisplayTable)
{
    // Before the table is filled only the main display exists, at the screen's size.
    int32_t width = -7, height = -7;
    EXPECT_EQ(m_Services.GetDisplayCount(), 1);
    EXPECT_TRUE(m_Services.IsDisplayActive(0));
    EXPECT_FALSE(m_Services.IsDisplayActive(1));
    ASSERT_TRUE(m_Services.GetDisplayRenderingSize(0, width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);

    // Each record gets its own size, 1280 x 720 and 1281 x 721, so an answer shows which record it
    // came from.
    DisplayRecord records[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        records[i].displayIndex = i;
        records[i].deviceDisplayIndex = i;
        records[i].connected = true;
        records[i].renderingWidth = 1280 + i;
        records[i].renderingHeight = 720 + i;
    }
    SetDisplayTableForTesting(records, 2);
    // Now the screen's size differs from record 0. For display 0 the answer must be 500 x 400 and
    // not the 1280 x 720 in the table, while display 1 does use its record.
    m_Screen.width = 500;
    m_Screen.height = 400;

    EXPECT_EQ(m_Services.GetDisplayCount(), 2);
    EXPECT_TRUE(m_Services.IsDisplayActive(0));
    EXPECT_FALSE(m_Services.IsDisplayActive(1));
    EXPECT_FALSE(m_Services.IsDisplayActive(2));
    // A negative index is refused like one past the end, not used to read before the table.
    EXPECT_FALSE(m_Services.IsDisplayActive(-1));

    ASSERT_TRUE(m_Services.GetDisplayRenderingSize(0, width, height));
    EXPECT_EQ(width, 500) << "the main display renders at the screen manager's size";
    EXPECT_EQ(height, 400);
    ASSERT_TRUE(m_Services.GetDisplayRenderingSize(1, width, height));
    EXPECT_EQ(width, 1281);
    EXPECT_EQ(height, 721);

    // The value -7 cannot be a real size, so finding it afterwards proves that a failed call
    // leaves the outputs alone.
    width = height = -7;
    EXPECT_FALSE(m_Services.GetDisplayRenderingSize(2, width, height));
    EXPECT_FALSE(m_Services.GetDisplayRenderingSize(-1, width, height));
    EXPECT_EQ(width, -7) << "nothing is written past the table";
    EXPECT_EQ(height, -7);
}

TEST(LinuxFrameScreenServicesNeutral, WithoutAScreenManagerTheNeutralAnswersHold)
{
    // This test has no fixture, so it puts the global state into the empty condition itself.
    SetScreenManager(nullptr);
    ClearDisplays();
    LinuxFrameScreenServices& services = GetLinuxFrameScreenServices();
    // The expected values are read from a plain object, not written out, so the test still holds
    // if the neutral values change.
    const FrameScreenServices neutral;
    EXPECT_EQ(services.GetScreenWidth(), neutral.GetScreenWidth());
    EXPECT_EQ(services.GetScreenHeight(), neutral.GetScreenHeight());
    EXPECT_EQ(services.GetCurrentRefreshRate(), neutral.GetCurrentRefreshRate());
    EXPECT_EQ(services.GetDisplayCount(), neutral.GetDisplayCount());
    EXPECT_FALSE(services.IsStereoscopic());
    EXPECT_FALSE(services.ApplyPendingRequest());
    int32_t width = -7, height = -7;
    // With a manager installed, display 0 has a size even without a table; with neither there is
    // no size to give, so the call fails and writes nothing.
    EXPECT_FALSE(services.GetDisplayRenderingSize(0, width, height));
    EXPECT_EQ(width, -7);
    // These two return nothing to check: the test is that they do not need a screen manager to
    // return.
    services.SetPointerInsideWindow(true);
    services.SelectDisplay(0);
}
