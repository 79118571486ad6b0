/*
 * Drives the graph manager by hand, with no player loop. A test makes graphs through the scope,
 * queues play, stop or mode changes on them, applies these with ProcessGraphCommands, then runs
 * frame starts, fixed steps or phases and reads the lists, counters and journal that result.
 * Requests take effect when commands are processed, so most tests come down to what holds before
 * and after that call. The fixture's journal, scope and manager are shared by the helpers, and the
 * world, rendering and device gates are static switches of the test environment.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Outputs/ScriptPlayableOutput.h"

namespace
{
// Holds what the tests share. Member order matters: members are built top to bottom and destroyed
// bottom to top, so the journal outlives the graphs that write to it.
class PlayableGraphManagerTest : public ::testing::Test
{
protected:
    // Before the scope: the graphs' last passes write to it when the scope destroys them.
    std::vector<std::string> m_Journal;
    PlayablesTestScope m_Scope;
    // Bound from m_Scope, so it has to be declared after it.
    PlayableGraphManager& m_Manager = m_Scope.Manager();

    // The playable keeps a pointer to the fixture's journal, so playables of several graphs write
    // to one list and their relative order can be checked.
    JournalPlayable& New(PlayableGraph& graph, const char* name)
    {
        return *CreatePlayable<JournalPlayable>(graph, &m_Journal, name);
    }
};

TEST_F(PlayableGraphManagerTest, PreMadePlayableSlotsAreRecycledAndThe129thIsNew)
{
    // All 129 slots are held at once. Releasing one inside the loop could hand it out again, and
    // the pre-made stock would never run out.
    std::vector<HandleSlot*> slots;
    for (int i = 0; i < 129; ++i)
        slots.push_back(m_Manager.AcquirePlayableSlot());
    // A new slot starts at version 10 and a release adds one, so 11 marks a slot that has been
    // through one acquire and release before this test.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(slots[size_t(i)]->m_Version.load(), 11u) << i;
    // The 129th request finds the 128 pre-made slots taken and gets a slot that was never
    // released, still at 10.
    EXPECT_EQ(slots[128]->m_Version.load(), 10u);
    for (HandleSlot* slot : slots)
        m_Manager.ReleasePlayableSlot(slot);
    // Graph and output slots start new.
    HandleSlot* graphSlot = m_Manager.AcquireGraphSlot();
    EXPECT_EQ(graphSlot->m_Version.load(), 10u);
    m_Manager.ReleaseGraphSlot(graphSlot);
    // Releasing raises the version from 10 to 11 and clears the target. A handle stores the
    // version it was made with, so one stamped 10 no longer matches this slot.
    EXPECT_EQ(graphSlot->m_Version.load(), 11u);
    EXPECT_EQ(graphSlot->m_Target, nullptr);
}

// Slots and port records are kept for reuse once made, so a process's first graph would grow
// "Director" for good: the pools it takes from are filled at start-up, and a first graph with an
// output and a mixer of more than three inputs (a port record of the next class) leaves the label
// as it found it once destroyed.
TEST_F(PlayableGraphManagerTest, AFirstGraphTakesItsSlotsAndPortRecordsFromThePoolsMadeAtStartUp)
{
    // Read after the fixture has built its manager, so the start-up pools are already part of the
    // baseline.
    const int64_t before = GetMemoryLabelLiveBytes(kMemDirector);
    PlayableGraph& graph = m_Scope.NewGraph();
    ScriptPlayableOutput* output = CreatePlayableOutput<ScriptPlayableOutput>(graph, 1u);
    JournalPlayable& mixer = New(graph, "mixer");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(graph.Connect(&New(graph, "leaf"), &mixer, 0, -1));
    ASSERT_TRUE(output->SetSourcePlayable(&mixer));
    // Handle() takes the output's slot on its first call. Without this line the output would never
    // draw on the slot pool and the test would miss that path.
    ASSERT_TRUE(output->Handle().IsValid());
    m_Manager.DestroyGraph(graph.Handle());
    m_Scope.Forget(graph);
    m_Manager.ProcessGraphCommands();
    m_Manager.PrepareFrameUpdate();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemDirector), before);
}

TEST_F(PlayableGraphManagerTest, AGraphPlayedAndStoppedBeforeACommandPointEndsIdle)
{
    // Play and Stop merely queue commands here: the graph is idle before the command point and
    // must be idle after it too.
    PlayableGraph& graph = m_Scope.NewGraph();
    graph.Play();
    graph.Stop();
    EXPECT_TRUE(m_Manager.IsIdle(graph));
    m_Manager.ProcessGraphCommands();
    EXPECT_TRUE(m_Manager.IsIdle(graph));
    EXPECT_FALSE(m_Manager.IsScheduled(graph));
    // Each processed command counted a frame.
    EXPECT_EQ(graph.GetFrameCounter(), kInitialGraphFrameCounter + 2);
    graph.Play();
    m_Manager.ProcessGraphCommands();
    EXPECT_TRUE(m_Manager.IsScheduled(graph));
    // The graph keeps its default time update mode and lands in phase 2. Whether it goes to the
    // main-thread or the job list is not the point here, so the two sizes are added and must give
    // 1.
    EXPECT_EQ(m_Manager.GetMainThreadList(2).size() + m_Manager.GetJobList(2).size(), 1u);
}

TEST_F(PlayableGraphManagerTest, ManualUpdateModeNeverSchedulesAndUnschedulesAPlayingGraph)
{
    // Playing and being scheduled are separate states: a manual graph plays, yet the manager
    // leaves it idle.
    PlayableGraph& manual = m_Scope.NewGraph();
    manual.SetUpdateMode(kGraphUpdateManual);
    manual.Play();
    m_Manager.ProcessGraphCommands();
    EXPECT_TRUE(manual.IsPlaying());
    EXPECT_TRUE(m_Manager.IsIdle(manual));

    PlayableGraph& playing = m_Scope.NewGraph();
    playing.Play();
    m_Manager.ProcessGraphCommands();
    ASSERT_TRUE(m_Manager.IsScheduled(playing));
    // Switching a scheduled graph to manual takes it off the schedule at the next command point
    // without stopping it.
    playing.SetUpdateMode(kGraphUpdateManual);
    m_Manager.ProcessGraphCommands();
    EXPECT_TRUE(m_Manager.IsIdle(playing));
    EXPECT_TRUE(playing.IsPlaying());
    // Going back to game time does not schedule the graph again, and neither does Play on a graph
    // that is already playing.
    playing.SetUpdateMode(kGraphUpdateGameTime);
    playing.Play();
    m_Manager.ProcessGraphCommands();
    EXPECT_TRUE(m_Manager.IsIdle(playing));
    // It takes a real stop followed by a play to get the graph scheduled again.
    playing.Stop();
    playing.Play();
    m_Manager.ProcessGraphCommands();
    EXPECT_TRUE(m_Manager.IsScheduled(playing));
}

// A playable whose job-safety question queues another job-safety check: every applied check
// queues the next one.
class RequeueingPlayable : public Playable
{
public:
    RequeueingPlayable() : Playable(kPlayableKindScript) {}
    bool IsJobSafe() const override
    {
        ++m_Questions;
        // The graph pointer is tested first because the question may be asked of a playable that
        // belongs to no graph.
        if (m_Requeue && GetGraph() != nullptr)
            GetPlayableGraphManager().RequestJobSafetyCheck(GetGraph()->Handle());
        return true;
    }
    // Mutable because IsJobSafe is const but has to count its calls.
    mutable int m_Questions = 0;
    bool m_Requeue = false;
};

TEST_F(PlayableGraphManagerTest, CommandsQueuedDuringTheTenthBatchWaitForTheNextCall)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    RequeueingPlayable& playable = *CreatePlayable<RequeueingPlayable>(graph);
    playable.m_Requeue = true;
    // One request starts the chain. Each batch applies one check, which asks one question and
    // queues the next check, so a call that stops after ten batches leaves 10 questions and one
    // command pending.
    m_Manager.RequestJobSafetyCheck(graph.Handle());
    m_Manager.ProcessGraphCommands();
    EXPECT_EQ(playable.m_Questions, 10);
    EXPECT_TRUE(m_Manager.HasPendingCommands());
    // The leftover command starts a new run of ten batches: 10 + 10 = 20 questions.
    m_Manager.ProcessGraphCommands();
    EXPECT_EQ(playable.m_Questions, 20);
    // With requeueing off, the one pending check is applied and queues nothing, so the queue
    // drains.
    playable.m_Requeue = false;
    m_Manager.ProcessGraphCommands();
    EXPECT_FALSE(m_Manager.HasPendingCommands());
}

TEST_F(PlayableGraphManagerTest, CommandsForADestroyedGraphAreDropped)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    // The scope gives up the graph because the test destroys it itself.
    m_Scope.Forget(graph);
    // Copied while the graph is alive, as the calls below still need it after the destruction.
    const PlayableGraphHandle handle = graph.Handle();
    New(graph, "p");
    m_Manager.DestroyGraph(handle);
    // The handle goes stale in DestroyGraph itself, before any command is processed.
    EXPECT_FALSE(handle.IsValid());
    // A request made with a stale handle must neither reach a graph nor stay in the queue.
    m_Manager.RequestPlay(handle);
    m_Manager.ProcessGraphCommands();
    EXPECT_FALSE(m_Manager.HasPendingCommands());
}

// One row of the gate table: the state of the three switches, the phase to run and whether the
// playable should be prepared in it.
struct GateCase
{
    const char* name;
    bool worldPlaying;
    bool renderingEnabled;
    bool deviceValid;
    // Serves both as the graph's time update mode and as the phase that is evaluated, so the graph
    // is always registered in the phase under test.
    int32_t phase;
    bool prepares;
};

// Joins the shared fixture with the parameter interface so that TEST_P bodies can use m_Scope and
// New().
class PlayableGraphManagerGateTest : public PlayableGraphManagerTest, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(PlayableGraphManagerGateTest, PhasesRunOnlyThroughTheirGates)
{
    const GateCase& row = GetParam();
    PlayableGraph& graph = m_Scope.NewGraph();
    graph.SetTimeUpdateMode(row.phase);
    graph.SetUpdateMode(kGraphUpdateGameTime);
    JournalPlayable& playable = New(graph, "p");
    AddScriptOutput(graph, playable);
    graph.Play();
    m_Manager.ProcessGraphCommands();
    // Set once the graph is scheduled, so a row that expects no prepare fails at the gate and not
    // for want of a registration.
    PlayablesTestEnvironment::s_WorldPlaying = row.worldPlaying;
    PlayablesTestEnvironment::s_RenderingEnabled = row.renderingEnabled;
    PlayablesTestEnvironment::s_DeviceValid = row.deviceValid;
    PlayablesTestEnvironment::s_DeltaTime = 0.5f;
    // Both clocks are moved for every row: a graph in phase 0 counts its frames in AdvanceTimes,
    // one in the default phase in PrepareFrameUpdate.
    m_Manager.PrepareFrameUpdate();
    m_Manager.AdvanceTimes();
    m_Manager.EvaluatePhase(row.phase);
    EXPECT_EQ(playable.m_Prepares, row.prepares ? 1 : 0);
    // Script outputs are processed in one phase alone, so a row can expect a prepare and still
    // expect no processing.
    const bool processes = row.prepares && row.phase == kScriptOutputProcessPhase;
    EXPECT_EQ(playable.m_Processes, processes ? 1 : 0);
}

// Taken together the rows say: phases 0, 2 and 5 need a playing world, while phase 6 runs without
// one but needs rendering enabled and a valid device.
INSTANTIATE_TEST_SUITE_P(Gates, PlayableGraphManagerGateTest,
    ::testing::Values(GateCase{"Phase2WhileTheWorldPlays", true, true, true, 2, true},
        GateCase{"Phase2WhileTheWorldDoesNotPlay", false, true, true, 2, false},
        GateCase{"Phase0WhileTheWorldDoesNotPlay", false, true, true, 0, false},
        GateCase{"Phase5WhileTheWorldDoesNotPlay", false, true, true, 5, false},
        GateCase{"Phase6WithRenderingDisabled", true, false, true, 6, false},
        GateCase{"Phase6WithAnInvalidDevice", true, true, false, 6, false},
        GateCase{"Phase6WhileTheWorldDoesNotPlay", false, true, true, 6, true},
        GateCase{"Phase1WhileTheWorldPlays", true, true, true, 1, true}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(PlayableGraphManagerTest, PhaseFiveFlushesAndAppliesCommandsEvenWhenGatedOff)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    JournalPlayable& playable = New(graph, "p");
    AddScriptOutput(graph, playable);
    graph.Play();
    m_Manager.ProcessGraphCommands();
    // Closes the gate of phase 5 while leaving the graph scheduled, so a prepare count of 0 at the
    // end comes from the gate.
    PlayablesTestEnvironment::s_WorldPlaying = false;
    const PlayableHandle handle = New(graph, "doomed").Handle();
    // The destruction is deferred: the handle still resolves after phase 4 and goes stale in phase
    // 5.
    graph.DestroyPlayable(handle);
    PlayableGraph& later = m_Scope.NewGraph();
    later.Play();
    // Phase 4 is the control: it neither flushes the doomed playable nor applies the queued play.
    m_Manager.EvaluatePhase(4);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_TRUE(m_Manager.IsIdle(later));
    m_Manager.EvaluatePhase(5);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(m_Manager.IsScheduled(later));
    EXPECT_EQ(playable.m_Prepares, 0);
}

TEST_F(PlayableGraphManagerTest, DeferredEvaluationsRunWhileTheWorldDoesNotPlayAndTakeRequestsMadeMeanwhile)
{
    // The first graph's playable asks for the second graph's evaluation while it is evaluated.
    class RequestingPlayable : public Playable
    {
    public:
        explicit RequestingPlayable(PlayableGraph* other) : Playable(kPlayableKindScript), m_Other(other) {}
        // Runs in the middle of RunDeferredEvaluations, so the second graph's request arrives
        // while the manager is already working through its requests.
        void PrepareFrame(const PlayableTraversalContext&) override { m_Other->RequestDeferredEvaluate(); }
        PlayableGraph* m_Other;
    };
    PlayableGraph& first = m_Scope.NewGraph();
    PlayableGraph& second = m_Scope.NewGraph();
    AddScriptOutput(first, *CreatePlayable<RequestingPlayable>(first, &second));
    JournalPlayable& target = New(second, "target");
    AddScriptOutput(second, target);
    PlayablesTestEnvironment::s_WorldPlaying = false;
    first.RequestDeferredEvaluate();
    // Asked twice on purpose. The frame counter checked at the end moves by 1, so the two requests
    // make one evaluation.
    first.RequestDeferredEvaluate();
    EXPECT_TRUE(first.IsDeferredEvaluationRequested());
    m_Manager.RunDeferredEvaluations();
    EXPECT_FALSE(first.IsDeferredEvaluationRequested());
    // The request made during the run was served in the same call; otherwise this flag would still
    // be set and target.m_Prepares would be 0.
    EXPECT_FALSE(second.IsDeferredEvaluationRequested());
    EXPECT_EQ(target.m_Prepares, 1);
    EXPECT_EQ(first.GetFrameCounter(), kInitialGraphFrameCounter + 1);
}

TEST_F(PlayableGraphManagerTest, PauseReachesOnlyScheduledGraphs)
{
    PlayableGraph& scheduled = m_Scope.NewGraph();
    PlayableGraph& idle = m_Scope.NewGraph();
    New(scheduled, "scheduled");
    New(idle, "idle");
    scheduled.Play();
    m_Manager.ProcessGraphCommands();
    // Drops whatever creation and the play command wrote, so the comparison sees the pause notice
    // alone.
    m_Journal.clear();
    m_Manager.BroadcastPause(true);
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"scheduled paused"}));
}

TEST_F(PlayableGraphManagerTest, FrameCountersAdvanceOncePerFrameOrFixedStepByPhase)
{
    PlayableGraph& frameGraph = m_Scope.NewGraph();
    PlayableGraph& fixedGraph = m_Scope.NewGraph();
    // Time update mode 0 moves the graph from the frame clock to the fixed-step clock.
    fixedGraph.SetTimeUpdateMode(0);
    frameGraph.Play();
    fixedGraph.Play();
    m_Manager.ProcessGraphCommands();
    // Read after the command point, because applying the play command counts a frame as well.
    const uint64_t frameStart = frameGraph.GetFrameCounter();
    const uint64_t fixedStart = fixedGraph.GetFrameCounter();
    m_Manager.PrepareFrameUpdate();
    // Two fixed steps within one frame: the fixed graph counts 2 and the frame graph still 1.
    m_Manager.AdvanceTimes();
    m_Manager.AdvanceTimes();
    EXPECT_EQ(frameGraph.GetFrameCounter(), frameStart + 1);
    EXPECT_EQ(fixedGraph.GetFrameCounter(), fixedStart + 2);
}

TEST_F(PlayableGraphManagerTest, ScheduledOutputsJoinTheirPhaseFunctionsInPlayOrder)
{
    PlayableGraph& first = m_Scope.NewGraph();
    PlayableGraph& second = m_Scope.NewGraph();
    PlayableOutput& a = *CreatePlayableOutput<ScriptPlayableOutput>(first, 1);
    PlayableOutput& b = *CreatePlayableOutput<ScriptPlayableOutput>(second, 2);
    // Played in the reverse of creation order, so the result tells play order from creation order:
    // b of the second graph must come first.
    second.Play();
    first.Play();
    m_Manager.ProcessGraphCommands();
    // Both outputs are processed by the same function, so phase 2 has one function entry with two
    // outputs.
    ASSERT_EQ(m_Manager.GetPhaseFunctionCount(2), 1);
    EXPECT_EQ(m_Manager.GetPhaseFunction(2, 0), &ProcessScriptOutputs);
    const dynamic_array<PlayableOutput*>& outputs = m_Manager.GetPhaseOutputs(2, 0);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], &b);
    EXPECT_EQ(outputs[1], &a);
    // A destroyed output leaves the function's list at once.
    second.DestroyOutput(b.Handle());
    // The entry is set to null and not erased, so a still has index 1 for now. The next command
    // point compacts the list and a moves to index 0.
    EXPECT_EQ(m_Manager.GetPhaseOutputs(2, 0)[0], nullptr);
    m_Manager.ProcessGraphCommands();
    ASSERT_EQ(m_Manager.GetPhaseOutputs(2, 0).size(), 1u);
    EXPECT_EQ(m_Manager.GetPhaseOutputs(2, 0)[0], &a);
}

TEST_F(PlayableGraphManagerTest, AnExhaustedPortClassIsRefilledAtTheNextFrameStartOnly)
{
    PortArrayPool& pool = m_Manager.GetPortArrayPool();
    // Leaves one record made and none in use. The refill call then settles any request raised so
    // far, so the request seen further down stems from the three acquires.
    pool.Release(pool.Acquire(2));
    pool.RefillIfRequested();
    const int32_t created = pool.GetCreatedCount(2);
    ASSERT_EQ(created, 1);
    PortArrays* first = pool.Acquire(2);
    PortArrays* second = pool.Acquire(2);
    PortArrays* third = pool.Acquire(2);
    // The first acquire takes the spare record and the other two have to make theirs: 1 + 2 = 3.
    EXPECT_EQ(pool.GetCreatedCount(2), 3);
    EXPECT_TRUE(pool.IsRefillRequested());
    m_Manager.PrepareFrameUpdate();
    EXPECT_FALSE(pool.IsRefillRequested());
    // The frame start adds three records, 3 + 3 = 6, and since 3 are in use the new ones are all
    // spare.
    EXPECT_EQ(pool.GetCreatedCount(2), 6);
    EXPECT_EQ(pool.GetInUseCount(2), 3);
    // These records were taken from the pool directly and belong to no graph, so the test has to
    // give them back itself.
    pool.Release(first);
    pool.Release(second);
    pool.Release(third);
}
} // namespace

namespace
{
TEST_F(PlayableGraphManagerTest, APauseStateChangeIsBroadcastToTheCurrentManagersGraphs)
{
    PlayableGraph& scheduled = m_Scope.NewGraph();
    New(scheduled, "scheduled");
    scheduled.Play();
    m_Manager.ProcessGraphCommands();
    m_Journal.clear();
    // The callback carries no argument, so the receiver finds out the pause state on its own.
    // Nothing is paused here, hence "resumed".
    GetCallbackRegistry().pauseStateChanged.Invoke();
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"scheduled resumed"}));
}
} // namespace

namespace
{
TEST_F(PlayableGraphManagerTest, APlayingGraphAsksForNoDeferredEvaluationWhileTheWorldPlays)
{
    PlayerLoopState& loop = GetPlayerLoopState();
    // The loop state is global, so its value is kept and put back for later tests. The checks
    // before the restore are EXPECTs, which do not leave the function early.
    const bool wasPlaying = loop.worldPlayingThisFrame;
    PlayableGraph& graph = m_Scope.NewGraph();
    graph.Play();
    struct Row
    {
        bool worldPlaying;
        bool expected;
    };
    // The refused row has to come first: a request granted in the other row would leave the flag
    // set and make the refusal impossible to see.
    for (const Row& row : {Row{true, false}, Row{false, true}})
    {
        loop.worldPlayingThisFrame = row.worldPlaying;
        graph.RequestDeferredEvaluate();
        EXPECT_EQ(graph.IsDeferredEvaluationRequested(), row.expected) << row.worldPlaying;
    }
    loop.worldPlayingThisFrame = wasPlaying;
    // Serves the request left by the second row, so none is pending when the graph goes away.
    m_Manager.RunDeferredEvaluations();
    EXPECT_FALSE(graph.IsDeferredEvaluationRequested());
}
} // namespace
