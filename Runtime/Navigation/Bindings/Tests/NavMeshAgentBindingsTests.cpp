// The agent and path calls on the scripting layer's test runtime, called through the AI module's
// own managed members as a script calls them: values reaching the agent, a destroyed agent and
// null path arguments raising, the guards' texts, and paths computed, read and disposed (twice,
// as a Dispose and the finalizer would) through the bindings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Navigation/Bindings/Tests/AIModuleBindingsTest.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Components/Tests/NavComponentTest.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"

namespace
{
// The whole log text is compared word for word, quotes around Resume included, so a change to the
// guard's wording has to be made here too.
constexpr const char* kResumeGuard = "\"Resume\" can only be called on an active agent that has been placed on a NavMesh.";

// Adds shorthands for calls on the NavMeshAgent class. Path calls in these tests go through the
// inherited Call with the class name "NavMeshPath" instead.
class NavMeshAgentBindingsTest : public AIModuleBindingsTest
{
protected:
    static ManagedAnswer CallAgent(const char* member, ScriptingObjectPtr agent)
    {
        return Call("NavMeshAgent", member, agent);
    }
    // For members that take arguments: fill gets the pending call and must add them in the managed
    // member's parameter order.
    template<class Fill>
    static ManagedAnswer CallAgent(const char* member, ScriptingObjectPtr agent, Fill fill)
    {
        return Call("NavMeshAgent", member, agent, fill);
    }
};

TEST_F(NavMeshAgentBindingsTest, SettersAndGettersReachTheAgentAndTheAreaMaskIsTheWalkableMask)
{
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&agent);
    // Each later call uses this wrapper as its target, so a null one ends the test here.
    ASSERT_NE(wrapper, nullptr);

    // 5.5 has an exact binary form, so the value can be compared with plain equality after
    // crossing in both directions.
    CallAgent("set_speed", wrapper, [](ManagedMethodCall& call) { call.AddFloat(5.5f); });
    EXPECT_EQ(agent.GetSpeed(), 5.5f);
    EXPECT_EQ(FloatOf(CallAgent("get_speed", wrapper)), 5.5f);

    // The mask is written under one name and read under the other, here and again below in
    // reverse, which shows that both names share one value. 5 sets bits 0 and 2.
    CallAgent("set_areaMask", wrapper, [](ManagedMethodCall& call) { call.AddInt(5); });
    EXPECT_EQ(agent.GetWalkableMask(), 5u);
    EXPECT_EQ(IntOf(CallAgent("get_walkableMask", wrapper)), 5);
    // All areas: the mask's high bit survives the signed integer scripts see.
    CallAgent("set_walkableMask", wrapper, [](ManagedMethodCall& call) { call.AddInt(-1); });
    EXPECT_EQ(agent.GetWalkableMask(), 0xffffffffu);
    EXPECT_EQ(IntOf(CallAgent("get_areaMask", wrapper)), -1);

    // The rotation and up-axis switches each keep to their own bit.
    CallAgent("set_updateRotation", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(false); });
    EXPECT_FALSE(BoolOf(CallAgent("get_updateRotation", wrapper)));
    EXPECT_TRUE(BoolOf(CallAgent("get_updateUpAxis", wrapper)));
    EXPECT_TRUE(BoolOf(CallAgent("get_updatePosition", wrapper)));
}

TEST_F(NavMeshAgentBindingsTest, ADestroyedAgentRaisesAnEmptyNullReferenceAndNullPathsRaiseWithNull)
{
    // The agent stays alive through the loop, so only the null path can cause these exceptions.
    // The ": (null)" ending tells a null argument from a destroyed object, whose message is the
    // bare class name.
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&agent);
    ScriptingObjectPtr path = NewPath();
    for (const char* member : {"SetPath", "CopyPathTo"})
    {
        const ManagedAnswer answer = CallAgent(member, wrapper, [](ManagedMethodCall& call) { call.AddObject(nullptr); });
        EXPECT_EQ(answer.exceptionClass, "NullReferenceException") << member;
        EXPECT_EQ(answer.exceptionMessage, "NullReferenceException: (null)") << member;
    }
    // The path is live here, and only the results array is null.
    const ManagedAnswer nullArray = Call("NavMeshPath", "GetCornersNonAlloc", path, [](ManagedMethodCall& call) { call.AddObject(nullptr); });
    EXPECT_EQ(nullArray.exceptionClass, "NullReferenceException");
    EXPECT_EQ(nullArray.exceptionMessage, "NullReferenceException: (null)");

    // From here on the agent reference dangles and only the managed wrapper may be used. It
    // outlives the native agent, as a script's own reference would.
    Destroy(agent);
    // Capturing starts after the destruction, so only messages from the calls below count.
    LogCapture log;
    const ManagedAnswer speed = CallAgent("get_speed", wrapper);
    EXPECT_EQ(speed.exceptionClass, "NullReferenceException");
    EXPECT_EQ(speed.exceptionMessage, "NullReferenceException");
    const ManagedAnswer setter = CallAgent("set_speed", wrapper, [](ManagedMethodCall& call) { call.AddFloat(1.0f); });
    EXPECT_EQ(setter.exceptionClass, "NullReferenceException");
    // The path argument is checked first, and a live path against a destroyed agent raises for the agent.
    const ManagedAnswer setPath = CallAgent("SetPath", wrapper, [&](ManagedMethodCall& call) { call.AddObject(path); });
    EXPECT_EQ(setPath.exceptionClass, "NullReferenceException");
    EXPECT_EQ(setPath.exceptionMessage, "NullReferenceException");
    EXPECT_TRUE(log.Messages().empty());
    DisposePath(path);
}

TEST_F(NavMeshAgentBindingsTest, WithoutACrowdAgentResumingReportsTheGuardAndTheAgentIsOffTheMesh)
{
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&agent);
    // No floor has been loaded, so there is no mesh to place the agent on.
    EXPECT_FALSE(BoolOf(CallAgent("get_isOnNavMesh", wrapper)));
    LogCapture log;
    // Setting isStopped to false is the resume request. The list compared below has one entry, so
    // a second message would fail the test as well.
    CallAgent("set_isStopped", wrapper, [](ManagedMethodCall& call) { call.AddBoolean(false); });
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kResumeGuard});
}

TEST_F(NavMeshAgentBindingsTest, APathComputedThroughTheBindingsReadsItsCornersAndDisposingTwiceLeavesItEmpty)
{
    // The floor comes before the agent, because the agent is expected to be on the mesh with no
    // manager update in between. It has to cover both (1, 1) and (7, 3).
    LoadFloor(2);
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&agent);
    ASSERT_TRUE(BoolOf(CallAgent("get_isOnNavMesh", wrapper)));
    ScriptingObjectPtr path = NewPath();
    // Status 2 means invalid and 0 means complete.
    EXPECT_EQ(IntOf(Call("NavMeshPath", "get_status", path)), 2) << "a new path is invalid";

    // One NaN coordinate is enough for the target to be refused.
    Vector3f nowhere(std::numeric_limits<float>::quiet_NaN(), 0, 1);
    // Both calls fill the same path object, so the later success also shows that a refused call
    // leaves the path usable. The target is a non-const reference because its address is handed to
    // the call.
    const auto calculate = [&](Vector3f& target) {
        return BoolOf(CallAgent("CalculatePath", wrapper, [&](ManagedMethodCall& call) {
            call.AddStruct(&target);
            call.AddObject(path);
        }));
    };
    {
        LogCapture log;
        EXPECT_FALSE(calculate(nowhere));
        EXPECT_TRUE(log.Messages().empty()) << "a NaN target is refused in silence";
    }

    Vector3f target(7, 0, 3);
    ASSERT_TRUE(calculate(target));
    EXPECT_EQ(IntOf(Call("NavMeshPath", "get_status", path)), 0);
    const ManagedAnswer corners = Call("NavMeshPath", "get_corners", path);
    // A call's result is a plain object pointer, so an array result has to be cast before its
    // length or elements are read.
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(corners.result);
    // A path has at least its start and its end. The assertion also keeps the reads of first[0]
    // and first[count - 1] inside the array.
    ASSERT_GE(GetScriptingArrayLength(array), 2);
    const int32_t count = GetScriptingArrayLength(array);
    // The elements lie one after another, so the pointer to element 0 serves as the base for all
    // of them.
    const auto* first = static_cast<const Vector3f*>(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f)));
    EXPECT_NEAR(first[0].x, 1.0f, 1e-3f);
    EXPECT_NEAR(first[count - 1].x, 7.0f, 1e-3f);
    EXPECT_NEAR(first[count - 1].z, 3.0f, 1e-3f);

    // Room for one corner is too little for any path; room for all of them takes them all.
    for (const auto& [length, written] : {std::pair{1u, 0}, std::pair{uint32_t(count) + 3, count}})
    {
        // The element class comes from the corners array itself, so both arrays hold the same
        // managed vector type.
        ScriptingArrayPtr results = NewScriptingArray(GetScriptingArrayElementClass(array), sizeof(Vector3f), length);
        EXPECT_EQ(IntOf(Call("NavMeshPath", "GetCornersNonAlloc", path,
                      [&](ManagedMethodCall& call) { call.AddObject(reinterpret_cast<ScriptingObjectPtr>(results)); })),
            written)
            << "room for " << length;
    }

    // Disposed twice (a Dispose, then the finalizer): freed once, then read as an empty invalid path.
    DisposePath(path);
    DisposePath(path);
    // The null native pointer marks the path as disposed. The calls below still have to answer
    // through the wrapper without raising.
    EXPECT_EQ(GetWrapperNativePointer(path), nullptr);
    EXPECT_EQ(IntOf(Call("NavMeshPath", "get_status", path)), 2);
    Call("NavMeshPath", "ClearCorners", path);
    EXPECT_EQ(GetScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(Call("NavMeshPath", "get_corners", path).result)), 0);
}
// The link record crosses as a 40-byte value returned through the runtime's hidden result
// pointer, and vectors through ref and out pointers.
TEST_F(NavMeshAgentBindingsTest, TheLinkAheadAndTheDestinationCrossAsValues)
{
    // Two floors with a gap from x 4 to 8; only the link joins them.
    LoadTiles({0, 2});
    // Each end stands half a metre inside its floor: 3.5 on the floor from 0 to 4, and 8.5 on the
    // one from 8 to 12.
    Transform& from = *MakeObject({"Transform"}, Vector3f(3.5f, 0, 2)).GetTransform();
    Transform& to = *MakeObject({"Transform"}, Vector3f(8.5f, 0, 2)).GetTransform();
    auto* link = ComponentOf<OffMeshLink>(MakeObject({"Transform", "OffMeshLink"}, Vector3f()));
    link->SetStart(&from);
    link->SetEnd(&to);
    // This must follow the two setters, so that the link is placed from both transforms.
    link->UpdatePositions();
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 2));
    Manager().Update(0.02f);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&agent);

    // The record arrives boxed. It is copied out at once, so the caller holds no pointer into the
    // managed object, and a null result becomes an empty record, not a crash.
    const auto linkData = [&](const char* member) {
        const ManagedAnswer answer = CallAgent(member, wrapper);
        EXPECT_EQ(answer.exceptionClass, "") << member;
        return answer.result != nullptr ? *static_cast<const OffMeshLinkData*>(UnboxScriptingObject(answer.result)) : OffMeshLinkData{};
    };
    EXPECT_EQ(linkData("get_nextOffMeshLinkData").valid, 0) << "no path yet";

    Vector3f target(11, 0, 2);
    ASSERT_TRUE(BoolOf(CallAgent("SetDestination", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&target); })));
    // The destination is only a request until the manager updates, so the link ahead is read after
    // this step.
    Manager().Update(0.02f);
    const ManagedAnswer destination = CallAgent("get_destination", wrapper);
    const Vector3f reached = *static_cast<const Vector3f*>(UnboxScriptingObject(destination.result));
    EXPECT_NEAR(reached.x, 11.0f, 1e-3f);
    EXPECT_NEAR(reached.z, 2.0f, 1e-3f);

    const OffMeshLinkData ahead = linkData("get_nextOffMeshLinkData");
    EXPECT_EQ(ahead.valid, 1);
    EXPECT_EQ(ahead.activated, 1);
    // The owner is the link component's ID, not that of its game object.
    EXPECT_EQ(ahead.ownerInstanceID, link->GetInstanceID());
    EXPECT_NEAR(ahead.startPosition.x, 3.5f, 1e-4f);
    EXPECT_NEAR(ahead.endPosition.x, 8.5f, 1e-4f);
    // One step of 0.02 s leaves the agent near x 1, well short of the link's start at 3.5.
    EXPECT_EQ(linkData("get_currentOffMeshLinkData").valid, 0) << "not on the link yet";
}
} // namespace
