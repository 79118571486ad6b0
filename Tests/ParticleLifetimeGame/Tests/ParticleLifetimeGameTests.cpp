// The particle lifetime game played by the build's player: the stored "Burst" and "Off" systems
// end on their own, and their stop actions destroy and deactivate their GameObjects at the frame
// the step rules give, which the test works out itself from the frame times the probe logged.
// The log is the same on one processor and on four, headless and in a window on OpenGL and on
// Vulkan, each directly and with the threaded device; the systems have no renderers, so the
// windowed screenshots are byte for byte those of the game written without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/ParticleLifetimeGame/ParticleLifetimeGame.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr uint32_t kFrameWidth = 640;
constexpr uint32_t kFrameHeight = 480;

struct CheckRecord
{
    int frame = 0;
    bool burst = false;
    bool off = false;
    float delta = 0.0f;
};

struct ProbeLog
{
    /// The CHECK lines, as logged.
    std::string text;
    std::vector<CheckRecord> records;
    /// Every other message of the log.
    std::vector<std::string> otherMessages;
};

// Every message ends with its "(Filename: ...)" line.
ProbeLog ReadProbeLog(const std::string& log)
{
    ProbeLog probe;
    std::istringstream lines(log);
    std::string message;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("(Filename: ", 0) == 0)
        {
            if (message.rfind(kParticleLifetimeGameLogPrefix, 0) == 0)
            {
                probe.text += message + "\n";
                std::istringstream fields(message.substr(std::string(kParticleLifetimeGameLogPrefix).size()));
                CheckRecord record;
                std::string burst, off, delta;
                fields >> record.frame >> burst >> off >> delta;
                record.burst = burst == "True";
                record.off = off == "True";
                record.delta = std::strtof(delta.c_str(), nullptr);
                probe.records.push_back(record);
            }
            else
                probe.otherMessages.push_back(message);
            message.clear();
        }
        else if (line != " " && !line.empty())
            message = line;
    }
    return probe;
}

// One ending system ("Burst" or "Off") stepped by the rules of the particle update: the clock
// advances by whole steps of the frame's scaled time (none longer than the time manager's
// maximum particle step), the burst at 0 is emitted at the end of the first step with age 0,
// every later step ages each particle by 100 x step / lifetime percent until it passes 100, and
// once the clock reaches the duration emission stops; the system has ended at the end-of-frame
// pass that finds it stopped and empty.
struct SystemEnd
{
    /// The frame whose update removed the last particle, and the frame at whose end the system
    /// ended (0: never).
    int lastDeath = 0;
    int ended = 0;
};

SystemEnd StepEndingSystem(const std::vector<CheckRecord>& frames)
{
    constexpr float kMaximumParticleDeltaTime = 0.03f;
    const float inverseLifetime = 1.0f / kParticleLifetimeGameStartLifetime;
    float time = 0.0f;
    float accumulated = 0.0f;
    bool stopEmitting = false;
    bool emitted = false;
    std::vector<float> agePercent;
    SystemEnd end;
    for (const CheckRecord& frame : frames)
    {
        const float scaled = std::max(0.0f, 1.0f) * frame.delta;
        float step = scaled;
        if (scaled > kMaximumParticleDeltaTime)
            step = scaled / std::ceil(scaled / kMaximumParticleDeltaTime);
        if (step >= 0.00001f)
        {
            accumulated += scaled;
            while (accumulated >= step)
            {
                const float previousTime = time;
                time = std::min(time + step, kParticleLifetimeGameDuration);
                if (!stopEmitting && time >= kParticleLifetimeGameDuration)
                    stopEmitting = true;
                const size_t before = agePercent.size();
                for (float& age : agePercent)
                    age = std::min(age + inverseLifetime * step * 100.0f, 100.00001f);
                agePercent.erase(std::remove_if(agePercent.begin(), agePercent.end(), [](float age) { return age > 100.0f; }),
                    agePercent.end());
                if (before != 0 && agePercent.empty())
                    end.lastDeath = frame.frame;
                if (!stopEmitting && !emitted && previousTime <= 0.0f)
                {
                    agePercent.assign(size_t(kParticleLifetimeGameBurstCount), 0.0f);
                    emitted = true;
                }
                accumulated -= step;
            }
        }
        if (stopEmitting && agePercent.empty())
        {
            end.ended = frame.frame;
            break;
        }
    }
    return end;
}

const HeadlessGamePlay& Headless()
{
    static const HeadlessGamePlay s_Play = PlayHeadlessGame("ParticleLifetimeGame/QueltPlayer_Data", "QueltParticleLifetimeRun", 240);
    return s_Play;
}

TEST(ParticleLifetimeGameRunTest, TheStopActionsActAtTheFrameTheStepRulesGive)
{
    const HeadlessGamePlay& play = Headless();
    ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
    const ProbeLog probe = ReadProbeLog(play.log);
    EXPECT_EQ(probe.otherMessages, std::vector<std::string>{"no boot config - using default values"}) << play.log;
    ASSERT_EQ(probe.records.size(), size_t(kParticleLifetimeGameLastFrame) + 1) << probe.text;
    for (size_t i = 0; i < probe.records.size(); ++i)
        ASSERT_EQ(probe.records[i].frame, int(i)) << probe.text;

    const SystemEnd end = StepEndingSystem(probe.records);
    ASSERT_GT(end.lastDeath, 0) << "the burst's particles never die in the steps the log gives\n" << probe.text;
    ASSERT_GT(end.ended, 0) << "the systems never end in the steps the log gives\n" << probe.text;
    // The duration (1 s) outlasts the particles (0.5 s): emission stops, and the system ends, after
    // the last particle died.
    EXPECT_GE(end.ended, end.lastDeath);
    std::printf("last particle died at frame %d, the systems ended at frame %d\n", end.lastDeath, end.ended);
    // Record 0 is the probe's Awake, before the scene's activation gives the systems that play on
    // awake their first update. A later frame's record is written by its Update, before that
    // frame's particle update; the stop
    // actions run at the end of the frame whose update ended the system (the particles' finishing
    // slot): the deactivation at once, the destruction at the delayed-call pass of that frame's end.
    // So both show from the next frame's record on.
    for (const CheckRecord& record : probe.records)
    {
        SCOPED_TRACE("frame " + std::to_string(record.frame));
        EXPECT_EQ(record.off, record.frame <= end.ended);
        EXPECT_EQ(record.burst, record.frame <= end.ended);
    }
}

TEST(ParticleLifetimeGameRunTest, TheLogIsTheSameOnOneProcessorAndOnFour)
{
    const ProbeLog reference = ReadProbeLog(Headless().log);
    ASSERT_FALSE(reference.records.empty()) << Headless().log;
    for (const int processors : {1, 4})
    {
        const std::string launcher = PinToAllowedProcessors(processors);
        if (launcher.empty())
        {
            std::printf("this run may use fewer than %d processors: that run is left out\n", processors);
            continue;
        }
        SCOPED_TRACE(launcher);
        const HeadlessGamePlay again = PlayHeadlessGame("ParticleLifetimeGame/QueltPlayer_Data", "QueltParticleLifetimeRun", 240, launcher);
        ASSERT_EQ(again.run.waitStatus, 0) << again.run.output << again.log;
        EXPECT_EQ(ReadProbeLog(again.log).text, reference.text);
    }
}

struct LifetimeFrameDevice
{
    const char* name;
    const char* argument;
    bool vulkan;
};

class ParticleLifetimeGameFrameTest : public testing::TestWithParam<LifetimeFrameDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltParticleLifetimeFrame")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    PlayerFrameRun Run(const std::string& name, const std::string& game, bool threaded, ComparedImage& shot)
    {
        WindowedPlayerOptions options;
        options.deviceArguments = {GetParam().argument, threaded ? "-force-gfx-mt" : "-force-gfx-direct"};
        options.vulkan = GetParam().vulkan;
        options.seconds = 240.0;
        const PlayerFrameRun run = m_Frames.RunPlayer(name, TestProgramPath(game), options);
        EXPECT_EQ(run.status, 0) << run.Report();
        if (run.status == 0)
            run.ReadScreenshot(kParticleLifetimeGameScreenshotName, kFrameWidth, kFrameHeight, shot);
        return run;
    }

    PlayerFrameFolder m_Frames;
};

TEST_P(ParticleLifetimeGameFrameTest, TheWindowedRunsLogAsHeadlessAndDrawTheFrameWithoutTheSystems)
{
    const ProbeLog headless = ReadProbeLog(Headless().log);
    ASSERT_FALSE(headless.records.empty()) << Headless().log;
    ComparedImage reference;
    Run(std::string(GetParam().name) + "-without", "ParticleLifetimeGame/NoSystems/QueltPlayer_Data", false, reference);
    ASSERT_FALSE(reference.rgba.empty());
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        ComparedImage shot;
        const PlayerFrameRun run =
            Run(std::string(GetParam().name) + (threaded ? "-mt" : "-direct"), "ParticleLifetimeGame/QueltPlayer_Data", threaded, shot);
        const ProbeLog probe = ReadProbeLog(run.log);
        EXPECT_EQ(probe.text, headless.text);
        for (const std::string& message : probe.otherMessages)
        {
            EXPECT_TRUE(message.find("rror") == std::string::npos && message.find("xception") == std::string::npos) << message;
        }
        ASSERT_FALSE(shot.rgba.empty());
        EXPECT_TRUE(shot.rgba == reference.rgba) << "the frame differs from the one of the game without the systems";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ParticleLifetimeGameFrameTest,
    testing::Values(LifetimeFrameDevice{"glcore", "-force-glcore", false}, LifetimeFrameDevice{"vulkan", "-force-vulkan", true}),
    [](const testing::TestParamInfo<LifetimeFrameDevice>& info) { return std::string(info.param.name); });
} // namespace
