/*
 * Checks how one Playable behaves alone and wired to a few others: defaults, port and weight
 * limits, connections, the local clock, the frame info and the trait gates. Each test gets a new
 * fixture, so it has its own manager and graph, and the playables it makes are destroyed with that
 * graph when the scope ends. Tests therefore don't clean up, and the scope's memory check at the
 * end also covers what they allocated. The clock rules are table driven, while the other tests set
 * up their state by hand.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
class PlayableTest : public ::testing::Test
{
protected:
    PlayablesTestScope m_Scope;
    // Bound to a graph made by m_Scope, so m_Scope has to be declared first: members are
    // initialised in declaration order and destroyed in reverse.
    PlayableGraph& m_Graph = m_Scope.NewGraph();

    Playable& New(int32_t kind = kPlayableKindScript) { return *CreatePlayable<Playable>(m_Graph, kind); }
};

TEST_F(PlayableTest, ANewPlayableHasNoInputsOneFreeOutputAndTheDefaultClock)
{
    const Playable& playable = New();
    EXPECT_EQ(playable.GetInputCount(), 0);
    ASSERT_EQ(playable.GetOutputCount(), 1);
    EXPECT_EQ(playable.GetOutput(0), nullptr);
    EXPECT_EQ(playable.GetOutputWeight(0), 0.0f);
    EXPECT_EQ(playable.GetTime(), 0.0);
    // The largest double serves as "no end", so a new playable under hold does not finish by
    // itself.
    EXPECT_EQ(playable.GetDuration(), std::numeric_limits<double>::max());
    EXPECT_EQ(playable.GetSpeed(), 1.0);
    EXPECT_EQ(playable.GetPlayState(), 1);
    EXPECT_EQ(playable.GetExtrapolation(), kExtrapolationHold);
    EXPECT_TRUE(playable.IsJobSafe());
    EXPECT_EQ(playable.GetGraph(), &m_Graph);
}

TEST_F(PlayableTest, InputWeightsRefuseNegativeValuesAndReadMinusOnePastTheEnd)
{
    Playable& playable = New();
    ASSERT_TRUE(playable.SetInputCount(3));
    EXPECT_EQ(playable.GetInputWeight(2), 0.0f);
    // Minus one can't be mistaken for a stored weight, because negative weights are refused on
    // writing.
    EXPECT_EQ(playable.GetInputWeight(3), -1.0f);
    EXPECT_EQ(playable.GetInputWeight(-1), -1.0f);
    playable.SetInputWeight(0, 0.25f);
    playable.SetInputWeight(0, -0.5f);
    EXPECT_EQ(playable.GetInputWeight(0), 0.25f);
    // Writing past the end is ignored and does not grow the port array.
    playable.SetInputWeight(3, 0.5f);
    EXPECT_EQ(playable.GetInputCount(), 3);
    EXPECT_FALSE(playable.SetInputCount(-1));
    EXPECT_FALSE(playable.SetOutputCount(-1));
    EXPECT_EQ(playable.GetInputCount(), 3);
    EXPECT_EQ(playable.GetOutputCount(), 1);
}

TEST_F(PlayableTest, AppendedInputsMoveToTheNextPortClassWithConnectionsAndWeightsKept)
{
    Playable& parent = New();
    std::vector<Playable*> children;
    PortArrayPool& pool = m_Scope.Manager().GetPortArrayPool();
    // The append that would fill a record moves it; class 4 doubles in place.
    struct Step
    {
        int appended;
        int32_t sizeClass;
        size_t capacity;
    };
    // Each row gives the inputs connected so far, then the expected class and capacity. The 4th
    // input would fill the 4 places of class 0, so the ports move to class 1 with 8; the 7th still
    // fits there and the 8th moves them to 16. At 64 the class stays 4 while the capacity goes
    // from 64 to 128.
    const Step steps[] = {{3, 0, 4}, {4, 1, 8}, {7, 1, 8}, {8, 2, 16}, {16, 3, 32}, {32, 4, 64}, {63, 4, 64},
        {64, 4, 128}};
    int appended = 0;
    for (const Step& step : steps)
    {
        // The count carries over between rows, so the row for 7 adds three inputs to the four
        // already there.
        while (appended < step.appended)
        {
            Playable& child = New();
            children.push_back(&child);
            // Destination port -1 appends a new input.
            ASSERT_TRUE(m_Graph.Connect(&child, &parent, 0, -1));
            parent.SetInputWeight(appended, float(appended) * 0.5f);
            ++appended;
        }
        EXPECT_EQ(parent.GetPorts().m_SizeClass, step.sizeClass) << "after " << step.appended << " inputs";
        EXPECT_EQ(parent.GetPorts().m_Inputs.capacity(), step.capacity) << "after " << step.appended << " inputs";
        // Rechecks the earlier ports too, since a move could lose any of them. Multiples of 0.5
        // this small are exact in a float, so plain equality holds.
        for (int i = 0; i < appended; ++i)
        {
            ASSERT_EQ(parent.GetInput(i), children[size_t(i)]) << i;
            ASSERT_EQ(parent.GetInputWeight(i), float(i) * 0.5f) << i;
        }
    }
    // The one record in use is the parent's: growing to 128 did not take a second one from the
    // pool.
    EXPECT_EQ(pool.GetInUseCount(4), 1);
}

TEST_F(PlayableTest, ConnectingAnOutputTwiceIsRefusedWithThePortNumber)
{
    Playable& source = New();
    Playable& first = New();
    Playable& second = New();
    LogCapture capture;
    EXPECT_TRUE(source.ConnectOutput(&first, 0));
    EXPECT_FALSE(source.ConnectOutput(&second, 0));
    EXPECT_TRUE(capture.Contains("Cannot connect output 0, it is already connected"));
    EXPECT_EQ(source.GetOutput(0), &first);
    EXPECT_FALSE(source.ConnectOutput(&second, 1));
    EXPECT_TRUE(capture.Contains("attempting to explicitely set an output connection to a non-existing port"));
    // A null destination always clears.
    EXPECT_TRUE(source.ConnectOutput(nullptr, -1));
    EXPECT_EQ(source.GetOutput(0), nullptr);
}

TEST_F(PlayableTest, PortsBelowMinusOneAreRefused)
{
    Playable& source = New();
    Playable& destination = New();
    // Gives the destination a real port 0, so the checks below can show that it stayed empty and
    // that no port was appended.
    destination.SetInputCount(1);
    LogCapture capture;
    EXPECT_FALSE(destination.ConnectInput(&source, -2));
    EXPECT_FALSE(source.ConnectOutput(&destination, -2));
    // -1 is the append request, so the refusal has to start at -2.
    EXPECT_FALSE(m_Graph.Connect(&source, &destination, 0, -5));
    EXPECT_EQ(destination.GetInput(0), nullptr);
    EXPECT_EQ(source.GetOutput(0), nullptr);
    EXPECT_EQ(destination.GetInputCount(), 1);
    // Refused as a caller's mistake, not reported as a missing port.
    EXPECT_TRUE(capture.Empty());
}

struct ClockCase
{
    const char* name;
    int32_t extrapolation;
    double duration;
    // Unused places are zero-initialised, so {0.6} means a single advance; the test skips zeros.
    double advances[3];
    double expectedTime;
    bool expectedDone;
    // In the rows below, 1 marks a wrap and 2 a stop at the end by clamping.
    uint8_t expectedTimeFlags;
};

class PlayableClockTest : public PlayableTest, public ::testing::WithParamInterface<ClockCase>
{
};

TEST_P(PlayableClockTest, AdvancesByTheExtrapolationRules)
{
    const ClockCase& row = GetParam();
    Playable& playable = New();
    playable.SetExtrapolation(row.extrapolation);
    playable.SetDuration(row.duration);
    for (double delta : row.advances)
        if (delta != 0.0)
            playable.AdvanceLocalTime(delta);
    EXPECT_DOUBLE_EQ(playable.GetTime(), row.expectedTime);
    EXPECT_EQ(playable.IsDone(), row.expectedDone);
    EXPECT_EQ(playable.GetTimeFlags(), row.expectedTimeFlags);
}

// Advancing by 0.75 and 0.5 over a duration of 1.0 reaches 1.25: wrap leaves 0.25 with flag 1,
// clamp leaves 1.0 with flag 2, and the unknown mode 7 keeps 1.25. Hold and clamp both stop at the
// end, but hold reports done and no flag, clamp the reverse. Wrapping over a zero duration has to
// give 0.0, where a plain remainder would be NaN. The names become test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, PlayableClockTest,
    ::testing::Values(ClockCase{"HoldStopsAtTheDurationAndIsDone", kExtrapolationHold, 1.0, {0.6, 0.6}, 1.0, true, 0},
        ClockCase{"HoldBelowTheDurationIsNotDone", kExtrapolationHold, 1.0, {0.6}, 0.6, false, 0},
        ClockCase{"WrapReportsTheWrap", kExtrapolationWrap, 1.0, {0.75, 0.5}, 0.25, false, 1},
        ClockCase{"WrapWithoutWrapping", kExtrapolationWrap, 1.0, {0.25, 0.5}, 0.75, false, 0},
        ClockCase{"WrapOverAZeroDurationGivesZero", kExtrapolationWrap, 0.0, {0.3, 0.4}, 0.0, false, 1},
        ClockCase{"ClampStopsAtTheDurationAndSaysSo", kExtrapolationClamp, 1.0, {0.75, 0.5}, 1.0, false, 2},
        ClockCase{"ClampBelowTheDuration", kExtrapolationClamp, 1.0, {0.5}, 0.5, false, 0},
        ClockCase{"OtherModesRunPastTheDuration", 7, 1.0, {0.75, 0.5}, 1.25, false, 0}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST_F(PlayableTest, AGraphRestartClearsDone)
{
    Playable& playable = New();
    playable.SetDuration(1.0);
    // Passes the duration under the default hold mode, which is what sets done.
    playable.AdvanceLocalTime(1.5);
    ASSERT_TRUE(playable.IsDone());
    playable.NotifyGraphStop();
    playable.NotifyGraphStart();
    EXPECT_FALSE(playable.IsDone());
}

TEST_F(PlayableTest, AnExplicitSetWinsForOneAdvanceAndIsReportedInTheFrameInfo)
{
    Playable& playable = New();
    playable.SetTime(2.0);
    // This advance is swallowed by the explicit set: time stays 2.0 instead of reaching 2.5. The
    // next one counts again and drops the flag.
    playable.AdvanceLocalTime(0.5);
    EXPECT_EQ(playable.GetTime(), 2.0);
    FrameData frame;
    PlayableFrameInfo info{};
    playable.BuildFrameInfo(frame, info);
    EXPECT_EQ(info.m_Flags, kFrameInfoTimeSetExplicitly);
    playable.AdvanceLocalTime(0.5);
    EXPECT_EQ(playable.GetTime(), 2.5);
    playable.BuildFrameInfo(frame, info);
    EXPECT_EQ(info.m_Flags, 0);
}

TEST_F(PlayableTest, SetTimePropagatesToInputsOnlyWhenAsked)
{
    Playable& parent = New();
    Playable& child = New();
    ASSERT_TRUE(m_Graph.Connect(&child, &parent, 0, -1));
    parent.SetTime(3.0);
    EXPECT_EQ(child.GetTime(), 0.0);
    parent.SetPropagateSetTime(true);
    parent.SetTime(4.0);
    EXPECT_EQ(child.GetTime(), 4.0);
}

TEST_F(PlayableTest, TheFrameInfoCarriesThePassAndTheClockFlags)
{
    Playable& playable = New();
    playable.SetExtrapolation(kExtrapolationWrap);
    playable.SetDuration(1.0);
    playable.AdvanceLocalTime(0.75);
    // 0.75 + 0.5 passes the duration of 1.0, which raises the wrapped flag expected below.
    playable.AdvanceLocalTime(0.5);
    FrameData frame;
    // The fractions chosen here are exact in binary, so the copies can be compared with plain
    // equality.
    frame.m_FrameID = 77;
    frame.m_DeltaTime = 0.125;
    frame.m_Weight = 0.5f;
    frame.m_EffectiveWeight = 0.25f;
    frame.m_EffectiveSpeed = 2.0f;
    frame.m_EvaluationType = kEvaluationManual;
    PlayableFrameInfo info{};
    playable.BuildFrameInfo(frame, info);
    EXPECT_EQ(info.m_FrameID, 77u);
    EXPECT_EQ(info.m_DeltaTime, 0.125);
    EXPECT_EQ(info.m_Weight, 0.5f);
    EXPECT_EQ(info.m_EffectiveWeight, 0.25f);
    EXPECT_EQ(info.m_EffectiveSpeed, 2.0f);
    // The flags combine two sources: manual evaluation from the frame data, wrapped from the
    // playable's own clock.
    EXPECT_EQ(info.m_Flags, kFrameInfoManualEvaluation | kFrameInfoWrapped);
}

TEST_F(PlayableTest, NormalizedTimeNeedsADurationAboveTheSmallestOne)
{
    Playable& playable = New();
    playable.SetDuration(2.0);
    playable.SetTime(0.5);
    EXPECT_EQ(playable.GetNormalizedTime(), 0.25);
    // Dividing would give 0.5 / 0.0000005, about a million; a duration this small yields 0
    // instead.
    playable.SetDuration(0.0000005);
    EXPECT_EQ(playable.GetNormalizedTime(), 0.0);
}

TEST_F(PlayableTest, ShrinkingTheInputCountDisconnectsTheDroppedSources)
{
    Playable& parent = New();
    Playable& kept = New();
    Playable& dropped = New();
    ASSERT_TRUE(m_Graph.Connect(&kept, &parent, 0, -1));
    ASSERT_TRUE(m_Graph.Connect(&dropped, &parent, 0, -1));
    // Drops port 1, which holds the second source; that source's output must be cleared as well,
    // or it would still name the parent.
    ASSERT_TRUE(parent.SetInputCount(1));
    EXPECT_EQ(dropped.GetOutput(0), nullptr);
    EXPECT_EQ(kept.GetOutput(0), &parent);
    // The dropped source can be destroyed and flushed with nothing pointing at it.
    m_Graph.DestroyPlayable(dropped.Handle());
    m_Graph.FlushPendingDestroys();
    EXPECT_EQ(parent.GetInputCount(), 1);
    EXPECT_EQ(parent.GetInput(0), &kept);
}

TEST_F(PlayableTest, ShrinkingTheOutputCountDisconnectsTheDroppedConsumers)
{
    Playable& source = New();
    Playable& consumer = New();
    ASSERT_TRUE(source.SetOutputCount(2));
    // Uses output 1, the one that shrinking to a single output removes.
    ASSERT_TRUE(m_Graph.Connect(&source, &consumer, 1, -1));
    ASSERT_TRUE(source.SetOutputCount(1));
    EXPECT_EQ(consumer.GetInput(0), nullptr);
    m_Graph.DestroyPlayable(source.Handle());
    // Destruction is queued by DestroyPlayable and carried out by the flush.
    m_Graph.FlushPendingDestroys();
    EXPECT_EQ(consumer.FindInputIndex(&source), -1);
}

TEST_F(PlayableTest, TraitsGateWhatScriptsMayChange)
{
    class FixedPlayable : public Playable
    {
    public:
        FixedPlayable() : Playable(kPlayableKindAnimation) { SetTraits(kPlayableTraitInputsFixed | kPlayableTraitNotDestroyable); }
    };
    const Playable& plain = New();
    const Playable& fixed = *CreatePlayable<FixedPlayable>(m_Graph);
    EXPECT_TRUE(plain.CanChangeInputs() && plain.CanSetWeights() && plain.CanDestroy());
    EXPECT_FALSE(fixed.CanChangeInputs());
    // Fixed inputs do not imply fixed weights; the two are gated separately.
    EXPECT_TRUE(fixed.CanSetWeights());
    EXPECT_FALSE(fixed.CanDestroy());
}
} // namespace
