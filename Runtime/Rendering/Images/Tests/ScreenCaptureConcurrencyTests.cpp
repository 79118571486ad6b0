// Captures in every frame while the store thread is still writing the previous PNG, and the
// module's cleanup waiting for the last store: the race detector's build runs these.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Images/Tests/ScreenCaptureTestFixture.h"

namespace
{
class ScreenCaptureConcurrency : public ScreenCaptureTestBase
{
protected:
    void SetUp() override
    {
        ScreenCaptureTestBase::SetUp();
        m_Screen.m_Width = 64;
        m_Screen.m_Height = 48;
    }
    std::string FramePath(int frame) const { return PathOf("frame" + std::to_string(frame) + ".png"); }
};
} // namespace

TEST_F(ScreenCaptureConcurrency, EveryFrameCapturesWhileThePreviousStoreWrites)
{
    constexpr int kFrames = 40;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        RequestScreenshot(core::string(FramePath(frame).c_str()), frame % 3);
        ProcessPendingScreenshot();
    }
    WaitForScreenshotStore();
    for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(std::filesystem::exists(FramePath(frame))) << frame;
}

TEST_F(ScreenCaptureConcurrency, CleanupWaitsForTheLastStore)
{
    InitializeScreenCaptureModule();
    RequestScreenshot(core::string(FramePath(0).c_str()), 4);
    ProcessPendingScreenshot();
    CleanupScreenCaptureModule();
    EXPECT_TRUE(std::filesystem::exists(FramePath(0)));
    EXPECT_GT(std::filesystem::file_size(FramePath(0)), 8u);
}
