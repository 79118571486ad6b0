// The "stencil" scene: the stencil the legacy deferred frame and the deferred shading frame of the
// render-paths scene leave in their camera targets, read back on GL core (as GL_STENCIL_INDEX) and
// on Vulkan (the harness's own copy of the stencil aspect; validation layer on, direct and threaded
// with graphics jobs). Every pixel an object covers holds the tag its base or G-buffer pass wrote
// (128 | 64: no lightmap, no probes, inside the shadow distance), every other pixel 0, and no pixel
// keeps the light volumes' mark (16) after the light passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr int kStencilWidth = 96;
constexpr int kStencilHeight = 64;

void ExpectStencilRun(const GfxSceneRun& run)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    for (const int path : {2, 3})
    {
        SCOPED_TRACE("path " + std::to_string(path));
        const std::string prefix = "render-paths: path " + std::to_string(path);
        const std::string drawn = GfxSceneLogLine(run.log, prefix + " drew ");
        ASSERT_NE(drawn, "(missing)") << run.Report();
        const int covered = std::stoi(drawn);
        EXPECT_GT(covered, 0) << drawn;
        EXPECT_EQ(GfxSceneLogLine(run.log, prefix + " stencil: "), std::to_string(covered) + " texels 192, " +
                      std::to_string(kStencilWidth * kStencilHeight - covered) + " texels 0, 0 others, 0 with bit 4")
            << run.Report();
    }
    // The frame is the deferred one, so a stencil that hid the lights would show there too.
    ExpectGfxSceneFrameMatchesOutsideEdges(run, 2);
}

TEST(GfxSceneStencil, EachDeferredPathLeavesEveryObjectTaggedAndNoVolumeMarkOnBothDevices)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const GfxSceneRun gl = RunGfxScene("stencil", "--device glcore --size 96x64 --threading direct");
    ASSERT_NO_FATAL_FAILURE(ExpectStencilRun(gl));
    RemoveGfxSceneRun(gl);
    // The read-back holds the device while it copies: the threaded device's worker and its graphics
    // jobs must have finished the frame's stencil by then.
    for (const char* options : {"--threading direct", "--threading mt --jobs native"})
    {
        SCOPED_TRACE(options);
        const GfxSceneRun vulkan = RunGfxScene("stencil", std::string("--device vulkan --size 96x64 --window 96x64 ") + options);
        EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectStencilRun(vulkan));
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(vulkan);
    }
}
} // namespace
