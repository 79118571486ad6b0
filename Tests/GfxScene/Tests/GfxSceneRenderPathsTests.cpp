// The "render-paths" scene on GL core in every threading: the camera's deferred shading frame
// (G-buffer, one pass per light with the directional light's and the point light's shadows, the
// final decode) against its forward frame of the same scene,
// within 2 per channel away from the silhouettes, both drawing the same pixels, and its depth-normals
// texture (combined from the depth and the G-buffer's normals) against the forward one; on Vulkan
// (validation layer on), direct and threaded, the deferred frame equals the GL one. The same with
// an HDR camera, whose lights add into its floating-point target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
TEST(GfxSceneRenderPaths, TheDeferredShadingFrameEqualsTheForwardFrameOfTheSameScene)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const auto samePixels = [](const GfxSceneRun& run) {
        const std::string forward = GfxSceneLogLine(run.log, "render-paths: path 1 drew ");
        EXPECT_NE(forward, "(missing)") << run.Report();
        EXPECT_EQ(GfxSceneLogLine(run.log, "render-paths: path 3 drew "), forward) << "the same pixels covered";
    };
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("render-paths", "--device glcore --size 96x64", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        samePixels(run);
        // Each light multiplies the 10-bit lighting target once more.
        ExpectGfxSceneFrameMatchesOutsideEdges(run, 2);
        // The combined depth-normals texture against the one the depth-normals shader draws.
        ExpectGfxSceneImagesMatchOutsideEdges(run, "depthnormals_deferred.png", "depthnormals_forward.png", 1);
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("render-paths", std::string("--device vulkan --size 96x64 --window 96x64 --threading ") + threading);
        samePixels(vulkan);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
} // namespace

namespace
{
TEST(GfxSceneRenderPaths, AnHDRCamerasDeferredShadingFrameEqualsItsForwardFrame)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const GfxSceneRun gl = RunGfxScene("render-paths-hdr", "--device glcore --size 96x64");
    ASSERT_EQ(gl.status, 0) << gl.Report();
    ExpectGfxSceneFrameMatchesOutsideEdges(gl, 2);
    ComparedImage glFrame;
    ASSERT_TRUE(gl.ReadFrame(glFrame));
    RemoveGfxSceneRun(gl);
    const GfxSceneRun vulkan = RunGfxScene("render-paths-hdr", "--device vulkan --size 96x64 --window 96x64 --threading direct");
    ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
}
} // namespace
