/*
 * Turns a camera into the values that shadow caster culling reads, and turns a light and a frustum
 * into the planes that bound its casters. The prepared context carries the inverse matrix, the
 * camera position and the far scale that the plane functions take as arguments. Those functions
 * keep the frustum planes that face the light, then close the volume with planes through the edges
 * where a facing plane meets one that does not. Nothing is kept between calls, since results go to
 * the caller's output objects.
 */
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
/// Each frustum plane's direction in clip space, which names the edges between planes.
constexpr float kClipDirections[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// Planes `a` and `b` meet in the edge, and `direction` is the entry of kClipDirections along which
// it runs.
struct FrustumEdge
{
    int32_t a;
    int32_t b;
    int32_t direction;
};
// Edge {0, 2, 5} joins the left and bottom planes and runs along +z. The order matters twice: when
// the plane limit is reached the later edges are dropped, and an edge is skipped by the flag of
// its first plane, so skipping near (4) drops its four edges while skipping left (0) drops just
// {0, 2, 5}.
constexpr FrustumEdge kFrustumEdges[12] = {{0, 2, 5}, {2, 1, 5}, {1, 3, 5}, {3, 0, 5}, {4, 0, 2}, {4, 2, 1}, {4, 1, 3},
    {4, 3, 0}, {5, 0, 2}, {5, 2, 1}, {5, 1, 3}, {5, 3, 0}};

Vector3f ClipDirection(int32_t index)
{
    return Vector3f(kClipDirections[index][0], kClipDirections[index][1], kClipDirections[index][2]);
}

/// The world point of a clip-space point; a vanishing w gives the origin.
Vector3f ClipToWorldPoint(const Matrix4x4f& m, const Vector3f& p)
{
    float out[4];
    for (int32_t row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    // Written as a negated comparison so that a NaN w also ends here instead of being divided by.
    if (!(std::fabs(out[3]) > 1e-7f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}
} // namespace

void ShadowCullingContext::GetShadowSphere(float outSphere[4], float& outShadowDistance, float& outCullRadius) const
{
    outSphere[0] = m_ShadowSphereCenter.x;
    outSphere[1] = m_ShadowSphereCenter.y;
    outSphere[2] = m_ShadowSphereCenter.z;
    outSphere[3] = m_ShadowSphereValid != 0 ? 1.0f : 0.0f;
    outShadowDistance = m_ShadowDistance;
    outCullRadius = m_ShadowSphereValid != 0 ? m_ShadowSphereRadius : m_ShadowDistance;
}

float ShadowSphereCenterFraction(bool orthographic, float fieldOfViewDegrees)
{
    if (orthographic)
        return 0.4f;
    // A field of view of 60 degrees gives 0.4 * (1 - 1/3) = 0.267, and 180 or more gives 0, which
    // centres the sphere on the camera.
    return 0.4f * std::clamp(1.0f - fieldOfViewDegrees / 180.0f, 0.0f, 1.0f);
}

void PrepareShadowCullingContext(const ScriptableCullingParameters& camera, bool useSphere, float shadowDistance,
    ShadowCullingContext& out)
{
    out.m_CameraToWorld = camera.m_CameraToWorld;
    out.m_WorldToClip = camera.m_CullingMatrix;
    if (!camera.m_CullingMatrix.Invert(out.m_ClipToWorld))
        out.m_ClipToWorld = Matrix4x4f::identity;
    out.m_CullingMask = camera.m_Culling.m_CullingMask;
    out.m_Position = camera.m_Culling.m_Position;
    out.m_Stereo = 0;
    out.m_Orthographic = camera.m_Culling.m_LODParameters.m_IsOrthographic != 0 ? 1 : 0;
    ExtractProjectionPlanes(camera.m_CullingMatrix, out.m_FrustumPlanes);
    std::copy(camera.m_ShadowCullingPlanes, camera.m_ShadowCullingPlanes + 6, out.m_ShadowCullingPlanes);
    out.m_ShadowDistance = shadowDistance;
    out.m_ProjectionNear = camera.m_ProjectionNear;
    out.m_ProjectionFar = camera.m_ProjectionFar;
    out.m_NearClip = camera.m_NearClip;
    out.m_FarClip = camera.m_FarClip;
    out.m_FieldOfView = camera.m_Culling.m_LODParameters.m_FieldOfView;
    out.m_Aspect = camera.m_Aspect;
    out.m_ViewportWidth = camera.m_PixelRect.width;
    out.m_ViewportHeight = camera.m_PixelRect.height;
    // A shadow distance of 40 and a far distance of 150 give 0.267, which later pulls the
    // frustum's far corners in to the shadow distance.
    out.m_ShadowFarScale = camera.m_ProjectionFar > 0.0f ? shadowDistance / camera.m_ProjectionFar : 1.0f;
    std::copy(camera.m_Culling.m_LayerCullDistances, camera.m_Culling.m_LayerCullDistances + kCullingLayerCount,
        out.m_LayerCullDistances);
    if (useSphere)
    {
        // Reads the projection kind and field of view back from `out`, so both must have been
        // copied by now.
        const float f = ShadowSphereCenterFraction(out.m_Orthographic != 0, out.m_FieldOfView);
        const Vector3f zAxis(out.m_CameraToWorld.Get(0, 2), out.m_CameraToWorld.Get(1, 2), out.m_CameraToWorld.Get(2, 2));
        // The camera looks along its negative z axis, so subtracting moves the centre forward.
        // With 60 degrees and a distance of 40 the centre lies 10.67 ahead and the radius is
        // 29.33: the sphere ends exactly 40 in front of the camera and reaches 18.67 behind it.
        out.m_ShadowSphereCenter = out.m_Position - zAxis * (f * shadowDistance);
        out.m_ShadowSphereRadius = (1.0f - f) * shadowDistance;
        out.m_ShadowSphereValid = 1;
    }
    else
    {
        out.m_ShadowSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
        out.m_ShadowSphereRadius = 1e15f;
        out.m_ShadowSphereValid = 0;
    }
    out.m_ShadowSphereRadiusSquared = out.m_ShadowSphereRadius * out.m_ShadowSphereRadius;
}

void CalculateShadowFadeVector(float farClip, float out[4], float strength, float shadowDistance, float fadeRadius)
{
    out[0] = 1.0f - strength;
    // The negated test sends a NaN radius down this path too.
    if (!(fadeRadius > 0.0f))
    {
        out[1] = std::numeric_limits<float>::infinity();
        out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    out[1] = farClip / shadowDistance;
    // The fade covers the last fifth of the shadow distance before the radius. For a distance of
    // 40 and a radius of 30, e is 22, the scale 1/8 and the offset -2.75, which gives 0 at 22 and
    // 1 at 30.
    const float e = fadeRadius - 0.2f * shadowDistance;
    out[2] = 1.0f / (fadeRadius - e);
    out[3] = -e * out[2];
}

bool CalculateSilhouetteEdgePlane(const Plane& planeA, const Plane& planeB, const Vector3f& clipA,
    const Vector3f& clipB, int32_t edgeDirection, bool orthographic, const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector, float nearScale, float farScale,
    Plane& out)
{
    // In clip space the sum of two plane directions is the middle of their shared edge. Left and
    // bottom give (-1, -1, 0), and adding and subtracting +z gives the far and near corners.
    const Vector3f middle = clipA + clipB;
    const Vector3f along = ClipDirection(edgeDirection);
    const Vector3f clipEnds[2] = {middle - along, middle + along};
    Vector3f ends[2];
    for (int32_t k = 0; k < 2; ++k)
    {
        ends[k] = ClipToWorldPoint(clipToWorld, clipEnds[k]);
        // Perspective corners slide along their rays from the camera, so the edge keeps its line
        // of sight while its ends move to the scaled depths. Orthographic corners stay where they
        // are.
        if (!orthographic)
            ends[k] = cameraPosition + (ends[k] - cameraPosition) * (clipEnds[k].z < 0.0f ? nearScale : farScale);
    }
    Vector3f e = ends[1] - ends[0];
    Vector3f n;
    if (lightType == kLightDirectional)
    {
        const float length = Magnitude(e);
        if (!(length > 1e-5f))
            return false;
        // With a unit edge the cross product's length depends on the angle to the light direction
        // and not on the edge's length, so the threshold below rejects edges nearly parallel to
        // the light.
        e = e / length;
        n = Cross(e, lightVector);
        if (!(Magnitude(n) >= 0.001f))
            return false;
    }
    else
    {
        n = Cross(e, lightVector - ends[0]);
        if (!(Magnitude(n) >= 1e-5f))
            return false;
    }
    n = Normalize(n);
    float d = -Dot(n, ends[0]);
    // The normals of both frustum planes point into the view, so their sum tells which side to
    // keep. Normal and distance change sign together, which turns the plane around without moving
    // it.
    if (Dot(n, planeA.m_Normal + planeB.m_Normal) < 0.0f)
    {
        n = -n;
        d = -d;
    }
    out = Plane(n, d);
    return true;
}

void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector, float nearScale, float farScale,
    ShadowCasterPlanes& out, const uint8_t skip[6])
{
    out.m_Count = 0;
    bool facing[6];
    bool usable[6];
    for (int32_t i = 0; i < 6; ++i)
    {
        Plane plane = frustumPlanes[i];
        if (lightType == kLightDirectional)
        {
            facing[i] = Dot(plane.m_Normal, lightVector) < 0.0f;
            usable[i] = true;
        }
        else
        {
            // For v = -0.004 the plane counts as facing and its copy is shifted by 0.004 to pass
            // through the light. It is not usable for edges, because the light lies almost in the
            // plane.
            const float v = plane.GetDistanceToPoint(lightVector);
            facing[i] = v > -0.01f;
            usable[i] = !(v > -0.01f && v < 0.01f);
            // A light just behind the plane is moved onto it, so the plane keeps the light's casters.
            if (v > -0.01f && v < 0.0f)
                plane.m_Distance -= v;
        }
        if (facing[i] && (skip == nullptr || skip[i] == 0))
        {
            out.m_Planes[out.m_Count++] = plane;
            if (out.m_Count == kMaxShadowCasterPlanes)
                return;
        }
    }
    for (const FrustumEdge& edge : kFrustumEdges)
    {
        if (skip != nullptr && skip[edge.a] != 0)
            continue;
        // An edge is on the silhouette when exactly one of its two planes faces the light.
        if (facing[edge.a] == facing[edge.b] || !usable[edge.a] || !usable[edge.b])
            continue;
        Plane plane;
        // Takes the frustum's own planes, not the copies that may have been moved onto the light.
        if (!CalculateSilhouetteEdgePlane(frustumPlanes[edge.a], frustumPlanes[edge.b], ClipDirection(edge.a),
                ClipDirection(edge.b), edge.direction, orthographic, clipToWorld, cameraPosition, lightType, lightVector,
                nearScale, farScale, plane))
            continue;
        out.m_Planes[out.m_Count++] = plane;
        if (out.m_Count == kMaxShadowCasterPlanes)
            return;
    }
}
