// The director's internal calls as the runtime calls them (found by their registered names) on the
// fake runtime: the 26 names in their order, and the null-reference exception every call raises
// for a null or destroyed director after only its argument conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Playables/Director/Bindings/PlayableDirectorBindings.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

namespace
{
using Obj = ScriptingObjectPtr;
// Bound appends "::" and the member to this, so get_state is looked up as
// "QueltEngine.Playables.PlayableDirector::get_state".
constexpr const char* kDirectorClass = "QueltEngine.Playables.PlayableDirector";

// Finds a binding by its full name among those the director's registrar adds and returns it as a
// pointer to the function type Signature. The caller states that type, and the call goes through
// it, so it must match the native function's parameters and result.
template<class Signature>
Signature* Bound(const char* member)
{
    return FindRegisteredBindingAs<Signature>(&RegisterPlayableDirectorBindings, std::string(kDirectorClass) + "::" + member);
}

// One row of the table that both table-driven tests walk: the first reads only the names, the
// second runs the calls too.
struct DirectorCall
{
    const char* member;
    // A plain function pointer is enough because the lambdas in the table capture nothing. The
    // name comes in as a parameter, so a row's lambda looks up the same string that the order test
    // checks. Results are dropped, since a raising call gives none.
    void (*call)(Obj self, const char* member);
};

// Every call in registration order, each given arguments that would be accepted.
const DirectorCall kDirectorCalls[] = {
    {"get_state", [](Obj self, const char* m) { Bound<int32_t(Obj)>(m)(self); }},
    {"get_extrapolationMode", [](Obj self, const char* m) { Bound<int32_t(Obj)>(m)(self); }},
    {"set_extrapolationMode", [](Obj self, const char* m) { Bound<void(Obj, int32_t)>(m)(self, 1); }},
    {"get_timeUpdateMode", [](Obj self, const char* m) { Bound<int32_t(Obj)>(m)(self); }},
    {"set_timeUpdateMode", [](Obj self, const char* m) { Bound<void(Obj, int32_t)>(m)(self, 3); }},
    {"get_time", [](Obj self, const char* m) { Bound<double(Obj)>(m)(self); }},
    {"set_time", [](Obj self, const char* m) { Bound<void(Obj, double)>(m)(self, 0.5); }},
    {"get_initialTime", [](Obj self, const char* m) { Bound<double(Obj)>(m)(self); }},
    {"set_initialTime", [](Obj self, const char* m) { Bound<void(Obj, double)>(m)(self, 0.5); }},
    {"get_duration", [](Obj self, const char* m) { Bound<double(Obj)>(m)(self); }},
    {"Evaluate", [](Obj self, const char* m) { Bound<void(Obj)>(m)(self); }},
    {"DeferredEvaluate", [](Obj self, const char* m) { Bound<void(Obj)>(m)(self); }},
    {"SetPlayableAssetInternal", [](Obj self, const char* m) { Bound<void(Obj, Obj)>(m)(self, nullptr); }},
    {"GetPlayableAssetInternal", [](Obj self, const char* m) { Bound<Obj(Obj)>(m)(self); }},
    {"Play", [](Obj self, const char* m) { Bound<void(Obj)>(m)(self); }},
    {"Stop", [](Obj self, const char* m) { Bound<void(Obj)>(m)(self); }},
    {"StopImmediately", [](Obj self, const char* m) { Bound<void(Obj)>(m)(self); }},
    {"Pause", [](Obj self, const char* m) { Bound<void(Obj)>(m)(self); }},
    {"Resume", [](Obj self, const char* m) { Bound<void(Obj)>(m)(self); }},
    {"INTERNAL_CALL_SetReferenceValue",
        [](Obj self, const char* m) {
            // The id is passed by address, so it needs a variable that lives through the call.
            const int32_t id = 7;
            Bound<void(Obj, const int32_t*, Obj)>(m)(self, &id, nullptr);
        }},
    {"INTERNAL_CALL_GetReferenceValue",
        [](Obj self, const char* m) {
            const int32_t id = 7;
            bool valid = false;
            Bound<Obj(Obj, const int32_t*, bool*)>(m)(self, &id, &valid);
        }},
    {"INTERNAL_CALL_ClearReferenceValue",
        [](Obj self, const char* m) {
            const int32_t id = 7;
            Bound<void(Obj, const int32_t*)>(m)(self, &id);
        }},
    {"INTERNAL_CALL_InternalGetCurrentGraph",
        [](Obj self, const char* m) {
            PlayableGraphHandle graph;
            Bound<void(Obj, PlayableGraphHandle*)>(m)(self, &graph);
        }},
    {"SetGenericBinding", [](Obj self, const char* m) { Bound<void(Obj, Obj, Obj)>(m)(self, nullptr, nullptr); }},
    {"GetGenericBinding", [](Obj self, const char* m) { Bound<Obj(Obj, Obj)>(m)(self, nullptr); }},
    {"HasGenericBinding", [](Obj self, const char* m) { Bound<bool(Obj, Obj)>(m)(self, nullptr); }},
};

// Compares the registrar with the table, so adding, removing or moving a binding means changing
// both in the same way.
TEST(PlayableDirectorBindingsTest, TheRegistrarBindsTheTwentySixNamesInTheirOrder)
{
    std::vector<std::string> members;
    for (const DirectorCall& call : kDirectorCalls)
        members.push_back(call.member);
    // The count is pinned on its own: if a row and its registration were both dropped, the list
    // comparison below would still match.
    EXPECT_EQ(members.size(), 26u);
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterPlayableDirectorBindings, kDirectorClass, members));
}

// Runs each of the table's calls twice, once with a null director and once with a wrapper whose
// native object is gone.
TEST(PlayableDirectorBindingsTest, EveryCallRaisesANullReferenceForANullOrADestroyedDirector)
{
    FakeScriptingRuntime runtime;
    // This wrapper is not null itself, so a binding that only compared the managed pointer with
    // null would get past its check and fail here.
    const ScriptingObjectPtr destroyed = runtime.DestroyedWrapper(runtime.Class("QueltEngine.Playables", "PlayableDirector"));
    for (const DirectorCall& call : kDirectorCalls)
    {
        // The two traces name the member and the kind of director in a failure message, which the
        // shared expectation alone could not tell apart.
        SCOPED_TRACE(call.member);
        for (ScriptingObjectPtr self : {ScriptingObjectPtr(nullptr), destroyed})
        {
            SCOPED_TRACE(self == nullptr ? "null" : "destroyed");
            // The text is the exception's type, a colon and a blank with nothing after them, so an
            // exception that carried a message would fail.
            EXPECT_EQ(CatchManagedText([&] { call.call(self, call.member); }), "System.NullReferenceException: ");
        }
    }
    // The refusal has to arrive as an exception alone; a binding that also logged an error would
    // fail here.
    EXPECT_TRUE(runtime.TakeLoggedErrors().empty());
}

// The out handle is cleared before the director is looked for: a raising call leaves no graph
// behind in it.
TEST(PlayableDirectorBindingsTest, TheCurrentGraphIsClearedEvenWhenTheDirectorIsGone)
{
    FakeScriptingRuntime runtime;
    HandleSlot slot{};
    // The handle starts with a real slot and a nonzero number, so it can equal the null handle at
    // the end only if the binding wrote to it.
    PlayableGraphHandle graph{&slot, 12};
    const std::string raised = CatchManagedText(
        [&] { Bound<void(Obj, PlayableGraphHandle*)>("INTERNAL_CALL_InternalGetCurrentGraph")(nullptr, &graph); });
    // Both results matter: the call still raises, and the caller's handle has changed by then.
    EXPECT_EQ(raised, "System.NullReferenceException: ");
    EXPECT_EQ(graph, kNullPlayableGraphHandle);
}
} // namespace
