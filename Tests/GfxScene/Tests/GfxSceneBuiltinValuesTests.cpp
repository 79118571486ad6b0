// The "builtin-values" scene: the time values in the device's store, and a triangle coloured by
// "_Time".x and a global-sheet "_Color" through the parameter lookup, equal to the raw GL reference
// in every threading mode of the GL device and to the harness's own Vulkan reference with no
// validation message on the Vulkan device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// One run: the logged store values, a clean end, the reference, and every pixel 128 +- 1 in red
// and the colour's exact green, blue and alpha.
void ExpectBuiltinValuesFrame(const std::string& arguments, const char* cleanLine)
{
    SCOPED_TRACE(arguments);
    const GfxSceneRun run = RunGfxScene("builtin-values", arguments);
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find("builtin-values: _Time 0.5 10 20 30\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("builtin-values: quelt_DeltaTime 0.005 200 0.2 5\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(cleanLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    const ImageCompareResult reference = run.Compare();
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;

    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    ASSERT_EQ(frame.rgba.size(), size_t(frame.width) * frame.height * 4);
    for (size_t pixel = 0; pixel < frame.rgba.size(); pixel += 4)
    {
        ASSERT_LE(std::abs(int(frame.rgba[pixel]) - 128), 1) << "pixel " << pixel / 4;
        ASSERT_EQ(frame.rgba[pixel + 1], 102);
        ASSERT_EQ(frame.rgba[pixel + 2], 153);
        ASSERT_EQ(frame.rgba[pixel + 3], 255);
    }
    RemoveGfxSceneRun(run);
}
} // namespace

TEST(GfxSceneBuiltinValues, TheGLDeviceDrawsTheTimeValuesAndTheGlobalColour)
{
    for (const char* threading : {"direct", "st", "mt"})
        ExpectBuiltinValuesFrame(std::string("--device glcore --threading ") + threading, "QueltGfxScene: status 0, 0 GL errors");
}

TEST(GfxSceneBuiltinValues, TheVulkanDeviceDrawsTheTimeValuesAndTheGlobalColour)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    ExpectBuiltinValuesFrame("--device vulkan", "QueltGfxScene: status 0, 0 validation messages");
}
