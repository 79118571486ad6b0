/*
 * Exercises a graph from the outside: playables are connected, outputs attached, the graph
 * evaluated, and the results read from counters, times and the journal the test playables write.
 * Destruction is checked in two steps, flagging first and then the flush that invalidates handles.
 * Evaluation tests depend on the order of calls, since a first pass also delivers play and graph
 * start notifications. Times are compared with values worked out from the deltas and speeds passed
 * in.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
constexpr const char* kNoOutputsWarning = "PlayableGraph being evaluated with no outputs. Playables will not be updated";

class PlayableGraphTest : public ::testing::Test
{
protected:
    // Before the scope: the graphs' last passes write to it when the scope destroys them.
    std::vector<std::string> m_Journal;
    PlayablesTestScope m_Scope;
    // Bound during construction from the scope, so it has to be declared after it.
    PlayableGraph& m_Graph = m_Scope.NewGraph();

    JournalPlayable& New(const char* name) { return *CreatePlayable<JournalPlayable>(m_Graph, &m_Journal, name); }
    size_t CountInJournal(const std::string& entry) const { return size_t(std::count(m_Journal.begin(), m_Journal.end(), entry)); }
};

TEST_F(PlayableGraphTest, ANewGraphHasItsDefaults)
{
    EXPECT_EQ(m_Graph.GetFrameCounter(), 3735928559u);
    EXPECT_EQ(m_Graph.GetUpdateMode(), kGraphUpdateDSPClock);
    EXPECT_EQ(m_Graph.GetTimeUpdateMode(), 2);
    EXPECT_FALSE(m_Graph.IsPlaying());
    EXPECT_TRUE(m_Graph.IsJobSafe());
    EXPECT_EQ(m_Graph.GetOutputCount(), 0);
    EXPECT_EQ(m_Graph.GetRootPlayableCount(), 0);
    EXPECT_FALSE(m_Graph.IsDone());
    // An index past the end of the outputs gives null, here with none at all.
    EXPECT_EQ(m_Graph.GetOutput(0), nullptr);
}

TEST_F(PlayableGraphTest, RootLookupsOutsideTheRangeGiveTheNullHandle)
{
    Playable& root = New("root");
    Playable& child = New("child");
    // The arguments are source, destination, output port and input index; with -1 the destination
    // gains an input, which is index 0 when it had none.
    ASSERT_TRUE(m_Graph.Connect(&child, &root, 0, -1));
    ASSERT_EQ(m_Graph.GetRootPlayableCount(), 1);
    EXPECT_EQ(ResolvePlayableHandle(m_Graph.GetRootPlayable(0)), &root);
    EXPECT_EQ(m_Graph.GetRootPlayable(-1), kNullPlayableHandle);
    EXPECT_EQ(m_Graph.GetRootPlayable(1), kNullPlayableHandle);
    // A playable whose only output was disconnected is a root at the next query.
    m_Graph.Disconnect(&root, 0);
    // Both count now: the former parent, which feeds nothing, and the child that has just lost its
    // consumer.
    EXPECT_EQ(m_Graph.GetRootPlayableCount(), 2);
}

TEST_F(PlayableGraphTest, ARefusedConnectLeavesTheSourcePortFreeWithoutAMessage)
{
    Playable& source = New("source");
    Playable& destination = New("destination");
    LogCapture capture;
    // The destination has no inputs, so index 3 does not exist. The refusal must come before
    // either side is written, otherwise the source would point at a playable that does not list
    // it.
    EXPECT_FALSE(m_Graph.Connect(&source, &destination, 0, 3));
    EXPECT_EQ(source.GetOutput(0), nullptr);
    EXPECT_EQ(destination.GetInputCount(), 0);
    EXPECT_TRUE(capture.Empty());
    // A null destination is accepted and reported as success.
    EXPECT_TRUE(m_Graph.Connect(&source, nullptr, 0, 0));
}

TEST_F(PlayableGraphTest, AConnectionThatClosesALoopIsRefused)
{
    Playable& a = New("a");
    Playable& b = New("b");
    Playable& c = New("c");
    ASSERT_TRUE(m_Graph.Connect(&b, &a, 0, -1));
    ASSERT_TRUE(m_Graph.Connect(&c, &b, 0, -1));
    // Gives the playable a free port 1, so that the refusals below are due to the loop and not to
    // a missing or occupied port.
    ASSERT_TRUE(a.SetOutputCount(2));
    // c feeds b and b feeds a, so letting a feed c would make the walk circle until its depth
    // limit. The next line tries the shortest loop, a playable feeding itself.
    EXPECT_FALSE(m_Graph.Connect(&a, &c, 1, -1));
    EXPECT_FALSE(m_Graph.Connect(&a, &a, 1, -1));
    EXPECT_EQ(a.GetOutput(1), nullptr);
    EXPECT_EQ(c.GetInputCount(), 0);
}

TEST_F(PlayableGraphTest, DisconnectReportsAnInvalidInputAndChangesNothing)
{
    Playable& parent = New("parent");
    Playable& child = New("child");
    ASSERT_TRUE(m_Graph.Connect(&child, &parent, 0, -1));
    // The only input is index 0, so these are the first index past the end and the first one below
    // the range.
    for (int32_t index : {1, -1})
    {
        LogCapture capture;
        m_Graph.Disconnect(&parent, index);
        EXPECT_TRUE(capture.Contains("Attempt to disconnect invalid input (" + std::to_string(index) + ")"));
    }
    EXPECT_EQ(parent.GetInput(0), &child);
    EXPECT_EQ(child.GetOutput(0), &parent);
}

TEST_F(PlayableGraphTest, DisconnectClearsTheChildsPortThatFeedsTheParent)
{
    // The child feeds the parent through its second output port, another playable through its first.
    Playable& parent = New("parent");
    Playable& other = New("other");
    Playable& child = New("child");
    ASSERT_TRUE(child.SetOutputCount(2));
    // Occupies port 0 with another consumer. A disconnect that cleared the child's first port,
    // instead of searching for the one that leads to the parent, would break this link and fail
    // the checks below.
    ASSERT_TRUE(m_Graph.Connect(&child, &other, 0, -1));
    ASSERT_TRUE(m_Graph.Connect(&child, &parent, 1, -1));
    m_Graph.Disconnect(&parent, 0);
    EXPECT_EQ(child.GetOutput(1), nullptr);
    EXPECT_EQ(child.GetOutput(0), &other);
    // Destroying and flushing the parent leaves nothing pointing at it.
    m_Graph.DestroyPlayable(parent.Handle());
    m_Graph.FlushPendingDestroys();
    EXPECT_EQ(child.GetOutput(1), nullptr);
    EXPECT_EQ(child.GetOutput(0), &other);
}

TEST_F(PlayableGraphTest, DestroyPlayableLeavesItsInputsAsRootsAndDestroySubgraphTakesThem)
{
    Playable& top = New("top");
    Playable& middle = New("middle");
    Playable& shared = New("shared");
    Playable& sibling = New("sibling");
    ASSERT_TRUE(m_Graph.Connect(&middle, &top, 0, -1));
    ASSERT_TRUE(shared.SetOutputCount(2));
    ASSERT_TRUE(m_Graph.Connect(&shared, &middle, 0, -1));
    ASSERT_TRUE(m_Graph.Connect(&shared, &sibling, 1, -1));

    const PlayableHandle middleHandle = middle.Handle();
    const PlayableHandle sharedHandle = shared.Handle();
    // The shared playable goes too although the sibling still uses it; the sibling's input is
    // cleared at once rather than left pointing at something about to be freed.
    m_Graph.DestroySubgraph(middleHandle);
    // Flagged and queued, still valid until the flush.
    EXPECT_TRUE(middleHandle.IsValid());
    EXPECT_TRUE(middle.IsDestroyed());
    EXPECT_TRUE(shared.IsDestroyed());
    EXPECT_EQ(sibling.GetInput(0), nullptr);
    EXPECT_EQ(top.GetInput(0), nullptr);
    m_Graph.FlushPendingDestroys();
    EXPECT_FALSE(middleHandle.IsValid());
    EXPECT_FALSE(sharedHandle.IsValid());
    // Of four playables the top and the sibling remain.
    EXPECT_EQ(m_Graph.GetPlayableCount(), 2);

    Playable& input = New("input");
    // Input index 0 of the top still exists but is empty since the middle was destroyed, so it can
    // be connected again by number.
    ASSERT_TRUE(m_Graph.Connect(&input, &top, 0, 0));
    m_Graph.DestroyPlayable(top.Handle());
    // Twice: the second entry is skipped at the flush.
    m_Graph.DestroyPlayable(top.Handle());
    m_Graph.FlushPendingDestroys();
    EXPECT_FALSE(input.IsDestroyed());
    EXPECT_EQ(input.GetOutput(0), nullptr);
    // The sibling and the released input are what is left, and neither feeds anything.
    EXPECT_EQ(m_Graph.GetRootPlayableCount(), 2);
}

TEST_F(PlayableGraphTest, EvaluateAdvancesEveryPlayableOnceEvenWhenReachedTwice)
{
    Playable& left = New("left");
    Playable& right = New("right");
    JournalPlayable& shared = New("shared");
    JournalPlayable& below = New("below");
    ASSERT_TRUE(shared.SetOutputCount(2));
    ASSERT_TRUE(m_Graph.Connect(&shared, &left, 0, -1));
    ASSERT_TRUE(m_Graph.Connect(&shared, &right, 1, -1));
    ASSERT_TRUE(m_Graph.Connect(&below, &shared, 0, -1));
    AddScriptOutput(m_Graph, left);
    AddScriptOutput(m_Graph, right);

    // Both outputs lead to the shared playable, one through each parent, so the prepare pass meets
    // it twice within one frame number. Advancing on each meeting would give 0.5 instead of 0.25,
    // and the playable below would be off by the same amount.
    m_Graph.Evaluate(0.25);
    EXPECT_EQ(m_Graph.GetFrameCounter(), 3735928560u);
    EXPECT_EQ(shared.m_Prepares, 1);
    EXPECT_EQ(below.m_Prepares, 1);
    EXPECT_DOUBLE_EQ(shared.GetTime(), 0.25);
    EXPECT_DOUBLE_EQ(below.GetTime(), 0.25);
    EXPECT_EQ(shared.m_LastPrepareFrame.m_FrameID, 3735928560u);
    EXPECT_EQ(shared.m_LastPrepareFrame.m_EvaluationType, kEvaluationManual);
    // A new evaluation has a new frame number, so everything advances again: 0.25 + 0.25 = 0.5.
    m_Graph.Evaluate(0.25);
    EXPECT_EQ(shared.m_Prepares, 2);
    EXPECT_DOUBLE_EQ(below.GetTime(), 0.5);
}

TEST_F(PlayableGraphTest, APausedPlayableUnderAPlayingRootNeitherAdvancesNorPrepares)
{
    JournalPlayable& root = New("root");
    JournalPlayable& paused = New("paused");
    JournalPlayable& below = New("below");
    ASSERT_TRUE(m_Graph.Connect(&paused, &root, 0, -1));
    ASSERT_TRUE(m_Graph.Connect(&below, &paused, 0, -1));
    AddScriptOutput(m_Graph, root);
    m_Graph.Evaluate(0.1);
    // Only this playable is paused. The one below keeps its own state of 1, but the walk combines
    // states downwards, so its effective state becomes 0 as well.
    paused.SetPlayState(0);
    m_Graph.Evaluate(0.1);
    m_Graph.Evaluate(0.1);
    // The sum of three additions of 0.1 in double arithmetic, written out because it is not
    // exactly 0.3.
    EXPECT_DOUBLE_EQ(root.GetTime(), 0.30000000000000004);
    EXPECT_DOUBLE_EQ(paused.GetTime(), 0.1);
    EXPECT_DOUBLE_EQ(below.GetTime(), 0.1);
    EXPECT_EQ(paused.m_Prepares, 1);
    EXPECT_EQ(below.m_Prepares, 1);
    // Two evaluations ran while paused but there is one entry: the notification follows the change
    // of state, not each frame spent in it.
    EXPECT_EQ(CountInJournal("paused pause"), 1u);
    EXPECT_EQ(CountInJournal("below pause"), 1u);
    EXPECT_EQ(CountInJournal("root pause"), 0u);
    // The single process comes from the first evaluation, before the pause.
    EXPECT_EQ(below.m_Processes, 1);
}

TEST_F(PlayableGraphTest, AnExplicitSetTimeHoldsThroughOnePrepare)
{
    JournalPlayable& playable = New("p");
    AddScriptOutput(m_Graph, playable);
    playable.SetTime(2.0);
    m_Graph.Evaluate(0.5);
    // The delta of 0.5 is swallowed by the first prepare after the set, so the time stays at 2.0;
    // the second evaluation then moves it to 2.5.
    EXPECT_EQ(playable.GetTime(), 2.0);
    PlayableFrameInfo info{};
    playable.BuildFrameInfo(playable.m_LastPrepareFrame, info);
    // The manual flag comes from Evaluate, the other from the explicit set, which the frame info
    // still reports after the prepare.
    EXPECT_EQ(info.m_Flags, kFrameInfoManualEvaluation | kFrameInfoTimeSetExplicitly);
    m_Graph.Evaluate(0.5);
    EXPECT_EQ(playable.GetTime(), 2.5);
}

TEST_F(PlayableGraphTest, TheWalkMultipliesWeightsAndSpeeds)
{
    JournalPlayable& root = New("root");
    JournalPlayable& child = New("child");
    root.SetSpeed(2.0);
    child.SetSpeed(1.5);
    ASSERT_TRUE(m_Graph.Connect(&child, &root, 0, -1));
    // The weight belongs to the parent's input port, not to the child, so the connection has to
    // exist first.
    root.SetInputWeight(0, 0.5f);
    AddScriptOutput(m_Graph, root);
    m_Graph.Evaluate(0.1);
    // The effective speed travels as a float, so the expected values start from float literals:
    // 2.0 for the root and 2.0 * 1.5 = 3.0 for the child.
    EXPECT_DOUBLE_EQ(root.GetTime(), double(2.0f) * 0.1);
    EXPECT_DOUBLE_EQ(child.GetTime(), double(3.0f) * 0.1);
    EXPECT_EQ(child.m_LastPrepareFrame.m_EffectiveSpeed, 3.0f);
    EXPECT_EQ(child.m_LastPrepareFrame.m_Weight, 0.5f);
    EXPECT_EQ(child.m_LastPrepareFrame.m_EffectiveWeight, 0.5f);
    EXPECT_EQ(root.m_LastPrepareFrame.m_EffectiveWeight, 1.0f);
}

TEST_F(PlayableGraphTest, EvaluateWithoutOutputsWarnsAndStillFlushes)
{
    Playable& playable = New("p");
    const PlayableHandle handle = playable.Handle();
    // Only queued here; the handle goes stale in the evaluation below, which must flush even
    // though it has nothing to update.
    m_Graph.DestroyPlayable(handle);
    LogCapture capture;
    m_Graph.Evaluate(0.5);
    EXPECT_EQ(capture.CountContaining(kNoOutputsWarning), 1u);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(m_Graph.GetPlayableCount(), 0);
}

TEST_F(PlayableGraphTest, EvaluateRunsEachFunctionOncePerPhaseOverItsOutputsInGraphOrder)
{
    // The evaluation functions are plain function pointers, so the lambdas cannot capture the
    // local vector and reach it through a static pointer. It is reset at the end because the
    // vector dies with the test.
    static std::vector<std::string>* s_Calls = nullptr;
    std::vector<std::string> calls;
    s_Calls = &calls;
    const OutputEvaluationFunction first = [](const dynamic_array<PlayableOutput*>& outputs) {
        std::string text = "first";
        for (PlayableOutput* output : outputs)
            text += " " + std::to_string(output->GetNameHash());
        s_Calls->push_back(text);
    };
    const OutputEvaluationFunction second = [](const dynamic_array<PlayableOutput*>& outputs) {
        std::string text = "second";
        for (PlayableOutput* output : outputs)
            text += " " + std::to_string(output->GetNameHash());
        s_Calls->push_back(text);
    };
    CreatePlayableOutput<TestKindOutput>(m_Graph, 1, kPlayableKindAudio, second, 4);
    CreatePlayableOutput<TestKindOutput>(m_Graph, 2, kPlayableKindAudio, first, 4);
    CreatePlayableOutput<TestKindOutput>(m_Graph, 3, kPlayableKindAudio, second, 4);
    CreatePlayableOutput<TestKindOutput>(m_Graph, 4, kPlayableKindAudio, first, 1);
    m_Graph.Evaluate(0.0);
    // Phase 1 holds only output 4. In phase 4 the function of output 1 comes first and takes
    // output 3 along in the same call, then the other function runs for output 2. Sharing a
    // function does not merge outputs 2 and 4, whose phases differ.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 4", "second 1 3", "first 2"}));
    s_Calls = nullptr;
}

TEST_F(PlayableGraphTest, OutputLookupsGoByIndexAndKind)
{
    PlayableOutput* audio = CreatePlayableOutput<TestKindOutput>(m_Graph, 1, kPlayableKindAudio);
    PlayableOutput* script = CreatePlayableOutput<ScriptPlayableOutput>(m_Graph, 2);
    PlayableOutput* audio2 = CreatePlayableOutput<TestKindOutput>(m_Graph, 3, kPlayableKindAudio);
    EXPECT_EQ(m_Graph.GetOutputCount(), 3);
    // A negative index gives the first output, unlike root lookups, where it gives the null
    // handle.
    EXPECT_EQ(m_Graph.GetOutput(-4), audio);
    EXPECT_EQ(m_Graph.GetOutput(1), script);
    EXPECT_EQ(m_Graph.GetOutput(3), nullptr);
    EXPECT_EQ(m_Graph.GetOutputCountByKind(kPlayableKindAudio), 2);
    // The index counts matching outputs only: audio index 1 is the third output of the graph.
    EXPECT_EQ(m_Graph.GetOutputByKind(kPlayableKindAudio, 1), audio2);
    EXPECT_EQ(m_Graph.GetOutputByKind(kPlayableKindAudio, 2), nullptr);
    EXPECT_EQ(m_Graph.GetOutputByKind(kPlayableKindAnimation, 0), nullptr);
}

TEST_F(PlayableGraphTest, IsDoneAsksEveryOutput)
{
    Playable& finite = New("finite");
    finite.SetDuration(1.0);
    Playable& endless = New("endless");
    AddScriptOutput(m_Graph, finite);
    ScriptPlayableOutput& second = AddScriptOutput(m_Graph, endless);
    // The first manual evaluation delivers graph start, which clears done: reach the end later.
    m_Graph.Evaluate(0.5);
    m_Graph.Evaluate(0.5);
    EXPECT_FALSE(m_Graph.IsDone());
    // The finite playable has reached 0.5 + 0.5 = 1.0, its duration, so only the second output
    // holds the graph back. An output without a source does not.
    second.SetSourcePlayable(nullptr);
    EXPECT_TRUE(m_Graph.IsDone());
}

TEST_F(PlayableGraphTest, GraphNotificationsFollowTheCommandPasses)
{
    JournalPlayable& playable = New("p");
    AddScriptOutput(m_Graph, playable);
    m_Graph.PrepareFrame(kEvaluationGraphStarted, 0, 0, 0.0, false);
    EXPECT_TRUE(playable.IsGraphStartDelivered());
    EXPECT_EQ(playable.GetLastNotifiedPlayState(), 1);
    m_Graph.PrepareFrame(kEvaluationGraphStopped, 0, 0, 0.0, false);
    EXPECT_TRUE(playable.IsGraphStopDelivered());
    // Delivering the stop also clears the start mark, so the two are not set together.
    EXPECT_FALSE(playable.IsGraphStartDelivered());
    EXPECT_EQ(playable.GetLastNotifiedPlayState(), 0);
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"p play", "p pause"}));
    EXPECT_EQ(playable.GetTime(), 0.0);
}

TEST_F(PlayableGraphTest, BroadcastPauseReachesEveryPlayable)
{
    New("a");
    New("b");
    // No outputs or connections are set up, so the broadcast cannot depend on a walk from an
    // output.
    m_Graph.BroadcastPause(true);
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"a paused", "b paused"}));
}

TEST_F(PlayableGraphTest, SchedulingRequestsFollowThePlayingFlag)
{
    m_Graph.SetTimeUpdateMode(4);
    EXPECT_EQ(m_Graph.GetTimeUpdateMode(), 4);
    m_Graph.Play();
    EXPECT_TRUE(m_Graph.IsPlaying());
    // Refused while the graph plays: the mode stays at 4.
    m_Graph.SetTimeUpdateMode(5);
    EXPECT_EQ(m_Graph.GetTimeUpdateMode(), 4);
    m_Graph.Stop();
    EXPECT_FALSE(m_Graph.IsPlaying());
    // The playing flag changed as soon as Play and Stop were called; the manager's own bookkeeping
    // is checked after it has processed the commands.
    m_Scope.Manager().ProcessGraphCommands();
    EXPECT_TRUE(m_Scope.Manager().IsIdle(m_Graph));
}
} // namespace

namespace
{
TEST_F(PlayableGraphTest, AVeryLongChainIsWalkedAndDestroyedToTheWalksDepthOnly)
{
    // Far deeper than a thread's stack holds one call per playable.
    constexpr int kChain = 100000;
    std::vector<JournalPlayable*> chain;
    chain.push_back(CreatePlayable<JournalPlayable>(m_Graph, nullptr, "link"));
    for (int i = 1; i < kChain; ++i)
    {
        chain.push_back(CreatePlayable<JournalPlayable>(m_Graph, nullptr, "link"));
        // Each new playable feeds the one before it, so the index in the vector equals the depth
        // in the walk from the front.
        ASSERT_TRUE(m_Graph.Connect(chain.back(), chain[chain.size() - 2], 0, -1));
    }
    AddScriptOutput(m_Graph, *chain.front());
    m_Graph.Evaluate(0.5);
    // The root is depth 0, so 4096 levels cover indices 0 to 4095; index 4096 is the first one
    // left out.
    EXPECT_EQ(chain[kMaxPlayableTraversalDepth - 1]->m_Prepares, 1);
    EXPECT_EQ(chain[kMaxPlayableTraversalDepth - 1]->m_Processes, 1);
    EXPECT_EQ(chain[kMaxPlayableTraversalDepth]->m_Prepares, 0);
    EXPECT_EQ(chain.back()->m_Prepares, 0);
    m_Graph.DestroySubgraph(chain.front()->Handle());
    m_Graph.FlushPendingDestroys();
    // The subgraph destroy stops at the same depth: 100000 - 4096 = 95904 playables stay. The
    // topmost survivor has lost its consumer and is the single root; the rest still hang below it.
    EXPECT_EQ(m_Graph.GetPlayableCount(), kChain - kMaxPlayableTraversalDepth);
    EXPECT_EQ(m_Graph.GetRootPlayableCount(), 1);
}
} // namespace
