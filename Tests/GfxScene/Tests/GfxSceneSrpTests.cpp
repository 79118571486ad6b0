// The "srp" scene: one camera's frame rendered by the managed test pipeline on the scripting
// layer's runtime, on GL core and Vulkan (validation layer on), direct and threaded, with the job
// system at 0 and 7 workers: the render manager hands the camera to the pipeline, whose explicit
// render pass clears the back buffer's colour and a transient depth, and inside which it draws the
// culled opaque and transparent renderers and a command buffer's cube (through a substitute
// texture copied to the screen on GL, into the back buffer itself on Vulkan). Each device's frame
// equals its raw reference (raw GL, or the harness's own Vulkan path), and that reference equals
// the CPU's picture, outside the pixels next to the cubes' outlines: a renderer left out, one drawn
// by the wrong queue range or transparent ones drawn nearer first each change the frame. The
// pipeline's one mistake (a light without shadows) is reported once; the render passes' copy with
// depth is found by name, and no substitute is released while it is the active target.
// "srp-kept-depth", direct and threaded: the pass keeps the back buffer's depth beside a transient
// colour target, which the GL devices draw into textures and copy back with their depth, so that
// the red cube drawn after the pass is hidden behind the opaque one as the references say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSceneSrpRun(const GfxSceneRun& run, const char* statusLine, const std::string& tag = "srp")
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find(tag + ": the pipeline rendered 1 camera in 1 frame"), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("Unable to use Blit"), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("Releasing render texture that is set to be RenderTexture.active!"), std::string::npos) << run.Report();
    const std::string mistake = "Light index must be a valid shadow casting light";
    const size_t first = run.log.find(mistake);
    EXPECT_NE(first, std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find(mistake, first + 1), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("RenderPass:"), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneImagesMatchOutsideEdges(run, "reference.png", "expected.png"));
}

TEST(GfxSceneSrp, AManagedPipelineDrawsTheCamerasFrameOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    for (const int workers : {0, 7})
    {
        SCOPED_TRACE(std::to_string(workers) + " job workers");
        const std::string jobs = " --job-workers " + std::to_string(workers);
        const std::string workerLine = "srp: " + std::to_string(workers) + " job workers";
        RunGfxSceneInEachThreading("srp", "--device glcore --size 240x160" + jobs, [&](const GfxSceneRun& run) {
            EXPECT_NE(run.log.find(workerLine), std::string::npos) << run.Report();
            ExpectSceneSrpRun(run, "QueltGfxScene: status 0, 0 GL errors");
        });
        RunGfxSceneInEachThreading("srp", "--device vulkan --size 240x160 --window 240x160" + jobs, [&](const GfxSceneRun& run) {
            EXPECT_NE(run.log.find(workerLine), std::string::npos) << run.Report();
            ExpectSceneSrpRun(run, "QueltGfxScene: status 0, 0 validation messages");
        });
    }
}

TEST(GfxSceneSrp, ThePassesKeptBackBufferDepthHidesWhatIsDrawnAfterItBehindTheOpaqueCubeOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("srp-kept-depth", "--device glcore --size 240x160",
        [&](const GfxSceneRun& run) { ExpectSceneSrpRun(run, "QueltGfxScene: status 0, 0 GL errors", "srp-kept-depth"); });
    RunGfxSceneInEachThreading("srp-kept-depth", "--device vulkan --size 240x160 --window 240x160",
        [&](const GfxSceneRun& run) { ExpectSceneSrpRun(run, "QueltGfxScene: status 0, 0 validation messages", "srp-kept-depth"); });
}
} // namespace
