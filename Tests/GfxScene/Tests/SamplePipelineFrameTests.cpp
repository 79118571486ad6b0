// The lit sample game drawn through a scriptable render pipeline: the build's player runs a variant
// of the build's game whose graphics settings name the forward asset of TestPipeline.dll (carried
// as the game's second assembly), in a 640 x 480 window of the test X server on each device,
// directly and with the threaded device. Its pipeline draws the Lamp's six-face distance cube and
// the Sun's shadow map, collects the Sun's shadow in screen space from the camera's depth with the
// built-in collector, then, inside an explicit render pass over the back buffer's colour and a
// depth of the pass's own (which the GL devices draw into textures and copy to the screen), the
// opaque renderers' "ForwardBase" pass lit by the Sun and the ambient of their light probe data and
// their "ForwardAdd" pass for the Lamp. The screenshot the game's script asks for must pass the lit
// frame's own comparison against the harness's sample-game-lit reference (analytic shadows): equal
// within 2 per channel outside the edge and shadow-outline mask, and at every pixel it names. The
// log holds the two culling mistakes the test pipeline makes on its first frame, once each, and no
// other message of the engine's; the Vulkan runs print no validation message, and the threaded
// device's screenshot equals the direct one byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kPipelineFrameTable = "SampleGameScene/SampleGameScene.table";
constexpr double kPipelineFramePlayerSeconds = 90.0;
constexpr int kPipelineFrameTolerance = 2;
constexpr uint32_t kPipelineFrameWidth = 640;
constexpr uint32_t kPipelineFrameHeight = 480;
// What the test pipeline provokes once on its first frame: a culling record without planes and
// shadows asked of a light that casts none.
const char* const kPipelineFrameMistakes[] = {
    "Culling parameters has no valid culling planes", "Light index must be a valid shadow casting light"};
// Where a script's Debug.Log lands in the log: every other entry with a source file is the engine's.
constexpr const char* kScriptLogSource = "DebugBindings.gen";

struct PipelineFrameDevice
{
    const char* device;
    const char* argument;
    bool vulkan;
};
const PipelineFrameDevice kPipelineFrameGL = {"glcore", "-force-glcore45", false};
const PipelineFrameDevice kPipelineFrameVulkan = {"vulkan", "-force-vulkan", true};

// The messages of the engine's log entries ("TEXT", a blank line, "(Filename: FILE Line: N)") that
// name a source file other than the scripts' log binding, in order.
std::vector<std::string> EngineLogMessages(const std::string& log)
{
    std::vector<std::string> messages;
    std::istringstream lines(log);
    std::string message;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("(Filename: ", 0) == 0)
        {
            const bool sourced = line.rfind("(Filename:  Line:", 0) != 0;
            if (sourced && line.find(kScriptLogSource) == std::string::npos)
                messages.push_back(message);
            continue;
        }
        if (!line.empty() && line != " ")
            message = line;
    }
    return messages;
}

class SamplePipelineFrameTests : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltSamplePipelineFrame"));
        // The writer makes engine objects to write them.
        EnsureAllClassesRegistered();
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
    }

    void TearDown() override
    {
        if (m_MadeFileSystem)
            DestroyFileSystem();
        // A failing test keeps its folder, the difference images in it.
        m_Frames.Close(HasFailure());
    }

    // The build's game as `make run` plays it (scripts, lit materials) with the forward pipeline
    // asset named by its graphics settings, as the test folder's "game"; each run plays a copy.
    bool WriteGame()
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.litMaterials = true;
        options.renderPipelineAssembly = TestProgramPath("ManagedRuntime") + "/Managed/TestPipeline.dll";
        options.renderPipelineAssetNamespace = "QueltTests.Pipeline";
        options.renderPipelineAssetClass = "TestPipelineForwardAsset";
        std::string error;
        const bool written = WriteSampleGame(m_Frames.Path() + "/game", options, &error);
        EXPECT_TRUE(written) << error;
        return written;
    }

    void CheckDevice(const PipelineFrameDevice& device);

    PlayerFrameFolder m_Frames;
    bool m_MadeFileSystem = false;
};

} // namespace

// The device's reference, then the player directly and with the threaded device.
void SamplePipelineFrameTests::CheckDevice(const PipelineFrameDevice& device)
{
    ComparedImage direct;
    const GfxSceneRun reference = RunGfxScene("sample-game-lit", std::string("--device ") + device.device + " --size 640x480 --table " +
        TestProgramPath(kPipelineFrameTable));
    EXPECT_EQ(reference.status, 0) << reference.Report();
    if (reference.status != 0)
        return;
    const std::vector<GfxSceneCheckPixel> checks = ReadPlayerFrameReferenceChecks(reference, device.vulkan);
    if (!WriteGame())
        return;

    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        const std::string name = std::string(device.device) + (threaded ? "-mt" : "-direct");
        WindowedPlayerOptions player;
        player.deviceArguments = {device.argument, threaded ? "-force-gfx-mt" : "-force-gfx-direct"};
        player.vulkan = device.vulkan;
        player.seconds = kPipelineFramePlayerSeconds;
        const PlayerFrameRun run = m_Frames.RunPlayer(name, m_Frames.Path() + "/game", player);
        const std::string report = run.Report();
        EXPECT_EQ(run.status, 0) << report;
        EXPECT_NE(run.log.find("Player quits after "), std::string::npos) << report;
        // Only the pipeline makes these mistakes, so they also say that it drew the frames.
        std::map<std::string, int> messages;
        for (const std::string& message : EngineLogMessages(run.log))
            ++messages[message];
        std::map<std::string, int> expected;
        for (const char* mistake : kPipelineFrameMistakes)
            expected[mistake] = 1;
        EXPECT_EQ(messages, expected) << report;

        ComparedImage screenshot;
        if (!run.ReadScreenshot(kSampleGameScreenshotName, kPipelineFrameWidth, kPipelineFrameHeight, screenshot))
            continue;
        ExpectPlayerFrameMatchesReference(
            m_Frames.WriteImage(name + ".png", screenshot), screenshot, reference, checks, kPipelineFrameTolerance);
        if (threaded)
            EXPECT_TRUE(screenshot.rgba == direct.rgba) << "the threaded device's screenshot differs from the direct one's";
        else
            direct = screenshot;
    }
    if (!HasFailure())
        RemoveGfxSceneRun(reference);
}

TEST_F(SamplePipelineFrameTests, TheOpenGLFrameThroughThePipelineEqualsTheLitReferenceShadowsIncluded)
{
    CheckDevice(kPipelineFrameGL);
}

TEST_F(SamplePipelineFrameTests, TheVulkanFrameThroughThePipelineEqualsTheLitReferenceShadowsIncluded)
{
    CheckDevice(kPipelineFrameVulkan);
}
