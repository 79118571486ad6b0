// The playables' internal calls as the runtime calls them (found by their registered names) on the
// fake runtime: the three handle checks over every call, and the rules of the calls that do more
// than forward.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
using P = PlayableHandle*;
using G = PlayableGraphHandle*;
using O = PlayableOutputHandle*;
using Obj = ScriptingObjectPtr;
using Str = ScriptingStringPtr;

// Drives the registered calls by name through raw function pointers, so both the registration and
// the behaviour are tested. A table pairs each call with the handle check it must make, and one
// test runs the whole table against three kinds of bad handle; the other tests set up small graphs
// and compare the state before and after. Helper playables destroy things from inside their own
// callbacks to test calls made during a walk. The signature given to this cast must match the
// bound function exactly, since the compiler cannot check it.
template<class Signature>
Signature* As(const void* function)
{
    return reinterpret_cast<Signature*>(const_cast<void*>(function));
}

// Puts the namespace in front and asks each registrar in turn, so a caller need not know which one
// holds the call: "PlayableGraph::INTERNAL_CALL_PlayInternal" is looked up as
// "QueltEngine.Playables.PlayableGraph::INTERNAL_CALL_PlayInternal". Null means that no registrar
// has it.
const void* Bound(const std::string& member)
{
    const std::string name = "QueltEngine.Playables." + member;
    for (void (*registrar)() :
         {&RegisterPlayableHandleBindings, &RegisterPlayableGraphBindings, &RegisterPlayableOutputHandleBindings})
        if (const void* function = FindRegisteredBinding(registrar, name))
            return function;
    return nullptr;
}

// What a call is given: the handle under test in its own slot, valid ones in the others.
struct Arguments
{
    PlayableHandle playable;
    PlayableGraphHandle graph;
    PlayableOutputHandle output;
    // Results have slots of their own, so a call that writes one cannot overwrite a handle that is
    // being passed in.
    PlayableHandle resultPlayable;
    PlayableGraphHandle resultGraph;
    PlayableOutputHandle resultOutput;
    // Only the call that creates a script output reads the name.
    ScriptingStringPtr name = nullptr;
};

// The first three values also serve as indexes into BadHandle::expected, so they must stay 0, 1
// and 2 in the order playable, graph, output.
enum Check
{
    kPlayableCheck,
    kGraphCheck,
    kOutputCheck,
    // For the validity queries, which have to take any bad handle without an exception.
    kNeverRaises,
    // For the call that creates a graph and so has no handle to check; the table test only looks
    // up its registration and does not run it.
    kNoCheck,
};

// One row of the table. The lambdas capture nothing, which is what lets them be stored as plain
// function pointers.
struct BindingCase
{
    // The name without the namespace, which Bound adds.
    const char* member;
    // Selects both the slot that gets the bad handle and the text expected from it.
    // DestroyOutputInternal takes a graph as well, but its row tests the output's check.
    Check check;
    // Casts the function to its own signature and calls it with the matching slots. Return values
    // are dropped, since the table test looks only at what is raised.
    void (*call)(Arguments& arguments, const void* function);
};

// Every call, in registration order, with the check that guards its first handle.
const BindingCase kBindingCases[] = {
    {"PlayableHandle::INTERNAL_CALL_GetScriptInstance", kPlayableCheck,
        [](Arguments& a, const void* f) { As<Obj(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetScriptInstance", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, Obj)>(f)(&a.playable, nullptr); }},
    {"PlayableHandle::INTERNAL_CALL_IsValidInternal", kNeverRaises,
        [](Arguments& a, const void* f) { As<bool(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_GetPlayableTypeOf", kPlayableCheck,
        [](Arguments& a, const void* f) { As<Obj(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_CanChangeInputsInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<bool(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_CanSetWeightsInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<bool(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_CanDestroyInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<bool(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_GetPlayStateInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<int32_t(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetPlayStateInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, int32_t)>(f)(&a.playable, 0); }},
    {"PlayableHandle::INTERNAL_CALL_GetSpeedInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<double(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetSpeedInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, double)>(f)(&a.playable, 0); }},
    {"PlayableHandle::INTERNAL_CALL_GetTimeInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<double(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetTimeInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, double)>(f)(&a.playable, 0); }},
    {"PlayableHandle::INTERNAL_CALL_IsDoneInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<bool(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetDoneInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, uint8_t)>(f)(&a.playable, 1); }},
    {"PlayableHandle::INTERNAL_CALL_GetDurationInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<double(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetDurationInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, double)>(f)(&a.playable, 0); }},
    {"PlayableHandle::INTERNAL_CALL_GetPropagateSetTimeInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<bool(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetPropagateSetTimeInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, uint8_t)>(f)(&a.playable, 1); }},
    {"PlayableHandle::INTERNAL_CALL_GetGraphInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, G)>(f)(&a.playable, &a.resultGraph); }},
    {"PlayableHandle::INTERNAL_CALL_GetInputCountInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<int32_t(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetInputCountInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, int32_t)>(f)(&a.playable, 0); }},
    {"PlayableHandle::INTERNAL_CALL_GetOutputCountInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<int32_t(P)>(f)(&a.playable); }},
    {"PlayableHandle::INTERNAL_CALL_SetOutputCountInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, int32_t)>(f)(&a.playable, 0); }},
    {"PlayableHandle::INTERNAL_CALL_GetInputInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, int32_t, P)>(f)(&a.playable, 0, &a.resultPlayable); }},
    {"PlayableHandle::INTERNAL_CALL_GetOutputInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, int32_t, P)>(f)(&a.playable, 0, &a.resultPlayable); }},
    {"PlayableHandle::INTERNAL_CALL_SetInputWeightFromIndexInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, int32_t, float)>(f)(&a.playable, 0, 0); }},
    {"PlayableHandle::INTERNAL_CALL_GetInputWeightFromIndexInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<float(P, int32_t)>(f)(&a.playable, 0); }},
    {"PlayableHandle::INTERNAL_CALL_SetInputWeightInternal", kPlayableCheck,
        [](Arguments& a, const void* f) { As<void(P, P, float)>(f)(&a.playable, &a.playable, 0); }},
    {"PlayableGraph::INTERNAL_CALL_IsValidInternal", kNeverRaises,
        [](Arguments& a, const void* f) { As<bool(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_CreateInternal", kNoCheck,
        [](Arguments& a, const void* f) { As<void(G)>(f)(&a.resultGraph); }},
    {"PlayableGraph::INTERNAL_CALL_IsDoneInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<bool(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_IsPlayingInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<bool(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_GetResolverInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<Obj(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_SetResolverInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G, Obj)>(f)(&a.graph, nullptr); }},
    {"PlayableGraph::INTERNAL_CALL_PlayInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_StopInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_GetPlayableCountInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<int32_t(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_GetUpdateModeInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<int32_t(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_SetUpdateModeInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G, int32_t)>(f)(&a.graph, 0); }},
    {"PlayableGraph::INTERNAL_CALL_CreateScriptOutputInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<bool(G, Str, O)>(f)(&a.graph, a.name, &a.resultOutput); }},
    {"PlayableGraph::INTERNAL_CALL_CreatePlayableHandleInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<bool(G, P)>(f)(&a.graph, &a.resultPlayable); }},
    {"PlayableGraph::INTERNAL_CALL_DestroyInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_ConnectInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<bool(G, P, int32_t, P, int32_t)>(f)(&a.graph, &a.playable, 0, &a.playable, 0); }},
    {"PlayableGraph::INTERNAL_CALL_DisconnectInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G, P, int32_t)>(f)(&a.graph, &a.playable, 0); }},
    {"PlayableGraph::INTERNAL_CALL_DestroyPlayableInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G, P)>(f)(&a.graph, &a.playable); }},
    {"PlayableGraph::INTERNAL_CALL_DestroySubgraphInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G, P)>(f)(&a.graph, &a.playable); }},
    {"PlayableGraph::INTERNAL_CALL_DestroyOutputInternal", kOutputCheck,
        [](Arguments& a, const void* f) { As<void(G, O)>(f)(&a.graph, &a.output); }},
    {"PlayableGraph::INTERNAL_CALL_EvaluateInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(G, float)>(f)(&a.graph, 0); }},
    {"PlayableGraph::INTERNAL_CALL_GetRootPlayableCountInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<int32_t(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_GetRootPlayableInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<void(int32_t, G, P)>(f)(0, &a.graph, &a.resultPlayable); }},
    {"PlayableGraph::INTERNAL_CALL_GetOutputCountInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<int32_t(G)>(f)(&a.graph); }},
    {"PlayableGraph::INTERNAL_CALL_GetOutputInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<bool(G, int32_t, O)>(f)(&a.graph, 0, &a.resultOutput); }},
    {"PlayableGraph::INTERNAL_CALL_GetOutputCountByTypeInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<int32_t(G, Obj)>(f)(&a.graph, nullptr); }},
    {"PlayableGraph::INTERNAL_CALL_GetOutputByTypeInternal", kGraphCheck,
        [](Arguments& a, const void* f) { As<bool(G, Obj, int32_t, O)>(f)(&a.graph, nullptr, 0, &a.resultOutput); }},
    {"PlayableOutputHandle::INTERNAL_CALL_IsValidInternal", kNeverRaises,
        [](Arguments& a, const void* f) { As<bool(O)>(f)(&a.output); }},
    {"PlayableOutputHandle::INTERNAL_CALL_GetPlayableOutputTypeOf", kOutputCheck,
        [](Arguments& a, const void* f) { As<Obj(O)>(f)(&a.output); }},
    {"PlayableOutputHandle::INTERNAL_CALL_GetInternalReferenceObject", kOutputCheck,
        [](Arguments& a, const void* f) { As<Obj(O)>(f)(&a.output); }},
    {"PlayableOutputHandle::INTERNAL_CALL_SetInternalReferenceObject", kOutputCheck,
        [](Arguments& a, const void* f) { As<void(O, Obj)>(f)(&a.output, nullptr); }},
    {"PlayableOutputHandle::INTERNAL_CALL_GetInternalUserData", kOutputCheck,
        [](Arguments& a, const void* f) { As<Obj(O)>(f)(&a.output); }},
    {"PlayableOutputHandle::INTERNAL_CALL_SetInternalUserData", kOutputCheck,
        [](Arguments& a, const void* f) { As<void(O, Obj)>(f)(&a.output, nullptr); }},
    {"PlayableOutputHandle::INTERNAL_CALL_GetSourcePlayableInternal", kOutputCheck,
        [](Arguments& a, const void* f) { As<void(O, P)>(f)(&a.output, &a.resultPlayable); }},
    {"PlayableOutputHandle::INTERNAL_CALL_SetSourcePlayableInternal", kOutputCheck,
        [](Arguments& a, const void* f) { As<void(O, P)>(f)(&a.output, &a.playable); }},
    {"PlayableOutputHandle::INTERNAL_CALL_GetSourceInputPortInternal", kOutputCheck,
        [](Arguments& a, const void* f) { As<int32_t(O)>(f)(&a.output); }},
    {"PlayableOutputHandle::INTERNAL_CALL_SetSourceInputPortInternal", kOutputCheck,
        [](Arguments& a, const void* f) { As<void(O, int32_t)>(f)(&a.output, 0); }},
    {"PlayableOutputHandle::INTERNAL_CALL_SetWeightInternal", kOutputCheck,
        [](Arguments& a, const void* f) { As<void(O, float)>(f)(&a.output, 0); }},
    {"PlayableOutputHandle::INTERNAL_CALL_GetWeightInternal", kOutputCheck,
        [](Arguments& a, const void* f) { As<float(O)>(f)(&a.output); }},
};

// A playable whose inputs and weights scripts may not change.
class FixedPlayable final : public Playable
{
public:
    // The traits make the script calls refuse changes to inputs and weights. The graph's own
    // Connect still works on this playable, and the weights test relies on that to give it an
    // input.
    FixedPlayable() : Playable(kPlayableKindScript) { SetTraits(kPlayableTraitInputsFixed | kPlayableTraitWeightsFixed); }
};

// A playable that, when prepared or processed, destroys itself through the script call.
class SelfDestroyingPlayable final : public Playable
{
public:
    // The flag chooses which of the two destroying calls the playable uses, so one class serves
    // both rounds of the walk test.
    explicit SelfDestroyingPlayable(bool subgraph) : Playable(kPlayableKindScript), m_Subgraph(subgraph) {}

    // Both callbacks destroy the playable, so the test does not depend on which walk gets to it
    // first.
    void PrepareFrame(const PlayableTraversalContext& context) override
    {
        (void)context;
        DestroyItself();
    }
    void ProcessFrame(int32_t outputValue, const FrameData& frameData, void* outputPointer) override
    {
        (void)outputValue;
        (void)frameData;
        (void)outputPointer;
        DestroyItself();
    }

private:
    // Runs inside a method of the very object it destroys. If the call freed the playable at once,
    // the callback would return into freed memory, which is why the destruction has to be deferred
    // during a walk.
    void DestroyItself()
    {
        // The handles are copied into locals because the bound call takes their addresses, as it
        // would for a script's values.
        PlayableGraphHandle graph = GetGraph()->Handle();
        PlayableHandle self = Handle();
        const char* member =
            m_Subgraph ? "PlayableGraph::INTERNAL_CALL_DestroySubgraphInternal" : "PlayableGraph::INTERNAL_CALL_DestroyPlayableInternal";
        As<void(G, P)>(Bound(member))(&graph, &self);
    }

    // True destroys the playable together with what is connected below it; false destroys the
    // playable alone.
    bool m_Subgraph;
};

// A playable that, when processed, destroys an output of its graph through the script call.
class OutputDestroyingPlayable final : public Playable
{
public:
    OutputDestroyingPlayable() : Playable(kPlayableKindScript) {}

    // Only the processing callback is overridden, so the destruction happens while the outputs are
    // being processed and not during preparation.
    void ProcessFrame(int32_t outputValue, const FrameData& frameData, void* outputPointer) override
    {
        (void)outputValue;
        (void)frameData;
        (void)outputPointer;
        PlayableGraphHandle graph = GetGraph()->Handle();
        As<void(G, O)>(Bound("PlayableGraph::INTERNAL_CALL_DestroyOutputInternal"))(&graph, &m_Target);
    }

    // Filled in by the test after the output has been made, because the output needs this playable
    // as its source first.
    PlayableOutputHandle m_Target;
};

// The runtime is declared before the scope, so it is built first and torn down last; the scope
// that makes the graphs never outlives it. Each test gets a new pair.
class PlayableBindingsTest : public ::testing::Test
{
protected:
    FakeScriptingRuntime m_Runtime;
    PlayablesTestScope m_Scope;
};

// Runs each row of the table with a handle that was never created, a null one and a stale one, and
// compares the exception's class and text. A new call needs a row in the table to be covered here.
TEST_F(PlayableBindingsTest, EveryCallRaisesItsCheckTextsForUncreatedNullAndStaleHandles)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    Playable& playable = *CreatePlayable<Playable>(graph, kPlayableKindScript);
    ScriptPlayableOutput& output = AddScriptOutput(graph, playable);
    // The starting set in which every argument is good; each case copies it and spoils what it
    // needs.
    Arguments valid;
    valid.playable = playable.Handle();
    valid.graph = graph.Handle();
    valid.output = output.Handle();
    valid.name = m_Runtime.NewString("out");

    // Stale handles: a destroyed graph, playable and output.
    PlayableGraph& doomedGraph = m_Scope.NewGraph();
    // The handle is copied while the graph is still alive, since the reference cannot be used once
    // the graph is destroyed.
    const PlayableGraphHandle staleGraph = doomedGraph.Handle();
    // The scope has to let go of the graph first because the test destroys it itself. The commands
    // are then processed so that the handle is stale before the table runs.
    m_Scope.Forget(doomedGraph);
    m_Scope.Manager().DestroyGraph(staleGraph);
    m_Scope.Manager().ProcessGraphCommands();
    Playable& doomedPlayable = *CreatePlayable<Playable>(graph, kPlayableKindScript);
    const PlayableHandle stalePlayable = doomedPlayable.Handle();
    graph.DestroyPlayable(stalePlayable);
    // DestroyPlayable called on the graph leaves the playable pending; the flush frees it and
    // makes the handle stale.
    graph.FlushPendingDestroys();
    ScriptPlayableOutput& doomedOutput = *CreatePlayableOutput<ScriptPlayableOutput>(graph, 0);
    const PlayableOutputHandle staleOutput = doomedOutput.Handle();
    // No flush is needed here: outside a pass the output goes at once.
    graph.DestroyOutput(staleOutput);

    // One kind of bad handle in all three handle types, with the exception each type's check must
    // raise for it.
    struct BadHandle
    {
        const char* what;
        PlayableHandle playable;
        PlayableGraphHandle graph;
        PlayableOutputHandle output;
        // The raised class and text per check: playable, graph, output.
        const char* expected[3];
    };
    // A handle that was never created holds a null pointer and version 0, and is told apart from
    // the null handle: for a playable the first raises ArgumentException and the second
    // ArgumentNullException.
    const BadHandle badHandles[] = {
        {"never created", PlayableHandle{nullptr, 0}, PlayableGraphHandle{nullptr, 0}, PlayableOutputHandle{nullptr, 0},
            {"System.ArgumentException: The playable passed as an argument is invalid. To create a valid playable, "
             "please use the appropriate Create method",
                "System.InvalidOperationException: This PlayableGraph is invalid. To create a valid PlayableGraph, "
                "please use the CreateGraph method.",
                "System.InvalidOperationException: This PlayableOutput is invalid. To create a valid PlayableOutput, "
                "please use the PlayableGraph.CreateOutput method."}},
        {"null", kNullPlayableHandle, kNullPlayableGraphHandle, kNullPlayableOutputHandle,
            {"System.ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to "
             "verify that they are valid before you use them.",
                "System.NullReferenceException: This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify "
                "that they are valid before calling methods on them.",
                "System.NullReferenceException: This PlayableOutput is null. Call IsValid() on PlayableOutputs to "
                "verify that they are valid before calling methods on them."}},
        {"stale", stalePlayable, staleGraph, staleOutput,
            {"System.InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.",
                "System.InvalidOperationException: This PlayableGraph is invalid. It may have been deleted.",
                "System.InvalidOperationException: This PlayableOutput is invalid. It may have been deleted."}},
    };

    for (const BindingCase& test : kBindingCases)
    {
        SCOPED_TRACE(test.member);
        // The lookup comes before the skip below, so even a call that is not run must be
        // registered.
        const void* function = Bound(test.member);
        // Stops the test here, because the next step would call through a null pointer.
        ASSERT_NE(function, nullptr);
        if (test.check == kNoCheck)
            continue;
        for (const BadHandle& bad : badHandles)
        {
            SCOPED_TRACE(bad.what);
            // A new copy for each bad handle, so nothing a call wrote or a previous round spoiled
            // carries over.
            Arguments arguments = valid;
            if (test.check == kNeverRaises)
            {
                // All three handles can be bad at once, since a validity query reads only its own
                // and no other check can hide the result.
                arguments.playable = bad.playable;
                arguments.graph = bad.graph;
                arguments.output = bad.output;
                const std::optional<FakeManagedException> raised = CatchManaged([&] { test.call(arguments, function); });
                // The message is read only when the expectation fails, and then there is an
                // exception to read it from.
                EXPECT_FALSE(raised.has_value()) << raised->message;
                // A query has no expected text, and its check value would be out of range as an
                // index into the expected texts.
                continue;
            }
            // Only the handle under test is bad: the others stay valid.
            switch (test.check)
            {
            case kPlayableCheck:
                arguments.playable = bad.playable;
                break;
            case kGraphCheck:
                // ConnectInternal, for example, keeps its valid playables here, so the exception
                // can only come from the graph's check.
                arguments.graph = bad.graph;
                break;
            // Only kOutputCheck gets this far; the two values without an expected text were dealt
            // with above.
            default:
                arguments.output = bad.output;
                break;
            }
            const std::optional<FakeManagedException> alone = CatchManaged([&] { test.call(arguments, function); });
            // Stops before the exception is read, as there would be nothing to read if the call
            // had not raised.
            ASSERT_TRUE(alone.has_value());
            // Builds "Namespace.Class: text". For ArgumentNullException the text is taken from the
            // parameter, because that exception's one-string constructor takes a parameter name
            // and not a message.
            const std::string text = alone->nameSpace + "." + alone->className + ": " +
                                     (alone->className == "ArgumentNullException" ? alone->parameter : alone->message);
            // The check is the index: kGraphCheck is 1, so the null graph is compared with the
            // NullReferenceException text in the middle.
            EXPECT_EQ(text, bad.expected[test.check]);
        }
    }
    // Nothing the raising calls were given changed.
    EXPECT_EQ(graph.GetPlayableCount(), 1);
    // The doomed playable and output were gone before the table ran, so one of each is left. The
    // destroying calls were given good handles next to the bad one and must have raised before
    // using them.
    EXPECT_EQ(graph.GetOutputCount(), 1);
    EXPECT_TRUE(valid.playable.IsValid());
}

// Shows the true answers, which the table test does not look at, and one false answer for a handle
// that was never created.
TEST_F(PlayableBindingsTest, ValidityQueriesAnswerWithoutRaising)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    Playable& playable = *CreatePlayable<Playable>(graph, kPlayableKindScript);
    ScriptPlayableOutput& output = AddScriptOutput(graph, playable);
    PlayableHandle playableHandle = playable.Handle();
    PlayableGraphHandle graphHandle = graph.Handle();
    PlayableOutputHandle outputHandle = output.Handle();
    EXPECT_TRUE(As<bool(P)>(Bound("PlayableHandle::INTERNAL_CALL_IsValidInternal"))(&playableHandle));
    EXPECT_TRUE(As<bool(G)>(Bound("PlayableGraph::INTERNAL_CALL_IsValidInternal"))(&graphHandle));
    EXPECT_TRUE(As<bool(O)>(Bound("PlayableOutputHandle::INTERNAL_CALL_IsValidInternal"))(&outputHandle));
    // The same handle raises in the other playable calls; here it must simply give false.
    PlayableHandle uncreated{nullptr, 0};
    EXPECT_FALSE(As<bool(P)>(Bound("PlayableHandle::INTERNAL_CALL_IsValidInternal"))(&uncreated));
}

// Covers the two kinds of refusal: a playable of another graph is refused silently, fixed inputs
// are refused with a logged error. Neither raises.
TEST_F(PlayableBindingsTest, ConnectionsStayInsideTheirGraphAndRespectFixedInputs)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    PlayableGraph& other = m_Scope.NewGraph();
    Playable& destination = *CreatePlayable<Playable>(graph, kPlayableKindScript);
    Playable& source = *CreatePlayable<Playable>(graph, kPlayableKindScript);
    Playable& foreign = *CreatePlayable<Playable>(other, kPlayableKindScript);
    Playable& fixed = *CreatePlayable<FixedPlayable>(graph);
    // The arguments are graph, source, source output port, destination and destination input port.
    // An input port of -1 adds a new input at the end.
    auto connect = As<bool(G, P, int32_t, P, int32_t)>(Bound("PlayableGraph::INTERNAL_CALL_ConnectInternal"));
    auto disconnect = As<void(G, P, int32_t)>(Bound("PlayableGraph::INTERNAL_CALL_DisconnectInternal"));
    PlayableGraphHandle graphHandle = graph.Handle();
    PlayableHandle destinationHandle = destination.Handle();
    PlayableHandle sourceHandle = source.Handle();
    PlayableHandle foreignHandle = foreign.Handle();
    PlayableHandle fixedHandle = fixed.Handle();
    PlayableHandle nullHandle = kNullPlayableHandle;

    // Starts before the first call and collects all entries from then on, so the counts below are
    // totals for the test.
    LogCapture capture;
    // Another graph's playable, on either end: refused without an exception or a message.
    EXPECT_FALSE(connect(&graphHandle, &foreignHandle, 0, &destinationHandle, -1));
    EXPECT_FALSE(connect(&graphHandle, &sourceHandle, 0, &foreignHandle, -1));
    // A refused connection must not leave an empty input behind, although -1 asked for a new one.
    EXPECT_EQ(destination.GetInputCount(), 0);
    EXPECT_EQ(foreign.GetInputCount(), 0);
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_TRUE(connect(&graphHandle, &sourceHandle, 0, &destinationHandle, -1));
    // The destination had no inputs, so -1 made input 0.
    EXPECT_EQ(destination.GetInput(0), &source);
    // A null source makes an empty input.
    EXPECT_TRUE(connect(&graphHandle, &nullHandle, 0, &destinationHandle, -1));
    // The second -1 added input 1 and left input 0 connected.
    EXPECT_EQ(destination.GetInputCount(), 2);

    EXPECT_FALSE(connect(&graphHandle, &sourceHandle, 0, &fixedHandle, -1));
    // Disconnecting returns nothing, so the log entry is the only sign that it was refused.
    disconnect(&graphHandle, &fixedHandle, 0);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // One entry from the connect and one from the disconnect; the earlier refusals and successes
    // added none.
    ASSERT_EQ(entries.size(), 2u);
    for (const CapturedLogEntry& entry : entries)
        EXPECT_EQ(entry.message, "Cannot change inputs on playables where canChangeInputs is false.");
    EXPECT_EQ(fixed.GetInputCount(), 0);
}

// Tests the rules that the calls add themselves: who may change weights, no negative counts, and a
// null handle for an index out of range.
TEST_F(PlayableBindingsTest, WeightsCountsAndPortsFollowTheirRules)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    Playable& fixed = *CreatePlayable<FixedPlayable>(graph);
    Playable& input = *CreatePlayable<Playable>(graph, kPlayableKindScript);
    // Connecting through the graph directly succeeds although the inputs are fixed, because the
    // refusal belongs to the script call. This gives the fixed playable its single input.
    ASSERT_TRUE(graph.Connect(&input, &fixed, 0, -1));
    PlayableHandle fixedHandle = fixed.Handle();
    PlayableHandle inputHandle = input.Handle();

    LogCapture capture;
    As<void(P, int32_t, float)>(Bound("PlayableHandle::INTERNAL_CALL_SetInputWeightFromIndexInternal"))(&fixedHandle, 0, 0.25f);
    // A new input starts with weight 1, and the refused 0.25 must leave it there.
    EXPECT_EQ(fixed.GetInputWeight(0), 1.0f);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Cannot change weights on playables where canSetWeights is false.");
    // By the input playable the weight changes even here.
    As<void(P, P, float)>(Bound("PlayableHandle::INTERNAL_CALL_SetInputWeightInternal"))(&fixedHandle, &inputHandle, 0.25f);
    // 0.25 is exact in binary, so comparing for equality is sound.
    EXPECT_EQ(fixed.GetInputWeight(0), 0.25f);

    auto setInputCount = As<void(P, int32_t)>(Bound("PlayableHandle::INTERNAL_CALL_SetInputCountInternal"));
    auto setOutputCount = As<void(P, int32_t)>(Bound("PlayableHandle::INTERNAL_CALL_SetOutputCountInternal"));
    // The handle is good, so the exception comes from the count alone.
    EXPECT_EQ(CatchManagedText([&] { setInputCount(&inputHandle, -1); }),
        "System.ArgumentException: Playable Input Count cannot be a negative number.");
    EXPECT_EQ(CatchManagedText([&] { setOutputCount(&inputHandle, -1); }),
        "System.ArgumentException: Playable Output Count cannot be a negative number.");
    // The connection above gave this playable one output; the refused -1 must not have changed
    // that.
    EXPECT_EQ(input.GetOutputCount(), 1);

    auto getInput = As<void(P, int32_t, P)>(Bound("PlayableHandle::INTERNAL_CALL_GetInputInternal"));
    // The playable has one input, so these are one below the range, one just past it and one far
    // past it.
    for (const int32_t index : {-1, 1, 1000})
    {
        SCOPED_TRACE(index);
        // Starts from a real handle, so a null result proves that the call wrote it and did not
        // just leave the slot alone.
        PlayableHandle result = inputHandle;
        getInput(&fixedHandle, index, &result);
        EXPECT_EQ(result, kNullPlayableHandle);
    }
    PlayableHandle result = kNullPlayableHandle;
    getInput(&fixedHandle, 0, &result);
    // Index 0 is the one good index and gives back the connected playable.
    EXPECT_EQ(result, inputHandle);

    // Unlike the other graph calls, this one takes the index before the graph.
    auto getRoot = As<void(int32_t, G, P)>(Bound("PlayableGraph::INTERNAL_CALL_GetRootPlayableInternal"));
    PlayableGraphHandle graphHandle = graph.Handle();
    // The graph has one root, so -1 and 1 lie just outside the range on either side.
    for (const int32_t index : {-1, 1})
    {
        SCOPED_TRACE(index);
        result = inputHandle;
        getRoot(index, &graphHandle, &result);
        EXPECT_EQ(result, kNullPlayableHandle);
    }
    getRoot(0, &graphHandle, &result);
    // The fixed playable is the root because nothing takes it as an input; the other playable
    // feeds it and so is not one.
    EXPECT_EQ(result, fixedHandle);
}

// Follows objects made through the script calls from creation to destruction, and checks that
// another graph's playable cannot be attached or destroyed through this graph.
TEST_F(PlayableBindingsTest, ScriptOutputsAndPlayablesMadeFromScripts)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    PlayableGraph& other = m_Scope.NewGraph();
    PlayableGraphHandle graphHandle = graph.Handle();
    auto createOutput = As<bool(G, Str, O)>(Bound("PlayableGraph::INTERNAL_CALL_CreateScriptOutputInternal"));
    PlayableOutputHandle first;
    PlayableOutputHandle second;
    PlayableOutputHandle third;
    // Two outputs share the name "deck" on purpose: a name is no unique key, and the second call
    // must make a new output.
    EXPECT_TRUE(createOutput(&graphHandle, m_Runtime.NewString("deck"), &first));
    EXPECT_TRUE(createOutput(&graphHandle, m_Runtime.NewString("deck"), &second));
    EXPECT_TRUE(createOutput(&graphHandle, m_Runtime.NewString("other"), &third));
    // Stops the test if a handle is bad, because the resolved outputs are dereferenced below.
    ASSERT_TRUE(first.IsValid() && second.IsValid() && third.IsValid());
    EXPECT_NE(first, second);
    // The output is compared by the CRC-32 of its name, so both "deck" outputs give the same hash
    // although their handles differ.
    EXPECT_EQ(ResolvePlayableOutputHandle(first)->GetNameHash(), Crc32OfText("deck"));
    EXPECT_EQ(ResolvePlayableOutputHandle(second)->GetNameHash(), Crc32OfText("deck"));
    EXPECT_EQ(ResolvePlayableOutputHandle(third)->GetNameHash(), Crc32OfText("other"));
    EXPECT_EQ(graph.GetOutputCount(), 3);

    PlayableHandle made = kNullPlayableHandle;
    EXPECT_TRUE(As<bool(G, P)>(Bound("PlayableGraph::INTERNAL_CALL_CreatePlayableHandleInternal"))(&graphHandle, &made));
    Playable* playable = ResolvePlayableHandle(made);
    // The playable is read through this pointer next, so the test cannot go on without it.
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(playable->GetKind(), kPlayableKindScript);
    EXPECT_EQ(playable->GetGraph(), &graph);

    // A source of another graph is refused; a null handle clears the source.
    Playable& foreign = *CreatePlayable<Playable>(other, kPlayableKindScript);
    PlayableHandle foreignHandle = foreign.Handle();
    PlayableHandle nullHandle = kNullPlayableHandle;
    auto setSource = As<void(O, P)>(Bound("PlayableOutputHandle::INTERNAL_CALL_SetSourcePlayableInternal"));
    auto getSource = As<void(O, P)>(Bound("PlayableOutputHandle::INTERNAL_CALL_GetSourcePlayableInternal"));
    setSource(&first, &made);
    // Comes after a good source has been set, so the check below can tell a refusal, which keeps
    // the old source, from a call that clears it.
    setSource(&first, &foreignHandle);
    PlayableHandle source = kNullPlayableHandle;
    getSource(&first, &source);
    EXPECT_EQ(source, made);
    // Clearing the source also leaves the output without a link to the playable that is destroyed
    // below.
    setSource(&first, &nullHandle);
    getSource(&first, &source);
    EXPECT_EQ(source, kNullPlayableHandle);

    // Destroying a playable from a script frees it at once.
    As<void(G, P)>(Bound("PlayableGraph::INTERNAL_CALL_DestroyPlayableInternal"))(&graphHandle, &made);
    // No flush comes before this check, unlike after the graph's own DestroyPlayable: outside a
    // walk the script call frees the playable itself.
    EXPECT_FALSE(made.IsValid());
    // The foreign playable counts in its own graph, so this one is empty.
    EXPECT_EQ(graph.GetPlayableCount(), 0);
    // A playable of another graph is left alone.
    As<void(G, P)>(Bound("PlayableGraph::INTERNAL_CALL_DestroyPlayableInternal"))(&graphHandle, &foreignHandle);
    // The handle passed was good but the graph was not its owner, so the call must do nothing.
    EXPECT_TRUE(foreignHandle.IsValid());
}
// A script that destroys a playable while the graph walks it (from its own callback) must not free
// it under the walk (the walk goes on with it afterwards): it goes at the graph's next flush.
TEST_F(PlayableBindingsTest, APlayableDestroyedDuringAWalkIsFreedOnlyAfterIt)
{
    // Runs once for each destroying call, with a new graph each time so that the counts start from
    // the same three playables.
    for (const bool subgraph : {false, true})
    {
        SCOPED_TRACE(subgraph ? "subgraph" : "playable");
        PlayableGraph& graph = m_Scope.NewGraph();
        Playable& root = *CreatePlayable<Playable>(graph, kPlayableKindScript);
        // The flag is passed on to the playable's constructor.
        Playable& prepared = *CreatePlayable<SelfDestroyingPlayable>(graph, subgraph);
        Playable& below = *CreatePlayable<Playable>(graph, kPlayableKindScript);
        ASSERT_TRUE(graph.Connect(&prepared, &root, 0, -1));
        // Builds the chain below, prepared, root, with the output on the root. The playable that
        // destroys itself sits in the middle, so the walk comes from root and still has an input
        // under it.
        ASSERT_TRUE(graph.Connect(&below, &prepared, 0, -1));
        AddScriptOutput(graph, root);
        // Taken before the evaluation, because the reference may not be used after it.
        const PlayableHandle preparedHandle = prepared.Handle();
        // The evaluation's own flush, after its walks, frees it.
        graph.Evaluate(0.1);
        // The parent's input is empty, so later walks cannot reach the destroyed playable through
        // it.
        EXPECT_EQ(root.GetInput(0), nullptr);
        // Makes sure that nothing is still pending when the handle and the count are checked.
        graph.FlushPendingDestroys();
        EXPECT_FALSE(preparedHandle.IsValid());
        // Of the three playables, destroying the subgraph takes prepared and below and leaves 1;
        // destroying the playable alone leaves root and below, which is 2.
        EXPECT_EQ(graph.GetPlayableCount(), subgraph ? 1 : 2);
    }
}
// An output a script destroys while the outputs are processed is destroyed after the pass, which
// still holds it.
TEST_F(PlayableBindingsTest, AnOutputDestroyedDuringAPassIsDestroyedAfterIt)
{
    PlayableGraph& graph = m_Scope.NewGraph();
    OutputDestroyingPlayable& root = *CreatePlayable<OutputDestroyingPlayable>(graph);
    // This output shares the root with the doomed one and must survive.
    AddScriptOutput(graph, root);
    ScriptPlayableOutput& doomed = AddScriptOutput(graph, root);
    // Can be set only now, as the handle does not exist until the output has been added. The
    // evaluation then processes the root, which destroys this output in the middle of the pass.
    root.m_Target = doomed.Handle();
    graph.Evaluate(0.1);
    // Checked without a separate flush, so the evaluation itself must have finished the
    // destruction by the time it returns.
    EXPECT_FALSE(root.m_Target.IsValid());
    // Two outputs were added and one was destroyed, so the first is left.
    EXPECT_EQ(graph.GetOutputCount(), 1);
}
} // namespace
