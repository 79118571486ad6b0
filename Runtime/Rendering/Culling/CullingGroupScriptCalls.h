#pragma once
// The native bodies of the "QueltEngine.CullingGroup" internal calls, named after the managed
// members so the script bindings can register them as they are. Managed arrays arrive as their
// first element (null for a null array) and their managed length; cameras and Transforms as
// instance IDs (0 for none). The checks and messages are the group's own.
#include <cstdint>

#include "Runtime/Core/Application/ScriptingDelegateServices.h"

class CullingGroup;
class Transform;
struct Sphere;
struct Vector3f;

/// The QueryIndices overloads: bit 0 ignores visibility, bit 1 the distance band.
constexpr int32_t kCullingGroupQueryByDistance = 1;
constexpr int32_t kCullingGroupQueryByVisibility = 2;
constexpr int32_t kCullingGroupQueryByBoth = 0;

CullingGroup* CullingGroup_Init(ScriptingObjectPtr scriptObject);
void CullingGroup_Dispose(CullingGroup* group);
bool CullingGroup_get_enabled(const CullingGroup& group);
void CullingGroup_set_enabled(CullingGroup& group, bool enabled);
int32_t CullingGroup_get_targetCamera(const CullingGroup& group);
void CullingGroup_set_targetCamera(CullingGroup& group, int32_t cameraInstanceID);
/// `arrayObject` is the managed array whose first element `spheres` is.
void CullingGroup_SetBoundingSpheres(CullingGroup& group, ScriptingObjectPtr arrayObject, Sphere* spheres, int32_t length);
void CullingGroup_SetBoundingSphereCount(CullingGroup& group, int32_t count);
void CullingGroup_EraseSwapBack(CullingGroup& group, int32_t index);
/// The matches from `firstIndex` on, at most as many as the result array holds (counted only
/// without one); `options` is one of the overload codes above.
int32_t CullingGroup_QueryIndices(const CullingGroup& group, bool visible, int32_t distanceIndex, int32_t options,
    int32_t* result, int32_t resultLength, int32_t firstIndex);
bool CullingGroup_IsVisible(const CullingGroup& group, int32_t index);
int32_t CullingGroup_GetDistance(const CullingGroup& group, int32_t index);
void CullingGroup_SetBoundingDistances(CullingGroup& group, const float* distances, int32_t length);
void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup& group, const Vector3f& point);
void CullingGroup_SetDistanceReferencePoint(CullingGroup& group, const Transform* transform);
