/*
 * Tests how a screen manager holds a requested mode until it is applied, and how it handles focus,
 * cursor and rotation state. A recording subclass answers the mode and cursor queries with fixed
 * values and stores what the base class asks for. The mode tests record a change, apply it once as
 * a frame would, then read the stored requests. No window or display server is touched here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Linux/Display/ScreenManager.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// A screen of 1024 x 768 windowed that records each mode change it is asked for.
class RecordingScreenManager : public ScreenManager
{
public:
    // One RequestResolution call, with its arguments in the order they are passed, so push_back
    // can fill it from a braced list.
    struct Request
    {
        int32_t width, height;
        bool fullscreen;
        int32_t refreshRate;
    };

    bool RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override
    {
        requests.push_back({width, height, fullscreen, refreshRate});
        return true;
    }
    int32_t GetWidth() override { return 1024; }
    int32_t GetHeight() override { return 768; }
    // Differs on purpose from the 1024 x 768 of GetWidth and GetHeight: a test can then tell which
    // source filled a kept value. A kept width gives 1024, not 1920, while a kept refresh rate
    // gives 75.
    Resolution GetCurrentResolution() override { return {1920, 1080, 75}; }
    int32_t GetCursorLockMode() override { return lockMode; }
    void SetCursorLockMode(int32_t mode) override { lockMode = mode; }
    bool GetCursorVisible() override { return wantedVisible; }
    void SetCursorVisible(bool visible) override { appliedVisible = visible; }

    std::vector<Request> requests;
    int32_t lockMode = 0;
    // The wanted and the applied visibility are separate fields, so hiding the cursor does not
    // change what GetCursorVisible answers next.
    bool wantedVisible = true;
    bool appliedVisible = true;
};

// What Screen.set_fullScreen does: record only a change against the pending or current value.
void ScreenSetFullScreen(ScreenManager& screen, bool fullscreen)
{
    // -1 means that no fullscreen change is pending; otherwise 0 is windowed and any other value
    // is fullscreen.
    const int32_t pending = screen.GetRequestedFullscreen();
    const bool current = pending == -1 ? screen.IsFullscreen() : pending != 0;
    if (current != fullscreen)
        screen.SetPendingFullscreen(fullscreen);
}
} // namespace

TEST(ScreenManagerTest, NothingPendingChangesNothing)
{
    RecordingScreenManager screen;
    EXPECT_FALSE(screen.ApplyPendingRequest());
    EXPECT_TRUE(screen.requests.empty());
}

TEST(ScreenManagerTest, KeptValuesOfARequestComeFromTheCurrentMode)
{
    RecordingScreenManager screen;
    // -1 keeps a value: only the height is given, so the applied request becomes 1024 x 600,
    // windowed, at 75.
    screen.SetRequestedResolution(-1, 600, -1, -1);
    EXPECT_TRUE(screen.ApplyPendingRequest());
    ASSERT_EQ(screen.requests.size(), 1u);
    EXPECT_EQ(screen.requests[0].width, 1024);
    EXPECT_EQ(screen.requests[0].height, 600);
    EXPECT_FALSE(screen.requests[0].fullscreen);
    EXPECT_EQ(screen.requests[0].refreshRate, 75);
    EXPECT_FALSE(screen.ApplyPendingRequest()) << "the request is cleared once applied";
}

TEST(ScreenManagerTest, SetResolutionThenWindowedInOneFrameIsOneWindowedChange)
{
    RecordingScreenManager screen;
    screen.SetRequestedResolution(800, 600, 1, -1);
    // The pending 1 counts as the current state, so false is a change and replaces it. Compared
    // with the windowed screen alone, the call would be dropped and the window would go
    // fullscreen.
    ScreenSetFullScreen(screen, false);
    EXPECT_TRUE(screen.ApplyPendingRequest());
    ASSERT_EQ(screen.requests.size(), 1u);
    EXPECT_EQ(screen.requests[0].width, 800);
    EXPECT_EQ(screen.requests[0].height, 600);
    EXPECT_FALSE(screen.requests[0].fullscreen);
}

TEST(ScreenManagerTest, SettingTheFullscreenStateTheScreenHasRecordsNothing)
{
    RecordingScreenManager screen;
    ScreenSetFullScreen(screen, false);
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1);
    EXPECT_FALSE(screen.ApplyPendingRequest());
}

TEST(ScreenManagerTest, ReapplyRecordsTheCurrentModeForTheNextFrame)
{
    RecordingScreenManager screen;
    screen.ReapplyResolution();
    EXPECT_TRUE(screen.ApplyPendingRequest());
    ASSERT_EQ(screen.requests.size(), 1u);
    EXPECT_EQ(screen.requests[0].width, 1024);
    EXPECT_EQ(screen.requests[0].height, 768);
}

TEST(ScreenManagerTest, LosingFocusUnlocksTheCursor)
{
    RecordingScreenManager screen;
    screen.SetCursorLockMode(1);
    screen.SetFocus(true);
    EXPECT_EQ(screen.lockMode, 1);
    // The lock survives gaining focus and is reset to 0 only by the loss.
    screen.SetFocus(false);
    EXPECT_EQ(screen.lockMode, 0);
    EXPECT_FALSE(screen.HasFocus());
}

TEST(ScreenManagerTest, MouseInsideShowsTheCursorOnlyWhenWantedAndNotLocked)
{
    RecordingScreenManager screen;
    // Set directly on the field, so the visibility is not recomputed until SetMouseInsideWindow
    // runs.
    screen.lockMode = 1;
    screen.SetMouseInsideWindow(true);
    EXPECT_FALSE(screen.appliedVisible);
    EXPECT_TRUE(screen.IsMouseInsideWindow());
    screen.lockMode = 2;
    screen.SetMouseInsideWindow(true);
    EXPECT_TRUE(screen.appliedVisible);
    screen.wantedVisible = false;
    screen.SetMouseInsideWindow(false);
    EXPECT_FALSE(screen.appliedVisible);
}

TEST(ScreenManagerTest, AutorotationBitsAreSetAndClearedOneByOne)
{
    RecordingScreenManager screen;
    screen.SetAutorotation(4, true);
    screen.SetAutorotation(1, true);
    // The mask goes from 4 to 5, and clearing 4 leaves 1.
    screen.SetAutorotation(4, false);
    EXPECT_EQ(screen.GetAutorotationMask(), 1);
}

TEST(ScreenManagerTest, ClosestResolutionIsTheSmallestSumOfDifferences)
{
    dynamic_array<Resolution> list;
    // An empty list has no index to return, so the answer is -1.
    EXPECT_EQ(FindClosestResolutionIndex(list, 700, 500), -1);
    list.push_back({640, 480, 60});
    list.push_back({800, 600, 60});
    EXPECT_EQ(FindClosestResolutionIndex(list, 700, 500), 0) << "distance 80 against 200";
    // For 720 x 540 both entries are 80 + 60 = 140 away, so a later entry must be strictly closer
    // to win.
    EXPECT_EQ(FindClosestResolutionIndex(list, 720, 540), 0) << "equal distances: the first wins";
    list.clear();
    list.push_back({800, 600, 60});
    list.push_back({1024, 768, 60});
    EXPECT_EQ(FindClosestResolutionIndex(list, 1000, 700), 1) << "distance 92 against 300";
}
