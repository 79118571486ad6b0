// The internal calls of the managed CullingGroup: the wrapper owns the native group through the
// address in its first field (Init makes it, Dispose frees it and clears the field) and a missing
// group raises NullReferenceException "GetRef". The sphere array stays the script's: the group
// reads it in place, pinned by a handle for as long as it is set. Index checks that need no group
// come before the receiver is looked at.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/CullingGroupScriptCalls.h"

namespace
{
static_assert(sizeof(Sphere) == 16, "scripts pass bounding spheres as 16-byte records");

CullingGroup& CullingGroupOrRaise(ScriptingObjectPtr self)
{
    return NativeRefOrRaise<CullingGroup>(self);
}

/// A negative index is refused before the group is looked at; one past the spheres after.
void CullingGroupIndexOrRaise(int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("Sphere index is out of range.");
}

const CullingGroup& CullingGroupSphereOrRaise(ScriptingObjectPtr self, int32_t index)
{
    CullingGroupIndexOrRaise(index);
    const CullingGroup& group = CullingGroupOrRaise(self);
    if (uint32_t(index) >= group.GetSphereCount())
        RaiseIndexOutOfRangeException("Sphere index is out of range.");
    return group;
}

void CullingGroup_Init_Binding(ScriptingObjectPtr self)
{
    RaiseNullReferenceIfNull(self);
    CullingGroup* group = CullingGroup_Init(self);
    ConnectWrapperToNative(self, group);
    if (group == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
}

void CullingGroup_Dispose_Binding(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    CullingGroup* group = static_cast<CullingGroup*>(GetWrapperNativePointer(self));
    // The field goes first, so that nothing reaches the group through the wrapper once it is freed.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    CullingGroup_Dispose(group);
}

// The finaliser thread: the group may be culled on the main thread right now, so it is only
// handed over; the main thread disposes it before its next cull.
void CullingGroup_FinalizerFailure(ScriptingObjectPtr self)
{
    ReportLogEntry("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                   "This will likely result in a crash.",
        0, __FILE__, __LINE__, kLogModeError, 0);
    if (self == nullptr)
        return;
    CullingGroup* group = static_cast<CullingGroup*>(GetWrapperNativePointer(self));
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    CullingGroup::QueueDisposal(group);
}

bool CullingGroup_get_enabled_Binding(ScriptingObjectPtr self) { return CullingGroup_get_enabled(CullingGroupOrRaise(self)); }

void CullingGroup_set_enabled_Binding(ScriptingObjectPtr self, uint8_t enabled)
{
    CullingGroup_set_enabled(CullingGroupOrRaise(self), enabled != 0);
}

ScriptingObjectPtr CullingGroup_get_targetCamera_Binding(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(CullingGroup_get_targetCamera(CullingGroupOrRaise(self)));
}

void CullingGroup_set_targetCamera_Binding(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    CullingGroup& group = CullingGroupOrRaise(self);
    CullingGroup_set_targetCamera(group, GetInstanceIDOfWrapper(camera));
}

void CullingGroup_SetBoundingSpheres_Binding(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    CullingGroup& group = CullingGroupOrRaise(self);
    int32_t length = 0;
    Sphere* spheres = ScriptingArrayElements<Sphere>(array, length);
    CullingGroup_SetBoundingSpheres(group, spheres != nullptr ? reinterpret_cast<ScriptingObjectPtr>(array) : nullptr, spheres, length);
}

void CullingGroup_SetBoundingSphereCount_Binding(ScriptingObjectPtr self, int32_t count)
{
    CullingGroup_SetBoundingSphereCount(CullingGroupOrRaise(self), count);
}

void CullingGroup_EraseSwapBack_Binding(ScriptingObjectPtr self, int32_t index)
{
    CullingGroup_EraseSwapBack(CullingGroupOrRaise(self), index);
}

int32_t CullingGroup_QueryIndices_Binding(ScriptingObjectPtr self, uint8_t visible, int32_t distanceIndex,
    int32_t options, ScriptingArrayPtr result, int32_t firstIndex)
{
    if (firstIndex < 0)
        RaiseIndexOutOfRangeException("firstIndex must not be negative.");
    const CullingGroup& group = CullingGroupOrRaise(self);
    // An empty array still bounds the scan (to nothing): its element area stands in for it.
    int32_t* indices = nullptr;
    int32_t length = 0;
    if (result != nullptr)
    {
        length = GetScriptingArrayLength(result);
        indices = static_cast<int32_t*>(GetScriptingArrayElementPtr(result, 0, sizeof(int32_t)));
    }
    return CullingGroup_QueryIndices(group, visible != 0, distanceIndex, options, indices, length, firstIndex);
}

bool CullingGroup_IsVisible_Binding(ScriptingObjectPtr self, int32_t index)
{
    return CullingGroup_IsVisible(CullingGroupSphereOrRaise(self, index), index);
}

int32_t CullingGroup_GetDistance_Binding(ScriptingObjectPtr self, int32_t index)
{
    return CullingGroup_GetDistance(CullingGroupSphereOrRaise(self, index), index);
}

void CullingGroup_SetBoundingDistances_Binding(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    CullingGroup& group = CullingGroupOrRaise(self);
    int32_t length = 0;
    const float* values = ScriptingArrayElements<float>(distances, length);
    CullingGroup_SetBoundingDistances(group, values, length);
}

void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint_Binding(ScriptingObjectPtr self, const Vector3f* point)
{
    RaiseArgumentNullIfNull(point, "point");
    CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(CullingGroupOrRaise(self), *point);
}

void CullingGroup_SetDistanceReferencePoint_Binding(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    CullingGroup& group = CullingGroupOrRaise(self);
    CullingGroup_SetDistanceReferencePoint(group, NativeOrNull<Transform>(transform));
}
} // namespace

#include "CullingGroupBindings.gen.h"
