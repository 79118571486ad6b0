// The harness's "crt" scene: custom render textures on "Test/CRTCounter" updated frame by frame by
// the update manager, in every threading mode on GL core and on Vulkan (no validation message).
// After 5 frames the double-buffered counter holds 4/255 and its "_2" buffer 5/255; the cube's
// faces 0 and 2 and the volume's slices 4 to 11 hold 1/255, the rest black. On GL the frame equals
// the same updates drawn by the harness's raw GL calls; on Vulkan it equals the texels the scene
// computes and the GL run's raw GL reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneCustomRenderTextures, UpdatesCountFramesIntoBothBuffersFacesAndSlicesOnEachDevice)
{
    const struct
    {
        const char* arguments;
        bool vulkan;
    } cases[] = {
        {"--device glcore", false},
        {"--device glcore --threading st", false},
        {"--device glcore --threading mt", false},
        {"--device vulkan", true},
        {"--device vulkan --threading mt", true},
    };
    // The first GL run's raw GL reference, which the Vulkan frames must equal too.
    GfxSceneRun glReference;
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.arguments);
        const GfxSceneRun run = RunGfxScene("crt", entry.arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_NE(run.log.find("crt: 5 frames updated Counter (created) and its second buffer Counter_2"), std::string::npos)
            << run.Report();
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame)) << run.Report();
        ASSERT_EQ(frame.width, 256u);
        ASSERT_EQ(frame.height, 544u) << "the counter, its second buffer, then the 6 faces and the 16 slices in rows of 16 tiles";
        EXPECT_EQ(frame.Pixel(17, 100)[0], 4) << "the texture holds the content from before the last update";
        EXPECT_EQ(frame.Pixel(200, 300)[1], 5) << "the second buffer holds the newest";
        if (entry.vulkan)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
            ASSERT_FALSE(glReference.folder.empty());
            const ImageCompareResult same = CompareImageFiles(run.FramePath(), glReference.ReferencePath(), ImageCompareOptions());
            EXPECT_EQ(same.status, kImagesMatch) << same.message;
        }
        else
        {
            EXPECT_NE(run.log.find("crt: raw GL reference counter 4, second buffer 5"), std::string::npos) << run.Report();
        }
        // Faces 0 to 5, then slices 0 to 9 in the first tile row; slices 10 to 15 in the second.
        const int expected[22] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
        for (int tile = 0; tile < 22; ++tile)
            EXPECT_EQ(frame.Pixel(uint32_t((tile % 16) * 16 + 8), uint32_t(512 + (tile / 16) * 16 + 8))[2], expected[tile])
                << "tile " << tile;
        if (glReference.folder.empty() && !entry.vulkan)
            glReference = run;
        else
            RemoveGfxSceneRun(run);
    }
    if (!glReference.folder.empty())
        RemoveGfxSceneRun(glReference);
}
