// The "stencil" scene: the stencil the legacy deferred frame and the deferred shading frame of the
// render-paths scene leave in their camera targets, read back on GL core (as GL_STENCIL_INDEX) and
// on Vulkan (the harness's own copy of the stencil aspect; validation layer on, direct and threaded
// with graphics jobs). Every pixel an object covers holds the tag its base or G-buffer pass wrote
// (128 | 64: no lightmap, no probes; | 32 for the scene's tower, which lies beyond the shadow
// distance), every other pixel 0, and no pixel keeps the light volumes' mark (16) after the light
// passes: the counts by value, and the stencil as an image against the tags the harness works out
// from the scene's table (which meshes cover each pixel centre, which of them lie beyond the
// shadow distance) outside the edge mask.
#include <gtest/gtest.h>

#include <cstdio>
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
        const std::string counts = GfxSceneLogLine(run.log, prefix + " stencil: ");
        int near = 0, far = 0, clear = 0, others = 0, marked = 0;
        ASSERT_EQ(std::sscanf(counts.c_str(), "%d texels 192, %d texels 224, %d texels 0, %d others, %d with bit 4", &near, &far, &clear,
                      &others, &marked),
            5)
            << run.Report();
        EXPECT_GT(far, 0) << "the tower is not tagged beyond the shadow distance: " << counts;
        EXPECT_EQ(near + far, covered) << counts;
        EXPECT_EQ(clear, kStencilWidth * kStencilHeight - covered) << counts;
        EXPECT_EQ(others, 0) << counts;
        EXPECT_EQ(marked, 0) << counts;
        ExpectGfxSceneImagesMatchOutsideEdges(run, "stencil_" + std::to_string(path) + ".png", "stencil_reference.png", 0);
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
