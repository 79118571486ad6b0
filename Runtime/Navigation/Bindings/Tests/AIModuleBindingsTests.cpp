// The AI module's internal calls: the names each registrar binds, in their fixed order (174 in
// six tables), the module's script-binding entry, and the compiled AI assembly against the
// registrars (every extern bound once, every bound name declared, no name declared twice).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Navigation/Bindings/AIModuleBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshAgentBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshBuilderBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshObstacleBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/Bindings/OffMeshLinkBindings.h"
#include "Runtime/Navigation/Data/NavigationModule.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// The registrar's names in order, one without a function marked so that a comparison shows it.
std::vector<std::string> NamesRegisteredBy(void (*registrar)())
{
    // Keeps the order in which the registrations were captured, because the callers compare whole
    // sequences and not just membership.
    std::vector<std::string> names;
    // The marked name equals neither an expected name nor a declared one, so a binding without a
    // function fails the comparisons and still says which name it was. Leaving it out would only
    // shorten the list.
    for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
        names.push_back(registration.function != nullptr ? registration.name : "(no function) " + registration.name);
    return names;
}

// Turns the class "NavMeshPath" and the member "get_status" into
// "QueltEngine.AI.NavMeshPath::get_status", keeping the members' order. It serves one class at a
// time, so a family that spans several classes joins several lists or spells its names out.
std::vector<std::string> Prefixed(const char* managedClass, const std::vector<std::string>& members)
{
    std::vector<std::string> names;
    for (const std::string& member : members)
        names.push_back(std::string("QueltEngine.AI.") + managedClass + "::" + member);
    return names;
}

// In this and the lists below the order is part of the expectation: they are compared as vectors,
// so a name that moves fails the test even when the set of names is unchanged.
const std::vector<std::string> kDataMembers = {"Internal_Create", "INTERNAL_get_sourceBounds", "INTERNAL_get_position",
    "INTERNAL_set_position", "INTERNAL_get_rotation", "INTERNAL_set_rotation"};

// These 39 names follow the 6 of NavMeshData in the same registrar, which gives the family its 45.
const std::vector<std::string> kNavMeshMembers = {"INTERNAL_CALL_Raycast", "INTERNAL_CALL_CalculatePathInternal",
    "INTERNAL_CALL_FindClosestEdge", "INTERNAL_CALL_SamplePosition", "SetLayerCost", "GetLayerCost", "GetNavMeshLayerFromName",
    "SetAreaCost", "GetAreaCost", "GetAreaFromName", "TriangulateInternal", "Triangulate", "AddOffMeshLinks", "RestoreNavMesh",
    "SetAvoidancePredictionTime", "GetAvoidancePredictionTime", "SetPathfindingIterationsPerFrame",
    "GetPathfindingIterationsPerFrame", "IsValidNavMeshDataHandle", "IsValidLinkHandle", "InternalGetOwner", "InternalSetOwner",
    "InternalGetLinkOwner", "InternalSetLinkOwner", "AddNavMeshDataInternal", "INTERNAL_CALL_AddNavMeshDataTransformedInternal",
    "RemoveNavMeshDataInternal", "INTERNAL_CALL_AddLinkInternal", "RemoveLinkInternal", "INTERNAL_CALL_SamplePositionFilter",
    "INTERNAL_CALL_FindClosestEdgeFilter", "INTERNAL_CALL_RaycastFilter", "INTERNAL_CALL_CalculatePathFilterInternal",
    "INTERNAL_CALL_CreateSettings", "RemoveSettings", "INTERNAL_CALL_GetSettingsByID", "GetSettingsCount",
    "INTERNAL_CALL_GetSettingsByIndex", "GetSettingsNameFromID"};

// Written out in full because the family covers four managed classes, while Prefixed puts a single
// class before all its members.
const std::vector<std::string> kBuilderFamily = {
    "QueltEngine.AI.NavMeshBuildSettings::INTERNAL_CALL_InternalValidationReport",
    "QueltEngine.AI.NavMeshBuildSource::InternalGetComponent", "QueltEngine.AI.NavMeshBuildSource::InternalGetObject",
    "QueltEngine.AI.NavMeshBuildMarkup::InternalGetRootGO", "QueltEngine.AI.NavMeshBuilder::INTERNAL_CALL_CollectSourcesInternal",
    "QueltEngine.AI.NavMeshBuilder::INTERNAL_CALL_UpdateNavMeshDataListInternal", "QueltEngine.AI.NavMeshBuilder::Cancel",
    "QueltEngine.AI.NavMeshBuilder::INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal"};

// The constructor is bound like any other member; its full name is
// "QueltEngine.AI.NavMeshPath::.ctor", with the dot after the colons.
const std::vector<std::string> kPathMembers = {".ctor", "DestroyNavMeshPath", "GetCornersNonAlloc", "CalculateCornersInternal",
    "ClearCornersInternal", "get_status"};

// Some members, such as SetAreaCost and INTERNAL_CALL_Raycast, also appear in the NavMesh list.
// Only the class prefix keeps their full names apart, which the once-only check at the end of the
// file relies on.
const std::vector<std::string> kAgentMembers = {"INTERNAL_CALL_SetDestination", "INTERNAL_get_destination",
    "INTERNAL_set_destination", "get_stoppingDistance", "set_stoppingDistance", "INTERNAL_get_velocity", "INTERNAL_set_velocity",
    "INTERNAL_get_nextPosition", "INTERNAL_set_nextPosition", "INTERNAL_get_steeringTarget", "INTERNAL_get_desiredVelocity",
    "get_remainingDistance", "get_baseOffset", "set_baseOffset", "get_isOnOffMeshLink", "ActivateCurrentOffMeshLink",
    "GetCurrentOffMeshLinkDataInternal", "GetNextOffMeshLinkDataInternal", "CompleteOffMeshLink", "get_autoTraverseOffMeshLink",
    "set_autoTraverseOffMeshLink", "get_autoBraking", "set_autoBraking", "get_autoRepath", "set_autoRepath", "get_hasPath",
    "get_pathPending", "get_isPathStale", "get_pathStatus", "INTERNAL_get_pathEndPosition", "INTERNAL_CALL_Warp",
    "INTERNAL_CALL_Move", "StopInternal", "Resume", "get_isStopped", "set_isStopped", "ResetPath", "SetPath", "CopyPathTo",
    "FindClosestEdge", "INTERNAL_CALL_Raycast", "INTERNAL_CALL_CalculatePathInternal", "SamplePathPosition", "SetLayerCost",
    "GetLayerCost", "SetAreaCost", "GetAreaCost", "get_agentTypeID", "set_agentTypeID", "GetOwnerInternal", "get_walkableMask",
    "set_walkableMask", "get_areaMask", "set_areaMask", "get_speed", "set_speed", "get_angularSpeed", "set_angularSpeed",
    "get_acceleration", "set_acceleration", "get_updatePosition", "set_updatePosition", "get_updateRotation",
    "set_updateRotation", "get_updateUpAxis", "set_updateUpAxis", "get_radius", "set_radius", "get_height", "set_height",
    "get_obstacleAvoidanceType", "set_obstacleAvoidanceType", "get_avoidancePriority", "set_avoidancePriority",
    "get_isOnNavMesh"};

// Ten getter and setter pairs and then FitExtents make the 21 names.
const std::vector<std::string> kObstacleMembers = {"get_height", "set_height", "get_radius", "set_radius",
    "INTERNAL_get_velocity", "INTERNAL_set_velocity", "get_carving", "set_carving", "get_carveOnlyStationary",
    "set_carveOnlyStationary", "get_carvingMoveThreshold", "set_carvingMoveThreshold", "get_carvingTimeToStationary",
    "set_carvingTimeToStationary", "get_shape", "set_shape", "INTERNAL_get_center", "INTERNAL_set_center",
    "INTERNAL_get_size", "INTERNAL_set_size", "FitExtents"};

// These 18 names belong to OffMeshLink alone; the look-up on OffMeshLinkData is a different class
// and is added by LinkFamilyNames.
const std::vector<std::string> kLinkMembers = {"get_activated", "set_activated", "get_occupied", "get_costOverride",
    "set_costOverride", "get_biDirectional", "set_biDirectional", "UpdatePositions", "get_navMeshLayer", "set_navMeshLayer",
    "get_area", "set_area", "get_autoUpdatePositions", "set_autoUpdatePositions", "get_startTransform", "set_startTransform",
    "get_endTransform", "set_endTransform"};

// The link family opens with the link record's owner look-up.
std::vector<std::string> LinkFamilyNames()
{
    // One look-up and 18 members make the family's 19 names, with the look-up first as the
    // registrar binds it.
    std::vector<std::string> names = {"QueltEngine.AI.OffMeshLinkData::GetOffMeshLinkInternal"};
    for (const std::string& name : Prefixed("OffMeshLink", kLinkMembers))
        names.push_back(name);
    return names;
}

// The data family opens with NavMeshData's calls, then the static NavMesh's.
std::vector<std::string> NavMeshFamilyNames()
{
    // The 6 data names must come before the 39 static ones, since a single registrar binds both
    // classes in that order.
    std::vector<std::string> names = Prefixed("NavMeshData", kDataMembers);
    for (const std::string& name : Prefixed("NavMesh", kNavMeshMembers))
        names.push_back(name);
    return names;
}

// Checks each registrar by itself first, then the module's entry against the six lists joined end
// to end. A family run twice, left out or run out of turn therefore shows up in the second part
// even when every registrar is right.
TEST(AIModuleBindings, EachRegistrarBindsItsNamesInOrderAndTheModuleRunsThemInFamilyOrder)
{
    struct Family
    {
        void (*registrar)();
        std::vector<std::string> names;
        // Stated by hand and not taken from the list, so a name dropped from both the registrar
        // and its list still fails, although the two would agree with each other.
        size_t count;
    };
    // The rows stand in the order in which the module must run its registrars, because the joined
    // list is built from them. Sorting the rows would break the comparison with the module's
    // entry.
    const Family families[] = {
        {&RegisterNavMeshBindings, NavMeshFamilyNames(), 45},
        {&RegisterNavMeshPathBindings, Prefixed("NavMeshPath", kPathMembers), 6},
        {&RegisterNavMeshAgentBindings, Prefixed("NavMeshAgent", kAgentMembers), 75},
        {&RegisterNavMeshObstacleBindings, Prefixed("NavMeshObstacle", kObstacleMembers), 21},
        {&RegisterOffMeshLinkBindings, LinkFamilyNames(), 19},
        {&RegisterNavMeshBuilderBindings, kBuilderFamily, 8},
    };
    std::vector<std::string> module;
    for (const Family& family : families)
    {
        const std::vector<std::string> names = NamesRegisteredBy(family.registrar);
        EXPECT_EQ(names, family.names);
        EXPECT_EQ(names.size(), family.count) << family.names.front();
        // Appends the expected names, not the captured ones, so a wrong registrar cannot also bend
        // what the module's entry is compared with.
        module.insert(module.end(), family.names.begin(), family.names.end());
    }
    const std::vector<std::string> registered = NamesRegisteredBy(&RegisterAIModuleBindings);
    EXPECT_EQ(registered, module);
    // The sum of the six families: 45 + 6 + 75 + 21 + 19 + 8 = 174. A new binding changes its
    // list, its family's count and this total.
    EXPECT_EQ(registered.size(), 174u);
}

// The callback list is shared by the whole process, so the module may already have registered when
// this test starts. The count is therefore read after a first registration and compared after a
// second, with no fixed number expected.
TEST(AIModuleBindings, TheModulesRegistrationAddsItsBindingsToTheScriptListOnce)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterNavigationModule();
    const int count = callbacks.registerScriptBindings.GetCount();
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterAIModuleBindings));
    RegisterNavigationModule();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), count);
}

TEST(AIModuleBindings, TheModuleRegistersItsSixClassesUnderTheirNumbersWithTheirFactories)
{
    EnsureAllClassesRegistered();
    RegisterNavigationModule();
    // Each class is tied to its number as well as its name, so two classes that swapped numbers
    // would fail here although both were still registered.
    const std::pair<PersistentTypeID, const char*> classes[] = {{126, "NavMeshProjectSettings"}, {238, "NavMeshData"},
        {195, "NavMeshAgent"}, {196, "NavMeshSettings"}, {191, "OffMeshLink"}, {208, "NavMeshObstacle"}};
    for (const auto& [id, name] : classes)
    {
        const TypeRecord* record = FindTypeByPersistentID(id);
        // Stops the test at the first class without a record, because the checks that follow read
        // through the pointer.
        ASSERT_NE(record, nullptr) << name;
        EXPECT_STREQ(record->className, name);
        // Compares the record's address, so the look-ups by name and by number must lead to one
        // and the same record, not to two alike.
        EXPECT_EQ(FindTypeByName(name), record) << name;
        // Only the presence of the factory is checked; no object is made.
        EXPECT_NE(record->factory, nullptr) << name;
    }
}

// Compares the two sets of names in both directions and ignores order, which the first test
// covers. A binding without a function fails twice: its plain name counts as declared but not
// bound, and its marked name as bound but not declared.
TEST(AIModuleBindings, EveryExternOfTheAssemblyIsBoundOnceAndEveryBoundNameDeclared)
{
    // A multiset keeps repeats, so a name bound twice counts 2 and fails the check for exactly
    // one; a plain set would hide it.
    std::multiset<std::string> bound;
    for (const std::string& name : NamesRegisteredBy(&RegisterAIModuleBindings))
        bound.insert(name);
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.AIModule.dll", &failure);
    ASSERT_TRUE(failure.empty()) << failure;
    // With no declared names the first loop would run no checks at all, so an empty result has to
    // fail by itself.
    ASSERT_FALSE(declared.empty());
    for (const std::string& name : declared)
    {
        // A count of 0 means the extern has no binding, and 2 or more that several registrations
        // claim it.
        EXPECT_EQ(bound.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    // The loop above starts from the declared names and cannot see a binding that no extern asks
    // for, such as one left behind under an old name; this one starts from the bound names.
    for (const std::string& name : bound)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
}
} // namespace
