// The "splash" scene on GL core and on Vulkan (validation layer on): the splash sequence at 0, 1, 2, 2.25 and 2.5 seconds on a tall
// screen (the engine logo alone for two seconds, the fade, the finished state, the portrait
// background never drawn without a landscape one, the dark background lightened) equals the
// harness's own model of it within 1 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSplashSceneRun(const char* harnessOptions)
{
    SCOPED_TRACE(harnessOptions);
    const GfxSceneRun run = RunGfxScene("splash", harnessOptions);
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    for (const char* line : {"splash: t=0 state 1", "splash: t=1 state 1", "splash: t=2 state 2", "splash: t=2.25 state 2",
             "splash: t=2.5 state 3"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
    ImageCompareOptions options;
    options.tolerance = 1;
    const ImageCompareResult result = CompareImageFiles(run.FramePath(), run.ReferencePath(), options);
    EXPECT_EQ(result.status, kImagesMatch) << result.message;

    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    ASSERT_EQ(frame.width, 128u);
    ASSERT_EQ(frame.height, 5u * 256u);
    // Frame 1 (t = 1): the lightened background, not the red portrait texture, and the black logo
    // in the middle of the screen.
    const uint8_t* background = frame.Pixel(5, 256 + 5);
    EXPECT_NEAR(background[0], 142, 1);
    EXPECT_NEAR(background[1], 128, 1);
    EXPECT_NEAR(background[2], 156, 1);
    const uint8_t* logo = frame.Pixel(64, 256 + 128);
    EXPECT_EQ(std::vector<int>(logo, logo + 3), (std::vector<int> {0, 0, 0}));
    // Frame 3 (t = 2.25): half the background over black.
    const uint8_t* fading = frame.Pixel(5, 3 * 256 + 5);
    EXPECT_NEAR(fading[0], 71, 1);
    // Frame 4 (t = 2.5): finished, nothing drawn over the black clear.
    const uint8_t* finished = frame.Pixel(64, 4 * 256 + 128);
    EXPECT_EQ(std::vector<int>(finished, finished + 3), (std::vector<int> {0, 0, 0}));
    RemoveGfxSceneRun(run);
}

TEST(GfxSceneSplash, TheSequenceAtEachClockTimeEqualsTheHarnessModelWithinOnePerChannel)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    ExpectSplashSceneRun("--device glcore --size 128x256 --clock 0,1,2,2.25,2.5");
    ExpectSplashSceneRun("--device vulkan --size 128x256 --window 128x256 --clock 0,1,2,2.25,2.5");
}
} // namespace
