#pragma once
// The geometry of one view's shadow caster culling: the camera values the per-light culling
// reads, the shadow sphere that bounds the shadowed part of the view, the shadow fade of the
// render loops, and for one light the planes that bound the space from which a caster can reach
// that part of the view (the frustum planes facing the light and the planes through the
// frustum's silhouette edges and the light). Pure functions: any thread.
#include <cstdint>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h"
#include "Runtime/Rendering/Culling/ShadowCullingData.h"

struct ScriptableCullingParameters;

/// What one view's shadow caster culling knows of its camera.
struct ShadowCullingContext
{
    Matrix4x4f m_CameraToWorld;
    /// The inverse of the view-projection.
    Matrix4x4f m_ClipToWorld;
    /// World to clip, copied into each light's culling parameters.
    Matrix4x4f m_WorldToClip;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    Vector3f m_Position;
    uint8_t m_Stereo = 0;
    uint8_t m_Orthographic = 0;
    /// Left, right, bottom, top, near, far.
    Plane m_FrustumPlanes[6];
    Plane m_ShadowCullingPlanes[6];
    Vector3f m_ShadowSphereCenter;
    float m_ShadowSphereRadius = 0.0f;
    float m_ShadowSphereRadiusSquared = 0.0f;
    uint8_t m_ShadowSphereValid = 0;
    float m_ShadowDistance = 0.0f;
    float m_ProjectionNear = 0.0f;
    float m_ProjectionFar = 0.0f;
    float m_NearClip = 0.0f;
    float m_FarClip = 0.0f;
    float m_FieldOfView = 0.0f;
    float m_Aspect = 0.0f;
    /// The camera's viewport in pixels, which shadow maps are sized for.
    float m_ViewportWidth = 0.0f;
    float m_ViewportHeight = 0.0f;
    /// Shadow distance / projection far distance: the far scale of the caster planes.
    float m_ShadowFarScale = 1.0f;
    float m_LayerCullDistances[kCullingLayerCount] = {};

    /// (centre, valid as 0 or 1), the shadow distance and the cull radius (the sphere's radius
    /// when valid, else the shadow distance).
    void GetShadowSphere(float outSphere[4], float& outShadowDistance, float& outCullRadius) const;
};

/// The most planes a light's caster culling uses.
constexpr int32_t kMaxShadowCasterPlanes = kShadowCullingMaxCasterPlanes;

/// Up to ten planes bounding one light's casters.
struct ShadowCasterPlanes
{
    Plane m_Planes[kMaxShadowCasterPlanes];
    int32_t m_Count = 0;
};

/// Where in front of the camera the shadow sphere's centre lies, as a fraction of the shadow
/// distance: 0.4 orthographic, else 0.4 * clamp(1 - fov / 180, 0, 1).
float ShadowSphereCenterFraction(bool orthographic, float fieldOfViewDegrees);

/// Copies the camera into `out` and makes the shadow sphere (with `useSphere`; else a 1e15
/// sphere at the origin flagged invalid) for `shadowDistance`.
void PrepareShadowCullingContext(const ScriptableCullingParameters& camera, bool useSphere, float shadowDistance,
    ShadowCullingContext& out);

/// (1 - strength, far clip / distance, scale, offset) so that distance * scale + offset goes from
/// 0 at fadeRadius - 0.2 distance to 1 at fadeRadius; (1 - strength, +inf, 0, 1) without a radius.
void CalculateShadowFadeVector(float farClip, float out[4], float strength, float shadowDistance, float fadeRadius);

/// The plane through one frustum edge (between `planeA` and `planeB`, along the clip-space
/// direction `edgeDirection`) and the light; false when the edge or the plane degenerates.
bool CalculateSilhouetteEdgePlane(const Plane& planeA, const Plane& planeB, const Vector3f& clipA,
    const Vector3f& clipB, int32_t edgeDirection, bool orthographic, const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector, float nearScale, float farScale,
    Plane& out);

/// The frustum planes facing the light, then the silhouette edge planes, at most ten (returning
/// as soon as the tenth is added). `lightVector` is a directional light's direction, else the
/// light's position; a set skip flag leaves the plane out (and the edges it leads).
void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector, float nearScale, float farScale,
    ShadowCasterPlanes& out, const uint8_t skip[6] = nullptr);
