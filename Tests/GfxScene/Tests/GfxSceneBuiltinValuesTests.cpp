// The "builtin-values" scene on the GL device: the time values in the device's store, and a
// triangle coloured by "_Time".x and a global-sheet "_Color" through the parameter lookup, equal to
// the raw GL reference in every threading mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneBuiltinValues, TheTimeValuesAndTheGlobalColourReachTheProgram)
{
    for (const char* threading : {"direct", "st", "mt"})
    {
        const std::string arguments = std::string("--device glcore --threading ") + threading;
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("builtin-values", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("builtin-values: _Time 0.5 10 20 30\n"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("builtin-values: quelt_DeltaTime 0.005 200 0.2 5\n"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos);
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
