#pragma once
// The camera copies and light placements the shadow records of the tests and benchmarks are made
// for. Header only, without the test framework: benchmark programs include it too.
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

/// A perspective camera at `position` looking along world +z (its transform unrotated), as the
/// culling copies it for shadows.
inline ShadowCullingContext MakeShadowTestCamera(const Vector3f& position, float fieldOfView = 60.0f,
    float aspect = 1.5f, float nearClip = 0.3f, float farClip = 100.0f, float shadowDistance = 40.0f)
{
    ShadowCullingContext camera;
    Matrix4x4f translation;
    translation.SetTranslate(position);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    camera.m_CameraToWorld = translation * flip;
    Matrix4x4f worldToCamera;
    camera.m_CameraToWorld.Invert(worldToCamera);
    Matrix4x4f projection;
    projection.SetPerspective(fieldOfView, aspect, nearClip, farClip);
    camera.m_WorldToClip = projection * worldToCamera;
    camera.m_WorldToClip.Invert(camera.m_ClipToWorld);
    ExtractProjectionPlanes(camera.m_WorldToClip, camera.m_FrustumPlanes);
    camera.m_Position = position;
    camera.m_ShadowDistance = shadowDistance;
    camera.m_ProjectionNear = nearClip;
    camera.m_ProjectionFar = farClip;
    camera.m_NearClip = nearClip;
    camera.m_FarClip = farClip;
    camera.m_FieldOfView = fieldOfView;
    camera.m_Aspect = aspect;
    return camera;
}

/// Gives `light` the transform of a light at `position` shining along `forward` (unit length, not
/// vertical).
inline void PlaceShadowTestLight(SharedLightData& light, const Vector3f& position, const Vector3f& forward)
{
    const Vector3f right = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), forward));
    const Vector3f up = Cross(forward, right);
    light.localToWorld.SetAxesAndPosition(position, right, up, forward);
    light.localToWorld.InvertAffine(light.worldToLocal);
}
