// The particle script level drawn by the build's player in a 640 x 480 window of the test X server,
// on OpenGL and on Vulkan (validation layer on), each with rendering on the main thread and on the
// render thread: the "ParticleProbe" script plays its two systems made with AddComponent (on the
// particle fixture shader's material of the game's resources) for a fixed count of 1/60 s frames,
// pauses them, writes the particles it reads back to "Particles.txt" and captures the frame that
// draws them, seen by a camera of its own that shows only them. The
// scene harness draws the same records, in the same run, by its own geometry and raw GL or its own
// Vulkan path (`--scene particles --particles FILE`): the direct run's screenshot must match it
// within 1 a channel outside a one-pixel band at the quads' edges, and the threaded run must give
// the direct run's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGameFrameTest.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"

namespace
{
constexpr uint32_t kParticleLevelFrameWidth = 640;
constexpr uint32_t kParticleLevelFrameHeight = 480;
/// Per channel, outside the quads' edges: a white texture times the vertex colour leaves only rounding.
constexpr int kParticleLevelTolerance = 1;

struct ParticleLevelDevice
{
    const char* name;
    const char* argument;
    const char* harnessDevice;
    bool vulkan;
};

class SampleParticleLevelFrameTest : public SampleGameFrameTest, public testing::WithParamInterface<ParticleLevelDevice>
{
protected:
    void SetUp() override
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.withParticles = true;
        ASSERT_NO_FATAL_FAILURE(WriteGame("QueltParticleLevelFrame", options));
    }

    // One run of the level, which must end well and log every record it wrote; its screenshot
    // into `shot`.
    PlayerFrameRun Run(bool threaded, ComparedImage& shot)
    {
        const ParticleLevelDevice& device = GetParam();
        WindowedPlayerOptions options;
        options.deviceArguments = {device.argument, threaded ? "-force-gfx-mt" : "-force-gfx-direct"};
        options.vulkan = device.vulkan;
        PlayerFrameRun run = m_Frames.RunPlayer(std::string(device.name) + (threaded ? "-mt" : "-direct"), m_Frames.Path() + "/game", options);
        EXPECT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("Player quits after "), std::string::npos) << run.Report();
        EXPECT_EQ(SampleGameLinesStartingWith(run.log, "ps particle ").size(), 47u) << run.Report();
        for (const char* refused : {"Unexpected Particle System vertex stream", "Callback registration failed",
                 "Sub-emitters must be children"})
            EXPECT_EQ(run.log.find(refused), std::string::npos) << refused << "\n" << run.Report();
        EXPECT_EQ(SampleGameEngineMessages(run.log), std::vector<std::string>{"no boot config - using default values"}) << run.Report();
        if (run.status == 0)
            run.ReadScreenshot(kSampleGameParticleScreenshotName, kParticleLevelFrameWidth, kParticleLevelFrameHeight, shot);
        return run;
    }
};
} // namespace

TEST_P(SampleParticleLevelFrameTest, TheScreenshotIsTheHarnesssQuadsOfTheReadBackParticlesAndTheThreadedRunsBytes)
{
    const ParticleLevelDevice& device = GetParam();
    ComparedImage direct;
    const PlayerFrameRun directRun = Run(false, direct);
    ASSERT_FALSE(HasFailure());

    const std::string records = directRun.folder + "/QueltPlayer_Data/Particles.txt";
    const GfxSceneRun reference = RunGfxScene(
        "particles", std::string("--device ") + device.harnessDevice + " --size 640x480 --particles " + records);
    ASSERT_EQ(reference.status, 0) << reference.Report();
    EXPECT_NE(reference.log.find("particles: 2 systems, 47 quads at 640x480"), std::string::npos) << reference.Report();
    const std::vector<GfxSceneCheckPixel> checks = ReadPlayerFrameReferenceChecks(reference, device.vulkan);
    // The reference names check pixels on the particles, which show their read-back colour (white)
    // through the level's material: the error colour of a renderer without one would differ there.
    for (const GfxSceneCheckPixel& check : checks)
        EXPECT_EQ(std::vector<int>(check.rgba, check.rgba + 3), (std::vector<int>{255, 255, 255})) << check.node;
    const std::string shot = m_Frames.WriteImage(std::string(device.name) + "-direct.png", direct);
    ExpectPlayerFrameMatchesReference(shot, direct, reference, checks, kParticleLevelTolerance);

    ComparedImage threaded;
    const PlayerFrameRun threadedRun = Run(true, threaded);
    EXPECT_EQ(SampleGameLinesStartingWith(threadedRun.log, "ps "), SampleGameLinesStartingWith(directRun.log, "ps "))
        << "the threaded run read back other particles";
    EXPECT_TRUE(threaded.rgba == direct.rgba) << "the threaded device's screenshot differs from the direct one's";
    if (!HasFailure())
        RemoveGfxSceneRun(reference);
}

INSTANTIATE_TEST_SUITE_P(Devices, SampleParticleLevelFrameTest,
    testing::Values(ParticleLevelDevice{"OpenGL", "-force-glcore", "glcore", false},
        ParticleLevelDevice{"Vulkan", "-force-vulkan", "vulkan", true}),
    [](const testing::TestParamInfo<ParticleLevelDevice>& info) { return std::string(info.param.name); });
