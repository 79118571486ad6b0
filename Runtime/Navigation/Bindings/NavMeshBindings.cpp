// The internal calls of NavMeshData and of the static NavMesh: thin conversions over the data
// asset, the navigation manager and the project's navigation settings. Path, array and cost
// arguments are checked before anything else happens; without a manager or settings (a game
// whose navigation module is not up) every call answers its neutral result.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"
#include "Runtime/Navigation/Bindings/NavMeshBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Manager/NavMeshQueryResults.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The managed triangulation's reference fields (vertices, indices, areas) follow the object header.
constexpr size_t kTriangulationVerticesOffset = 16;
// The three reference fields sit 8 bytes apart (16, 24, 32), one 64-bit pointer each.
// NavMesh_TriangulateInternal writes through these numbers without looking the fields up, so they
// have to change together with the managed type's field order.
constexpr size_t kTriangulationIndicesOffset = 24;
constexpr size_t kTriangulationAreasOffset = 32;

// Returns a reference, so the accessors below need no null branch. When this raises, their
// assignment to the out value has not happened yet and the caller's storage keeps its old
// contents.
NavMeshData& DataOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<NavMeshData>(self);
}

// The filter of the ray, edge and sample queries: every area costs 1.
NavAreaFilter UnitCostFilter(int32_t areaMask, int32_t agentTypeID)
{
    // The costs are not touched here: they stay as the filter's own construction leaves them, and
    // NavMesh_INTERNAL_CALL_CalculatePathFilterInternal relies on that for the areas a script
    // gives no cost for.
    NavAreaFilter filter;
    // The cast keeps the bits: a script's mask of -1 becomes 0xFFFFFFFF, with all 32 area bits
    // set.
    filter.requiredFlags = static_cast<uint32_t>(areaMask);
    // Entry points that take no agent type from the script pass -1 here.
    filter.agentTypeID = agentTypeID;
    return filter;
}

// A path search prices areas as the project does (unit costs without project settings).
NavAreaFilter ProjectCostFilter(int32_t areaMask)
{
    // Starting from the unit filter is what leaves usable costs when there are no settings. With
    // settings, the loop replaces the cost of each of the kNavAreaCount areas.
    NavAreaFilter filter = UnitCostFilter(areaMask, -1);
    if (const NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        for (int32_t area = 0; area < kNavAreaCount; ++area)
            filter.costPerArea[area] = settings->GetAreaCost(area);
    return filter;
}

// The default record of an agent type that does not exist.
NavMeshBuildSettings MissingSettings()
{
    NavMeshBuildSettings settings;
    // The other fields keep the record's defaults, so the ID of -1 is what tells a script that the
    // look-up found nothing.
    settings.agentTypeID = -1;
    return settings;
}

// Owners are kept as instance IDs on the native side and become managed objects only here. ID 0
// stands for no owner and gives null without a registry look-up.
ScriptingObjectPtr WrapperOfInstanceID(int32_t instanceID)
{
    return instanceID != 0 ? GetOrCreateManagedWrapper(ResolveInstanceID(instanceID)) : nullptr;
}

bool CalculatePathWith(NavMeshPathData* path, const Vector3f& source, const Vector3f& target, const NavAreaFilter& filter)
{
    const NavMeshManager* manager = GetNavMeshManager();
    // The order of the tests matters: path is dereferenced only after both null checks. The
    // manager's result is a number, and only a value above 0 counts as success, so 0 or a negative
    // result reaches the script as false.
    return path != nullptr && manager != nullptr && manager->CalculatePath(*path, source, target, filter) > 0;
}

// NavMeshData

void NavMeshData_Internal_Create(ScriptingObjectPtr self, int32_t agentTypeID)
{
    // If no object can be made, self stays without a native counterpart and nothing is raised
    // here.
    Object* object = CreateObjectOfType(NavMeshData::GetClassTypeRecord());
    if (object == nullptr)
        return;
    object->Reset();
    // Set after Reset, so that the reset cannot overwrite the requested agent type.
    static_cast<NavMeshData*>(object)->SetAgentTypeID(agentTypeID);
    // Ties the new object to the managed instance that is being constructed, instead of making a
    // second wrapper. It comes before ApplyLoadedState, so the object already has its wrapper when
    // that runs.
    CreateManagedWrapperOfClass(self, object);
    object->ApplyLoadedState(4);
}

// Structs cross the managed boundary by address: a getter fills storage that the caller owns, and
// a setter reads from it. The pointers are dereferenced unchecked in this family, so the caller
// has to pass valid ones.
void NavMeshData_INTERNAL_get_sourceBounds(ScriptingObjectPtr self, AABB* value)
{
    *value = DataOrRaise(self).GetSourceBounds();
}

void NavMeshData_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = DataOrRaise(self).GetPosition();
}

// Only the stored pose changes: a loaded surface stays where it was until the data is added again.
void NavMeshData_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    DataOrRaise(self).SetPosition(*value);
}

void NavMeshData_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = DataOrRaise(self).GetRotation();
}

void NavMeshData_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    DataOrRaise(self).SetRotation(*value);
}

// Queries

bool RaycastWith(const Vector3f& source, const Vector3f& target, QueryHit& hit, const NavAreaFilter& filter)
{
    // The miss is written before the manager is looked up, so the script's hit is defined even
    // when no manager exists and the query does not run. Without it the script would read whatever
    // the struct held before.
    SetQueryMiss(hit);
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->Raycast(hit, source, target, filter);
}

bool FindClosestEdgeWith(const Vector3f& source, QueryHit& hit, const NavAreaFilter& filter)
{
    SetQueryMiss(hit);
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->FindClosestEdge(hit, source, filter);
}

// The distance comes before the filter here but after it in the manager's call. As with the other
// two helpers, a false result without a manager still leaves a written miss in hit.
bool SamplePositionWith(const Vector3f& source, QueryHit& hit, float maxDistance, const NavAreaFilter& filter)
{
    SetQueryMiss(hit);
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->SamplePosition(hit, source, filter, maxDistance);
}

bool NavMesh_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, QueryHit* hit, int32_t areaMask)
{
    // Rays use unit costs, so SetAreaCost has no influence on them; from the script only the area
    // mask shapes the filter.
    return RaycastWith(*source, *target, *hit, UnitCostFilter(areaMask, -1));
}

bool NavMesh_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask, ScriptingObjectPtr path)
{
    // A null path argument raises before the settings are read or a search starts. A wrapper that
    // yields no native path is a different case: CalculatePathWith sees the null and answers
    // false.
    RaiseNullReferenceIfNull(path);
    // Unlike the ray, edge and sample queries, this search takes the project's area costs.
    return CalculatePathWith(NavMeshPathOfWrapper(path), *source, *target, ProjectCostFilter(areaMask));
}

bool NavMesh_INTERNAL_CALL_FindClosestEdge(const Vector3f* source, QueryHit* hit, int32_t areaMask)
{
    return FindClosestEdgeWith(*source, *hit, UnitCostFilter(areaMask, -1));
}

bool NavMesh_INTERNAL_CALL_SamplePosition(const Vector3f* source, QueryHit* hit, float maxDistance, int32_t areaMask)
{
    return SamplePositionWith(*source, *hit, maxDistance, UnitCostFilter(areaMask, -1));
}

// Areas

void NavMesh_SetAreaCost(int32_t area, float cost)
{
    // ProjectCostFilter reads the settings anew for each path search, so a cost stored here counts
    // from the next NavMesh_INTERNAL_CALL_CalculatePathInternal call. The filter variant brings
    // its own costs and does not see it. Without settings the value is dropped.
    if (NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        settings->SetAreaCost(area, cost);
}

float NavMesh_GetAreaCost(int32_t area)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // The 0 only reports that there are no settings. It is not the cost a search would use then,
    // since ProjectCostFilter falls back to unit costs.
    return settings != nullptr ? settings->GetAreaCost(area) : 0.0f;
}

int32_t NavMesh_GetAreaFromName(ScriptingStringPtr name)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // The neutral answer is -1 because 0 is itself an area index.
    return settings != nullptr ? settings->GetAreaFromName(ScriptingStringToUTF8(name)) : -1;
}

// Triangulation

void TriangulateNow(NavMeshTriangulation& triangulation)
{
    // Without a manager the triangulation stays as constructed, and the callers go on to build
    // their arrays from it.
    if (const NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(triangulation);
}

ScriptingArrayPtr VerticesArray(const NavMeshTriangulation& triangulation)
{
    // The last argument counts elements, not bytes: 3 vertices are passed as 3, whatever the size
    // of a Vector3f.
    return NewScriptingArrayFrom(GetCoreScriptingClasses().Class(kCoreRowVector3), triangulation.vertices.data(),
        static_cast<int32_t>(triangulation.vertices.size()));
}

ScriptingArrayPtr IntArray(const dynamic_array<int32_t>& values)
{
    return NewScriptingArrayFrom(GetCommonScriptingClasses().int32, values.data(), static_cast<int32_t>(values.size()));
}

// Arrays are managed objects: stored into reference fields and out slots as such.
void StoreArray(void* slot, ScriptingArrayPtr array)
{
    // The slot is a plain address, so one helper serves both a field inside a managed object
    // (object start plus offset) and an out parameter of the caller. The store goes through
    // SetScriptingReferenceAt because the target holds a managed reference.
    SetScriptingReferenceAt(slot, reinterpret_cast<ScriptingObjectPtr>(array));
}

// The managed objects are made while the native arrays live; nothing here raises.
ScriptingObjectPtr NavMesh_TriangulateInternal()
{
    // The class is looked up first, so that the geometry is not gathered when there is no managed
    // type to return it in.
    ScriptingClassPtr klass = GetAIScriptingClasses().navMeshTriangulation;
    if (klass == nullptr)
        return nullptr;
    NavMeshTriangulation triangulation;
    TriangulateNow(triangulation);
    ScriptingObjectPtr result = NewScriptingObject(klass);
    if (result == nullptr)
        return nullptr;
    // A char pointer makes the offsets count bytes; added to a ScriptingObjectPtr they would be
    // scaled by the size of the object type.
    char* fields = reinterpret_cast<char*>(result);
    StoreArray(fields + kTriangulationVerticesOffset, VerticesArray(triangulation));
    StoreArray(fields + kTriangulationIndicesOffset, IntArray(triangulation.indices));
    StoreArray(fields + kTriangulationAreasOffset, IntArray(triangulation.areas));
    return result;
}

// The two-array form: it gathers the same geometry as NavMesh_TriangulateInternal but leaves the
// areas out, and writes the arrays straight into the caller's slots.
void NavMesh_Triangulate(ScriptingArrayPtr* vertices, ScriptingArrayPtr* indices)
{
    NavMeshTriangulation triangulation;
    TriangulateNow(triangulation);
    StoreArray(vertices, VerticesArray(triangulation));
    StoreArray(indices, IntArray(triangulation.indices));
}

// Links generated by the editor's bake and the baked mesh's restore have no work in a player.
void NavMesh_AddOffMeshLinks() {}

void NavMesh_RestoreNavMesh() {}

// Crowd settings

void NavMesh_SetAvoidancePredictionTime(float seconds)
{
    // Without a manager the value is dropped, not kept for later, and the getter then reads 0.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAvoidancePredictionTime(seconds);
}

float NavMesh_GetAvoidancePredictionTime()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->avoidancePredictionTime : 0.0f;
}

void NavMesh_SetPathfindingIterationsPerFrame(int32_t count)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetPathfindingIterationsPerFrame(count);
}

int32_t NavMesh_GetPathfindingIterationsPerFrame()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->pathfindingIterationsPerFrame : 0;
}

// Surfaces and links

bool NavMesh_IsValidNavMeshDataHandle(int32_t handle)
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->IsValidNavMeshDataHandle(handle);
}

bool NavMesh_IsValidLinkHandle(int32_t handle)
{
    const NavMeshManager* manager = GetNavMeshManager();
    // Link handles are plain integers in script and get their native type back only at this
    // boundary; the cast checks nothing, the manager's look-up does.
    return manager != nullptr && manager->IsValidLinkHandle(static_cast<NavMeshLinkHandle>(handle));
}

// Getter and setter are not symmetrical: the getter turns the stored instance ID into a managed
// object, while NavMesh_InternalSetOwner takes the bare ID from the script. The link pair below
// works the same way.
ScriptingObjectPtr NavMesh_InternalGetOwner(int32_t surfaceID)
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? WrapperOfInstanceID(manager->InternalGetOwner(surfaceID)) : nullptr;
}

bool NavMesh_InternalSetOwner(int32_t surfaceID, int32_t owner)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->InternalSetOwner(surfaceID, owner);
}

ScriptingObjectPtr NavMesh_InternalGetLinkOwner(int32_t handle)
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? WrapperOfInstanceID(manager->InternalGetLinkOwner(static_cast<NavMeshLinkHandle>(handle))) : nullptr;
}

bool NavMesh_InternalSetLinkOwner(int32_t handle, int32_t owner)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->InternalSetLinkOwner(static_cast<NavMeshLinkHandle>(handle), owner);
}

int32_t NavMesh_AddNavMeshDataInternal(ScriptingObjectPtr data)
{
    NavMeshManager* manager = GetNavMeshManager();
    // Null data does not raise: it goes to the manager as a null pointer. The returned number is
    // the handle that NavMesh_IsValidNavMeshDataHandle and NavMesh_RemoveNavMeshDataInternal take;
    // 0 is the answer without a manager.
    return manager != nullptr ? manager->AddNavMeshData(NativeOrNull<NavMeshData>(data)) : 0;
}

int32_t NavMesh_INTERNAL_CALL_AddNavMeshDataTransformedInternal(ScriptingObjectPtr data, const Vector3f* position, const Quaternionf* rotation)
{
    NavMeshManager* manager = GetNavMeshManager();
    // Here the pose comes from the call. Position and rotation are dereferenced only when a
    // manager exists.
    return manager != nullptr ? manager->AddNavMeshDataTransformed(NativeOrNull<NavMeshData>(data), *position, *rotation) : 0;
}

void NavMesh_RemoveNavMeshDataInternal(int32_t handle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveNavMeshData(handle);
}

int32_t NavMesh_INTERNAL_CALL_AddLinkInternal(const LinkDescription* link, const Vector3f* position, const Quaternionf* rotation)
{
    NavMeshManager* manager = GetNavMeshManager();
    // The native handle is narrowed to an int32_t for the script and cast back in the other link
    // calls, so both casts have to stay in step.
    return manager != nullptr ? static_cast<int32_t>(manager->AddLink(*link, *position, *rotation)) : 0;
}

void NavMesh_RemoveLinkInternal(int32_t handle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveLink(static_cast<NavMeshLinkHandle>(handle));
}

// Queries of one agent type

bool NavMesh_INTERNAL_CALL_SamplePositionFilter(const Vector3f* source, QueryHit* hit, float maxDistance, int32_t agentTypeID, int32_t areaMask)
{
    // The script passes the agent type before the mask, but UnitCostFilter takes the mask first.
    // Both are int32_t, so a swap would compile without complaint.
    return SamplePositionWith(*source, *hit, maxDistance, UnitCostFilter(areaMask, agentTypeID));
}

bool NavMesh_INTERNAL_CALL_FindClosestEdgeFilter(const Vector3f* source, QueryHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    return FindClosestEdgeWith(*source, *hit, UnitCostFilter(areaMask, agentTypeID));
}

bool NavMesh_INTERNAL_CALL_RaycastFilter(const Vector3f* source, const Vector3f* target, QueryHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    return RaycastWith(*source, *target, *hit, UnitCostFilter(areaMask, agentTypeID));
}

// The script's costs cover the first areas; a longer array than the filter's 32 areas gives its
// first 32.
bool NavMesh_INTERNAL_CALL_CalculatePathFilterInternal(const Vector3f* source, const Vector3f* target, ScriptingObjectPtr path,
    int32_t agentTypeID, int32_t areaMask, ScriptingArrayPtr costs)
{
    // Both references are checked before the filter is built. An empty costs array is accepted, a
    // null one raises.
    RaiseNullReferenceIfNull(path);
    RaiseNullReferenceIfNull(costs);
    // Unit costs are the base here, not the project's: an area beyond the end of the script's
    // array costs 1 even if the project prices it otherwise.
    NavAreaFilter filter = UnitCostFilter(areaMask, agentTypeID);
    int32_t count = 0;
    const float* values = ScriptingArrayElements<float>(costs, count);
    // With 3 costs, 12 bytes are copied and areas 3 to 31 keep their cost of 1; with 40 costs the
    // count is cut to 32, which is 128 bytes, so the copy cannot run past costPerArea. An empty
    // array skips the copy, as its element pointer need not be valid.
    if (count > 0)
        std::memcpy(filter.costPerArea, values, size_t(std::min(count, int32_t(kNavAreaCount))) * sizeof(float));
    return CalculatePathWith(NavMeshPathOfWrapper(path), *source, *target, filter);
}

// Agent types

void NavMesh_INTERNAL_CALL_CreateSettings(NavMeshBuildSettings* value)
{
    // The script receives a copy of the new record, so editing that struct does not change the
    // project's settings. Without settings nothing is created and the ID reads -1.
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    *value = settings != nullptr ? settings->CreateSettings() : MissingSettings();
}

void NavMesh_RemoveSettings(int32_t agentTypeID)
{
    if (NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        settings->RemoveSettings(agentTypeID);
}

void NavMesh_INTERNAL_CALL_GetSettingsByID(int32_t agentTypeID, NavMeshBuildSettings* value)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // The result points into the settings, so it is copied out at once and not kept. No settings
    // and an unknown ID look the same to the script: a default record with ID -1.
    const NavMeshBuildSettings* found = settings != nullptr ? settings->GetSettingsByID(agentTypeID) : nullptr;
    *value = found != nullptr ? *found : MissingSettings();
}

int32_t NavMesh_GetSettingsCount()
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    return settings != nullptr ? settings->GetSettingsCount() : 0;
}

void NavMesh_INTERNAL_CALL_GetSettingsByIndex(int32_t index, NavMeshBuildSettings* value)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // Goes with NavMesh_GetSettingsCount, which gives 0 without settings, so a script's loop over
    // the indices then does not run at all.
    const NavMeshBuildSettings* found = settings != nullptr ? settings->GetSettingsByIndex(index) : nullptr;
    *value = found != nullptr ? *found : MissingSettings();
}

ScriptingStringPtr NavMesh_GetSettingsNameFromID(int32_t agentTypeID)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    const core::string* name = settings != nullptr ? settings->GetSettingsNameFromID(agentTypeID) : nullptr;
    // A missing name becomes an empty managed string instead of null, so the script can use the
    // result without a null check.
    return ScriptingStringFromUTF8(name != nullptr ? name->c_str() : "");
}
} // namespace

#include "NavMeshBindings.gen.h"
