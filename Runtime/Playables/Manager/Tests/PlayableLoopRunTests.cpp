/*
 * Runs the real player loop once over one frame-driven and one fixed-step graph, and checks that
 * each is prepared once with the delta of its own clock. The engine's environment replaces the
 * test one, so the deltas come from the time manager.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/Tests/PlayerLoopTestSupport.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Manager/PlayableLoopEntries.h"

namespace
{
using PlayableLoopRunTest = PlayerLoopTest;

TEST_F(PlayableLoopRunTest, TheRealLoopPreparesFixedAndFrameGraphsWithTheTimeManagersClocks)
{
    // Declared outside the block, so it is still there when the scope and its graphs go.
    std::vector<std::string> journal;
    // The playing flag is global; it is kept here and restored at the end.
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    {
        PlayablesTestScope scope;
        scope.Manager().SetEnvironment(GetEnginePlayableManagerEnvironment());
        InstallPlayableLoopEntries();

        PlayableGraph& frameGraph = scope.NewGraph();
        JournalPlayable& framePlayable = *CreatePlayable<JournalPlayable>(frameGraph, &journal, "frame");
        AddScriptOutput(frameGraph, framePlayable);
        frameGraph.SetUpdateMode(kGraphUpdateUnscaledGameTime);
        frameGraph.Play();

        PlayableGraph& fixedGraph = scope.NewGraph();
        JournalPlayable& fixedPlayable = *CreatePlayable<JournalPlayable>(fixedGraph, &journal, "fixed");
        AddScriptOutput(fixedGraph, fixedPlayable);
        fixedGraph.SetUpdateMode(kGraphUpdateGameTime);
        // Puts this graph on the fixed-step clock, while the other keeps the default frame phase.
        fixedGraph.SetTimeUpdateMode(0);
        fixedGraph.Play();

        // Exactly one fixed step is due, which is what makes a count of one prepare right for the
        // fixed graph.
        const TimeManager& time = InstallTimeManagerWithDueFixedSteps(1);
        PlayerLoop();
        // The play commands apply at the first phase point, phase 0 of the fixed step, before it
        // prepares: both graphs run in this frame, each once.
        EXPECT_TRUE(scope.Manager().IsScheduled(frameGraph));
        EXPECT_TRUE(scope.Manager().IsScheduled(fixedGraph));
        EXPECT_EQ(fixedPlayable.m_Prepares, 1);
        // The expected value is widened to double in the same way as the clock's value, so exact
        // equality can be asked for.
        EXPECT_EQ(fixedPlayable.m_LastPrepareFrame.m_DeltaTime, double(time.GetFixedDeltaTime()));
        EXPECT_EQ(framePlayable.m_Prepares, 1);
        EXPECT_EQ(framePlayable.m_LastPrepareFrame.m_DeltaTime, double(time.GetUnscaledDeltaTime()));
        EXPECT_EQ(framePlayable.m_Processes, 1);
        // The scope has to let go of both graphs, because the test destroys them itself below.
        scope.Forget(frameGraph);
        scope.Forget(fixedGraph);
        scope.Manager().DestroyGraph(frameGraph.Handle());
        scope.Manager().DestroyGraph(fixedGraph.Handle());
        scope.Manager().ProcessGraphCommands();
    }
    SetWorldPlaying(wasPlaying);
}
} // namespace
