// The GI Meta pass and environment capture on the devices: a quad whose Meta pass writes
// (1, 0, 0, 1) fills the 64 x 64 albedo (rendered at 128 x 128) with (255, 0, 0, 255) and, as a
// realtime-emissive material, the emission with half-float ones in R and A; a material whose
// emission is black adds nothing; no records read back transparent black; the six-pass sky draws
// pass 4 for the up face (and 2 for +X, 0 for +Z); the device state comes back. The same on the GL
// device (direct and threaded) and on the Vulkan device with no validation message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectGIMetaScene(const char* device, const char* threading)
{
    SCOPED_TRACE(std::string(device) + " " + threading);
    const bool vulkan = std::string(device) == "vulkan";
    if (vulkan)
    {
        const char* display = std::getenv("DISPLAY");
        EXPECT_TRUE(display != nullptr && display[0] != '\0')
            << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    }
    const GfxSceneRun run = RunGfxScene("gi-meta", std::string("--device ") + device + " --threading " + threading);
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(vulkan ? "QueltGfxScene: status 0, 0 validation messages" : "QueltGfxScene: status 0, 0 GL errors"),
        std::string::npos) << run.Report();
    for (const char* line : {
             "gi-meta: albedo ok 1 red 4096 of 4096\n",
             "gi-meta: emission ok 1 lit 4096 of 4096\n",
             "gi-meta: black emission ok 1 zero 4096 of 4096\n",
             "gi-meta: empty ok 1 zero 4096 of 4096\n",
             // +X, -X, +Y, -Y, +Z, -Z drawn with passes 2, 3, 4, 5, 0, 1: red, black, green, black, blue, black.
             "gi-meta: sky ok 1 faces 1.00,0.00,0.00 0.00,0.00,0.00 0.00,1.00,0.00 0.00,0.00,0.00 0.00,0.00,1.00 0.00,0.00,0.00\n",
             "gi-meta: device state kept 1\n",
         })
        EXPECT_NE(run.log.find(line), std::string::npos) << line << run.Report();

    // The frame is cleared to the albedo's first texel: red.
    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    for (size_t at = 0; at + 3 < frame.rgba.size(); at += 4)
        ASSERT_TRUE(frame.rgba[at] == 255 && frame.rgba[at + 1] == 0 && frame.rgba[at + 2] == 0 && frame.rgba[at + 3] == 255)
            << "pixel " << at / 4;
    if (!vulkan)
    {
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    }
    RemoveGfxSceneRun(run);
}
} // namespace

TEST(GfxSceneGI, MetaPassAndEnvironmentOnTheGLDevice)
{
    ExpectGIMetaScene("glcore", "direct");
}

TEST(GfxSceneGI, MetaPassAndEnvironmentOnTheThreadedGLDevice)
{
    ExpectGIMetaScene("glcore", "mt");
}

TEST(GfxSceneGI, MetaPassAndEnvironmentOnTheVulkanDeviceWithNoValidationMessage)
{
    ExpectGIMetaScene("vulkan", "direct");
}
