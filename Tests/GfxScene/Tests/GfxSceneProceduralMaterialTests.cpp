// The scene harness's "procedural-material" scene: a three-output procedural material computed on
// the processing thread with the project's kit and uploaded through its ProceduralTexture objects
// reads back from the device within 1 a channel of the scene's own double-precision evaluation of
// the graph, and a package the kit refuses leaves its texture's red placeholder; on GL core in
// every threading mode and on Vulkan with no validation message, the threaded frames byte for byte
// the direct one.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
ImageCompareResult CompareWithinOne(const GfxSceneRun& run)
{
    ImageCompareOptions options;
    options.tolerance = 1;
    return CompareImageFiles(run.FramePath(), run.ReferencePath(), options);
}
} // namespace

TEST(GfxSceneProceduralMaterial, TheComputedOutputsAndThePlaceholderReadBackAsTheGraphGivesThem)
{
    ComparedImage direct;
    for (const char* arguments : {"--device glcore", "--device glcore --threading st", "--device glcore --threading mt",
             "--device vulkan", "--device vulkan --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("procedural-material", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("procedural-material: material computed, refused broken, 0 and 0 rebuilds pending"),
            std::string::npos)
            << run.Report();
        EXPECT_NE(run.log.find("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), std::string::npos)
            << run.Report();
        EXPECT_EQ(CompareWithinOne(run).status, kImagesMatch) << run.Report();
        const std::string arguments_(arguments);
        if (arguments_.find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        }
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame)) << run.Report();
        if (direct.rgba.empty())
            direct = frame;
        else
        {
            EXPECT_TRUE(frame.rgba == direct.rgba) << "the frame differs from the direct GL device's";
        }
        RemoveGfxSceneRun(run);
    }
}
