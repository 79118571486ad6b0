// The "QueltEngine.LODGroup" internal calls.
#include "Runtime/Rendering/Culling/LODGroupScriptCalls.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"

namespace
{
// Most calls here pass straight through to the component. Setting levels takes two stages: a
// checked and clamped copy is prepared without touching the group, and only an accepted copy is
// applied, followed by new bounds. The cross-fade duration belongs to no single group: it is read
// from and written to the global manager, with this constant as the answer while there is none.
constexpr float kLODGroupScriptDefaultCrossFadeDuration = 0.5f;

// Clamped to 0 ... 1; a value that is not a number stays so (the order check below then does not
// count it, and the manager only ever compares with its distances).
float LODGroupScriptClampUnit(float value)
{
    if (std::isnan(value))
        return value;
    return std::clamp(value, 0.0f, 1.0f);
}
} // namespace

Vector3f LODGroup_INTERNAL_get_localReferencePoint(const LODGroup& group)
{
    return group.GetLocalReferencePoint();
}

void LODGroup_INTERNAL_set_localReferencePoint(LODGroup& group, const Vector3f& point)
{
    group.SetLocalReferencePoint(point);
}

float LODGroup_get_size(const LODGroup& group)
{
    return group.GetSize();
}

void LODGroup_set_size(LODGroup& group, float size)
{
    group.SetSize(size);
}

int32_t LODGroup_get_lodCount(const LODGroup& group)
{
    return group.GetLODCount();
}

int32_t LODGroup_get_fadeMode(const LODGroup& group)
{
    return group.GetFadeMode();
}

void LODGroup_set_fadeMode(LODGroup& group, int32_t mode)
{
    group.SetFadeMode(mode);
}

bool LODGroup_get_animateCrossFading(const LODGroup& group)
{
    return group.GetAnimateCrossFading();
}

void LODGroup_set_animateCrossFading(LODGroup& group, int32_t value)
{
    group.SetAnimateCrossFading(value != 0);
}

bool LODGroup_get_enabled(const LODGroup& group)
{
    return group.GetEnabled();
}

void LODGroup_set_enabled(LODGroup& group, bool value)
{
    group.SetEnabled(value);
}

void LODGroup_RecalculateBounds(LODGroup& group)
{
    group.RecalculateBounds();
}

void LODGroup_GetLODs(const LODGroup& group, dynamic_array<LOD>& out)
{
    const int32_t count = group.GetLODCount();
    // The elements must be constructed before the assignments below, because each level owns a
    // renderer array.
    out.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        out[size_t(i)] = group.GetLOD(i);
}

bool LODGroup_PrepareLODs(const LOD* lods, int32_t count, dynamic_array<LOD>& levels)
{
    // A null list or a negative count is taken as an empty list, which is accepted: the result is
    // true with no levels.
    if (lods == nullptr || count < 0)
        count = 0;
    // Cutting the count first means that levels past the eighth are not checked, so a wrong height
    // there does not refuse the list.
    if (count > kMaximumLODLevels)
    {
        const core::string message = FormatString(
            "SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", int(kMaximumLODLevels));
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning);
        count = kMaximumLODLevels;
    }
    levels.clear();
    levels.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        LOD& level = levels[size_t(i)];
        level = lods[i];
        // Clamping comes before the order check, so heights that differ only outside the range
        // collide: 1.5 and 1.2 both become 1, and the second refuses the list.
        level.screenRelativeHeight = LODGroupScriptClampUnit(level.screenRelativeHeight);
        // A band width that is not a number is no band.
        level.fadeTransitionWidth =
            std::isnan(level.fadeTransitionWidth) ? 0.0f : LODGroupScriptClampUnit(level.fadeTransitionWidth);
        // Heights must fall strictly, each compared with the clamped one before it. 0.6, 0.3, 0.1
        // passes, while 0.6, 0.3, 0.3 stops at the third level.
        if (i > 0 && level.screenRelativeHeight >= levels[size_t(i) - 1].screenRelativeHeight)
        {
            ReportLogEntry(
                "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher "
                "detail LOD level.",
                0, __FILE__, __LINE__, kLogModeError);
            levels.clear();
            return false;
        }
    }
    return true;
}

// Nothing is checked again here, so the levels must come from a successful LODGroup_PrepareLODs.
// The bounds come second so that they are worked out with the new levels in place.
void LODGroup_SetPreparedLODs(LODGroup& group, const dynamic_array<LOD>& levels)
{
    group.SetLODs(levels.data(), int32_t(levels.size()));
    group.RecalculateBounds();
}

bool LODGroup_SetLODs(LODGroup& group, const LOD* lods, int32_t count)
{
    dynamic_array<LOD> levels(kMemTempAlloc);
    // The error has already been logged at this point, and the group still has its former levels
    // and bounds.
    if (!LODGroup_PrepareLODs(lods, count, levels))
        return false;
    LODGroup_SetPreparedLODs(group, levels);
    return true;
}

void LODGroup_ForceLOD(LODGroup& group, int32_t index)
{
    group.ForceLOD(index);
}

float LODGroup_get_crossFadeAnimationDuration()
{
    const LODGroupManager* manager = GetLODGroupManager();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : kLODGroupScriptDefaultCrossFadeDuration;
}

void LODGroup_set_crossFadeAnimationDuration(float seconds)
{
    // Written as a negated comparison so that a value that is not a number is refused along with 0
    // and negatives; a test for at or below 0 would let it through.
    if (!(seconds > 0.0f))
    {
        RaiseArgumentException("Duration must be positive.");
        return;
    }
    // Without a manager a valid duration is dropped silently, and the getter goes on returning
    // 0.5.
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetCrossFadeAnimationDuration(seconds);
}
