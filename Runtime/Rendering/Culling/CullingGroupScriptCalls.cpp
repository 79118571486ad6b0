// The "QueltEngine.CullingGroup" internal calls.
#include "Runtime/Rendering/Culling/CullingGroupScriptCalls.h"

#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"

// Passes each managed call on to the CullingGroup it is given and keeps no state of its own.
// Arguments are changed only where the managed form does not fit the native one: a null array
// counts as empty, and a negative count or index becomes UINT32_MAX, one value beyond any array.
// Everything else goes through as it came, so results and checks are those of the group.
CullingGroup* CullingGroup_Init(ScriptingObjectPtr scriptObject) { return CullingGroup::Init(scriptObject); }

void CullingGroup_Dispose(CullingGroup* group) { CullingGroup::Dispose(group); }

bool CullingGroup_get_enabled(const CullingGroup& group) { return group.GetEnabled(); }

void CullingGroup_set_enabled(CullingGroup& group, bool enabled) { group.SetEnabled(enabled); }

int32_t CullingGroup_get_targetCamera(const CullingGroup& group) { return group.GetTargetCamera(); }

void CullingGroup_set_targetCamera(CullingGroup& group, int32_t cameraInstanceID) { group.SetTargetCamera(cameraInstanceID); }

void CullingGroup_SetBoundingSpheres(CullingGroup& group, ScriptingObjectPtr arrayObject, Sphere* spheres, int32_t length)
{
    // Must come before the cast: a length of -1 would otherwise turn into 4294967295 spheres.
    if (spheres == nullptr || length < 0)
        length = 0;
    group.SetBoundingSpheres(spheres, uint32_t(length), arrayObject);
}

void CullingGroup_SetBoundingSphereCount(CullingGroup& group, int32_t count)
{
    // A negative count is beyond any array: the group's warning covers it.
    group.SetBoundingSphereCount(count < 0 ? UINT32_MAX : uint32_t(count));
}

void CullingGroup_EraseSwapBack(CullingGroup& group, int32_t index)
{
    // As with the sphere count, -1 and -5 both arrive as 4294967295 instead of as two different
    // large indices.
    group.EraseSwapBack(index < 0 ? UINT32_MAX : uint32_t(index));
}

int32_t CullingGroup_QueryIndices(const CullingGroup& group, bool visible, int32_t distanceIndex, int32_t options,
    int32_t* result, int32_t resultLength, int32_t firstIndex)
{
    if (result == nullptr)
        resultLength = 0;
    // The length goes in twice, before and after firstIndex, and both must carry the 0 set above
    // when there is no result array.
    return group.QueryIndices(visible, distanceIndex, options, result, resultLength, firstIndex, resultLength);
}

bool CullingGroup_IsVisible(const CullingGroup& group, int32_t index) { return group.IsVisible(index); }

int32_t CullingGroup_GetDistance(const CullingGroup& group, int32_t index) { return group.GetDistance(index); }

void CullingGroup_SetBoundingDistances(CullingGroup& group, const float* distances, int32_t length)
{
    group.SetBoundingDistances(distances, length);
}

void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup& group, const Vector3f& point)
{
    group.SetDistanceReferencePoint(point);
}

void CullingGroup_SetDistanceReferencePoint(CullingGroup& group, const Transform* transform)
{
    group.SetDistanceReferencePoint(transform);
}
