// The "static-batch" scene: 200 cubes under two batch roots (mirrored ones among them) drawn by a
// camera through the render manager as separate mesh renderers and then statically batched into
// combined meshes, on a shader that culls back faces, give the same frame, which equals the
// harness's projected reference within 1 per channel outside the pixels next to a projected edge,
// on GL core and on Vulkan (validation layer on), in every threading mode; the batched frame draws
// one call per combined mesh, the separate one dynamic batches between the mirrored cubes. A third
// frame draws the cubes that are not mirrored by the script's instanced draw through the camera,
// and equals the first and the reference too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// `differingPixels`: the Vulkan device's frame differs from the harness's reference in a few pixels
// at cube corners, a little more than one pixel from the projected edges; its frame of the
// separate renderers shows the same pixels, so they do not come from batching.
void ExpectStaticBatchSceneRun(const GfxSceneRun& run, const char* statusLine, uint64_t differingPixels)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    // The camera's forward loop batches the separate cubes dynamically (the build settings allow
    // it): a mirrored cube (every fifth) never joins a run of unmirrored ones, so the runs break
    // where the opaque order (coarse distance, then near to far) passes from one kind to the
    // other: 56 draws of the 200 cubes.
    EXPECT_NE(run.log.find("static-batch: separate nodes 200 draws 56\n"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("static-batch: batched nodes 200\n"), std::string::npos) << run.Report();
    int draws = -1, meshes = -1;
    const size_t line = run.log.find("static-batch: batched draws ");
    ASSERT_NE(line, std::string::npos) << run.Report();
    ASSERT_EQ(std::sscanf(run.log.c_str() + line, "static-batch: batched draws %d of %d combined meshes", &draws, &meshes), 2);
    // One draw per combined mesh: its renderers' ranges follow each other and join.
    EXPECT_EQ(meshes, 2);
    EXPECT_EQ(draws, meshes);
    // The shader culls back faces: a mirrored cube whose winding batching left as it was shows
    // other faces, and the frames differ.
    EXPECT_NE(run.log.find("static-batch: the batched frame equals the separate one: 1\n"), std::string::npos) << run.Report();
    // The script's instanced draw of the 160 cubes that are not mirrored draws them in a few
    // instanced draws (128 instances a batch), the 40 mirrored ones come from the static batches;
    // a draw that drew nothing, or each cube alone, would show.
    int instances = -1, frameDraws = -1;
    const size_t instanced = run.log.find("static-batch: instanced ");
    ASSERT_NE(instanced, std::string::npos) << run.Report();
    ASSERT_EQ(std::sscanf(run.log.c_str() + instanced, "static-batch: instanced %d cubes, the frame's draws %d", &instances, &frameDraws),
        2);
    EXPECT_EQ(instances, 160);
    EXPECT_GE(frameDraws, 2);
    EXPECT_LE(frameDraws, 2 + 40);
    EXPECT_NE(run.log.find("static-batch: the instanced frame equals the separate one: 1\n"), std::string::npos) << run.Report();
    ImageCompareOptions options;
    options.tolerance = 1;
    options.maskPath = run.folder + "/edges.png";
    options.maxDifferingPixels = differingPixels;
    const ImageCompareResult reference = CompareImageFiles(run.FramePath(), run.ReferencePath(), options);
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
}
} // namespace

TEST(GfxSceneStaticBatch, TheGLDeviceDrawsTheBatchedCubesAsTheSeparateOnesAndTheReference)
{
    RunGfxSceneInEachThreading("static-batch", "--device glcore --size 256x256", [](const GfxSceneRun& run) {
        ExpectStaticBatchSceneRun(run, "QueltGfxScene: status 0, 0 GL errors", 0);
    });
}

TEST(GfxSceneStaticBatch, TheVulkanDeviceDrawsTheBatchedCubesAsTheSeparateOnesAndTheReference)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    RunGfxSceneInEachThreading("static-batch", "--device vulkan --size 256x256 --window 256x256", [](const GfxSceneRun& run) {
        ExpectStaticBatchSceneRun(run, "QueltGfxScene: status 0, 0 validation messages", 32);
    });
}
