// The "motion-vectors" scene: a forward camera's motion-vector texture after the camera, and a cube
// in view, moved and turned between two frames, and a skinned cylinder bent further on a renderer
// that stays put, read back (raw GL; the harness's own Vulkan read-back) against the harness's own
// reprojection of every pixel's surface, within 1e-3 of the uv on the ground (the camera's motion,
// from the depth texture), on the cube (its object pass) and on the cylinder (its object pass from
// last frame's skinned vertices);
// on GL in every threading and on Vulkan (validation layer on) direct, threaded and with graphics
// jobs, each frame byte for byte the direct run's. The "motion-vectors-explicit" scene gives the
// camera the render texture's buffers explicitly and "motion-vectors-screen" has it draw into the
// back buffer (the motion texture over a depth of its own): the motion is the same, on both devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr double kMotionTolerance = 1e-3;
// Enough motion that a pass drawing none, or the camera's alone over the cube, is seen.
constexpr double kMotionAtLeast = 0.05;
constexpr unsigned long kMotionCubePixelsAtLeast = 100;
constexpr unsigned long kMotionSkinPixelsAtLeast = 30;

/// The run's log line against the tolerance, and its picture of the motion against the harness's.
void ExpectMotionVectorsRun(const GfxSceneRun& run)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    const std::string line = GfxSceneLogLine(run.log, "motion-vectors: ");
    unsigned long compared = 0, onCube = 0, onSkin = 0;
    double largest = 1.0, largestMotion = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                  "%lu pixels compared (%lu on the cube, %lu on the skinned mesh), largest difference %lf, largest motion %lf",
                  &compared, &onCube, &onSkin, &largest, &largestMotion),
        5)
        << run.Report();
    EXPECT_GT(compared, 96ul * 64ul / 2) << line;
    EXPECT_GE(onCube, kMotionCubePixelsAtLeast) << line;
    EXPECT_GE(onSkin, kMotionSkinPixelsAtLeast) << line;
    EXPECT_LE(largest, kMotionTolerance) << line;
    EXPECT_GE(largestMotion, kMotionAtLeast) << line;
    ExpectGfxSceneFrameMatchesOutsideEdges(run, 1);
}

TEST(GfxSceneMotionVectors, TheMotionTextureEqualsTheReprojectionOfTheMovedCameraCubeAndSkinnedMesh)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("motion-vectors", "--device glcore --size 96x64",
        [](const GfxSceneRun& run) { ASSERT_NO_FATAL_FAILURE(ExpectMotionVectorsRun(run)); });
    {
        // The device's own skinning writes the vertices the motion pass reads a frame later.
        SCOPED_TRACE("--skin gpu");
        const GfxSceneRun gpuSkinned = RunGfxScene("motion-vectors", "--device glcore --size 96x64 --skin gpu");
        ASSERT_NO_FATAL_FAILURE(ExpectMotionVectorsRun(gpuSkinned));
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(gpuSkinned);
    }
    ComparedImage direct;
    for (const char* options : {"--threading direct", "--threading mt", "--threading mt --jobs native"})
    {
        SCOPED_TRACE(options);
        const GfxSceneRun vulkan = RunGfxScene("motion-vectors", std::string("--device vulkan --size 96x64 --window 96x64 ") + options);
        EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectMotionVectorsRun(vulkan));
        ComparedImage frame;
        ASSERT_TRUE(vulkan.ReadFrame(frame)) << vulkan.Report();
        if (direct.rgba.empty())
            direct = frame;
        EXPECT_TRUE(frame.rgba == direct.rgba) << "the frame differs from the direct run's";
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(vulkan);
    }
}

TEST(GfxSceneMotionVectors, ACameraGivenExplicitTargetBuffersOrDrawingIntoTheBackBufferGetsTheSameMotion)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    for (const char* scene : {"motion-vectors-explicit", "motion-vectors-screen"})
        for (const char* options : {"--device glcore --size 96x64", "--device vulkan --size 96x64 --window 96x64"})
        {
            SCOPED_TRACE(testing::Message() << scene << " " << options);
            const GfxSceneRun run = RunGfxScene(scene, options);
            if (std::string(options).find("vulkan") != std::string::npos)
            {
                EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
            }
            ASSERT_NO_FATAL_FAILURE(ExpectMotionVectorsRun(run));
            if (!::testing::Test::HasFailure())
                RemoveGfxSceneRun(run);
        }
}
} // namespace
