// The sample game with two stored particle systems in its first scene (one with main settings
// outside their ranges, one with bursts) played by the real player: headless it loads them and
// plays as the same game without them does, with the same engine messages; in a window on OpenGL
// and on Vulkan, each directly and with the threaded device, its screenshot shows the systems'
// particles (they have no material, so they draw in the error colour) and is otherwise the one of
// the game without them: every pixel that differs is the error colour or next to it. The particles move with
// each run's own frame times, so the runs' screenshots are not compared with one another.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr uint32_t kParticleFrameWidth = 640;
constexpr uint32_t kParticleFrameHeight = 480;
// The two systems' particles cover a few thousand pixels of the frame.
constexpr uint64_t kMinimumParticlePixels = 200;

std::string ReadParticleGameFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The engine core the writer needs: every class registered and a file system.
class SampleParticleGameTest : public testing::Test
{
protected:
    void SetUp() override
    {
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
    }

    static bool WriteGame(const std::string& dataFolder, bool withParticleSystems)
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.withParticleSystems = withParticleSystems;
        std::string error;
        const bool written = WriteSampleGame(dataFolder, options, &error);
        EXPECT_TRUE(written) << error;
        return written;
    }

    bool m_MadeFileSystem = false;
};

struct HeadlessRun
{
    int status = -1;
    std::string output;
    std::string log;
};

// The game in `folder`'s "QueltPlayer_Data" played headless by a copy of the player beside it.
HeadlessRun PlayHeadless(const std::string& folder)
{
    HeadlessRun run;
    const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer'");
    EXPECT_EQ(copy.waitStatus, 0) << copy.output;
    const ProgramRun player = RunProgram("HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' timeout 120 '" + folder +
        "/QueltPlayer' -batchmode -nographics -logfile '" + folder + "/out.log'");
    run.status = player.waitStatus;
    run.output = player.output;
    run.log = ReadParticleGameFile(folder + "/out.log");
    return run;
}
} // namespace

TEST_F(SampleParticleGameTest, TheHeadlessPlayerLoadsTheStoredSystemsAndPlaysAsWithoutThem)
{
    ScratchFolder withSystems("QueltSampleParticles");
    ScratchFolder without("QueltSampleNoParticles");
    ASSERT_FALSE(withSystems.Path().empty());
    ASSERT_FALSE(without.Path().empty());
    ASSERT_TRUE(WriteGame(withSystems.Path() + "/QueltPlayer_Data", true));
    ASSERT_TRUE(WriteGame(without.Path() + "/QueltPlayer_Data", false));

    const HeadlessRun run = PlayHeadless(withSystems.Path());
    const HeadlessRun reference = PlayHeadless(without.Path());
    ASSERT_EQ(reference.status, 0) << reference.output << reference.log;
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_NE(run.log.find("Player quits after "), std::string::npos) << run.log;
    // A system that failed to load, or a renderer the player could not make, would add a message.
    EXPECT_EQ(SampleGameEngineMessages(run.log), SampleGameEngineMessages(reference.log)) << run.log;
}

namespace
{
struct ParticleFrameDevice
{
    const char* name;
    const char* argument;
    bool vulkan;
};

class SampleParticleFrameTest : public SampleParticleGameTest, public testing::WithParamInterface<ParticleFrameDevice>
{
protected:
    void SetUp() override
    {
        SampleParticleGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltSampleParticleFrame"));
    }
    void TearDown() override
    {
        m_Frames.Close(HasFailure());
        SampleParticleGameTest::TearDown();
    }

    // The screenshot of one run of the game in `gameFolder`; empty (with the failure added) when
    // the run failed.
    ComparedImage Shoot(const std::string& name, const std::string& gameFolder, bool threaded)
    {
        const ParticleFrameDevice& device = GetParam();
        WindowedPlayerOptions options;
        options.deviceArguments = {device.argument, threaded ? "-force-gfx-mt" : "-force-gfx-direct"};
        options.vulkan = device.vulkan;
        options.seconds = 240.0;
        const PlayerFrameRun run = m_Frames.RunPlayer(name, gameFolder, options);
        ComparedImage shot;
        EXPECT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("Player quits after "), std::string::npos) << run.Report();
        if (run.status == 0)
            run.ReadScreenshot(kSampleGameScreenshotName, kParticleFrameWidth, kParticleFrameHeight, shot);
        return shot;
    }

    PlayerFrameFolder m_Frames;
};
} // namespace

TEST_P(SampleParticleFrameTest, TheStoredSystemsDrawTheirParticlesOverTheFrameWithoutThem)
{
    const std::string withSystems = m_Frames.Path() + "/particles";
    const std::string without = m_Frames.Path() + "/reference";
    ASSERT_TRUE(WriteGame(withSystems, true));
    ASSERT_TRUE(WriteGame(without, false));
    const std::string device = GetParam().name;
    const ComparedImage reference = Shoot(device + "-reference", without, false);
    ASSERT_FALSE(reference.rgba.empty());
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        const ComparedImage shot = Shoot(device + (threaded ? "-mt" : "-direct"), withSystems, threaded);
        ASSERT_FALSE(shot.rgba.empty());
        ASSERT_EQ(shot.rgba.size(), reference.rgba.size());
        const auto errorColorAt = [&](int64_t x, int64_t y) {
            if (x < 0 || y < 0 || x >= int64_t(kParticleFrameWidth) || y >= int64_t(kParticleFrameHeight))
                return false;
            const uint8_t* pixel = &shot.rgba[size_t(y * kParticleFrameWidth + x) * 4];
            return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
        };
        uint64_t particlePixels = 0;
        uint64_t otherDifferences = 0;
        for (int64_t y = 0; y < int64_t(kParticleFrameHeight); ++y)
            for (int64_t x = 0; x < int64_t(kParticleFrameWidth); ++x)
            {
                const size_t k = size_t(y * kParticleFrameWidth + x) * 4;
                if (errorColorAt(x, y))
                {
                    ++particlePixels;
                    continue;
                }
                if (std::memcmp(&shot.rgba[k], &reference.rgba[k], 3) == 0)
                    continue;
                // The GL frame blends the quads' edges into what lies behind them.
                bool nearParticle = false;
                for (int64_t dy = -2; dy <= 2; ++dy)
                    for (int64_t dx = -2; dx <= 2; ++dx)
                        nearParticle = nearParticle || errorColorAt(x + dx, y + dy);
                otherDifferences += nearParticle ? 0 : 1;
            }
        EXPECT_GE(particlePixels, kMinimumParticlePixels) << "the particle systems drew nothing";
        EXPECT_EQ(otherDifferences, 0u) << "the frame differs from the one without the systems away from their particles";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, SampleParticleFrameTest,
    testing::Values(ParticleFrameDevice{"glcore", "-force-glcore", false}, ParticleFrameDevice{"vulkan", "-force-vulkan", true}),
    [](const testing::TestParamInfo<ParticleFrameDevice>& info) { return std::string(info.param.name); });
