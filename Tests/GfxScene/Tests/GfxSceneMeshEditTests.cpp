// The "mesh-edit" scene (meshes made through the editing calls: a strip and a quads sub-mesh, a
// welded grid, recalculated normals and a transformed copy): drawn through their draw data they
// equal the harness's reference, worked out without the engine, exactly with no GL error on the
// GL device and with no validation message on the Vulkan device, in every threading mode. A
// wrong strip or quad conversion, weld, normal or copy shows as pixels of another colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// The strip reaches the device as a strip, the quads as their triangle list; the weld leaves the
// grid's corners.
void ExpectMeshEditDraws(const GfxSceneRun& run)
{
    for (const char* line : {"mesh-edit: welded grid: 36 vertices to 16\n",
             "mesh-edit: strips and quads sub-mesh 0: topology 1, 6 indices\n",
             "mesh-edit: strips and quads sub-mesh 1: topology 0, 12 indices\n",
             "mesh-edit: welded grid sub-mesh 0: topology 0, 54 indices\n",
             "mesh-edit: recalculated normals sub-mesh 0: topology 0, 12 indices\n",
             "mesh-edit: transformed copy sub-mesh 0: topology 0, 6 indices\n"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << run.Report();
}
} // namespace

TEST(GfxSceneMeshEdit, TheGLDeviceDrawsEditedMeshesAsTheReference)
{
    RunGfxSceneInEachThreading("mesh-edit", "--device glcore --size 64x64", [](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectMeshEditDraws(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    });
}

TEST(GfxSceneMeshEdit, TheVulkanDeviceDrawsEditedMeshesAsTheReference)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    RunGfxSceneInEachThreading("mesh-edit", "--device vulkan --size 64x64", [](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        ExpectMeshEditDraws(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    });
}
