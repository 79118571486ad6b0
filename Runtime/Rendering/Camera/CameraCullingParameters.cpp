// The camera's culling record: what scene, LOD, light and shadow culling and the render
// pipeline's scripts need to know about one view, gathered from the camera, its Transform and the
// quality settings.
#include <algorithm>
#include <cstring>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"

namespace
{
/// A frustum whose far corners lie within a tenth of their near-to-far distance of where a plain
/// perspective from the camera position would put them passes as the camera's own frustum.
constexpr float kShadowFrustumCornerTolerance = 0.01f;

/// The unit axis opposite to the view direction (third column of the camera-to-world matrix), or
/// zero when that column is degenerate.
Vector3f CameraBackAxis(const Matrix4x4f& cameraToWorld)
{
    return NormalizeSafe(cameraToWorld.GetAxis(2));
}

/// Exact near and far planes at the given distances along the view axis.
void SetExactNearAndFarPlanes(Plane planes[kFrustumPlaneCount], const Vector3f& back, const Vector3f& position,
    float nearDistance, float farDistance)
{
    const float along = Dot(back, position);
    planes[kFrustumPlaneNear] = Plane(-back, along - nearDistance);
    planes[kFrustumPlaneFar] = Plane(back, farDistance - along);
}

/// Whether `inverseCullingMatrix` spans a frustum that a perspective from `position` with the
/// near and far ratio `farOverNear` produces.
bool IsPlainFrustumFrom(const Matrix4x4f& inverseCullingMatrix, const Vector3f& position, float farOverNear)
{
    Vector3f corners[kFrustumCornerCount];
    GetFrustumCornersFromMatrix(inverseCullingMatrix, corners);
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        const Vector3f& nearCorner = corners[corner];
        const Vector3f& farCorner = corners[corner + 4];
        const Vector3f predicted = position + (nearCorner - position) * farOverNear;
        // Written so that a NaN (a projection without near or far of its own) fails the pair.
        if (!(SqrMagnitude(farCorner - nearCorner) * kShadowFrustumCornerTolerance >= SqrMagnitude(predicted - farCorner)))
            return false;
    }
    return true;
}

/// How far shadows reach: the far plane, or the quality level's shadow distance when nearer. No
/// render pipeline asset can be named by the graphics settings yet, so the quality level decides.
float GetCameraShadowDistance(float farClip)
{
    const QualitySettings* quality = GetQualitySettingsForReading();
    return quality != nullptr ? std::min(farClip, quality->GetShadowDistance()) : farClip;
}
} // namespace

void Camera::CalculateCullingParameters(CullingParametersBase& out)
{
    // The culling matrix is refreshed from the view and projection while it is implicit; the
    // field of view is taken over by an active XR device on the way (GetFov).
    const Matrix4x4f& cullingMatrix = GetCullingMatrix();
    const float fieldOfView = GetFov();

    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(cullingMatrix, planes);
    const Vector3f position = GetPosition();
    if (m_ImplicitWorldToCameraMatrix)
        SetExactNearAndFarPlanes(planes, CameraBackAxis(GetCameraToWorldMatrix()), position, m_NearClipPlane, m_FarClipPlane);

    LODParameters lod;
    lod.m_IsOrthographic = m_Orthographic ? 1 : 0;
    lod.m_CameraPosition = position;
    lod.m_FieldOfView = fieldOfView;
    lod.m_OrthographicSize = m_OrthographicSize;
    lod.m_CameraPixelHeight = static_cast<int32_t>(GetPixelRect().height);
    InitCullingParameters(out, lod, m_CullingMask, planes, kFrustumPlaneCount);

    if (m_LayerCullSpherical)
    {
        std::memcpy(out.m_LayerCullDistances, m_LayerCullDistances, sizeof(out.m_LayerCullDistances));
        out.m_LayerCullMode = kLayerCullSpherical;
    }
    else
    {
        // A layer distance D becomes the distance term of the far plane moved to D.
        const float offset = planes[kFrustumPlaneFar].m_Distance - m_FarClipPlane;
        for (int32_t layer = 0; layer < kCullingLayerCount; ++layer)
        {
            const float distance = m_LayerCullDistances[layer] == 0.0f ? m_FarClipPlane : m_LayerCullDistances[layer];
            out.m_LayerCullDistances[layer] = distance + offset;
        }
        out.m_LayerCullMode = kLayerCullPlanar;
    }
    out.m_CullingMatrix = cullingMatrix;
    out.m_Position = position;
}

void Camera::GetCullingCameraKey(CullingCameraKey& key) const
{
    key.m_CullingMask = m_CullingMask;
    key.m_CameraInstanceID = GetInstanceID();
    key.m_OwnIntermediateRenderersOnly = 0;
}

void Camera::CalculateShadowCullingPlanes(const Matrix4x4f& shadowCullingMatrix, float shadowDistance,
    Plane outPlanes[6], float& outPlaneOffset)
{
    ExtractProjectionPlanes(shadowCullingMatrix, outPlanes);
    Matrix4x4f cameraToWorld;
    GetWorldToCameraMatrix().Invert(cameraToWorld);
    const Vector3f back = CameraBackAxis(cameraToWorld);
    const Vector3f position = cameraToWorld.GetPosition();
    SetExactNearAndFarPlanes(outPlanes, back, position, m_NearClipPlane, shadowDistance);
    outPlaneOffset = -Dot(back, position);
}

bool Camera::GetCullingParameters(ScriptableCullingParameters& out)
{
    if (!IsValidToRender())
        return false;

    CalculateCullingParameters(out.m_Culling);
    out.m_FarClip = m_FarClipPlane;
    out.m_CullingFlags =
        CameraCullingRequest::kCullLights | (m_OcclusionCulling ? CameraCullingRequest::kUseOcclusionData : 0u);
    out.m_ReflectionProbeSortMode = 0;
    GetCullingCameraKey(out.m_CameraKey);
    out.m_Culling.m_CullingMask = m_CullingMask;
    out.m_Culling.m_SceneMask = kDefaultCullingSceneMask;

    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const float projectionNear = GetProjectionNear();
    const float projectionFar = GetProjectionFar();
    const float fieldOfView = out.m_Culling.m_LODParameters.m_FieldOfView;
    out.m_PixelRect = GetPixelRect();
    out.m_ViewDirection = -CameraBackAxis(cameraToWorld);
    out.m_ProjectionNear = projectionNear;
    out.m_ProjectionFar = projectionFar;
    out.m_NearClip = m_NearClipPlane;
    out.m_FarClipAgain = m_FarClipPlane;
    out.m_Aspect = GetAspect();
    out.m_CameraToWorld = cameraToWorld;
    out.m_CullingMatrix = GetCullingMatrix();
    out.m_WorldToCamera = GetWorldToCameraMatrix();

    // Up: world up projected onto the image plane; right: across it from the view direction.
    const Transform* transform = GetTransformOfObject(this);
    if (transform != nullptr)
    {
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        localUp.z = 0.0f;
        out.m_Up = NormalizeSafe(transform->TransformDirection(localUp));
        const Vector3f back = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
        out.m_Right = NormalizeSafe(Cross(back, out.m_Up));
        out.m_Forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        out.m_Rotation = QuaternionToEuler(transform->GetRotation());
    }
    else
    {
        out.m_Up = out.m_Right = out.m_Forward = out.m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    }
    out.m_ProjectionPlaneDistance = GetProjectionPlaneDistance();
    out.m_Velocity = m_Velocity;

    // The shadow culling matrix: the culling matrix when it spans a plain frustum from the camera
    // position, else (an oblique or otherwise unusual culling matrix) a projection rebuilt from the
    // clip planes.
    out.m_ShadowCullingMatrix = out.m_CullingMatrix;
    out.m_CullingMatrix.Invert(out.m_InverseShadowCullingMatrix);
    if (!IsPlainFrustumFrom(out.m_InverseShadowCullingMatrix, out.m_Culling.m_Position, projectionFar / projectionNear))
    {
        Matrix4x4f projection;
        CalculateProjectionMatrix(projection, m_NearClipPlane, m_FarClipPlane, fieldOfView, out.m_Aspect);
        out.m_ShadowCullingMatrix = projection * out.m_WorldToCamera;
        out.m_ShadowCullingMatrix.Invert(out.m_InverseShadowCullingMatrix);
    }
    CalculateProjectionMatrix(out.m_PlainProjection, projectionNear, projectionFar, fieldOfView, out.m_Aspect);

    const float shadowDistance = GetCameraShadowDistance(m_FarClipPlane);
    CalculateShadowCullingPlanes(out.m_ShadowCullingMatrix, shadowDistance, out.m_ShadowCullingPlanes, out.m_ShadowPlaneOffset);
    std::memcpy(out.m_ShadowCullingPlanesCopy, out.m_ShadowCullingPlanes, sizeof(out.m_ShadowCullingPlanes));

    std::memcpy(out.m_RawLayerCullDistances, m_LayerCullDistances, sizeof(out.m_RawLayerCullDistances));
    out.m_LayerCullSpherical = m_LayerCullSpherical ? 1 : 0;
    out.m_LeftEyeWorldToClip = GetStereoWorldToClipMatrix(0);
    out.m_RightEyeWorldToClip = GetStereoWorldToClipMatrix(1);

    if (const SceneRecord* scene = GetScene())
        out.m_Culling.m_SceneMask = scene->GetSceneCullingMask();
    return true;
}
