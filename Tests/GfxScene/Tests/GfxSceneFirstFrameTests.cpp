// The "first-frame" scene: cube renderers through the render manager and the camera path on GL
// core and Vulkan (validation layer on), direct and threaded: the frame equals the harness's own
// projected picture outside the pixels next to a projected edge (the excluded layer's cube nowhere,
// the main camera's picture inverted by its native filter, the depth-only overlay's cube over it),
// every depth sample matches the linear depth of the harness's "_ZBufferParams", and the two
// devices' frames agree within 1 per channel; likewise without the filter, the main camera drawing
// straight into the window; and on Vulkan the second frame, drawn through the pooled textures the
// first one gave back, equals the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
size_t CountFirstFrameLines(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

// Every frame of the run logs its lines; each of them has to hold.
void ExpectFirstFrameRun(const GfxSceneRun& run, const char* statusLine, bool filtered, size_t frames = 1)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_EQ(CountFirstFrameLines(run.log, filtered ? "first-frame: filter ran 1 times" : "first-frame: filter ran 0 times"), frames)
        << run.Report();
    // The filter is what packs the depth texture into the target read back.
    if (filtered)
    {
        EXPECT_EQ(CountFirstFrameLines(run.log, " beyond 1e-3"), frames) << run.Report();
        EXPECT_EQ(CountFirstFrameLines(run.log, ", 0 beyond 1e-3"), frames) << run.Report();
    }
    EXPECT_NE(run.log.find("equals the harness's"), std::string::npos) << run.Report();
    // The excluded cube would cover pixels of the frame if it were drawn.
    EXPECT_EQ(run.log.find("first-frame: excluded cube covers 0 pixels"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

void RunFirstFrameInEachThreading(const char* scene, bool filtered, const std::string& device, const char* statusLine,
    ComparedImage& frame)
{
    const std::string window = device == "vulkan" ? " --window 256x256" : "";
    RunGfxSceneInEachThreading(scene, "--device " + device + " --size 256x256" + window, [&](const GfxSceneRun& run) {
        ExpectFirstFrameRun(run, statusLine, filtered);
        if (frame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(frame));
        }
    });
}

// Both devices' frames of a first-frame scene, each matching the harness's picture, agree within 1
// per channel.
void ExpectFirstFrameSceneOnGLAndVulkan(const char* scene, bool filtered)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    ComparedImage glFrame;
    RunFirstFrameInEachThreading(scene, filtered, "glcore", "QueltGfxScene: status 0, 0 GL errors", glFrame);
    ASSERT_FALSE(glFrame.rgba.empty());
    ComparedImage vulkanFrame;
    RunFirstFrameInEachThreading(scene, filtered, "vulkan", "QueltGfxScene: status 0, 0 validation messages", vulkanFrame);
    ASSERT_EQ(vulkanFrame.width, glFrame.width);
    ASSERT_EQ(vulkanFrame.height, glFrame.height);
    int largest = 0;
    for (size_t index = 0; index < glFrame.rgba.size(); ++index)
        largest = std::max(largest, std::abs(int(glFrame.rgba[index]) - int(vulkanFrame.rgba[index])));
    EXPECT_LE(largest, 1) << "the two devices' frames differ by more than 1 in a channel";
}

TEST(GfxSceneFirstFrame, CubesThroughTheCameraPathMatchTheHarnessProjectionOnGLAndVulkan)
{
    ExpectFirstFrameSceneOnGLAndVulkan("first-frame", true);
}

// Without the filter's final blit the camera draws straight into the window: the Vulkan back buffer
// shows its first row at the top, so the camera's projection has to be inverted there, or the
// picture arrives upside down.
TEST(GfxSceneFirstFrame, ACameraDrawingStraightIntoTheBackBufferMatchesTheHarnessProjectionOnGLAndVulkan)
{
    ExpectFirstFrameSceneOnGLAndVulkan("first-frame-unfiltered", false);
}

// The second frame draws through the textures the first one gave back to the pool. A reused camera
// intermediate has to hold its rows as a new one does, or one of the two frames reaches the window
// upside down. The reference is the first frame's: the scene does not move.
TEST(GfxSceneFirstFrame, TheSecondFrameThroughReusedPoolTexturesStillMatchesOnVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("first-frame", "--device vulkan --size 256x256 --window 256x256 --frames 2", [&](const GfxSceneRun& run) {
        ExpectFirstFrameRun(run, "QueltGfxScene: status 0, 0 validation messages", true, 2);
    });
}
} // namespace
