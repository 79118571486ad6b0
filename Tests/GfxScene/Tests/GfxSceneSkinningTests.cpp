// The "skinning" scene: two bent two-bone cylinders of skinned renderers, one with its blend shape
// active (always skinned on the CPU) and one without (skinned by GL's transform feedback with
// --skin gpu), culled by a camera and drawn by its forward loop; the second frame, whose new bend
// only the player-loop step skins, equals the harness's double-precision skinning projected and
// drawn by raw GL within 1 outside the triangle edges, in every threading mode; the CPU and GPU
// runs draw the same frame; a cylinder outside the view is culled and never skinned; the Vulkan
// device, which skins on the CPU, draws the GL frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr const char* kGfxSceneSkinningSize = "64x64";
}

TEST(GfxSceneSkinning, CpuAndGpuSkinningDrawTheBentCylindersAsTheReference)
{
    struct SkinModeCase
    {
        const char* mode;
        const char* paths;
    };
    ComparedImage frames[2];
    int32_t index = 0;
    for (const SkinModeCase& row :
        {SkinModeCase{"cpu", "left cpu, right cpu\n"}, SkinModeCase{"gpu", "left cpu, right gpu\n"}})
    {
        SCOPED_TRACE(row.mode);
        ComparedImage& frame = frames[index++];
        RunGfxSceneInEachThreading("skinning",
            std::string("--device glcore --size ") + kGfxSceneSkinningSize + " --skin " + row.mode, [&](const GfxSceneRun& run) {
                ASSERT_EQ(run.status, 0) << run.Report();
                EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
                for (const char* frameLine : {"skinning: frame 1 ", "skinning: frame 2 "})
                {
                    EXPECT_NE(run.log.find(std::string(frameLine) + row.paths), std::string::npos) << run.Report();
                    EXPECT_NE(run.log.find(std::string(frameLine) + "off-camera renderer not skinned\n"), std::string::npos)
                        << run.Report();
                }
                ExpectGfxSceneFrameMatchesOutsideEdges(run);
                if (frame.rgba.empty())
                {
                    ASSERT_TRUE(run.ReadFrame(frame));
                }
            });
        if (::testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_FALSE(frames[0].rgba.empty());
    ASSERT_EQ(frames[0].rgba.size(), frames[1].rgba.size());
    size_t differing = 0;
    for (size_t byte = 0; byte < frames[0].rgba.size(); ++byte)
        differing += std::abs(int(frames[0].rgba[byte]) - int(frames[1].rgba[byte])) > 1 ? 1u : 0u;
    EXPECT_EQ(differing, 0u) << "the CPU and GPU runs' frames differ";
}

TEST(GfxSceneSkinning, TheVulkanDeviceSkinsOnTheCpuAndDrawsTheGLFrame)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    const GfxSceneRun gl = RunGfxScene("skinning", std::string("--device glcore --size ") + kGfxSceneSkinningSize);
    ASSERT_EQ(gl.status, 0) << gl.Report();
    ComparedImage glFrame;
    ASSERT_TRUE(gl.ReadFrame(glFrame));
    RemoveGfxSceneRun(gl);
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("skinning", std::string("--device vulkan --size ") + kGfxSceneSkinningSize +
                                                               " --window " + kGfxSceneSkinningSize + " --skin gpu --threading " + threading);
        // No GPU skinning on Vulkan: both renderers go through the CPU.
        EXPECT_NE(vulkan.log.find("skinning: frame 2 left cpu, right cpu\n"), std::string::npos) << vulkan.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
