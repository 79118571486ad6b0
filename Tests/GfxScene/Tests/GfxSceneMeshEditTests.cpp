// The "mesh-edit" scene (meshes made through the editing calls: a strip and a quads sub-mesh, a
// welded grid, recalculated normals and a transformed copy): drawn through their draw data they
// equal the harness's reference, worked out without the engine, exactly with no GL error on the
// GL device and with no validation message on the Vulkan device, in every threading mode. A
// wrong strip or quad conversion, weld, normal or copy shows as pixels of another colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// The strip reaches the device as a strip, the quads as the triangle list after the index
// buffer's own indices and the strip's triangle copy; the weld leaves the grid's corners. The
// stream count (the devices' default streams differ) is left out.
void ExpectMeshEditDraws(const GfxSceneRun& run)
{
    EXPECT_NE(run.log.find("mesh-edit: welded grid: 36 vertices to 16\n"), std::string::npos) << run.Report();
    const std::pair<const char*, const char*> draws[] = {
        {"strips and quads sub-mesh 0", "topology 1, first byte 0, 6 indices"},
        {"strips and quads sub-mesh 1", "topology 0, first byte 40, 12 indices"},
        {"welded grid sub-mesh 0", "topology 0, first byte 0, 54 indices"},
        {"recalculated normals sub-mesh 0", "topology 0, first byte 0, 12 indices"},
        {"transformed copy sub-mesh 0", "topology 0, first byte 0, 6 indices"},
    };
    for (const auto& [draw, range] : draws)
    {
        const size_t start = run.log.find(std::string("mesh-edit: ") + draw + ": ");
        ASSERT_NE(start, std::string::npos) << draw << run.Report();
        const std::string line = run.log.substr(start, run.log.find('\n', start) - start);
        EXPECT_NE(line.find(std::string("streams, ") + range), std::string::npos) << line;
    }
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
