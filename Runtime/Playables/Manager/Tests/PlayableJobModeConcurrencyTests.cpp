/*
 * Checks that preparing graphs in jobs changes nothing but the thread they run on. A large set of
 * graphs is run without workers as the reference and then with 1, 3 and 7 workers, and the copied
 * states must match exactly. The other tests cover a graph that stops being job-safe while it sits
 * on the job list, and commands queued from several workers at once. The job queue is global: a
 * test creates it, keeps its scope in an inner block so that the graphs are gone first, and then
 * destroys the queue.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// Everything a pass leaves in a playable, written only by the pass that walks its graph.
class SnapshotPlayable : public Playable
{
public:
    SnapshotPlayable() : Playable(kPlayableKindScript) {}
    void PrepareFrame(const PlayableTraversalContext& context) override
    {
        // Copied by value, since the record belongs to the output's pass and is gone when that
        // pass returns.
        m_LastFrame = *context.m_FrameData;
        ++m_Prepares;
    }
    // Packs the notices as base-4 digits, so order counts as well as number. State 1 then 0 gives
    // 2, then 2 * 4 + 1 = 9; state 0 then 1 gives 1, then 6. Adding 1 keeps a leading state 0 from
    // vanishing.
    void OnPlayStateChanged(int32_t state) override { m_Notices = m_Notices * 4 + uint64_t(state + 1); }
    bool IsJobSafe() const override { return m_JobSafe; }

    FrameData m_LastFrame{};
    int m_Prepares = 0;
    uint64_t m_Notices = 0;
    bool m_JobSafe = true;
};

// A copy of one playable's results that outlives the scope, which destroys the playables
// themselves.
struct PlayableState
{
    FrameData frame;
    double time;
    int prepares;
    uint64_t notices;
};

// Floating-point values are compared without tolerance: the same arithmetic in the same order must
// give the same bits on any thread. The job mode is compared too, so the run without workers has
// to take the job path as well.
bool SameState(const PlayableState& a, const PlayableState& b)
{
    const FrameData& x = a.frame;
    const FrameData& y = b.frame;
    return x.m_FrameID == y.m_FrameID && x.m_DeltaTime == y.m_DeltaTime && x.m_RootLocalTime == y.m_RootLocalTime &&
        x.m_SampleClock == y.m_SampleClock && x.m_SampleRate == y.m_SampleRate &&
        x.m_EffectiveWeight == y.m_EffectiveWeight && x.m_Weight == y.m_Weight &&
        x.m_EffectiveSpeed == y.m_EffectiveSpeed && x.m_EffectivePlayState == y.m_EffectivePlayState &&
        x.m_EvaluationType == y.m_EvaluationType && x.m_JobMode == y.m_JobMode && a.time == b.time &&
        a.prepares == b.prepares && a.notices == b.notices;
}

constexpr int kGraphCount = 1000;

// 1,000 job-safe graphs of a root with two inputs (one paused every third graph), prepared for five
// frames of varying length.
std::vector<PlayableState> RunJobSafeGraphs(int workers)
{
    // With 0 workers no queue is made, which gives the reference run.
    if (workers > 0)
        CreateJobQueue("Playables Test Jobs", "Playables Worker", workers);
    std::vector<PlayableState> states;
    {
        PlayablesTestScope scope;
        std::vector<SnapshotPlayable*> playables;
        for (int g = 0; g < kGraphCount; ++g)
        {
            PlayableGraph& graph = scope.NewGraph();
            graph.SetUpdateMode(kGraphUpdateGameTime);
            SnapshotPlayable* root = CreatePlayable<SnapshotPlayable>(graph);
            SnapshotPlayable* left = CreatePlayable<SnapshotPlayable>(graph);
            SnapshotPlayable* right = CreatePlayable<SnapshotPlayable>(graph);
            EXPECT_TRUE(graph.Connect(left, root, 0, -1));
            EXPECT_TRUE(graph.Connect(right, root, 0, -1));
            // Speeds go from 1.0 for graph 0 to 1.999 for graph 999, so a result that ended up in
            // the wrong graph would show.
            root->SetSpeed(1.0 + 0.001 * g);
            root->SetInputWeight(1, 0.25f);
            // Pauses the right input in graphs 0, 3, 6 and so on up to 999, 334 in all, so both
            // play states are covered.
            if (g % 3 == 0)
                right->SetPlayState(0);
            AddScriptOutput(graph, *root);
            graph.Play();
            // Three entries per graph in a fixed order: playable 7 in a failure message is the
            // left input (7 % 3 = 1) of graph 2 (7 / 3).
            playables.insert(playables.end(), {root, left, right});
        }
        scope.Manager().ProcessGraphCommands();
        // Without this check a run that fell back to the main thread would still compare equal and
        // prove nothing about jobs.
        EXPECT_EQ(scope.Manager().GetJobList(2).size(), size_t(kGraphCount));
        for (int frame = 0; frame < 5; ++frame)
        {
            // Steps of 0.01 up to 0.05, so a skipped, repeated or swapped frame changes the
            // accumulated time or the last frame record.
            PlayablesTestEnvironment::s_DeltaTime = 0.01f * float(frame + 1);
            scope.Manager().PrepareFrameUpdate();
            scope.Manager().EvaluatePhase(2);
        }
        // Read before the scope closes, while the playables still exist.
        for (const SnapshotPlayable* playable : playables)
            states.push_back({playable->m_LastFrame, playable->GetTime(), playable->m_Prepares, playable->m_Notices});
    }
    if (workers > 0)
        DestroyJobQueue();
    return states;
}

TEST(PlayableJobModeConcurrency, JobSafeGraphsPrepareTheSameOnEveryWorkerCount)
{
    // A queue left over from elsewhere would turn the reference run into a threaded one.
    ASSERT_FALSE(IsJobQueueCreated());
    const std::vector<PlayableState> inline_ = RunJobSafeGraphs(0);
    ASSERT_EQ(inline_.size(), size_t(kGraphCount * 3));
    for (int workers : {1, 3, 7})
    {
        const std::vector<PlayableState> jobs = RunJobSafeGraphs(workers);
        ASSERT_EQ(jobs.size(), inline_.size());
        for (size_t i = 0; i < jobs.size(); ++i)
            ASSERT_TRUE(SameState(jobs[i], inline_[i]))
                << "playable " << i << " on " << workers << " workers";
    }
}

TEST(PlayableJobModeConcurrency, AGraphThatMeetsAMainThreadPlayableLeavesTheJobList)
{
    CreateJobQueue("Playables Test Jobs", "Playables Worker", 3);
    {
        PlayablesTestScope scope;
        PlayableGraph& graph = scope.NewGraph();
        SnapshotPlayable* root = CreatePlayable<SnapshotPlayable>(graph);
        SnapshotPlayable* child = CreatePlayable<SnapshotPlayable>(graph);
        ASSERT_TRUE(graph.Connect(child, root, 0, -1));
        AddScriptOutput(graph, *root);
        graph.Play();
        scope.Manager().ProcessGraphCommands();
        ASSERT_EQ(scope.Manager().GetJobList(2).size(), 1u);
        // Changed after the play command was applied, so the graph is still on the job list and
        // the walk itself has to discover the change.
        child->m_JobSafe = false;
        PlayablesTestEnvironment::s_UnscaledDeltaTime = 0.1f;
        scope.Manager().PrepareFrameUpdate();
        scope.Manager().EvaluatePhase(2);
        // The job walk stopped before the child and asked for the main thread.
        EXPECT_EQ(child->m_Prepares, 0);
        EXPECT_EQ(root->m_Prepares, 1);
        EXPECT_FALSE(graph.IsJobSafe());
        // The walk does not move the graph between lists. It queues a command, which a later point
        // on the main thread applies.
        EXPECT_TRUE(scope.Manager().HasPendingCommands());
        scope.Manager().PrepareFrameUpdate();
        scope.Manager().EvaluatePhase(2);
        EXPECT_EQ(scope.Manager().GetJobList(2).size(), 0u);
        EXPECT_EQ(scope.Manager().GetMainThreadList(2).size(), 1u);
        // The graph has now moved to the main-thread list, and the child is prepared for the first
        // time, one frame late.
        EXPECT_EQ(child->m_Prepares, 1);
    }
    DestroyJobQueue();
}

TEST(PlayableJobModeConcurrency, CommandsMayBeRequestedFromWorkerThreads)
{
    CreateJobQueue("Playables Test Jobs", "Playables Worker", 3);
    {
        PlayablesTestScope scope;
        std::vector<PlayableGraphHandle> handles;
        for (int g = 0; g < 64; ++g)
            handles.push_back(scope.NewGraph().Handle());
        // Lives on this stack frame and is passed by pointer, so it has to stay in place until the
        // fence is synced.
        struct Requests
        {
            std::vector<PlayableGraphHandle>* handles;
            PlayableGraphManager* manager;
        } requests{&handles, &scope.Manager()};
        JobFence fence;
        // The lambda captures nothing, which lets it convert to a plain function pointer; its data
        // comes through userData.
        ScheduleJobForEach(fence, [](void* userData, uint32_t index) {
            Requests& r = *static_cast<Requests*>(userData);
            const PlayableGraphHandle handle = (*r.handles)[index];
            r.manager->RequestPlay(handle);
            r.manager->RequestJobSafetyCheck(handle);
            // The three requests for one handle come from one job call, in this order. Even graphs
            // must therefore end stopped and odd ones scheduled, however the calls for different
            // handles interleave.
            if (index % 2 == 0)
                r.manager->RequestStop(handle);
        }, &requests, uint32_t(handles.size()));
        // All requests have to be in the queue before it is processed, and the jobs must be done
        // with the local data.
        SyncFence(fence);
        scope.Manager().ProcessGraphCommands();
        for (size_t g = 0; g < handles.size(); ++g)
        {
            PlayableGraph* graph = ResolvePlayableGraphHandle(handles[g]);
            ASSERT_NE(graph, nullptr);
            EXPECT_EQ(scope.Manager().IsScheduled(*graph), g % 2 == 1) << g;
        }
    }
    DestroyJobQueue();
}
} // namespace
