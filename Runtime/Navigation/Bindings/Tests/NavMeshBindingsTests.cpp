// The NavMeshData and NavMesh calls on the scripting layer's test runtime, called through the AI
// module's own managed members: the path filters' costs (the given ones, unit costs past them and
// the project's), agent-type look-ups for unknown IDs, the data's stored pose against its loaded
// surface, the triangulation with and without a mesh, and null and destroyed arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/Bindings/Tests/AIModuleBindingsTest.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshQueryResults.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"

namespace
{
// Adds calls on the static NavMesh class and, for the tests that ask for them, project settings
// that the fixture owns and removes again.
class NavMeshBindingsTest : public AIModuleBindingsTest
{
protected:
    void TearDown() override
    {
        // Tests that never install settings leave the pointer null and skip this part.
        if (m_Settings != nullptr)
        {
            // The table entry is cleared before the object is destroyed, so the global table never
            // points at a freed manager.
            SetGlobalManagerByIndex(kGlobalManagerNavMeshProjectSettings, nullptr);
            DestroyObjectInstance(m_Settings);
        }
        // The base class is torn down last, after the fixture's own object is gone.
        AIModuleBindingsTest::TearDown();
    }

    // The project's settings as a new project has them (areas 0..2 named, one agent type).
    NavMeshProjectSettings& InstallProjectSettings()
    {
        // The fixture keeps the only pointer it destroys by, so this should be called once per
        // test. A second call would overwrite the first object's pointer.
        m_Settings = static_cast<NavMeshProjectSettings*>(CreateObjectOfType(NavMeshProjectSettings::GetClassTypeRecord()));
        m_Settings->Reset();
        // The table's types are filled in before the manager is stored, and the check on the next
        // line would report a refused store.
        FillGlobalManagerTableTypes();
        EXPECT_TRUE(SetGlobalManagerByIndex(kGlobalManagerNavMeshProjectSettings, m_Settings));
        return *m_Settings;
    }

    // The target is null because these members are static, unlike the agent and path calls, which
    // pass a wrapper.
    template<class Fill>
    static ManagedAnswer CallNavMesh(const char* member, Fill fill)
    {
        return Call("NavMesh", member, nullptr, fill);
    }
    static ManagedAnswer CallNavMesh(const char* member) { return Call("NavMesh", member, nullptr); }

    // An empty vector gives a managed array of length 0, not a null reference. The cost tests
    // depend on the difference: an empty array is accepted, while a null one raises.
    static ScriptingObjectPtr FloatArray(const std::vector<float>& values)
    {
        return reinterpret_cast<ScriptingObjectPtr>(
            NewScriptingArrayFrom(GetCommonScriptingClasses().single, values.data(), int32_t(values.size())));
    }
    // 0 means no path, 2 a straight line from start to end, and more than 2 a path that bends.
    static int32_t CornerCount(ScriptingObjectPtr path)
    {
        return GetScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(Call("NavMeshPath", "CalculateCornersInternal", path).result));
    }

    // The sample query of the unit-cost family near the point, within 0.5 m.
    static bool SamplesAt(const Vector3f& point)
    {
        // The call takes a writable pointer, so it gets a copy of the caller's constant point. The
        // hit has to be supplied too, but only the yes or no answer is used, and the mask of -1
        // admits all areas.
        Vector3f source = point;
        QueryHit hit;
        return BoolOf(CallNavMesh("INTERNAL_CALL_SamplePosition", [&](ManagedMethodCall& call) {
            call.AddStruct(&source);
            call.AddStruct(&hit);
            call.AddFloat(0.5f);
            call.AddInt(-1);
        }));
    }

    // Null until InstallProjectSettings runs, which is how TearDown knows whether there is
    // anything to remove.
    NavMeshProjectSettings* m_Settings = nullptr;
};

// One tile with the middle two quads of its first column (z 1 to 3) in the given area: a path up
// that column crosses them, and goes round through the next column when they cost more.
constexpr int kColumnQuads[] = {4, 8};

TEST_F(NavMeshBindingsTest, PathFiltersTakeTheGivenCostsThenUnitCostsAndThePlainPathTheProjectsCosts)
{
    // The reference stays valid until TearDown, so each case can change the costs in place.
    NavMeshProjectSettings& settings = InstallProjectSettings();
    struct Case
    {
        const char* name;
        uint8_t area;
        float projectCost; // of that area
        std::vector<float> costs; // the filter call's array; the plain path call uses the project's
        // Whether the path from the filter call should have more than two corners.
        bool filterDetours;
        // The same for the plain call. Where the two flags differ, the two calls must have taken
        // their costs from different places.
        bool plainDetours;
    };
    // The straight way is 3 m, of which 2 m cross the priced quads. At cost 50 that is 1 + 2 * 50
    // = 101, against about 3.4 for going round by the next column, so the path bends. At cost 1
    // the straight way costs 3 and wins.
    const Case cases[] = {
        {"the filter's third cost is area 2's", 2, 1.0f, {1, 1, 50}, true, false},
        {"no costs: every area at 1, the project's area 2 at 50", 2, 50.0f, {}, false, true},
        {"past the three costs the filter prices at 1, the project at 50", 3, 50.0f, {1, 1, 50}, false, true},
        {"40 costs: the first 32 are taken", 3, 1.0f, std::vector<float>(40, 1.0f), false, false},
        {"40 costs with area 3 dear", 3, 1.0f, [] {
             std::vector<float> costs(40, 1.0f);
             // Index 3 lies within the first 32 entries, so this price must count although the
             // array is longer than that.
             costs[3] = 50.0f;
             return costs;
         }(), true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the plain call should feel this cost. In the first case it is 1 while the filter
        // prices the same area at 50, so just the filtered path goes round.
        settings.SetAreaCost(c.area, c.projectCost);
        // Quads 4 and 8 lie in the tile's first column, and the other quads keep their default
        // area. Each case loads a tile of its own because the area differs between cases.
        const int32_t surface = LoadTiles({0}, {{kColumnQuads[0], c.area}, {kColumnQuads[1], c.area}});
        ASSERT_NE(surface, 0);
        ScriptingObjectPtr path = NewPath();
        Vector3f source(0.5f, 0, 0.5f);
        Vector3f target(0.5f, 0, 3.5f);
        ScriptingObjectPtr costs = FloatArray(c.costs);
        // The path comes before the integers here, while the plain call below takes it last. The
        // arguments are added by position, so the two orders must not be mixed up.
        EXPECT_TRUE(BoolOf(CallNavMesh("INTERNAL_CALL_CalculatePathFilterInternal", [&](ManagedMethodCall& call) {
            call.AddStruct(&source);
            call.AddStruct(&target);
            call.AddObject(path);
            call.AddInt(-1);
            call.AddInt(-1);
            call.AddObject(costs);
        })));
        // Comparing the test "more than two corners" with the flag covers both outcomes in one
        // line and does not fix the exact number of corners.
        EXPECT_EQ(CornerCount(path) > 2, c.filterDetours);
        // The path is reused, so its corners are cleared first; the next count can then come only
        // from the plain call.
        Call("NavMeshPath", "ClearCornersInternal", path);
        EXPECT_TRUE(BoolOf(CallNavMesh("INTERNAL_CALL_CalculatePathInternal", [&](ManagedMethodCall& call) {
            call.AddStruct(&source);
            call.AddStruct(&target);
            call.AddInt(-1);
            call.AddObject(path);
        })));
        EXPECT_EQ(CornerCount(path) > 2, c.plainDetours);
        DisposePath(path);
        // The tile has to go before the next case loads another in the same place.
        Manager().RemoveNavMeshData(surface);
        // The price returns to 1, so that no case leaves a dear area behind for the next one.
        settings.SetAreaCost(c.area, 1.0f);
    }
}

TEST_F(NavMeshBindingsTest, NullPathsAndCostArraysRaiseWithNullAndAPathQueryOffTheMeshIsFalse)
{
    LoadFloor(1);
    ScriptingObjectPtr path = NewPath();
    ScriptingObjectPtr costs = FloatArray({1, 1, 1});
    Vector3f source(0.5f, 0, 0.5f);
    Vector3f target(3.5f, 0, 3.5f);
    // Takes the path and the costs as parameters, so that each call below can make just one of
    // them null while the other stays valid.
    const auto filtered = [&](ScriptingObjectPtr pathArgument, ScriptingObjectPtr costsArgument) {
        return CallNavMesh("INTERNAL_CALL_CalculatePathFilterInternal", [&](ManagedMethodCall& call) {
            call.AddStruct(&source);
            call.AddStruct(&target);
            call.AddObject(pathArgument);
            call.AddInt(-1);
            call.AddInt(-1);
            call.AddObject(costsArgument);
        });
    };
    // Capturing starts before the refused calls, so it also shows that they raise without logging.
    LogCapture log;
    // All three calls run while this list is built, before the first pass of the loop. The loop
    // only checks the stored answers.
    for (const ManagedAnswer& answer : {filtered(nullptr, costs), filtered(path, nullptr),
             CallNavMesh("INTERNAL_CALL_CalculatePathInternal", [&](ManagedMethodCall& call) {
                 call.AddStruct(&source);
                 call.AddStruct(&target);
                 call.AddInt(-1);
                 call.AddObject(nullptr);
             })})
    {
        EXPECT_EQ(answer.exceptionClass, "NullReferenceException");
        EXPECT_EQ(answer.exceptionMessage, "NullReferenceException: (null)");
    }
    // 2 is the invalid status that a new path starts with.
    EXPECT_EQ(IntOf(Call("NavMeshPath", "get_status", path)), 2) << "no refused call touched the path";

    // Far off the mesh there is no path, and the path says so.
    Vector3f away(50, 0, 50);
    // The source is on the floor and only the target is far away. This is an ordinary failure, so
    // it returns false with no exception and, as checked below, no log message.
    EXPECT_FALSE(BoolOf(CallNavMesh("INTERNAL_CALL_CalculatePathInternal", [&](ManagedMethodCall& call) {
        call.AddStruct(&source);
        call.AddStruct(&away);
        call.AddInt(-1);
        call.AddObject(path);
    })));
    EXPECT_EQ(CornerCount(path), 0);
    EXPECT_TRUE(log.Messages().empty());
    DisposePath(path);
}

TEST_F(NavMeshBindingsTest, UnknownAgentTypesGiveTheDefaultRecordWithIDMinusOneAndAnEmptyName)
{
    InstallProjectSettings();
    const auto byID = [](int32_t id) {
        NavMeshBuildSettings record;
        // A value that no default has. The look-up for an unknown ID is later expected to give
        // 0.5, which shows that the call overwrote the record and did not leave it as it was
        // passed in.
        record.agentRadius = 9;
        CallNavMesh("INTERNAL_CALL_GetSettingsByID", [&](ManagedMethodCall& call) {
            call.AddInt(id);
            call.AddStruct(&record);
        });
        return record;
    };
    const auto byIndex = [](int32_t index) {
        NavMeshBuildSettings record;
        CallNavMesh("INTERNAL_CALL_GetSettingsByIndex", [&](ManagedMethodCall& call) {
            call.AddInt(index);
            call.AddStruct(&record);
        });
        return record;
    };
    const auto name = [](int32_t id) {
        const ManagedAnswer answer = CallNavMesh("GetSettingsNameFromID", [&](ManagedMethodCall& call) { call.AddInt(id); });
        // This is an EXPECT because an ASSERT returns without a value and cannot be used in a
        // lambda that returns a string.
        EXPECT_NE(answer.result, nullptr) << "a name is never null";
        return std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(answer.result)).c_str());
    };

    // ID 0 is the one agent type that new settings hold.
    const NavMeshBuildSettings humanoid = byID(0);
    EXPECT_EQ(humanoid.agentTypeID, 0);
    EXPECT_EQ(humanoid.agentClimb, 0.75f);
    EXPECT_EQ(name(0), "Humanoid");
    // With a single type, index 0 is the only valid one, so 1 is just past the end and -1 just
    // before the start. All three look-ups must give the same record.
    for (const NavMeshBuildSettings& missing : {byID(4711), byIndex(1), byIndex(-1)})
    {
        // The ID of -1 is what tells a missing type from a real one, since the sizes are ordinary
        // defaults.
        EXPECT_EQ(missing.agentTypeID, -1);
        EXPECT_EQ(missing.agentRadius, 0.5f);
        EXPECT_EQ(missing.agentHeight, 2.0f);
    }
    EXPECT_EQ(name(4711), "");

    // The settings choose the new type's ID, so the test reads it from the record and relies only
    // on its not being 0, which is taken.
    NavMeshBuildSettings created;
    CallNavMesh("INTERNAL_CALL_CreateSettings", [&](ManagedMethodCall& call) { call.AddStruct(&created); });
    EXPECT_NE(created.agentTypeID, 0);
    EXPECT_EQ(IntOf(CallNavMesh("GetSettingsCount")), 2);
    // Index 1 was missing above and now finds the new type, so new types go after the existing
    // ones.
    EXPECT_EQ(byIndex(1).agentTypeID, created.agentTypeID);
    EXPECT_EQ(name(created.agentTypeID), "New Agent");
    // Removal goes by ID, not by index.
    CallNavMesh("RemoveSettings", [&](ManagedMethodCall& call) { call.AddInt(created.agentTypeID); });
    EXPECT_EQ(IntOf(CallNavMesh("GetSettingsCount")), 1);
}

TEST_F(NavMeshBindingsTest, AreaCallsReachTheProjectAndOutOfRangeIndicesReportIndexOutOfBounds)
{
    InstallProjectSettings();
    // The cost is written through the area call and read through the layer call, so both names
    // must reach the same stored value. Area 5 has no name in new settings, yet it can still be
    // priced.
    CallNavMesh("SetAreaCost", [](ManagedMethodCall& call) {
        call.AddInt(5);
        call.AddFloat(3.5f);
    });
    EXPECT_EQ(FloatOf(CallNavMesh("GetLayerCost", [](ManagedMethodCall& call) { call.AddInt(5); })), 3.5f);
    EXPECT_EQ(IntOf(CallNavMesh("GetAreaFromName", [](ManagedMethodCall& call) { call.AddString("Jump"); })), 2);
    // An unknown name gives -1, which cannot be mistaken for an area, since those start at 0.
    EXPECT_EQ(IntOf(CallNavMesh("GetNavMeshLayerFromName", [](ManagedMethodCall& call) { call.AddString("No Such Area"); })), -1);
    LogCapture log;
    // Areas run from 0 to 31, so 32 is the first index past the end. The getter still returns a
    // value, 0, along with its message.
    EXPECT_EQ(FloatOf(CallNavMesh("GetAreaCost", [](ManagedMethodCall& call) { call.AddInt(32); })), 0.0f);
    // The other side of the range: -1 lies just below the first area.
    CallNavMesh("SetLayerCost", [](ManagedMethodCall& call) {
        call.AddInt(-1);
        call.AddFloat(2.0f);
    });
    // One message from the getter and one from the setter. The extra parentheses are needed
    // because the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Index out of bounds", "Index out of bounds"}));
}

TEST_F(NavMeshBindingsTest, ANewPoseMovesOnlyTheStoredPoseUntilTheDataIsAddedAgain)
{
    // One default tile at the origin, covering 0 to 4 in x and z, so (2, 2) is its middle.
    NavMeshData* data = MakeData({NavTestGrid{}});
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(data);
    ASSERT_NE(wrapper, nullptr);
    const int32_t first = IntOf(CallNavMesh("AddNavMeshDataInternal", [&](ManagedMethodCall& call) { call.AddObject(wrapper); }));
    // 0 is the handle for a failed add, so the later checks need another value.
    ASSERT_NE(first, 0);
    EXPECT_TRUE(BoolOf(CallNavMesh("IsValidNavMeshDataHandle", [&](ManagedMethodCall& call) { call.AddInt(first); })));

    Vector3f moved(100, 0, 0);
    // This changes the data object only. The surface loaded under the first handle keeps the pose
    // it was added with, as the samples below show.
    Call("NavMeshData", "INTERNAL_set_position", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&moved); });
    Vector3f read;
    Call("NavMeshData", "INTERNAL_get_position", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&read); });
    EXPECT_EQ(read, moved);
    EXPECT_TRUE(SamplesAt(Vector3f(2, 0, 2))) << "the loaded surface stays where it was";
    // x 102 is the tile's middle at 2 moved by 100, the spot that would answer if the loaded
    // surface had followed the data.
    EXPECT_FALSE(SamplesAt(Vector3f(102, 0, 2)));

    // The old surface is removed first, so that after the second add the only place that can
    // answer a sample is the new one.
    CallNavMesh("RemoveNavMeshDataInternal", [&](ManagedMethodCall& call) { call.AddInt(first); });
    EXPECT_FALSE(BoolOf(CallNavMesh("IsValidNavMeshDataHandle", [&](ManagedMethodCall& call) { call.AddInt(first); })));
    const int32_t second = IntOf(CallNavMesh("AddNavMeshDataInternal", [&](ManagedMethodCall& call) { call.AddObject(wrapper); }));
    ASSERT_NE(second, 0);
    EXPECT_TRUE(SamplesAt(Vector3f(102, 0, 2))) << "added again, the data is placed at its new position";
    EXPECT_FALSE(SamplesAt(Vector3f(2, 0, 2)));

    // A rotation placed by the transformed add: a half turn about y puts the tile at x -4..0.
    CallNavMesh("RemoveNavMeshDataInternal", [&](ManagedMethodCall& call) { call.AddInt(second); });
    Vector3f origin(0, 0, 0);
    // The components are x, y, z, w, so this is a half turn about y, which takes (x, z) to (-x,
    // -z). The tile's middle at (2, 2) lands on (-2, -2).
    Quaternionf halfTurn(0, 1, 0, 0);
    // The data still stores position 100. The hit near the origin below shows that the given pose
    // replaces the stored one; were they added together, the middle would be at x 98.
    const int32_t turned = IntOf(CallNavMesh("INTERNAL_CALL_AddNavMeshDataTransformedInternal", [&](ManagedMethodCall& call) {
        call.AddObject(wrapper);
        call.AddStruct(&origin);
        call.AddStruct(&halfTurn);
    }));
    ASSERT_NE(turned, 0);
    EXPECT_TRUE(SamplesAt(Vector3f(-2, 0, -2)));
    CallNavMesh("RemoveNavMeshDataInternal", [&](ManagedMethodCall& call) { call.AddInt(turned); });

    // A null data argument places nothing.
    EXPECT_EQ(IntOf(CallNavMesh("AddNavMeshDataInternal", [](ManagedMethodCall& call) { call.AddObject(nullptr); })), 0);
}

TEST_F(NavMeshBindingsTest, ScriptMadeDataTakesItsAgentTypeAndADestroyedOneRaisesAnEmptyNullReference)
{
    ScriptingClassPtr dataClass = AIClass("NavMeshData");
    ScriptingObjectPtr exception = nullptr;
    // The managed constructor runs here as it would for a script's new, and it has to create the
    // native data behind the object.
    ScriptingObjectPtr wrapper = NewScriptingObjectConstructed(dataClass, &exception);
    ASSERT_EQ(exception, nullptr);
    // The native pointer is read as an Object first and only then cast down to NavMeshData, so the
    // second cast follows the class hierarchy.
    auto* data = static_cast<NavMeshData*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetAgentTypeID(), 0);
    EXPECT_EQ(GetOrCreateManagedWrapper(data), wrapper) << "the script's object is the data's wrapper";
    // All four components start at 0, so a w of 1 can only have been written by the call.
    Quaternionf rotation(0, 0, 0, 0);
    Call("NavMeshData", "INTERNAL_get_rotation", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&rotation); });
    EXPECT_EQ(rotation.w, 1.0f) << "a new data stands unrotated";

    // The native data goes while the managed wrapper stays, so data must not be used after this
    // line.
    DestroyObjectInstance(data);
    LogCapture log;
    Vector3f position;
    const ManagedAnswer answer = Call("NavMeshData", "INTERNAL_get_position", wrapper, [&](ManagedMethodCall& call) { call.AddStruct(&position); });
    EXPECT_EQ(answer.exceptionClass, "NullReferenceException");
    // The bare class name marks a destroyed target, as opposed to the ": (null)" ending that a
    // null argument gives.
    EXPECT_EQ(answer.exceptionMessage, "NullReferenceException");
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(NavMeshBindingsTest, TheTriangulationIsThreeEmptyArraysWithoutAMeshAndEveryPolygonsFanWithOne)
{
    ScriptingClassPtr klass = AIClass("NavMeshTriangulation");
    // Reads an array field straight from the object's memory. The offset is added to the address
    // of the object itself, not of an unboxed value, so it must be one counted from the object's
    // start.
    const auto field = [&](ScriptingObjectPtr object, const char* name) {
        ScriptingFieldPtr found = GetScriptingClassFieldByName(klass, name);
        EXPECT_NE(found, nullptr) << name;
        return *reinterpret_cast<ScriptingArrayPtr*>(reinterpret_cast<char*>(object) + GetScriptingFieldOffset(found));
    };
    const ManagedAnswer empty = CallNavMesh("TriangulateInternal");
    ASSERT_NE(empty.result, nullptr);
    for (const char* name : {"vertices", "indices", "areas"})
    {
        // Scripts read the lengths without a null check, so each array must exist even when there
        // is nothing to put in it.
        ASSERT_NE(field(empty.result, name), nullptr) << name;
        EXPECT_EQ(GetScriptingArrayLength(field(empty.result, name)), 0) << name;
    }

    // Gives quad 5 of the tile area 2 and leaves the rest at the default, so that the areas array
    // has something to tell apart.
    LoadTiles({0}, {{5, 2}});
    // The manager's own triangulation is the reference that the managed arrays are compared with,
    // element by element.
    NavMeshTriangulation native;
    Manager().Triangulate(native);
    // Without this, two empty results would match and the comparisons below would prove nothing.
    ASSERT_FALSE(native.areas.empty());
    const ManagedAnswer full = CallNavMesh("TriangulateInternal");
    ScriptingArrayPtr vertices = field(full.result, "vertices");
    ScriptingArrayPtr indices = field(full.result, "indices");
    ScriptingArrayPtr areas = field(full.result, "areas");
    // The lengths are asserted before the loops, which run to the native sizes and would otherwise
    // read past a shorter managed array.
    ASSERT_EQ(GetScriptingArrayLength(vertices), int32_t(native.vertices.size()));
    ASSERT_EQ(GetScriptingArrayLength(indices), int32_t(native.indices.size()));
    ASSERT_EQ(GetScriptingArrayLength(areas), int32_t(native.areas.size()));
    const auto* managedVertices = static_cast<const Vector3f*>(GetScriptingArrayElementPtr(vertices, 0, sizeof(Vector3f)));
    const auto* managedIndices = static_cast<const int32_t*>(GetScriptingArrayElementPtr(indices, 0, sizeof(int32_t)));
    const auto* managedAreas = static_cast<const int32_t*>(GetScriptingArrayElementPtr(areas, 0, sizeof(int32_t)));
    for (size_t i = 0; i < native.vertices.size(); ++i)
        EXPECT_EQ(managedVertices[i], native.vertices[i]) << i;
    for (size_t i = 0; i < native.indices.size(); ++i)
        EXPECT_EQ(managedIndices[i], native.indices[i]) << i;
    // The areas array has one entry per triangle, so a quad, cut as a fan into 4 - 2 = 2
    // triangles, must show up twice.
    int32_t jumpTriangles = 0;
    for (size_t i = 0; i < native.areas.size(); ++i)
    {
        EXPECT_EQ(managedAreas[i], native.areas[i]) << i;
        jumpTriangles += managedAreas[i] == 2 ? 1 : 0;
    }
    EXPECT_EQ(jumpTriangles, 2) << "the one quad of area 2 is two triangles";

    // The older form hands out the vertices and indices and drops the areas.
    ScriptingArrayPtr outVertices = nullptr;
    ScriptingArrayPtr outIndices = nullptr;
    // These are out parameters: the call gets the addresses of the two local pointers and stores
    // the new arrays in them.
    CallNavMesh("Triangulate", [&](ManagedMethodCall& call) {
        call.AddRawReference(&outVertices);
        call.AddRawReference(&outIndices);
    });
    EXPECT_EQ(GetScriptingArrayLength(outVertices), int32_t(native.vertices.size()));
    EXPECT_EQ(GetScriptingArrayLength(outIndices), int32_t(native.indices.size()));
}

TEST_F(NavMeshBindingsTest, LinksAndOwnersThroughTheBindings)
{
    // Tiles 0 and 2 leave a gap from x 4 to 8, which the link further down has to bridge.
    const int32_t surface = LoadTiles({0, 2});
    GameObject& owner = MakeObject({"Transform"}, Vector3f());
    // A surface's owner: none at first, then the object its ID names; an unknown surface has none.
    const auto surfaceOwner = [](int32_t id) {
        return CallNavMesh("InternalGetOwner", [&](ManagedMethodCall& call) { call.AddInt(id); }).result;
    };
    EXPECT_EQ(surfaceOwner(surface), nullptr);
    // The owner goes in as an instance ID and comes back as a managed object, which must be the
    // very wrapper the game object already has.
    EXPECT_TRUE(BoolOf(CallNavMesh("InternalSetOwner", [&](ManagedMethodCall& call) {
        call.AddInt(surface);
        call.AddInt(owner.GetInstanceID());
    })));
    EXPECT_EQ(surfaceOwner(surface), GetOrCreateManagedWrapper(&owner));
    // No surface has this handle, so the call must return false, and the look-up below must still
    // find no owner.
    EXPECT_FALSE(BoolOf(CallNavMesh("InternalSetOwner", [&](ManagedMethodCall& call) {
        call.AddInt(surface + 100);
        call.AddInt(owner.GetInstanceID());
    })));
    EXPECT_EQ(surfaceOwner(surface + 100), nullptr);
    // The braces zero the whole description first, so the fields not set below hold 0 and not
    // leftover memory.
    LinkDescription link{};
    link.startPoint = Vector3f(3.5f, 0, 2);
    link.endPoint = Vector3f(8.5f, 0, 2);
    link.costModifier = -1;
    link.bidirectional = 1;
    Vector3f origin(0, 0, 0);
    Quaternionf identity(0, 0, 0, 1);
    // Placed at the origin with no rotation, so the link's end points are used as world positions,
    // 3.5 on the first floor and 8.5 on the second.
    const int32_t handle = IntOf(CallNavMesh("INTERNAL_CALL_AddLinkInternal", [&](ManagedMethodCall& call) {
        call.AddStruct(&link);
        call.AddStruct(&origin);
        call.AddStruct(&identity);
    }));
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(BoolOf(CallNavMesh("IsValidLinkHandle", [&](ManagedMethodCall& call) { call.AddInt(handle); })));
    // A new link has no owner until one is set, just like a new surface.
    EXPECT_EQ(CallNavMesh("InternalGetLinkOwner", [&](ManagedMethodCall& call) { call.AddInt(handle); }).result, nullptr);
    EXPECT_TRUE(BoolOf(CallNavMesh("InternalSetLinkOwner", [&](ManagedMethodCall& call) {
        call.AddInt(handle);
        call.AddInt(owner.GetInstanceID());
    })));
    EXPECT_EQ(CallNavMesh("InternalGetLinkOwner", [&](ManagedMethodCall& call) { call.AddInt(handle); }).result,
        GetOrCreateManagedWrapper(&owner));

    // The link joins the two floors for a path.
    ScriptingObjectPtr path = NewPath();
    Vector3f source(1, 0, 2);
    Vector3f target(11, 0, 2);
    // The source and target stand on different floors. A true result can also come with a partial
    // path, so the status is checked too, and only 0 shows that the link was crossed.
    EXPECT_TRUE(BoolOf(CallNavMesh("INTERNAL_CALL_CalculatePathInternal", [&](ManagedMethodCall& call) {
        call.AddStruct(&source);
        call.AddStruct(&target);
        call.AddInt(-1);
        call.AddObject(path);
    })));
    EXPECT_EQ(IntOf(Call("NavMeshPath", "get_status", path)), 0);
    DisposePath(path);

    // After the removal, the handle must be invalid and must no longer lead to the owner, although
    // the game object itself still exists.
    CallNavMesh("RemoveLinkInternal", [&](ManagedMethodCall& call) { call.AddInt(handle); });
    EXPECT_FALSE(BoolOf(CallNavMesh("IsValidLinkHandle", [&](ManagedMethodCall& call) { call.AddInt(handle); })));
    EXPECT_EQ(CallNavMesh("InternalGetLinkOwner", [&](ManagedMethodCall& call) { call.AddInt(handle); }).result, nullptr);
}

TEST_F(NavMeshBindingsTest, CrowdSettingsReachTheManager)
{
    // The value is checked in the manager first and then through the getter, so a setter and
    // getter that agreed only with each other would not pass.
    CallNavMesh("SetAvoidancePredictionTime", [](ManagedMethodCall& call) { call.AddFloat(0.75f); });
    EXPECT_EQ(Manager().avoidancePredictionTime, 0.75f);
    EXPECT_EQ(FloatOf(CallNavMesh("GetAvoidancePredictionTime")), 0.75f);
    // The negative count is adjusted on its way in or out, so the getter is expected to return 0
    // and not the -4 that was passed.
    CallNavMesh("SetPathfindingIterationsPerFrame", [](ManagedMethodCall& call) { call.AddInt(-4); });
    EXPECT_EQ(IntOf(CallNavMesh("GetPathfindingIterationsPerFrame")), 0) << "negative counts become 0";
}
} // namespace
