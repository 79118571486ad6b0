/*
 * Checks how GraphClock turns mixer readings into sample counters, drift and delta time. Most
 * tests set the clock's fields by hand and step it directly on a fake mixer, so the expected
 * numbers can be worked out on paper. The last one goes through the manager instead, from a played
 * graph to the frame data its playable receives.
 */
#include <gtest/gtest.h>

#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Manager/GraphClock.h"
#include "Runtime/Playables/Manager/Tests/FakeMixerClock.h"

namespace
{
// The mixer reading of one frame, then the clock's state after the step. The rows fit a drift that
// averages its old value with the mixer's lead over the previous whole DSP sample time: in frame
// 4, (117.25 + 5900 - 5393) / 2 = 312.125.
struct DSPFrame
{
    uint64_t mixerClock;
    uint64_t gameSampleTime;
    double gameSampleFraction;
    uint64_t dspSampleTime;
    double dspSampleFraction;
    double drift;
    float dspDeltaTime;
};

// Rate 1000, buffer 100, every frame 0.125 s of unscaled time (125 samples), worked out by hand.
// Frame 0 takes the mixer's clock; frame 1 drifts by 125 samples (correction 62.5 × 0.125 × 0.5);
// frame 2 carries the DSP fraction over 1; frame 3 sees the mixer stand still (the drift is kept);
// frame 4 finds the mixer 400 samples ahead of the game counter, more than two buffers: it jumps.
constexpr DSPFrame kDSPFrames[] = {
    {5000, 5000, 0.0, 5000, 0.0, 0.0, 0.0f},
    {5125, 5125, 0.0, 5128, 0.90625, 62.5, 0.12890625f},
    {5300, 5250, 0.0, 5261, 0.234375, 117.25, float(132.328125 / 1000.0)},
    {5300, 5375, 0.0, 5393, 0.5625, 117.25, float(132.328125 / 1000.0)},
    {5900, 5900, 0.0, 5538, 0.0703125, 312.125, float(144.5078125 / 1000.0)},
};

TEST(GraphClock, FollowsTheMixerClockFrameByFrame)
{
    FakeMixerScope mixer;
    GraphClock clock;
    clock.m_UnscaledDeltaTime = 0.125f;
    for (size_t frame = 0; frame < std::size(kDSPFrames); ++frame)
    {
        const DSPFrame& row = kDSPFrames[frame];
        mixer.m_Mixer.Replay(clock, row.mixerClock);
        EXPECT_EQ(clock.m_GameSampleTime, row.gameSampleTime) << "frame " << frame;
        // Exact comparison works because 0.125 s at rate 1000 is a whole 125 samples and the
        // corrections are binary fractions.
        EXPECT_EQ(clock.m_GameSampleFraction, row.gameSampleFraction) << "frame " << frame;
        EXPECT_EQ(clock.m_DSPSampleTime, row.dspSampleTime) << "frame " << frame;
        EXPECT_EQ(clock.m_DSPSampleFraction, row.dspSampleFraction) << "frame " << frame;
        EXPECT_EQ(clock.m_Drift, row.drift) << "frame " << frame;
        EXPECT_EQ(clock.m_DSPDeltaTime, row.dspDeltaTime) << "frame " << frame;
        EXPECT_EQ(clock.m_LastDSPClock, row.mixerClock) << "frame " << frame;
    }
    EXPECT_EQ(clock.m_SampleRate, 1000u);
    EXPECT_EQ(clock.m_DSPBufferLength, 100u);
}

TEST(GraphClock, AGameCounterFarBehindTheMixerJumpsAndDropsItsFraction)
{
    FakeMixerScope mixer;
    mixer.m_Mixer.m_BufferLength = 10;
    GraphClock clock;
    clock.m_UnscaledDeltaTime = 0.0105f;
    mixer.m_Mixer.Replay(clock, 100);
    ASSERT_EQ(clock.m_GameSampleTime, 100u);
    mixer.m_Mixer.Replay(clock, 110);
    // 10.5 samples: the counter carries half a sample.
    EXPECT_EQ(clock.m_GameSampleTime, 110u);
    // 0.0105f has no exact binary value, so the half sample is compared with a tolerance.
    EXPECT_NEAR(clock.m_GameSampleFraction, 0.5, 1e-4);
    // An ordinary step would bring the counter to about 121; the mixer is some 190 samples ahead,
    // far beyond two buffers of 10, so the counter takes the mixer's value.
    mixer.m_Mixer.Replay(clock, 311);
    EXPECT_EQ(clock.m_GameSampleTime, 311u);
    EXPECT_EQ(clock.m_GameSampleFraction, 0.0);
}

TEST(GraphClock, WithoutAnAudioModuleEveryDSPFieldIsZero)
{
    GraphClock clock;
    clock.m_UnscaledDeltaTime = 0.5f;
    {
        FakeMixerScope mixer;
        mixer.m_Mixer.Replay(clock, 700);
        mixer.m_Mixer.Replay(clock, 1200);
        // Makes sure there is something to clear; otherwise the zeros below would prove nothing.
        ASSERT_NE(clock.m_DSPSampleTime, 0u);
    }
    // The inner scope has ended and taken its mixer away, so this step runs without the fake
    // module.
    clock.StepDSPClock(GetAudioModuleInterface());
    EXPECT_EQ(clock.m_DSPSampleTime, 0u);
    EXPECT_EQ(clock.m_GameSampleTime, 0u);
    EXPECT_EQ(clock.m_Drift, 0.0);
    EXPECT_EQ(clock.m_DSPDeltaTime, 0.0f);
    EXPECT_EQ(clock.m_SampleRate, 0u);
    EXPECT_EQ(clock.m_DSPBufferLength, 0u);
    EXPECT_EQ(clock.m_LastDSPClock, 0u);
    // The unscaled delta is an input and must survive the reset.
    EXPECT_EQ(clock.m_UnscaledDeltaTime, 0.5f);
}

// A rate of 0 must not be kept as a known rate: the second step has to pick up 48000 on the same
// clock. The first step also shows that a zero rate gives a delta of 0.
TEST(GraphClock, AStoppedMixerIsAskedForItsRateAgainEveryFrame)
{
    FakeMixerScope mixer;
    mixer.m_Mixer.m_Rate = 0;
    mixer.m_Mixer.m_BufferLength = 0;
    GraphClock clock;
    clock.m_UnscaledDeltaTime = 0.5f;
    clock.StepDSPClock(mixer.m_Mixer);
    EXPECT_EQ(clock.m_DSPDeltaTime, 0.0f);
    mixer.m_Mixer.m_Rate = 48000;
    clock.StepDSPClock(mixer.m_Mixer);
    EXPECT_EQ(clock.m_SampleRate, 48000u);
}

struct UpdateModeCase
{
    int32_t updateMode;
    double expectedDelta;
    uint64_t expectedPosition;
};

TEST(GraphClock, TheUpdateModeChoosesTheDeltaAndPosition)
{
    // Every field gets a different value, so reading the wrong one cannot pass unnoticed.
    GraphClock clock;
    clock.m_DeltaTime = 0.5f;
    clock.m_UnscaledDeltaTime = 0.25f;
    clock.m_DSPDeltaTime = 0.125f;
    clock.m_DSPSampleTime = 900;
    clock.m_GameSampleTime = 800;
    // Only the DSP mode reads position 900; the others use the game counter's 800. The unknown
    // modes -3 and 99 behave like manual: a delta of 0, with the position still given.
    const UpdateModeCase cases[] = {{kGraphUpdateDSPClock, 0.125, 900}, {kGraphUpdateGameTime, 0.5, 800},
        {kGraphUpdateUnscaledGameTime, 0.25, 800}, {kGraphUpdateManual, 0.0, 800}, {-3, 0.0, 800}, {99, 0.0, 800}};
    for (const UpdateModeCase& row : cases)
    {
        EXPECT_EQ(clock.GetDeltaTimeFor(row.updateMode), row.expectedDelta) << row.updateMode;
        EXPECT_EQ(clock.GetSamplePositionFor(row.updateMode), row.expectedPosition) << row.updateMode;
    }
}

TEST(GraphClock, TheFirstFrameOnTheMixerGivesAnAudioGraphADeltaOfZero)
{
    PlayablesTestScope scope;
    FakeMixerScope mixer;
    mixer.m_Mixer.m_Clock = 4000;
    std::vector<std::string> journal;
    PlayableGraph& graph = scope.NewGraph();
    JournalPlayable& playable = *CreatePlayable<JournalPlayable>(graph, &journal, "p");
    AddScriptOutput(graph, playable);
    graph.Play();
    // Play only queues a command; the graph has to be scheduled before a phase can evaluate it.
    scope.Manager().ProcessGraphCommands();
    PlayablesTestEnvironment::s_UnscaledDeltaTime = 0.125f;
    // The clock must step before the phase runs, as the playable's frame data comes from it. This
    // first step adopts the mixer's 4000 as its start, so no time has passed yet.
    scope.Manager().PrepareFrameUpdate();
    scope.Manager().EvaluatePhase(2);
    EXPECT_EQ(scope.Manager().GetFrameClock().m_DSPSampleTime, 4000u);
    EXPECT_EQ(playable.m_LastPrepareFrame.m_DeltaTime, 0.0);
    EXPECT_EQ(playable.m_LastPrepareFrame.m_SampleClock, 4000u);
    EXPECT_EQ(playable.m_LastPrepareFrame.m_SampleRate, 1000u);
    // 125 samples further on, or 0.125 s at rate 1000, the clock has an earlier reading to measure
    // from and the playable's time moves.
    mixer.m_Mixer.m_Clock = 4125;
    scope.Manager().PrepareFrameUpdate();
    scope.Manager().EvaluatePhase(2);
    EXPECT_GT(playable.GetTime(), 0.0);
    EXPECT_EQ(playable.m_LastPrepareFrame.m_DeltaTime, double(scope.Manager().GetFrameClock().m_DSPDeltaTime));
    // The journal outlives the scope's teardown pass.
    scope.Forget(graph);
    // The journal is declared after the scope and so is destroyed before it, while the playable
    // was given its address. The graph therefore goes here: DestroyGraph queues the command and
    // the next call carries it out.
    scope.Manager().DestroyGraph(graph.Handle());
    scope.Manager().ProcessGraphCommands();
}
} // namespace
