// Captures in every frame while the store thread is still writing the previous PNG, and the
// module's cleanup waiting for the last store: the race detector's build runs these.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Images/ScreenCapture.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
class ConcurrencyCaptureScreen final : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return 64; }
    int32_t GetScreenHeight() const override { return 48; }
};

class ScreenCaptureConcurrency : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        // The file system is created only when none exists, and TearDown destroys it only in that
        // case, so one set up elsewhere survives.
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
        m_PreviousScreen = &GetFrameScreenServices();
        SetFrameScreenServices(&m_Screen);
        // The process id and the test name keep runs in parallel from sharing a folder.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("quelt-screenshot-race-" + std::to_string(::getpid()) + "-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        // Has to come first: the store thread may still be writing into the folder and through the
        // file system, both of which go away below.
        WaitForScreenshotStore();
        SetFrameScreenServices(m_PreviousScreen);
        // The overload with an error code does not throw, so a failed removal cannot end the
        // teardown early.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        TextureTestBase::TearDown();
    }
    std::string PathOf(int frame) const { return (m_Folder / ("frame" + std::to_string(frame) + ".png")).string(); }

    ConcurrencyCaptureScreen m_Screen;
    FrameScreenServices* m_PreviousScreen = nullptr;
    std::filesystem::path m_Folder;
    bool m_OwnsFileSystem = false;
};
} // namespace

TEST_F(ScreenCaptureConcurrency, EveryFrameCapturesWhileThePreviousStoreWrites)
{
    constexpr int kFrames = 40;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Cycles through super sizes 0, 1 and 2, so plain and tiled captures alternate. There is
        // no wait inside the loop, which lets a new capture meet a store that is still running.
        RequestScreenshot(core::string(PathOf(frame).c_str()), frame % 3);
        ProcessPendingScreenshot();
    }
    // The files are checked only after the last store has ended. Each frame has its own name, so a
    // dropped store would leave a gap.
    WaitForScreenshotStore();
    for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(std::filesystem::exists(PathOf(frame))) << frame;
}

TEST_F(ScreenCaptureConcurrency, CleanupWaitsForTheLastStore)
{
    InitializeScreenCaptureModule();
    RequestScreenshot(core::string(PathOf(0).c_str()), 4);
    ProcessPendingScreenshot();
    // No explicit wait stands before the checks, so the file can be relied on only because the
    // cleanup waits for the store.
    CleanupScreenCaptureModule();
    EXPECT_TRUE(std::filesystem::exists(PathOf(0)));
    // The PNG signature alone is 8 bytes, so a larger file holds more than its opening.
    EXPECT_GT(std::filesystem::file_size(PathOf(0)), 8u);
}
