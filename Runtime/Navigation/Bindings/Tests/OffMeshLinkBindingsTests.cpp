// The link calls on the scripting layer's test runtime, called through the AI module's own managed
// members as a script calls them: settings and ends reaching the component, the area setter
// making the connection at once (never for area 1), the link record's owner look-up, and a
// destroyed link raising.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Navigation/Bindings/Tests/AIModuleBindingsTest.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Makes links and separate end objects, and wraps the managed calls by argument type. The setters
// drop the answer, so their effect is checked on the native link or through a getter.
class OffMeshLinkBindingsTest : public AIModuleBindingsTest
{
protected:
    Transform& MakeEnd(const Vector3f& position) { return *MakeObject({"Transform"}, position).GetTransform(); }
    OffMeshLink& MakeLink()
    {
        // A new link has no ends yet. Tests that need them make them with MakeEnd and assign them
        // through the managed setters.
        return *ComponentOf<OffMeshLink>(MakeObject({"Transform", "OffMeshLink"}, Vector3f()));
    }
    static ManagedAnswer CallLink(const char* member, ScriptingObjectPtr link) { return Call("OffMeshLink", member, link); }
    template<class Fill>
    static ManagedAnswer CallLink(const char* member, ScriptingObjectPtr link, Fill fill)
    {
        return Call("OffMeshLink", member, link, fill);
    }
    static void SetBool(const char* member, ScriptingObjectPtr link, bool value)
    {
        // Capturing by reference is enough, because the lambda runs before this function returns.
        CallLink(member, link, [&](ManagedMethodCall& call) { call.AddBoolean(value); });
    }
    static void SetInt(const char* member, ScriptingObjectPtr link, int32_t value)
    {
        CallLink(member, link, [&](ManagedMethodCall& call) { call.AddInt(value); });
    }
    // `value` may be null, which is how a test clears an end.
    static void SetObject(const char* member, ScriptingObjectPtr link, ScriptingObjectPtr value)
    {
        CallLink(member, link, [&](ManagedMethodCall& call) { call.AddObject(value); });
    }
    // The owner a link record naming `instanceID` answers through its managed property.
    static ManagedAnswer OwnerOfRecordNaming(int32_t instanceID)
    {
        // The braces zero the whole record, so the owner's ID is the only thing the property can
        // find its answer by.
        OffMeshLinkData record{};
        record.ownerInstanceID = instanceID;
        // A value type's method takes the value itself as its receiver, not the box.
        ScriptingObjectPtr boxed = BoxScriptingValue(AIClass("OffMeshLinkData"), &record);
        return Call("OffMeshLinkData", "get_offMeshLink", static_cast<ScriptingObjectPtr>(UnboxScriptingObject(boxed)));
    }
};

TEST_F(OffMeshLinkBindingsTest, SettingsAndEndsReachTheLinkAndTheLayerIsTheArea)
{
    OffMeshLink& link = MakeLink();
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&link);
    ASSERT_NE(wrapper, nullptr);

    // The three switches do not all get the same value, so a setter writing to the wrong one can
    // show up in the reads below.
    SetBool("set_activated", wrapper, false);
    SetBool("set_biDirectional", wrapper, false);
    SetBool("set_autoUpdatePositions", wrapper, true);
    CallLink("set_costOverride", wrapper, [](ManagedMethodCall& call) { call.AddFloat(4.5f); });
    EXPECT_FALSE(link.GetActivated());
    EXPECT_FALSE(link.GetBiDirectional());
    EXPECT_TRUE(link.GetAutoUpdatePositions());
    EXPECT_EQ(link.GetCostOverride(), 4.5f);
    EXPECT_FALSE(BoolOf(CallLink("get_activated", wrapper)));
    EXPECT_FALSE(BoolOf(CallLink("get_biDirectional", wrapper)));
    EXPECT_TRUE(BoolOf(CallLink("get_autoUpdatePositions", wrapper)));
    EXPECT_EQ(FloatOf(CallLink("get_costOverride", wrapper)), 4.5f);

    // The two names are checked crosswise: 3 is written as the layer and read as the area, then 5
    // is written as the area and read as the layer. Both must therefore use one field.
    SetInt("set_navMeshLayer", wrapper, 3);
    EXPECT_EQ(link.GetArea(), 3u);
    EXPECT_EQ(IntOf(CallLink("get_area", wrapper)), 3);
    SetInt("set_area", wrapper, 5);
    EXPECT_EQ(IntOf(CallLink("get_navMeshLayer", wrapper)), 5);

    Transform& start = MakeEnd(Vector3f(1, 0, 1));
    // Kept for the check below, where the getter must return this very reference.
    ScriptingObjectPtr startWrapper = GetOrCreateManagedWrapper(&start);
    SetObject("set_startTransform", wrapper, startWrapper);
    SetObject("set_endTransform", wrapper, GetOrCreateManagedWrapper(&MakeEnd(Vector3f(3, 0, 1))));
    EXPECT_EQ(link.GetStart(), &start);
    EXPECT_EQ(CallLink("get_startTransform", wrapper).result, startWrapper) << "the Transform's own wrapper";
    // Shows that the end was set, without which the clearing below would prove nothing.
    EXPECT_NE(link.GetEnd(), nullptr);
    // A null end clears it, and reads back as null.
    SetObject("set_endTransform", wrapper, nullptr);
    EXPECT_EQ(link.GetEnd(), nullptr);
    EXPECT_EQ(CallLink("get_endTransform", wrapper).result, nullptr);
}

TEST_F(OffMeshLinkBindingsTest, AnArea1LinkStaysUnconnectedUntilTheAreaSetterMakesItsConnection)
{
    LoadFloor(2);
    OffMeshLink& link = MakeLink();
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&link);
    // Both ends are set before the area, so that the area is what keeps the link unconnected.
    SetObject("set_startTransform", wrapper, GetOrCreateManagedWrapper(&MakeEnd(Vector3f(1, 0, 1))));
    SetObject("set_endTransform", wrapper, GetOrCreateManagedWrapper(&MakeEnd(Vector3f(6, 0, 1))));
    SetInt("set_area", wrapper, 1);
    // The link gets two chances to connect, the explicit call and a manager update, so the missing
    // connection is not just a matter of timing.
    CallLink("UpdatePositions", wrapper);
    Manager().Update(0.02f);
    // A connection of 0 stands for none.
    EXPECT_EQ(link.GetConnection(), 0u) << "area 1 is never connected";
    EXPECT_FALSE(BoolOf(CallLink("get_occupied", wrapper))) << "no connection, nothing occupies it";

    // Ends and floor are unchanged since the failed attempt, and neither UpdatePositions nor an
    // update follows. The connection must come from this setter.
    SetInt("set_area", wrapper, 0);
    EXPECT_NE(link.GetConnection(), 0u) << "made at once, before any update";
    // Being connected is not the same as being occupied: no agent exists in this test to use the
    // link.
    EXPECT_FALSE(BoolOf(CallLink("get_occupied", wrapper)));
}

TEST_F(OffMeshLinkBindingsTest, ALinkRecordFindsItsOwnerOnlyWhenItsIDNamesALink)
{
    OffMeshLink& link = MakeLink();
    Transform& other = MakeEnd(Vector3f(1, 0, 1));
    EXPECT_EQ(OwnerOfRecordNaming(link.GetInstanceID()).result, GetOrCreateManagedWrapper(&link));
    // Three ways to miss: no ID, a live object of another class, and an ID taken to belong to
    // nothing. Each must give null without raising, unlike a call on a destroyed link.
    for (const int32_t id : {0, other.GetInstanceID(), 0x7ffffff0})
    {
        const ManagedAnswer answer = OwnerOfRecordNaming(id);
        EXPECT_EQ(answer.exceptionClass, "") << id;
        EXPECT_EQ(answer.result, nullptr) << id;
    }
}

TEST_F(OffMeshLinkBindingsTest, ADestroyedLinkRaisesAnEmptyNullReference)
{
    OffMeshLink& link = MakeLink();
    // Made before the link is destroyed, since afterwards the native reference may no longer be
    // used.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&link);
    Destroy(link);
    LogCapture log;
    // On a living link, area 0 and a null end are both accepted, as the tests above show. The
    // exceptions here are therefore due to the destroyed link and not to the arguments.
    const std::vector<ManagedAnswer> answers = {CallLink("get_occupied", wrapper), CallLink("UpdatePositions", wrapper),
        CallLink("set_area", wrapper, [](ManagedMethodCall& call) { call.AddInt(0); }), CallLink("get_startTransform", wrapper),
        CallLink("set_endTransform", wrapper, [](ManagedMethodCall& call) { call.AddObject(nullptr); })};
    for (const ManagedAnswer& answer : answers)
    {
        EXPECT_EQ(answer.exceptionClass, "NullReferenceException");
        EXPECT_EQ(answer.exceptionMessage, "NullReferenceException");
    }
    // The exception is the only report; nothing is logged besides.
    EXPECT_TRUE(log.Messages().empty());
}
} // namespace
