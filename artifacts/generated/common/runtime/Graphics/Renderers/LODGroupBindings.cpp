// The internal calls of LODGroup. The levels cross as 16-byte LOD structs (height, fade width,
// Renderer array); SetLODs converts, clamps and checks the script's levels before it looks the
// group up, so a level list that is too long or out of order is reported even for a destroyed
// group, and GetLODs looks the group up again for each level, since resolving a renderer may load
// objects and run code that changes the group.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/LODGroupScriptCalls.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
/// The row of the managed LOD struct in the core class table.
constexpr int kLODGroupCoreRowLOD = 81;

/// One managed LOD as it lies in the script's array.
struct LODGroupManagedLevel
{
    float screenRelativeHeight;
    float fadeTransitionWidth;
    ScriptingArrayPtr renderers;
};
static_assert(sizeof(LODGroupManagedLevel) == 16, "scripts pass LOD levels as 16-byte records");

LODGroup& LODGroupOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<LODGroup>(self);
}

/// The first eight levels of the script's array as native levels with renderer instance IDs (0 for
/// a null wrapper or one whose renderer is gone); heights and widths as the script gave them.
void LODEntriesFromManaged(ScriptingArrayPtr lods, int32_t length, dynamic_array<LOD>& entries)
{
    const int32_t taken = length < kMaximumLODLevels ? length : kMaximumLODLevels;
    entries.resize_initialized(size_t(taken));
    for (int32_t i = 0; i < taken; ++i)
    {
        LODGroupManagedLevel level;
        std::memcpy(&level, GetScriptingArrayElementPtr(lods, i, sizeof(LODGroupManagedLevel)), sizeof(level));
        LOD& entry = entries[size_t(i)];
        entry.screenRelativeHeight = level.screenRelativeHeight;
        entry.fadeTransitionWidth = level.fadeTransitionWidth;
        const int32_t rendererCount = level.renderers != nullptr ? GetScriptingArrayLength(level.renderers) : 0;
        entry.renderers.resize_initialized(size_t(rendererCount > 0 ? rendererCount : 0), 0);
        for (int32_t r = 0; r < rendererCount; ++r)
            entry.renderers[size_t(r)] = GetInstanceIDOfWrapper(GetScriptingArrayElementObject(level.renderers, r));
    }
}

void LODGroup_INTERNAL_get_localReferencePoint_Binding(ScriptingObjectPtr self, Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = LODGroup_INTERNAL_get_localReferencePoint(LODGroupOrRaise(self));
}

void LODGroup_INTERNAL_set_localReferencePoint_Binding(ScriptingObjectPtr self, const Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    LODGroup_INTERNAL_set_localReferencePoint(LODGroupOrRaise(self), *value);
}

float LODGroup_get_size_Binding(ScriptingObjectPtr self) { return LODGroup_get_size(LODGroupOrRaise(self)); }

void LODGroup_set_size_Binding(ScriptingObjectPtr self, float size) { LODGroup_set_size(LODGroupOrRaise(self), size); }

int32_t LODGroup_get_lodCount_Binding(ScriptingObjectPtr self) { return LODGroup_get_lodCount(LODGroupOrRaise(self)); }

int32_t LODGroup_get_fadeMode_Binding(ScriptingObjectPtr self) { return LODGroup_get_fadeMode(LODGroupOrRaise(self)); }

void LODGroup_set_fadeMode_Binding(ScriptingObjectPtr self, int32_t mode)
{
    LODGroup_set_fadeMode(LODGroupOrRaise(self), mode);
}

bool LODGroup_get_animateCrossFading_Binding(ScriptingObjectPtr self)
{
    return LODGroup_get_animateCrossFading(LODGroupOrRaise(self));
}

void LODGroup_set_animateCrossFading_Binding(ScriptingObjectPtr self, uint8_t value)
{
    LODGroup_set_animateCrossFading(LODGroupOrRaise(self), value);
}

bool LODGroup_get_enabled_Binding(ScriptingObjectPtr self) { return LODGroup_get_enabled(LODGroupOrRaise(self)); }

void LODGroup_set_enabled_Binding(ScriptingObjectPtr self, uint8_t value)
{
    LODGroup_set_enabled(LODGroupOrRaise(self), value != 0);
}

void LODGroup_RecalculateBounds_Binding(ScriptingObjectPtr self) { LODGroup_RecalculateBounds(LODGroupOrRaise(self)); }

ScriptingArrayPtr LODGroup_GetLODs_Binding(ScriptingObjectPtr self)
{
    const int32_t count = LODGroupOrRaise(self).GetLODCount();
    ScriptingArrayPtr lods =
        NewScriptingArray(GetCoreScriptingClasses().Class(kLODGroupCoreRowLOD), sizeof(LODGroupManagedLevel), uint32_t(count));
    ScriptingClassPtr rendererClass = GetScriptingClassForNativeClass(Renderer::GetClassTypeRecord());
    for (int32_t i = 0; i < count; ++i)
    {
        const LODGroup& group = LODGroupOrRaise(self);
        if (i >= group.GetLODCount())
            break;
        const LOD& level = group.GetLOD(i);
        const float height = level.screenRelativeHeight;
        const float width = level.fadeTransitionWidth;
        // Copied: resolving a renderer may load objects and change the group's levels.
        dynamic_array<int32_t> ids(level.renderers, kMemTempAlloc);
        ScriptingArrayPtr renderers = NewScriptingArray(rendererClass, sizeof(ScriptingObjectPtr), uint32_t(ids.size()));
        for (size_t r = 0; r < ids.size(); ++r)
            SetScriptingArrayElementObject(renderers, int(r), GetManagedWrapperForInstanceID(ids[r]));
        auto* element = static_cast<LODGroupManagedLevel*>(GetScriptingArrayElementPtr(lods, i, sizeof(LODGroupManagedLevel)));
        element->screenRelativeHeight = height;
        element->fadeTransitionWidth = width;
        GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(&element->renderers, reinterpret_cast<MonoObject*>(renderers));
    }
    return lods;
}

/// SetLODs up to the receiver: false when there is no group (the caller raises once the
/// temporaries of this frame are gone).
bool LODGroupSetLODsUnlessMissing(ScriptingObjectPtr self, ScriptingArrayPtr lods)
{
    const int32_t length = lods != nullptr ? GetScriptingArrayLength(lods) : 0;
    dynamic_array<LOD> entries(kMemTempAlloc);
    LODEntriesFromManaged(lods, length, entries);
    dynamic_array<LOD> levels(kMemTempAlloc);
    // Only the first eight entries were converted; the count is the script's, for the warning.
    if (!LODGroup_PrepareLODs(entries.data(), length, levels))
        return true;
    LODGroup* group = NativeOrNull<LODGroup>(self);
    if (group == nullptr)
        return false;
    LODGroup_SetPreparedLODs(*group, levels);
    return true;
}

void LODGroup_SetLODs_Binding(ScriptingObjectPtr self, ScriptingArrayPtr lods)
{
    if (!LODGroupSetLODsUnlessMissing(self, lods))
        RaiseNullReferenceException();
}

void LODGroup_ForceLOD_Binding(ScriptingObjectPtr self, int32_t index) { LODGroup_ForceLOD(LODGroupOrRaise(self), index); }

float LODGroup_get_crossFadeAnimationDuration_Binding() { return LODGroup_get_crossFadeAnimationDuration(); }

// Refused here as well as by the manager's setter, so that the script gets its exception whichever
// services the engine side has.
void LODGroup_set_crossFadeAnimationDuration_Binding(float seconds)
{
    if (!(seconds > 0.0f))
        RaiseArgumentException("Duration must be positive.");
    LODGroup_set_crossFadeAnimationDuration(seconds);
}
} // namespace

#include "LODGroupBindings.gen.h"
