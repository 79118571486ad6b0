// The "light-culling" scene: twelve lights culled by the camera's own culling on GL core and
// Vulkan (validation layer on), direct and threaded. The lights the culling output lists, the
// main light among them, and the rectangles cleared from it equal what the harness's own culling
// predicts: the frame equals the harness's raw GL clears exactly outside a one-pixel band at the
// rectangles' borders, every threading gives the same bytes, and Vulkan gives GL's frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
std::vector<std::string> SplitLightCullingNames(const std::string& list)
{
    std::vector<std::string> names;
    std::stringstream stream(list);
    std::string name;
    while (std::getline(stream, name, ','))
        names.push_back(name);
    return names;
}

void ExpectLightCullingLog(const GfxSceneRun& run)
{
    // The shadowed light beats the brighter unshadowed one; the brightest is not important.
    EXPECT_EQ(GfxSceneLogLine(run.log, "light-culling: main light "), "Sun") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "light-culling: harness main light "), "Sun") << run.Report();
    const std::string drawn = GfxSceneLogLine(run.log, "light-culling: drawn ");
    EXPECT_EQ(drawn, GfxSceneLogLine(run.log, "light-culling: harness drawn ")) << run.Report();
    // Directional first with the main light leading, then the spot lights, then the point lights
    // on screen: PointA comes before SpotA in the light manager's list.
    EXPECT_EQ(drawn, "Sun,Fill,Glow,SpotA,PointA,NearPoint") << run.Report();
    const std::string offScreen = GfxSceneLogLine(run.log, "light-culling: off screen ");
    EXPECT_EQ(offScreen, GfxSceneLogLine(run.log, "light-culling: harness off screen ")) << run.Report();
    EXPECT_EQ(offScreen, "OutsidePoint") << run.Report();
    const std::vector<std::string> names = SplitLightCullingNames(drawn);
    for (const char* absent : {"AreaLight", "HiddenPoint", "HiddenSpot", "OutsidePoint", "BehindSpot", "AbovePoint"})
    {
        for (const std::string& name : names)
            EXPECT_NE(name, absent) << "drawn although it should not show";
    }
}

TEST(GfxSceneLightCulling, TheCulledLightsRectanglesMatchTheHarnessCullingOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("light-culling", "--device glcore --size 640x480", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectLightCullingLog(run);
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run, 0));
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("light-culling",
            std::string("--device vulkan --size 640x480 --window 640x480 --threading ") + threading);
        ExpectLightCullingLog(vulkan);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
} // namespace
