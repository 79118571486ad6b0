#pragma once
// The camera's whole culling record, 1416 bytes. Scripts of the render pipeline pass a pointer to
// their struct of the same layout straight to Camera::GetCullingParameters, so every offset below
// is part of the contract with managed code; the gaps stay unwritten.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"

/// What the LOD side keys a camera's LOD data by. The first word is not written.
struct CullingCameraKey
{
    uint32_t m_Unused0;
    uint32_t m_CullingMask;
    int32_t m_CameraInstanceID;
    /// Set by a caller: only the intermediate renderers queued for this camera are culled.
    int32_t m_OwnIntermediateRenderersOnly;
};
static_assert(sizeof(CullingCameraKey) == 16);

/// Shadow culling planes written twice.
constexpr int32_t kShadowCullingPlaneCount = 6;

struct ScriptableCullingParameters
{
    CullingParametersBase m_Culling;
    float m_FarClip;
    /// Bits of a camera culling request: lights always, occlusion when the camera uses it.
    uint32_t m_CullingFlags;
    /// How a script's visible reflection probes are sorted: 0 not, 1 by importance, 2 by size, 3 by
    /// importance then size; camera culling writes 0.
    int32_t m_ReflectionProbeSortMode;
    Rectf m_PixelRect;
    /// The direction the camera looks in; zero when it cannot be normalised.
    Vector3f m_ViewDirection;
    float m_ProjectionNear;
    float m_ProjectionFar;
    float m_NearClip;
    float m_FarClipAgain;
    float m_Aspect;
    Matrix4x4f m_CameraToWorld;
    Matrix4x4f m_CullingMatrix;
    Matrix4x4f m_InverseShadowCullingMatrix;
    Matrix4x4f m_ShadowCullingMatrix;
    Matrix4x4f m_PlainProjection;
    Matrix4x4f m_LeftEyeWorldToClip;
    Matrix4x4f m_RightEyeWorldToClip;
    Matrix4x4f m_WorldToCamera;
    /// World up projected onto the image plane; zero when the camera looks along it.
    Vector3f m_Up;
    Vector3f m_Right;
    Vector3f m_Forward;
    /// Euler angles in radians.
    Vector3f m_Rotation;
    Vector3f m_Velocity;
    float m_ProjectionPlaneDistance;
    uint32_t m_Unused1052;
    Plane m_ShadowCullingPlanes[kShadowCullingPlaneCount];
    Plane m_ShadowCullingPlanesCopy[kShadowCullingPlaneCount];
    float m_ShadowPlaneOffset;
    uint32_t m_Unused1252[3];
    /// The camera's per-layer distances as stored.
    float m_RawLayerCullDistances[kCullingLayerCount];
    int32_t m_LayerCullSpherical;
    CullingCameraKey m_CameraKey;
    uint32_t m_Unused1412;
};

static_assert(offsetof(ScriptableCullingParameters, m_FarClip) == 416);
static_assert(offsetof(ScriptableCullingParameters, m_CullingFlags) == 420);
static_assert(offsetof(ScriptableCullingParameters, m_ReflectionProbeSortMode) == 424);
static_assert(offsetof(ScriptableCullingParameters, m_PixelRect) == 428);
static_assert(offsetof(ScriptableCullingParameters, m_ViewDirection) == 444);
static_assert(offsetof(ScriptableCullingParameters, m_ProjectionNear) == 456);
static_assert(offsetof(ScriptableCullingParameters, m_ProjectionFar) == 460);
static_assert(offsetof(ScriptableCullingParameters, m_NearClip) == 464);
static_assert(offsetof(ScriptableCullingParameters, m_FarClipAgain) == 468);
static_assert(offsetof(ScriptableCullingParameters, m_Aspect) == 472);
static_assert(offsetof(ScriptableCullingParameters, m_CameraToWorld) == 476);
static_assert(offsetof(ScriptableCullingParameters, m_CullingMatrix) == 540);
static_assert(offsetof(ScriptableCullingParameters, m_InverseShadowCullingMatrix) == 604);
static_assert(offsetof(ScriptableCullingParameters, m_ShadowCullingMatrix) == 668);
static_assert(offsetof(ScriptableCullingParameters, m_PlainProjection) == 732);
static_assert(offsetof(ScriptableCullingParameters, m_LeftEyeWorldToClip) == 796);
static_assert(offsetof(ScriptableCullingParameters, m_RightEyeWorldToClip) == 860);
static_assert(offsetof(ScriptableCullingParameters, m_WorldToCamera) == 924);
static_assert(offsetof(ScriptableCullingParameters, m_Up) == 988);
static_assert(offsetof(ScriptableCullingParameters, m_Right) == 1000);
static_assert(offsetof(ScriptableCullingParameters, m_Forward) == 1012);
static_assert(offsetof(ScriptableCullingParameters, m_Rotation) == 1024);
static_assert(offsetof(ScriptableCullingParameters, m_Velocity) == 1036);
static_assert(offsetof(ScriptableCullingParameters, m_ProjectionPlaneDistance) == 1048);
static_assert(offsetof(ScriptableCullingParameters, m_ShadowCullingPlanes) == 1056);
static_assert(offsetof(ScriptableCullingParameters, m_ShadowCullingPlanesCopy) == 1152);
static_assert(offsetof(ScriptableCullingParameters, m_ShadowPlaneOffset) == 1248);
static_assert(offsetof(ScriptableCullingParameters, m_RawLayerCullDistances) == 1264);
static_assert(offsetof(ScriptableCullingParameters, m_LayerCullSpherical) == 1392);
static_assert(offsetof(ScriptableCullingParameters, m_CameraKey) == 1396);
static_assert(sizeof(ScriptableCullingParameters) == 1416, "the record shared with managed code is 1416 bytes");
