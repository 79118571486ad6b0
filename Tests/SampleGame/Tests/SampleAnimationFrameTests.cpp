// The animation level drawn by the build's player in a 640 x 480 window of the test X server, on
// OpenGL and on Vulkan (validation layer on), each with rendering on the main thread and on the
// render thread: the "AnimTint" script plays a legacy clip on the "Tint" cube's material red at a
// fixed 30 frames a second and captures the screen at its 15th and 60th frames. The middle of the
// view is the cube's face on the unlit shader (white texture times the colour), so its red is the
// curve's value: the test works it out itself from the clip's keys with the cubic Hermite at the
// time the script logs (held at the last key past the clip's end). The threaded runs draw the
// same bytes as the direct ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGameFrameTest.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"

namespace
{
constexpr uint32_t kTintFrameWidth = 640;
constexpr uint32_t kTintFrameHeight = 480;
/// Per channel: the rasterisers' rounding of the colour to 8 bits.
constexpr int kTintTolerance = 2;

// The clip's red curve, as Tests/SampleGame/Managed/AnimTint.cs builds it: (time, value, slope).
struct TintKey
{
    double time, value, slope;
};
constexpr TintKey kTintKeys[2] = {{0.0, 0.1, 0.2}, {1.5, 0.9, -0.4}};

double TintRedAt(double time)
{
    const TintKey& a = kTintKeys[0];
    const TintKey& b = kTintKeys[1];
    if (time <= a.time)
        return a.value;
    if (time >= b.time)
        return b.value;
    const double span = b.time - a.time;
    const double s = (time - a.time) / span;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * a.slope + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * span * b.slope;
}

class SampleAnimationFrameTest : public SampleGameFrameTest
{
protected:
    void SetUp() override
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.withAnimation = true;
        options.scriptClasses = {"AnimTint"};
        ASSERT_NO_FATAL_FAILURE(WriteGame("QueltAnimationFrame", options));
    }
};
} // namespace

TEST_F(SampleAnimationFrameTest, TheTintCubesRedIsTheClipsHermiteAtTheLoggedTimeOnBothDevicesDirectAndThreaded)
{
    struct Device
    {
        const char* name;
        const char* argument;
        bool vulkan;
    };
    for (const Device& device : {Device{"gl", "-force-glcore", false}, Device{"vulkan", "-force-vulkan", true}})
    {
        SCOPED_TRACE(device.name);
        std::vector<ComparedImage> direct;
        for (const bool threaded : {false, true})
        {
            SCOPED_TRACE(threaded ? "threaded" : "direct");
            WindowedPlayerOptions options;
            options.deviceArguments = {device.argument};
            if (threaded)
                options.deviceArguments.push_back("-force-gfx-mt");
            options.vulkan = device.vulkan;
            const PlayerFrameRun run =
                m_Frames.RunPlayer(std::string(device.name) + (threaded ? "-mt" : ""), m_Frames.Path() + "/game", options);
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_EQ(SampleGameLinesStartingWith(run.log, "AnimTint quits").size(), 1u) << run.Report();
            EXPECT_EQ(SampleGameEngineMessages(run.log), std::vector<std::string>{"no boot config - using default values"})
                << run.Report();
            const std::vector<std::string> times = SampleGameLinesStartingWith(run.log, "AnimTint frame ");
            ASSERT_EQ(times.size(), std::size(kSampleGameTintShotFrames)) << run.Report();
            for (size_t shot = 0; shot < std::size(kSampleGameTintShotFrames); ++shot)
            {
                const std::string prefix = "AnimTint frame " + std::to_string(kSampleGameTintShotFrames[shot]) + " time=";
                ASSERT_EQ(times[shot].rfind(prefix, 0), 0u) << times[shot];
                const double time = std::strtod(times[shot].c_str() + prefix.size(), nullptr);
                // At 1/30 s a frame the state's time follows the frames: the last shot is past the clip's end.
                EXPECT_NEAR(time, double(kSampleGameTintShotFrames[shot]) / 30.0, 2.0 / 30.0) << times[shot];
                ComparedImage image;
                ASSERT_TRUE(run.ReadScreenshot(kSampleGameTintScreenshotNames[shot], kTintFrameWidth, kTintFrameHeight, image));
                const uint8_t* centre = image.Pixel(kTintFrameWidth / 2, kTintFrameHeight / 2);
                const int red = int(std::lround(255.0 * TintRedAt(time)));
                EXPECT_NEAR(int(centre[0]), red, kTintTolerance) << times[shot];
                if (!threaded)
                {
                    direct.push_back(image);
                }
                else if (shot < direct.size())
                {
                    EXPECT_TRUE(image.rgba == direct[shot].rgba) << kSampleGameTintScreenshotNames[shot] << " differs from the direct run's";
                }
            }
        }
    }
}
