/*
 * Checks the parts of a graph that touch managed objects: finding outputs by their script class,
 * and how long the graph holds its resolver. Both need the test runtime, which is brought up
 * before each test, and classes are taken from the core class table by row.
 */
#include <gtest/gtest.h>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// The managed types of playables and outputs, and the resolver object, on the test runtime.
class PlayableScriptTypesTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a runtime.
    void SetUp() override { ASSERT_TRUE(EnsureTestManagedRuntime()); }

    static ScriptingClassPtr CoreClass(int row) { return GetCoreScriptingClasses().Class(row); }
};

TEST_F(PlayableScriptTypesTest, OutputsAreFoundByTheirManagedType)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    PlayableOutput* plain = CreatePlayableOutput<TestKindOutput>(graph, 1, kPlayableKindAudio);
    PlayableOutput* firstScript = CreatePlayableOutput<ScriptPlayableOutput>(graph, 2);
    PlayableOutput* secondScript = CreatePlayableOutput<ScriptPlayableOutput>(graph, 3);
    const ScriptingClassPtr scriptOutput = CoreClass(kCoreRowScriptPlayableOutput);
    const ScriptingClassPtr baseOutput = CoreClass(kCoreRowPlayableOutput);
    ASSERT_NE(scriptOutput, nullptr);
    ASSERT_NE(baseOutput, nullptr);
    // Types are matched exactly: the two script outputs are not counted under the base output
    // class, which finds only the plain one.
    EXPECT_EQ(graph.GetOutputCountByType(scriptOutput), 2);
    // The index runs over matching outputs, so 1 is the graph's third output and 2 is past the
    // end.
    EXPECT_EQ(graph.GetOutputByType(scriptOutput, 1), secondScript);
    EXPECT_EQ(graph.GetOutputByType(scriptOutput, 2), nullptr);
    EXPECT_EQ(graph.GetOutputCountByType(baseOutput), 1);
    EXPECT_EQ(graph.GetOutputByType(baseOutput, 0), plain);
    EXPECT_TRUE(firstScript->IsOfType(scriptOutput));
    EXPECT_FALSE(firstScript->IsOfType(baseOutput));
    EXPECT_TRUE(plain->IsOfType(baseOutput));
    EXPECT_FALSE(plain->IsOfType(scriptOutput));

    Playable& playable = *CreatePlayable<Playable>(graph, kPlayableKindScript);
    EXPECT_EQ(playable.GetScriptClass(), CoreClass(kCoreRowPlayable));
    EXPECT_TRUE(playable.IsOfType(CoreClass(kCoreRowPlayable)));
}

TEST_F(PlayableScriptTypesTest, TheResolverIsHeldUntilReplacedOrTheGraphIsDestroyed)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    EXPECT_EQ(graph.GetResolver(), nullptr);
    const ScriptingObjectPtr first = NewScriptingObject(CoreClass(kCoreRowPlayableBehaviour));
    const ScriptingObjectPtr second = NewScriptingObject(CoreClass(kCoreRowPlayableBehaviour));
    ASSERT_NE(first, nullptr);
    graph.SetResolver(first);
    EXPECT_EQ(graph.GetResolver(), first);
    graph.SetResolver(second);
    EXPECT_EQ(graph.GetResolver(), second);
    graph.SetResolver(nullptr);
    EXPECT_EQ(graph.GetResolver(), nullptr);
    // Destroying the graph lets the resolver go at once, before the graph itself goes.
    graph.SetResolver(first);
    // The test destroys this graph itself, so the scope gives it up first.
    scope.Forget(graph);
    scope.Manager().DestroyGraph(graph.Handle());
    // Has to be read before the commands are processed below, while the graph object still exists.
    EXPECT_EQ(graph.GetResolver(), nullptr);
    scope.Manager().ProcessGraphCommands();
}
} // namespace
