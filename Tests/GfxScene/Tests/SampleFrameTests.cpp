// The lit and shadowed frame: the build's player runs the build's sample game (its meshes on
// "Sample/Lit", the Sun's and the Lamp's shadows drawn from shadow maps) in a 640 x 480 window of
// the test X server on each device, directly and with the threaded device, and the screenshot its
// script asks for in the third frame is checked against what the scene harness draws from the
// writer's exported table without the engine and without a shadow map (--scene sample-game-lit:
// raw GL on glcore, its own Vulkan path on vulkan, each light's shadow decided by ray tests):
// equal within 2 per channel outside the mask the harness computes from the geometry (the
// triangle edges and a band around each shadow outline as wide as the shadow filter's reach),
// with the pixels it names (the Player's shadows from the Sun and the Lamp on the Ground, the lit
// Ground and Player, the Lantern) showing their colours. While the script holds its last frame,
// the window's contents read from the X server equal the screenshot exactly; the threaded
// device's screenshot equals the direct one byte for byte, Vulkan's is within 1 of OpenGL's
// outside the mask, and the Vulkan runs print no validation message (the layer prints what it
// finds when no messenger listens).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/TestXServer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/GfxSceneWindowGrab.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kSampleFrameTable = "SampleGameScene/SampleGameScene.table";
constexpr double kSampleFramePlayerSeconds = 90.0;
constexpr uint32_t kSampleFrameWidth = 640;
constexpr uint32_t kSampleFrameHeight = 480;

// What one run of the player left besides its log and output: the screenshot and, for a held run,
// the window's contents.
struct SampleFramePlayerRun : PlayerFrameRun
{
    ComparedImage screenshot;
    bool hasScreenshot = false;
    ComparedImage window;
    bool hasWindow = false;
    std::string windowError;
};

struct SampleFrameDevice;

// One player run per call in a folder of its own under the test's.
class SampleFrameTests : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltSampleFrame")); }

    // The player with the device arguments on the build's game, held (-sample-hold-frame) when
    // `hold`: then the window is read while the script keeps the frame on screen.
    SampleFramePlayerRun RunPlayer(const std::string& name, const std::vector<std::string>& deviceArguments, bool vulkan, bool hold)
    {
        SampleFramePlayerRun run;
        const std::string folder = m_Frames.RunFolder(name);
        WindowedPlayerOptions player;
        player.deviceArguments = deviceArguments;
        player.vulkan = vulkan;
        if (hold)
            player.extraArguments = {kSampleGameHoldArgument};
        player.seconds = kSampleFramePlayerSeconds;
        bool grabbed = !hold;
        WindowGrab grab;
        player.whileRunning = [&](pid_t pid) {
            if (!grabbed && ReadWindowedPlayerFile(folder + "/Player.log").find("Player holds the frame") != std::string::npos)
            {
                grabbed = true;
                ReadHeldWindow(pid, grab, run);
            }
        };
        static_cast<PlayerFrameRun&>(run) = m_Frames.RunPlayer(name, TestPlayerPath("QueltPlayer_Data"), player);
        grab.Close();
        run.hasScreenshot = run.ReadScreenshot(kSampleGameScreenshotName, kSampleFrameWidth, kSampleFrameHeight, run.screenshot);
        return run;
    }

    // The player's window, read through the harness's own connection once the frame is held.
    void ReadHeldWindow(pid_t pid, WindowGrab& grab, SampleFramePlayerRun& run)
    {
        TestXServer server(m_Frames.Display().c_str());
        if (!server.IsOpen())
        {
            run.windowError = "the X server " + m_Frames.Display() + " does not answer";
            return;
        }
        const unsigned long window = server.FindWindowOfProcess(pid);
        if (window == 0)
        {
            run.windowError = "the player has no window";
            return;
        }
        if (grab.Watch(window, run.windowError))
            run.hasWindow = grab.Read(run.window, run.windowError);
    }

    ComparedImage CheckDevice(const SampleFrameDevice& device, std::string* edgesCopy);

    PlayerFrameFolder m_Frames;
};

// Per channel, outside the mask and at the named pixels: the lit formula's rounding on two paths.
constexpr int kSampleFrameTolerance = 2;

// The harness's reference of one device: frame.png, edges.png and checks.txt in its folder.
GfxSceneRun RunSampleFrameReference(const char* device)
{
    return RunGfxScene("sample-game-lit", std::string("--device ") + device + " --size 640x480 --table " + TestProgramPath(kSampleFrameTable));
}

ImageCompareResult CompareSampleFrames(const std::string& a, const std::string& b, const std::string& mask, int tolerance)
{
    std::vector<std::string> arguments = {a, b, "--tolerance", std::to_string(tolerance)};
    if (!mask.empty())
    {
        arguments.push_back("--mask");
        arguments.push_back(mask);
    }
    return RunImageCompare(arguments);
}

struct SampleFrameDevice
{
    const char* device;
    std::vector<std::string> arguments;
    bool vulkan;
};
const SampleFrameDevice kSampleFrameGL = {"glcore", {"-force-glcore45"}, false};
const SampleFrameDevice kSampleFrameVulkan = {"vulkan", {"-force-vulkan"}, true};
} // namespace

// The device's reference, then the player directly (held, its window read) and with the threaded
// device; answers the direct run's screenshot, and the reference's edge mask as `edgesCopy` (a
// file of the test's folder) when asked.
ComparedImage SampleFrameTests::CheckDevice(const SampleFrameDevice& device, std::string* edgesCopy)
{
    ComparedImage direct;
    const GfxSceneRun reference = RunSampleFrameReference(device.device);
    EXPECT_EQ(reference.status, 0) << reference.Report();
    if (reference.status != 0)
        return direct;
    const std::vector<GfxSceneCheckPixel> checks = ReadPlayerFrameReferenceChecks(reference, device.vulkan);
    if (edgesCopy != nullptr)
    {
        *edgesCopy = m_Frames.Path() + "/edges.png";
        std::error_code failure;
        std::filesystem::copy_file(reference.folder + "/edges.png", *edgesCopy, failure);
        EXPECT_FALSE(failure) << failure.message();
    }

    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        std::vector<std::string> arguments = device.arguments;
        arguments.push_back(threaded ? "-force-gfx-mt" : "-force-gfx-direct");
        const std::string name = std::string(device.device) + (threaded ? "-mt" : "-direct");
        const SampleFramePlayerRun run = RunPlayer(name, arguments, device.vulkan, !threaded);
        EXPECT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("Player quits after "), std::string::npos) << run.Report();
        for (const char* message : {"Failed to capture screen shot", "Failed to store screen shot"})
            EXPECT_EQ(run.log.find(message), std::string::npos) << message << "\n" << run.Report();
        if (!run.hasScreenshot)
            continue;
        const std::string shot = m_Frames.WriteImage(name + ".png", run.screenshot);
        ExpectPlayerFrameMatchesReference(shot, run.screenshot, reference, checks, kSampleFrameTolerance);

        if (threaded)
        {
            EXPECT_TRUE(run.screenshot.rgba == direct.rgba) << "the threaded device's screenshot differs from the direct one's";
            continue;
        }
        direct = run.screenshot;
        EXPECT_TRUE(run.hasWindow) << run.windowError << "\n" << run.Report();
        if (run.hasWindow)
        {
            const ImageCompareResult held = CompareSampleFrames(m_Frames.WriteImage(name + "-window.png", run.window), shot, "", 0);
            EXPECT_EQ(held.status, kImagesMatch) << held.message;
        }
    }
    if (!HasFailure())
        RemoveGfxSceneRun(reference);
    return direct;
}

TEST_F(SampleFrameTests, TheOpenGLScreenshotEqualsTheRawGLReferenceAndTheHeldWindowShowsIt)
{
    CheckDevice(kSampleFrameGL, nullptr);
}

TEST_F(SampleFrameTests, TheVulkanScreenshotEqualsTheVulkanReferenceAndTheOpenGLFrameOutsideTheEdges)
{
    std::string edges;
    const ComparedImage vulkan = CheckDevice(kSampleFrameVulkan, &edges);
    // The OpenGL player's frame once more, directly, against Vulkan's outside the edges.
    std::vector<std::string> arguments = kSampleFrameGL.arguments;
    arguments.push_back("-force-gfx-direct");
    const SampleFramePlayerRun gl = RunPlayer("glcore-across", arguments, false, false);
    ASSERT_EQ(gl.status, 0) << gl.Report();
    ASSERT_TRUE(gl.hasScreenshot) << gl.Report();
    ASSERT_FALSE(vulkan.rgba.empty());
    const ImageCompareResult across = CompareSampleFrames(m_Frames.WriteImage("glcore-across.png", gl.screenshot),
        m_Frames.WriteImage("vulkan-direct-across.png", vulkan), edges, 1);
    EXPECT_EQ(across.status, kImagesMatch) << across.message;
}
