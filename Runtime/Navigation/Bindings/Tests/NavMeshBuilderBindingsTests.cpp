// The build calls on the scripting layer's test runtime: a synchronous build from a source list
// that counts fewer records than its backing array holds, null data, lists and arrays raising,
// the settings' validation report, the build records' object look-ups by class, and collected
// sources crossing unchanged as a managed array of the source class, markups applied.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/Bindings/Tests/NavMeshBuilderBindingsTest.h"
#include "Runtime/Navigation/Building/Runtime/BuildSourceCollection.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
using NavBuild::NavMeshBuildMarkup;
using NavBuild::NavMeshBuildSource;

// Copies a managed string array into native UTF-8 strings in index order, so that one vector
// comparison checks length, order and text together. The array must not be null: its length is
// read first, and the caller asserts on the answer before it comes here.
std::vector<std::string> StringsOf(ScriptingArrayPtr array)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < GetScriptingArrayLength(array); ++i)
    {
        // The array holds references, so the element pointer leads to a slot with a string
        // reference in it, and one dereference gives the string itself.
        auto* element = *static_cast<ScriptingStringPtr*>(GetScriptingArrayElementPtr(array, i, sizeof(ScriptingStringPtr)));
        texts.push_back(ScriptingStringToUTF8(element).c_str());
    }
    return texts;
}

TEST_F(NavMeshBuilderBindingsTest, ASourceListPassesOnlyTheRecordsItCounts)
{
    // The fixture remembers the native data behind this wrapper and destroys it after the test, so
    // nothing is freed here.
    ScriptingObjectPtr wrapper = NewScriptData();
    ScriptingObjectPtr exception = nullptr;
    LogCapture log;
    // The script returns its bool as a boxed object. It may only be unboxed once the exception is
    // known to be null, hence the ASSERT in between.
    ScriptingObjectPtr built = RunBuildScript("UpdateWithCountedFloor", wrapper, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(UnboxScriptingBoolean(built));
    EXPECT_TRUE(log.Messages().empty()) << "no record past the count reached the builder";

    NavMeshData& data = *NativeData(wrapper);
    // The centre lies halfway between the two places sampled next: x 0, where the counted floor
    // is, and x 100, where the records past the count lie.
    EXPECT_EQ(data.GetSourceBounds().m_Center, Vector3f(50, 0, 0)) << "the build's bounds are kept";
    // This adds the data to the manager, samples both places and removes it again, so the data is
    // left unloaded.
    ExpectOnlyTheCountedFloor(data);
}

TEST_F(NavMeshBuilderBindingsTest, NullDataListsAndArraysRaiseWithNullBeforeAnythingIsBuilt)
{
    ScriptingObjectPtr wrapper = NewScriptData();
    NavMeshBuildSettings settings;
    AABB bounds(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    // The list argument is null in each call made through this lambda. With null data both are
    // missing, and with the wrapper only the list is, so the two uses show that either null
    // raises.
    const auto update = [&](const char* member, ScriptingObjectPtr data) {
        return Call("NavMeshBuilder", member, nullptr, [&](ManagedMethodCall& call) {
            call.AddObject(data);
            call.AddStruct(&settings);
            call.AddObject(nullptr);
            call.AddStruct(&bounds);
        });
    };
    // Capturing starts before the first call, so the final check on the log covers the script's
    // call and the direct ones alike.
    LogCapture log;
    ScriptingObjectPtr exception = nullptr;
    // Goes through the script's own call first. Only the fact that it raises is checked here;
    // class and message are checked on the direct calls below.
    RunBuildScript("UpdateWithoutSources", wrapper, &exception);
    ASSERT_NE(exception, nullptr);
    // A braced list is evaluated from left to right, so the calls run in the order written. Each
    // answer carries its own exception, which lets one call raise without stopping the next.
    std::vector<ManagedAnswer> answers = {update("INTERNAL_CALL_UpdateNavMeshDataListInternal", nullptr),
        update("INTERNAL_CALL_UpdateNavMeshDataListInternal", wrapper), update("INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal", nullptr),
        update("INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal", wrapper),
        Call("NavMeshBuilder", "Cancel", nullptr, [](ManagedMethodCall& call) { call.AddObject(nullptr); }),
        Call("NavMeshBuilder", "INTERNAL_CALL_CollectSourcesInternal", nullptr, [&](ManagedMethodCall& call) {
            call.AddInt(-1);
            call.AddStruct(&bounds);
            // This null is a permitted argument: the collection test below passes it in the same
            // place and gets its sources. The null that raises is the last one, the markup array.
            call.AddObject(nullptr);
            call.AddBoolean(false);
            call.AddEnum(0);
            call.AddInt(0);
            call.AddObject(nullptr);
        })};
    for (const ManagedAnswer& answer : answers)
    {
        EXPECT_EQ(answer.exceptionClass, "NullReferenceException");
        // The suffix "(null)" belongs to a null argument. A destroyed component's calls raise the
        // same class with the bare class name as the message, so the exact text tells the two
        // cases apart.
        EXPECT_EQ(answer.exceptionMessage, "NullReferenceException: (null)");
    }
    // Raising alone would not prove that the calls stopped in time. Data without tiles, a queue
    // without operations and an empty log show that neither kind of build was begun.
    EXPECT_TRUE(NativeData(wrapper)->GetTiles().empty());
    EXPECT_TRUE(Manager().GetBuildQueue().GetPendingOperations().empty());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(NavMeshBuilderBindingsTest, TheValidationReportListsTheValidatorsMessagesInOrder)
{
    AABB bounds(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    NavMeshBuildSettings usable;
    NavMeshBuildSettings broken;
    broken.agentRadius = -1.0f;
    broken.agentSlope = 120.0f;
    broken.manualCellSize = 1;
    broken.cellSize = 0.0f;
    // The same comparison runs for both records: the usable one covers the empty array, the broken
    // one an array with messages in it.
    for (NavMeshBuildSettings* settings : {&usable, &broken})
    {
        NavMeshBuildSettings checked;
        dynamic_array<core::string> expected(kMemTempAlloc);
        // The expected texts come from calling the validator directly with the same settings and
        // bounds, so the test holds no wording of its own. Only the messages are used; `checked`
        // is not looked at.
        ValidateNavMeshBuildSettings(checked, &expected, *settings, bounds);
        const ManagedAnswer answer =
            Call("NavMeshBuildSettings", "INTERNAL_CALL_InternalValidationReport", nullptr, [&](ManagedMethodCall& call) {
                call.AddStruct(settings);
                call.AddStruct(&bounds);
            });
        ASSERT_NE(answer.result, nullptr) << "an array, empty for usable settings";
        std::vector<std::string> texts;
        for (const core::string& text : expected)
            texts.push_back(text.c_str());
        // Vector equality needs the same count and the same order, so a dropped, repeated or
        // swapped message fails.
        EXPECT_EQ(StringsOf(reinterpret_cast<ScriptingArrayPtr>(answer.result)), texts);
    }
    NavMeshBuildSettings checked;
    dynamic_array<core::string> messages(kMemTempAlloc);
    ValidateNavMeshBuildSettings(checked, &messages, broken, bounds);
    // Guards the loop above: with fewer than two messages, equal lists would say nothing about
    // their order.
    EXPECT_GE(messages.size(), 2u) << "the broken record has more than one problem";
}

TEST_F(NavMeshBuilderBindingsTest, TheRecordsLookUpOnlyObjectsOfTheirClass)
{
    // One agent gives three live IDs of different classes: the agent and its Transform are
    // components, while the GameObject that holds them is not.
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    GameObject& gameObject = *agent.GetGameObjectPtr();
    Transform& transform = TransformOf(agent);
    // Taken as an ID that no object has, to cover a failed look-up besides the ID 0.
    const int32_t unknown = 0x7ffffff0;
    // A value type's method takes the value itself as its receiver, not the box.
    const auto sourceProperty = [&](const char* member, int32_t objectID, int32_t componentID) {
        // Both IDs are filled in, but each check sets just one of them and leaves the other 0, so
        // an answer can only come from the field under test.
        NavMeshBuildSource source;
        source.sourceObjectID = objectID;
        source.componentID = componentID;
        ScriptingObjectPtr boxed = BoxScriptingValue(AIClass("NavMeshBuildSource"), &source);
        return Call("NavMeshBuildSource", member, static_cast<ScriptingObjectPtr>(UnboxScriptingObject(boxed))).result;
    };
    const auto markupRoot = [&](int32_t rootID) {
        NavMeshBuildMarkup markup;
        markup.rootInstanceID = rootID;
        ScriptingObjectPtr boxed = BoxScriptingValue(AIClass("NavMeshBuildMarkup"), &markup);
        return Call("NavMeshBuildMarkup", "get_root", static_cast<ScriptingObjectPtr>(UnboxScriptingObject(boxed))).result;
    };
    // The comparison is by reference: the property must hand out the object's existing wrapper,
    // not a second one for the same object.
    EXPECT_EQ(sourceProperty("get_component", 0, agent.GetInstanceID()), GetOrCreateManagedWrapper(&agent));
    EXPECT_EQ(sourceProperty("get_component", 0, transform.GetInstanceID()), GetOrCreateManagedWrapper(&transform));
    // The GameObject's ID names a live object, yet the answer is null because its class is wrong,
    // not because the look-up failed.
    for (int32_t notComponent : {0, gameObject.GetInstanceID(), unknown})
        EXPECT_EQ(sourceProperty("get_component", 0, notComponent), nullptr) << notComponent;
    // The ID that get_component refused is accepted here, so the class asked for decides the
    // answer.
    EXPECT_EQ(sourceProperty("get_sourceObject", gameObject.GetInstanceID(), 0), GetOrCreateManagedWrapper(&gameObject));
    for (int32_t nothing : {0, unknown})
        EXPECT_EQ(sourceProperty("get_sourceObject", nothing, 0), nullptr) << nothing;
    EXPECT_EQ(markupRoot(transform.GetInstanceID()), GetOrCreateManagedWrapper(&transform));
    // The agent is a component but not a Transform, so this look-up is narrower than
    // get_component, which accepted the same ID.
    for (int32_t notTransform : {gameObject.GetInstanceID(), agent.GetInstanceID(), 0, unknown})
        EXPECT_EQ(markupRoot(notTransform), nullptr) << notTransform;
}

TEST_F(NavMeshBuilderBindingsTest, CollectedSourcesCrossAsAnArrayOfTheSourceClassWithTheMarkupsApplied)
{
    // One mesh renderer (its mesh needs no geometry to be collected) beside an agent without one.
    MakeAgent(Vector3f(1, 0, 1));
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    GameObject& shown = MakeObject({"Transform", "MeshFilter", "MeshRenderer"}, Vector3f(2, 0, 3));
    ComponentOf<MeshFilter>(shown)->SetSharedMesh(mesh->GetInstanceID());
    Component& renderer = *ComponentOf<MeshRenderer>(shown);
    AABB bounds(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    const auto collect = [&](const std::vector<NavMeshBuildMarkup>& markups) {
        // An empty vector still makes an array, of length 0. A null array would raise instead of
        // meaning "no markups".
        ScriptingArrayPtr markupArray = NewScriptingArrayFrom(AIClass("NavMeshBuildMarkup"), markups.data(), int32_t(markups.size()));
        const ManagedAnswer answer = Call("NavMeshBuilder", "INTERNAL_CALL_CollectSourcesInternal", nullptr, [&](ManagedMethodCall& call) {
            // As a 32-bit mask, -1 has all bits set, the same value as the ~0u in the direct call
            // below.
            call.AddInt(-1);
            call.AddStruct(&bounds);
            call.AddObject(nullptr);
            call.AddBoolean(true);
            call.AddEnum(0);
            call.AddInt(3);
            call.AddObject(reinterpret_cast<ScriptingObjectPtr>(markupArray));
        });
        EXPECT_EQ(answer.exceptionClass, "");
        ScriptingArrayPtr sources = reinterpret_cast<ScriptingArrayPtr>(answer.result);
        EXPECT_NE(sources, nullptr);
        EXPECT_EQ(GetScriptingArrayElementClass(sources), AIClass("NavMeshBuildSource"));
        return sources;
    };

    // The agent's object has no renderer and adds nothing, so the single source must come from
    // `shown`.
    ScriptingArrayPtr sources = collect({});
    ASSERT_EQ(GetScriptingArrayLength(sources), 1);
    dynamic_array<NavMeshBuildSource> native(kMemTempAlloc);
    // Collects the same scene natively with matching arguments, to give the record that the
    // managed element is compared with.
    NavBuild::CollectBuildSources(~0u, bounds, nullptr, true, NavBuild::kBuildSourcesFromRenderMeshes, 3, nullptr, 0, native);
    ASSERT_EQ(native.size(), 1u);
    const auto* element = static_cast<const NavMeshBuildSource*>(GetScriptingArrayElementPtr(sources, 0, sizeof(NavMeshBuildSource)));
    // Compares the whole record byte for byte, so it also fails if the managed and native layouts
    // differ in size or field order.
    EXPECT_EQ(std::memcmp(element, &native[0], sizeof(NavMeshBuildSource)), 0) << "the record crosses unchanged";
    EXPECT_EQ(element->sourceObjectID, mesh->GetInstanceID());
    EXPECT_EQ(element->componentID, renderer.GetInstanceID());
    EXPECT_EQ(element->area, 3) << "the default area";

    // The markups reach the collection: one over the renderer's hierarchy leaves it out.
    NavMeshBuildMarkup ignore;
    ignore.ignoreFromBuild = 1;
    ignore.rootInstanceID = TransformOf(renderer).GetInstanceID();
    EXPECT_EQ(GetScriptingArrayLength(collect({ignore})), 0);
    // `override` is a keyword only in certain places of a declaration, so it is a legal variable
    // name here.
    NavMeshBuildMarkup override;
    override.overrideArea = 1;
    override.area = 5;
    override.rootInstanceID = ignore.rootInstanceID;
    ScriptingArrayPtr overridden = collect({override});
    ASSERT_EQ(GetScriptingArrayLength(overridden), 1);
    // The default area passed is still 3, so a 5 can only come from the markup.
    EXPECT_EQ(static_cast<const NavMeshBuildSource*>(GetScriptingArrayElementPtr(overridden, 0, sizeof(NavMeshBuildSource)))->area, 5);
    DestroyObjectInstance(mesh);
}
} // namespace
