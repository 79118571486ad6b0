// The "lod" scene: a camera flown on the scene's own clock past 20 LOD groups of cubes coloured by
// level, on GL core and Vulkan (validation layer on), direct and threaded. At every step the
// camera's LOD masks, the colour at each group's projected centre and the count of visible
// renderers equal the harness's prediction from the groups' heights; the eight-level group warns
// that its last level cannot fade out; the last step's frame equals the harness's picture outside
// the pixels next to a projected edge, and the two devices' frames agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
size_t CountSceneLODLines(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

void ExpectSceneLODRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("lod: 12 steps, every mask and colour as predicted"), std::string::npos) << run.Report();
    EXPECT_EQ(CountSceneLODLines(run.log, "lod: step "), 12u) << run.Report();
    EXPECT_NE(run.log.find("Cross-fading from LOD7 to Culled is disabled."), std::string::npos) << run.Report();
    // The flight has to take groups through their levels and past the last one: some steps show
    // every group, the last ones cull some.
    EXPECT_NE(run.log.find("visible 20 of 20"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("left out 0"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneLOD, AFlownCameraSelectsThePredictedLevelsOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("lod", "--device glcore --size 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneLODRun(run, "QueltGfxScene: status 0, 0 GL errors");
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    ComparedImage vulkanFrame;
    RunGfxSceneInEachThreading("lod", "--device vulkan --size 256x256 --window 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneLODRun(run, "QueltGfxScene: status 0, 0 validation messages");
        if (vulkanFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(vulkanFrame));
        }
    });
    ASSERT_EQ(vulkanFrame.rgba.size(), glFrame.rgba.size());
    int largest = 0;
    for (size_t index = 0; index < glFrame.rgba.size(); ++index)
        largest = std::max(largest, std::abs(int(glFrame.rgba[index]) - int(vulkanFrame.rgba[index])));
    EXPECT_LE(largest, 1) << "the two devices' frames differ by more than 1 in a channel";
}
} // namespace
