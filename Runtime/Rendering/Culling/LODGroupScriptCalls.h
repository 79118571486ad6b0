#pragma once
// The native bodies of the "QueltEngine.LODGroup" internal calls, named after the managed members
// so the script bindings can register them as they are. The bindings resolve the managed object
// (raising the null-reference exception when the component is gone) and turn script renderers
// into instance IDs (0 for none) before calling these. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class LODGroup;
struct LOD;
struct Vector3f;

Vector3f LODGroup_INTERNAL_get_localReferencePoint(const LODGroup& group);
void LODGroup_INTERNAL_set_localReferencePoint(LODGroup& group, const Vector3f& point);
float LODGroup_get_size(const LODGroup& group);
void LODGroup_set_size(LODGroup& group, float size);
int32_t LODGroup_get_lodCount(const LODGroup& group);
int32_t LODGroup_get_fadeMode(const LODGroup& group);
void LODGroup_set_fadeMode(LODGroup& group, int32_t mode);
bool LODGroup_get_animateCrossFading(const LODGroup& group);
/// Any non-zero value turns the animation on.
void LODGroup_set_animateCrossFading(LODGroup& group, int32_t value);
bool LODGroup_get_enabled(const LODGroup& group);
void LODGroup_set_enabled(LODGroup& group, bool value);
void LODGroup_RecalculateBounds(LODGroup& group);
/// Every level, in order, into `out`.
void LODGroup_GetLODs(const LODGroup& group, dynamic_array<LOD>& out);
/// The levels a script hands over, as they will be set, into `levels`: at most eight are taken
/// (more are warned about and dropped); heights and fade widths are clamped to 0 ... 1, and a
/// height that is not below the one before refuses the whole list with an error (false, `levels`
/// emptied). Needs no group, so the script's mistakes are reported before the group is looked at.
bool LODGroup_PrepareLODs(const LOD* lods, int32_t count, dynamic_array<LOD>& levels);
/// LODGroup_PrepareLODs, then the levels are set and the bounds recalculated.
bool LODGroup_SetLODs(LODGroup& group, const LOD* lods, int32_t count);
/// Sets levels LODGroup_PrepareLODs accepted and recalculates the bounds.
void LODGroup_SetPreparedLODs(LODGroup& group, const dynamic_array<LOD>& levels);
void LODGroup_ForceLOD(LODGroup& group, int32_t index);
/// The global manager's cross-fade duration (0.5 without a manager).
float LODGroup_get_crossFadeAnimationDuration();
/// A value at or below 0 raises the argument exception "Duration must be positive." and changes
/// nothing.
void LODGroup_set_crossFadeAnimationDuration(float seconds);
