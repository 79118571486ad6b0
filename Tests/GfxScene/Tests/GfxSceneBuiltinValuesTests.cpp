// The "builtin-values" scene on the GL and Vulkan devices: the time values in the device's store, and a
// triangle coloured by "_Time".x and a global-sheet "_Color" through the parameter lookup, equal to
// the raw GL reference in every threading mode and to the raw Vulkan reference with no validation message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct BuiltinValuesCase
{
    const char* arguments;
    /// The log's closing line of a clean run.
    const char* clean;
};
} // namespace

// On Vulkan the reference is the harness's own Vulkan path, with the validation layer on.
TEST(GfxSceneBuiltinValues, TheTimeValuesAndTheGlobalColourReachTheProgram)
{
    const BuiltinValuesCase cases[] = {
        {"--device glcore --threading direct", "QueltGfxScene: status 0, 0 GL errors"},
        {"--device glcore --threading st", "QueltGfxScene: status 0, 0 GL errors"},
        {"--device glcore --threading mt", "QueltGfxScene: status 0, 0 GL errors"},
        {"--device vulkan", "QueltGfxScene: status 0, 0 validation messages"},
    };
    for (const BuiltinValuesCase& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const GfxSceneRun run = RunGfxScene("builtin-values", c.arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("builtin-values: _Time 0.5 10 20 30\n"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("builtin-values: quelt_DeltaTime 0.005 200 0.2 5\n"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find(c.clean), std::string::npos) << run.Report();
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
    }
}
