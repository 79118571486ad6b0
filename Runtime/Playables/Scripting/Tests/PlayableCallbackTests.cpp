/*
 * Drives playable graphs through Evaluate and compares the lines written by the scripts' callbacks
 * with the expected ones, down to frame id, flags, delta and weights. Taking the journal also
 * empties it, so each take closes one stretch of a test and opens the next; a missing take would
 * mix earlier lines into a later check. Behaviours are bound either after the playable is made or
 * during its construction, and the two differ in whether OnPlayableCreate is heard. Destroying a
 * graph is a request that ProcessGraphCommands carries out, so the closing callbacks are looked
 * for after that call.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Scripting/Tests/PlayableBehaviourTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

// The journal's form of one callback's frame info.
std::string Frame(uint64_t id, int flags, double delta, float weight = 1.0f, float effectiveWeight = 1.0f,
    float effectiveSpeed = 1.0f)
{
    // Numbers are journalled as whole millionths, which keeps the text free of float formatting:
    // 0.25 becomes 250000 and a weight of 0.5 becomes 500000. Rounding, rather than truncating,
    // absorbs the tiny error of values such as 0.1.
    auto millionths = [](double value) { return std::to_string(std::llround(value * 1000000.0)); };
    return " id=" + std::to_string(id) + " flags=" + std::to_string(flags) + " dt=" + millionths(delta) +
           " w=" + millionths(weight) + " ew=" + millionths(effectiveWeight) + " es=" + millionths(effectiveSpeed);
}

class PlayableCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        TakePlayableJournal();
    }

    // A playable of kind 3 bound to a new behaviour of the test class, the way scripts make one.
    static Playable& AddBehaviourPlayable(PlayableGraph& graph, const char* className)
    {
        Playable* playable = CreatePlayable<Playable>(graph, kPlayableKindScript);
        // Binding after creation is what triggers OnPlayableCreate for a class that defines it, so
        // a test that wants to see frames alone takes the journal once its playables are made.
        playable->SetScriptInstance(NewTestBehaviour(className));
        return *playable;
    }
};

TEST_F(PlayableCallbackTest, AManualGraphDeliversEachCallbackAtItsMomentAndEndsOnDestruction)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    graph.SetUpdateMode(3);
    Playable& probe = AddBehaviourPlayable(graph, "ProbeBehaviour");
    probe.SetDuration(1.0);
    AddScriptOutput(graph, probe);
    // The create callback comes with the binding, before any evaluation. This take also leaves the
    // journal empty for the first frame.
    EXPECT_EQ(TakePlayableJournal(), Lines{"probe OnPlayableCreate"});
    EXPECT_FALSE(graph.IsJobSafe());

    // The clock rules: hold at the duration, speed times delta in double; every frame id is the
    // graph's counter after its increment.
    const double delta = double(0.25f);
    uint64_t id = graph.GetFrameCounter();
    double expectedTime = 0.0;
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        ++id;
        // Mirrors the playable's clock: 0.25, 0.5, 0.75, then 1.0, where the duration caps it.
        // IsDone therefore turns true in frame 3 and not before.
        expectedTime = std::fmin(expectedTime + probe.GetSpeed() * delta, 1.0);
        graph.Evaluate(delta);
        Lines expected;
        // The first evaluation also starts the graph and the playable. OnGraphStart carries no
        // frame info, while OnBehaviourPlay already has the id and delta of this frame.
        if (frame == 0)
            expected = {"probe OnGraphStart", "probe OnBehaviourPlay" + Frame(id, 1, delta)};
        expected.push_back("probe PrepareFrame" + Frame(id, 1, delta));
        // The script output's pass is an ordinary frame (no manual flag) without player data.
        expected.push_back("probe ProcessFrame" + Frame(id, 0, delta) + " data=null");
        EXPECT_EQ(TakePlayableJournal(), expected);
        EXPECT_EQ(probe.GetTime(), expectedTime);
        EXPECT_EQ(probe.IsDone(), frame == 3);
    }
    // After four increments, so this graph's counter stood at 3735928559 before the first frame
    // rather than at zero.
    EXPECT_EQ(id, 3735928563u);

    // Taken while the playable exists: `probe` must not be touched after the graph is destroyed,
    // but the handle can still be asked whether it is valid.
    const PlayableHandle handle = probe.Handle();
    scope.Forget(graph);
    scope.Manager().DestroyGraph(graph.Handle());
    // DestroyGraph alone calls no script; the callbacks come when the commands are processed.
    EXPECT_EQ(TakePlayableJournal(), Lines{});
    scope.Manager().ProcessGraphCommands();
    const Lines journal = TakePlayableJournal();
    ASSERT_EQ(journal.size(), 3u) << ::testing::PrintToString(journal);
    // The playing behaviour is paused first, then told that the graph stopped, then destroyed. The
    // pause line carries frame info, so just its start is compared.
    EXPECT_EQ(journal[0].rfind("probe OnBehaviourPause", 0), 0u) << journal[0];
    EXPECT_EQ(journal[1], "probe OnGraphStop");
    EXPECT_EQ(journal[2], "probe OnPlayableDestroy");
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(PlayableCallbackTest, ABehaviourHearsOnlyTheCallbacksItsClassDefines)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    Playable& root = AddBehaviourPlayable(graph, "ProcessOnlyBehaviour");
    Playable& silent = AddBehaviourPlayable(graph, "SilentBehaviour");
    Playable& misshapen = AddBehaviourPlayable(graph, "MisshapenBehaviour");
    ASSERT_TRUE(graph.Connect(&silent, &root, 0, -1));
    ASSERT_TRUE(graph.Connect(&misshapen, &root, 0, -1));
    AddScriptOutput(graph, root);
    // -1 records that the class was looked up and has no callbacks, unlike 0, which means no
    // lookup.
    EXPECT_EQ(silent.GetBehaviourMethodCode(), -1);
    // A class with no callbacks still keeps its graph on the main thread.
    EXPECT_FALSE(silent.IsJobSafe());
    for (int frame = 0; frame < 2; ++frame)
        graph.Evaluate(0.1);
    // OnGraphStart(string) of the misshapen class is never called with a playable.
    EXPECT_EQ(TakePlayableJournal(), (Lines{"ProcessOnly ProcessFrame", "ProcessOnly ProcessFrame"}));
}

TEST_F(PlayableCallbackTest, AThrowingCallbackIsLoggedOnceAndThePassGoesOn)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    Playable& root = AddBehaviourPlayable(graph, "ProbeBehaviour");
    Playable& throwing = AddBehaviourPlayable(graph, "ThrowingBehaviour");
    Playable& next = AddBehaviourPlayable(graph, "ProbeBehaviour");
    ASSERT_TRUE(graph.Connect(&throwing, &root, 0, -1));
    ASSERT_TRUE(graph.Connect(&next, &root, 0, -1));
    AddScriptOutput(graph, root);
    // Drops the lines written while the behaviours were bound, so the counts below belong to one
    // frame.
    TakePlayableJournal();

    // Has to exist before the evaluation whose log entries it collects.
    LogCapture capture;
    graph.Evaluate(0.5);
    int logged = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        logged += entry.message.find("prepare failed on purpose") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 1);
    const Lines journal = TakePlayableJournal();
    int throwingPrepares = 0;
    int probePrepares = 0;
    for (const std::string& line : journal)
    {
        // This class writes its line without frame info, so the whole line is compared; the
        // probe's line goes on after the name and is matched by its prefix.
        throwingPrepares += line == "Throwing PrepareFrame" ? 1 : 0;
        probePrepares += line.rfind("probe PrepareFrame", 0) == 0 ? 1 : 0;
    }
    // One line and one log entry: the callback ran before it threw and was not called again in the
    // same pass.
    EXPECT_EQ(throwingPrepares, 1);
    // The root and the input after the throwing one.
    EXPECT_EQ(probePrepares, 2);
}

TEST_F(PlayableCallbackTest, PausingTheRootPausesTheTreeOnceAndStopsItsPrepareAndProcessCalls)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    Playable& root = AddBehaviourPlayable(graph, "ProbeBehaviour");
    Playable& input = AddBehaviourPlayable(graph, "ProbeBehaviour");
    ASSERT_TRUE(graph.Connect(&input, &root, 0, -1));
    // A weight other than 1 makes the input's lines distinguishable from the root's in the
    // expected journal.
    root.SetInputWeight(0, 0.5f);
    AddScriptOutput(graph, root);
    graph.Evaluate(0.25);
    TakePlayableJournal();

    // Changing the state calls nothing by itself; the pause callbacks are delivered by the next
    // evaluation, with that frame's id.
    root.SetPlayState(0);
    EXPECT_EQ(TakePlayableJournal(), Lines{});
    const uint64_t id = graph.GetFrameCounter() + 1;
    graph.Evaluate(0.25);
    // Not playing: no advance and no prepare; the input is reached through a weight of 0.5.
    EXPECT_EQ(TakePlayableJournal(), (Lines{"probe OnBehaviourPause" + Frame(id, 1, 0.25),
                                         "probe OnBehaviourPause" + Frame(id, 1, 0.25, 0.5f, 0.5f)}));
    // Both clocks keep the 0.25 of the first evaluation, so the input stands still although just
    // the root was paused.
    EXPECT_EQ(root.GetTime(), 0.25);
    EXPECT_EQ(input.GetTime(), 0.25);
    // A further frame while paused must not repeat the pause callbacks.
    graph.Evaluate(0.25);
    EXPECT_EQ(TakePlayableJournal(), Lines{});
}

TEST_F(PlayableCallbackTest, UnbindingAndClearingTheCacheEndTheCallbacks)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    Playable& unbound = AddBehaviourPlayable(graph, "ProcessOnlyBehaviour");
    Playable& cleared = AddBehaviourPlayable(graph, "ProcessOnlyBehaviour");
    AddScriptOutput(graph, unbound);
    AddScriptOutput(graph, cleared);
    graph.Evaluate(0.1);
    EXPECT_EQ(TakePlayableJournal(), (Lines{"ProcessOnly ProcessFrame", "ProcessOnly ProcessFrame"}));

    unbound.SetScriptInstance(nullptr);
    // Unbinding resets the code to 0, and the class reported below falls back to the plain
    // playable class.
    EXPECT_EQ(unbound.GetBehaviourMethodCode(), 0);
    EXPECT_EQ(unbound.GetScriptInstance(), nullptr);
    EXPECT_EQ(unbound.GetScriptClass(), GetCoreScriptingClasses().Class(kCoreRowPlayable));
    EXPECT_EQ(cleared.GetScriptClass(), TestScriptClass("ProcessOnlyBehaviour"));
    // The old generation's code stays in the playable and names nothing any more.
    scope.Manager().ClearBehaviourMethodCache();
    graph.Evaluate(0.1);
    EXPECT_EQ(TakePlayableJournal(), Lines{});
    // The code outlives its table. As the first class looked up here it got (0 + 1) << 2 = 4, with
    // generation 0 in the low two bits; the clear moved the cache to generation 1, so the code
    // resolves to the empty table.
    EXPECT_GT(cleared.GetBehaviourMethodCode(), 0);
}

TEST_F(PlayableCallbackTest, ABehaviourBoundAtConstructionIsLookedUpWithoutOnPlayableCreate)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    // Given a class, the playable ends up with an instance of its own; given an object, as on the
    // next line, it is bound to that object. Both have their method code straight after
    // construction.
    Playable& byClass = *CreatePlayable<Playable>(graph, TestScriptClass("ProbeBehaviour"), int32_t(kPlayableKindScript));
    Playable& byObject = *CreatePlayable<Playable>(graph, NewTestBehaviour("ProbeBehaviour"), int32_t(kPlayableKindScript));
    for (Playable* playable : {&byClass, &byObject})
    {
        EXPECT_GT(playable->GetBehaviourMethodCode(), 0);
        EXPECT_NE(playable->GetScriptInstance(), nullptr);
    }
    EXPECT_NE(byClass.GetScriptInstance(), byObject.GetScriptInstance());
    EXPECT_EQ(TakePlayableJournal(), Lines{});
    // Destroyed before any start: only the destroy callback.
    scope.Forget(graph);
    scope.Manager().DestroyGraph(graph.Handle());
    scope.Manager().ProcessGraphCommands();
    // The graph was never evaluated, so there is neither a pause nor a graph stop to report.
    EXPECT_EQ(TakePlayableJournal(), (Lines{"probe OnPlayableDestroy", "probe OnPlayableDestroy"}));
}
TEST_F(PlayableCallbackTest, AnyBoundBehaviourTakesItsGraphOffTheWorkers)
{
    PlayablesTestScope scope;
    struct Case
    {
        const char* what;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*add)(PlayableGraph& graph);
    };
    const Case cases[] = {
        {"bound later, a class without callbacks",
            [](PlayableGraph& graph) { AddBehaviourPlayable(graph, "SilentBehaviour"); }},
        {"made with its class",
            [](PlayableGraph& graph) {
                CreatePlayable<Playable>(graph, TestScriptClass("ProcessOnlyBehaviour"), int32_t(kPlayableKindScript));
            }},
        {"made with its object",
            [](PlayableGraph& graph) {
                CreatePlayable<Playable>(graph, NewTestBehaviour("SilentBehaviour"), int32_t(kPlayableKindScript));
            }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Each case gets a fresh graph, so the effect of one way of binding cannot carry over into
        // the next case.
        PlayableGraph& graph = scope.NewGraph();
        CreatePlayable<Playable>(graph, kPlayableKindScript);
        // A script playable without a behaviour leaves the graph job safe, which ties the change
        // below to the bound one.
        EXPECT_TRUE(graph.IsJobSafe());
        test.add(graph);
        EXPECT_FALSE(graph.IsJobSafe());
    }
}
} // namespace
