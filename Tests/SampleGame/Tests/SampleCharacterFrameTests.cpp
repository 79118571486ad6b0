// The animated character level drawn by the build's player in a 640 x 480 window of the test X
// server, on OpenGL and on Vulkan (validation layer on), each with rendering on the main thread and
// on the render thread: the driver captures the screen at three frames, and the scene harness
// draws each of those frames from the level's table and the poses the run logged (skinning the
// tube itself), on the same device. Each screenshot matches the harness's frame outside its edge
// mask, the two devices' screenshots agree, and a threaded run's are its direct run's bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/SampleGameCharacter.h"
#include "Tests/SampleGame/Tests/SampleGameFrameTest.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"

namespace
{
constexpr uint32_t kCharacterFrameWidth = 640;
constexpr uint32_t kCharacterFrameHeight = 480;
/// Per channel: the rasterisers' rounding of the colour to 8 bits.
constexpr int kCharacterTolerance = 2;

struct CharacterDevice
{
    const char* name;
    const char* argument;
    const char* harnessDevice;
    bool vulkan;
};

class SampleCharacterFrameTest : public SampleGameFrameTest
{
protected:
    void SetUp() override
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.withAnimation = true;
        options.withCharacter = true;
        options.scriptClasses = {"CharacterDriver"};
        ASSERT_NO_FATAL_FAILURE(WriteGame("QueltCharacterFrame", options));
        m_Table = m_Frames.Path() + "/character.table";
        std::string error;
        ASSERT_TRUE(WriteSampleGameCharacterTable(m_Table.c_str(), &error)) << error;
    }

    std::string m_Table;
};
} // namespace

TEST_F(SampleCharacterFrameTest, EachShotIsTheHarnesssSkinnedTubeAtTheLoggedPosesOnBothDevicesDirectAndThreaded)
{
    std::vector<std::string> glShots;
    for (const CharacterDevice& device : {CharacterDevice{"gl", "-force-glcore", "glcore", false},
             CharacterDevice{"vulkan", "-force-vulkan", "vulkan", true}})
    {
        SCOPED_TRACE(device.name);
        std::vector<ComparedImage> direct;
        for (const bool threaded : {false, true})
        {
            SCOPED_TRACE(threaded ? "threaded" : "direct");
            const std::string name = std::string(device.name) + (threaded ? "-mt" : "");
            WindowedPlayerOptions options;
            options.deviceArguments = {device.argument, threaded ? "-force-gfx-mt" : "-force-gfx-direct"};
            options.vulkan = device.vulkan;
            options.seconds = 240.0;
            const PlayerFrameRun run = m_Frames.RunPlayer(name, m_Frames.Path() + "/game", options);
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_EQ(SampleGameLinesStartingWith(run.log, "CharacterDriver quits").size(), 1u) << run.Report();
            const std::string logPath = m_Frames.Path() + "/" + name + ".log";
            {
                std::ofstream log(logPath, std::ios::binary);
                log << run.log;
            }
            for (size_t shot = 0; shot < std::size(kSampleGameCharacterShotFrames); ++shot)
            {
                const int frame = kSampleGameCharacterShotFrames[shot];
                SCOPED_TRACE("frame " + std::to_string(frame));
                ComparedImage image;
                ASSERT_TRUE(run.ReadScreenshot(kSampleGameCharacterShotNames[shot], kCharacterFrameWidth, kCharacterFrameHeight, image));
                const GfxSceneRun reference = RunGfxScene("animated-character",
                    std::string("--device ") + device.harnessDevice + " --size 640x480" + (device.vulkan ? " --window 640x480" : "") +
                        " --table '" + m_Table + "' --poses '" + logPath + "' --frame " + std::to_string(frame));
                ASSERT_EQ(reference.status, 0) << reference.Report();
                if (device.vulkan)
                {
                    EXPECT_NE(reference.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos)
                        << reference.Report();
                }
                const std::string shotPath = run.ScreenshotPath(kSampleGameCharacterShotNames[shot]);
                ExpectPlayerFrameMatchesReference(shotPath, image, reference, {}, kCharacterTolerance);
                if (!threaded && !device.vulkan)
                    glShots.push_back(shotPath);
                else if (!threaded && shot < glShots.size())
                {
                    // The two devices' shots of one frame, outside that frame's edges.
                    const ImageCompareResult devices = RunImageCompare({glShots[shot], shotPath, "--tolerance",
                        std::to_string(kCharacterTolerance), "--mask", reference.folder + "/edges.png"});
                    EXPECT_EQ(devices.status, kImagesMatch) << devices.message;
                }
                RemoveGfxSceneRun(reference);
                if (!threaded)
                    direct.push_back(image);
                else if (shot < direct.size())
                {
                    EXPECT_TRUE(image.rgba == direct[shot].rgba) << kSampleGameCharacterShotNames[shot] << " differs from the direct run's";
                }
            }
        }
    }
}
