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

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/TestXServer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/GfxSceneWindowGrab.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/WindowedPlayerRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kSampleFrameTable = "SampleGameScene/SampleGameScene.table";
constexpr double kSampleFramePlayerSeconds = 90.0;

// What one run of the player left: its exit status (128 + signal when killed, -1 when it did not
// end in time), its log and output, the screenshot and, for a held run, the window's contents.
struct SampleFramePlayerRun
{
    int status = -1;
    std::string log;
    std::string output;
    ComparedImage screenshot;
    bool hasScreenshot = false;
    ComparedImage window;
    bool hasWindow = false;
    std::string windowError;

    std::string Report() const { return output + log.substr(log.size() > 4000 ? log.size() - 4000 : 0); }
};

struct SampleFrameDevice;

// One player run per call in a scratch folder of its own: the build's player linked in, a copy of
// the build's game beside it, its per-user and cache folders there too.
class SampleFrameTests : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0')
            << "The sample frame needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
        m_Display = display;
        char pattern[] = "/tmp/QueltSampleFrameXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // The player with the device arguments on the build's game, held (-sample-hold-frame) when
    // `hold`: then the window is read while the script keeps the frame on screen.
    SampleFramePlayerRun RunPlayer(const std::string& name, const std::vector<std::string>& deviceArguments, bool vulkan, bool hold)
    {
        SampleFramePlayerRun run;
        const std::string folder = m_Folder + "/" + name;
        PrepareWindowedPlayerFolder(folder);
        // A copy (its runtime files stay links), since the screenshot lands in the data folder.
        std::error_code failure;
        std::filesystem::copy(TestPlayerPath("QueltPlayer_Data"), folder + "/QueltPlayer_Data",
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, failure);
        EXPECT_FALSE(failure) << failure.message();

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
        const WindowedPlayerRun ran = RunWindowedPlayer(folder, m_Display, player);
        grab.Close();
        run.status = ran.status;
        run.log = ran.log;
        run.output = ran.output;
        std::string error;
        run.hasScreenshot = ReadPngImage(folder + "/QueltPlayer_Data/" + kSampleGameScreenshotName, run.screenshot, error);
        if (!run.hasScreenshot)
            run.output += "\nthe screenshot: " + error;
        return run;
    }

    // The player's window, read through the harness's own connection once the frame is held.
    void ReadHeldWindow(pid_t pid, WindowGrab& grab, SampleFramePlayerRun& run)
    {
        TestXServer server(m_Display.c_str());
        if (!server.IsOpen())
        {
            run.windowError = "the X server " + m_Display + " does not answer";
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

    std::string m_Display;
    std::string m_Folder;
};

// A pixel the harness names and the colour it must show there.
struct SampleFrameCheck
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t rgba[4] = {};
    std::string node;
};

// checks.txt: "check X Y R G B A NODE..." lines.
std::vector<SampleFrameCheck> ReadSampleFrameChecks(const std::string& path)
{
    std::vector<SampleFrameCheck> checks;
    std::istringstream lines(ReadWindowedPlayerFile(path));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string kind;
        unsigned values[6] = {};
        if (!(fields >> kind) || kind != "check")
            continue;
        SampleFrameCheck check;
        bool read = true;
        for (unsigned& value : values)
            read = read && bool(fields >> value);
        if (!read)
            continue;
        check.x = values[0];
        check.y = values[1];
        for (int channel = 0; channel < 4; ++channel)
            check.rgba[channel] = uint8_t(values[2 + channel]);
        std::getline(fields, check.node);
        checks.push_back(check);
    }
    return checks;
}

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

std::string WriteSampleFrame(const std::string& folder, const std::string& name, const ComparedImage& image)
{
    std::string error;
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(WritePngImage(path, image, error, false)) << error;
    return path;
}

struct SampleFrameDevice
{
    const char* device;
    std::vector<std::string> arguments;
    bool vulkan;
};
const SampleFrameDevice kSampleFrameGL = {"glcore", {"-force-glcore45"}, false};
const SampleFrameDevice kSampleFrameVulkan = {"vulkan", {"-force-vulkan"}, true};

// The player's screenshot against the reference and the named pixels.
void ExpectSampleFrameMatchesReference(const std::string& shot, const ComparedImage& screenshot, const GfxSceneRun& reference,
    const std::vector<SampleFrameCheck>& checks)
{
    const ImageCompareResult against =
        CompareSampleFrames(shot, reference.FramePath(), reference.folder + "/edges.png", kSampleFrameTolerance);
    EXPECT_EQ(against.status, kImagesMatch) << against.message;
    for (const SampleFrameCheck& check : checks)
    {
        SCOPED_TRACE("check" + check.node + " at (" + std::to_string(check.x) + ", " + std::to_string(check.y) + ")");
        ASSERT_LT(check.x, screenshot.width);
        ASSERT_LT(check.y, screenshot.height);
        const uint8_t* pixel = screenshot.Pixel(check.x, check.y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int(pixel[channel]), int(check.rgba[channel]), kSampleFrameTolerance) << "channel " << channel;
    }
}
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
    if (device.vulkan)
    {
        EXPECT_NE(reference.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << reference.Report();
    }
    const std::vector<SampleFrameCheck> checks = ReadSampleFrameChecks(reference.folder + "/checks.txt");
    EXPECT_FALSE(checks.empty()) << "the harness names no pixel to check\n" << reference.Report();
    if (edgesCopy != nullptr)
    {
        *edgesCopy = m_Folder + "/edges.png";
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
        if (device.vulkan)
        {
            for (const char* message : {"Validation Error", "Validation Warning", "VUID-", "SYNC-HAZARD"})
                EXPECT_EQ(run.output.find(message), std::string::npos) << message << "\n" << run.output;
        }
        for (const char* message : {"Failed to capture screen shot", "Failed to store screen shot"})
            EXPECT_EQ(run.log.find(message), std::string::npos) << message << "\n" << run.Report();
        EXPECT_TRUE(run.hasScreenshot) << run.Report();
        if (!run.hasScreenshot)
            continue;
        EXPECT_EQ(run.screenshot.width, 640u);
        EXPECT_EQ(run.screenshot.height, 480u);
        const std::string shot = WriteSampleFrame(m_Folder, name + ".png", run.screenshot);
        ExpectSampleFrameMatchesReference(shot, run.screenshot, reference, checks);

        if (threaded)
        {
            EXPECT_TRUE(run.screenshot.rgba == direct.rgba) << "the threaded device's screenshot differs from the direct one's";
            continue;
        }
        direct = run.screenshot;
        EXPECT_TRUE(run.hasWindow) << run.windowError << "\n" << run.Report();
        if (run.hasWindow)
        {
            const ImageCompareResult held = CompareSampleFrames(WriteSampleFrame(m_Folder, name + "-window.png", run.window), shot, "", 0);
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
    const ImageCompareResult across = CompareSampleFrames(WriteSampleFrame(m_Folder, "glcore-across.png", gl.screenshot),
        WriteSampleFrame(m_Folder, "vulkan-direct-across.png", vulkan), edges, 1);
    EXPECT_EQ(across.status, kImagesMatch) << across.message;
}
