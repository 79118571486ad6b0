/*
 * Works out, for every caster of one light, which shadow splits have to draw it.
 * CullShadowCasterSplits prepares each split once, its planes in blocks for the box test and its
 * sphere centre along the light's axes. Each caster then passes two filters: the spheres pick
 * candidate splits, with IntersectRayPlanes finding where its shadow leaves the camera's frustum,
 * and the split planes can only take candidates away. The result goes into the caster's
 * m_CascadeMask.
 */
#include "Runtime/Rendering/RenderPipeline/ShadowCasterSplitCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

namespace
{
constexpr int32_t kSplitPlaneBlocks = GetSoAPlaneBlockCount(kShadowSplitMaxPlanes);
constexpr int32_t kCameraFrustumPlanes = 6;
} // namespace

float IntersectRayPlanes(const Vector3f& origin, const Vector3f& direction, const Plane* planes, int32_t planeCount,
    int32_t& outPlane)
{
    float nearest = -1.0f;
    outPlane = -1;
    for (int32_t i = 0; i < planeCount; ++i)
    {
        const float facing = Dot(direction, planes[i].m_Normal);
        // Written as negated comparisons so that a NaN is skipped too. A plane counts only when
        // the ray runs against its normal, that is, out of its inner side.
        if (!(facing < 0.0f) || !(std::fabs(facing) > 1e-6f))
            continue;
        // For a plane with normal (0, 0, -1) and distance 10, a ray from z = 4 along +z has facing
        // -1 and t = 6. An origin already outside gives a negative t and is passed over.
        const float t = -(Dot(planes[i].m_Normal, origin) + planes[i].m_Distance) / facing;
        if (t > 0.0f && (outPlane < 0 || t < nearest))
        {
            nearest = t;
            outPlane = i;
        }
    }
    return nearest;
}

void CullShadowCasterSplits(ShadowCasterPart* parts, size_t partCount, const Matrix4x4f& lightMatrix,
    const ShadowSplitData* splits, int32_t splitCount, const Plane* cameraPlanes)
{
    splitCount = std::clamp(splitCount, 0, kMaxShadowCasterSplits);
    // Shifting a 32-bit value by 32 is undefined, so a full set of splits is handled apart. Three
    // splits give binary 111, none give 0.
    const uint32_t fullMask = splitCount >= 32 ? ~0u : (1u << splitCount) - 1u;
    // At most 32 splits of at most ten planes each: the scratch fits on the stack.
    SoAPlaneBlock planeBlocks[kMaxShadowCasterSplits][kSplitPlaneBlocks];
    int32_t planeCounts[kMaxShadowCasterSplits];
    Vector3f lightCentres[kMaxShadowCasterSplits];
    const Vector3f axisX = lightMatrix.GetAxis(0);
    const Vector3f axisY = lightMatrix.GetAxis(1);
    const Vector3f axisZ = lightMatrix.GetAxis(2);
    for (int32_t i = 0; i < splitCount; ++i)
    {
        planeCounts[i] = std::clamp(splits[i].cullingPlaneCount, 0, kShadowSplitMaxPlanes);
        ConvertPlanesToSoA(splits[i].cullingPlanes, planeCounts[i], planeBlocks[i]);
        const Vector3f centre(splits[i].cullingSphere.x, splits[i].cullingSphere.y, splits[i].cullingSphere.z);
        // Only the axes are applied, not the light's position: casters are projected the same way
        // below, so the offset would cancel in every difference.
        lightCentres[i] = Vector3f(Dot(axisX, centre), Dot(axisY, centre), Dot(axisZ, centre));
    }
    const bool spheres = splitCount > 0 && splits[0].cullingSphere.w > 0.0f;

    for (size_t p = 0; p < partCount; ++p)
    {
        ShadowCasterPart& part = parts[p];
        if (part.m_WorldBounds == nullptr)
        {
            part.m_CascadeMask = 0;
            continue;
        }
        const AABB& bounds = *part.m_WorldBounds;
        uint32_t mask = fullMask;
        if (spheres)
        {
            mask = 0;
            const Vector3f& c = bounds.m_Center;
            const float r = Magnitude(bounds.m_Extent);
            const float q = Dot(axisX, c);
            const float s = Dot(axisY, c);
            const float u = Dot(axisZ, c);
            // How far the caster's shadow reaches along the light before it leaves the frustum:
            // to the plane the centre's ray leaves by, plus the caster's size across the angle it
            // meets the plane at.
            float extrusion = 0.0f;
            int32_t plane = -1;
            const float t = cameraPlanes != nullptr ? IntersectRayPlanes(c, axisZ, cameraPlanes, kCameraFrustumPlanes, plane) : -1.0f;
            if (plane >= 0)
            {
                // Distance over ray length is the cosine at which the ray meets the plane, and v
                // the sine. With distance 6, t = 10 and r = 3, w is about 0.6 and v 0.8, so the
                // shadow reaches about 3 / 0.75 + 10 = 14.
                const float w = std::fabs(cameraPlanes[plane].GetDistanceToPoint(c)) / (1e-4f + t);
                const float v = std::sqrt(std::max(1.0f - w * w, 0.0f));
                extrusion = v > 0.0f ? r / (w / v + 1e-4f) + t : t;
            }
            const Vector3f end = c + axisZ * extrusion;
            for (int32_t i = 0; i < splitCount; ++i)
            {
                const float radius = splits[i].cullingSphere.w;
                const float reach = r + radius;
                const float dx = q - lightCentres[i].x;
                const float dy = s - lightCentres[i].y;
                const float across = dx * dx + dy * dy;
                if (!(reach * reach >= across))
                    continue;
                // Wholly beyond the split's sphere along the light, the caster shadows nothing in it.
                const float along = std::sqrt(reach * reach - across);
                if (u > lightCentres[i].z + along)
                    continue;
                mask |= 1u << i;
                // A caster and its whole shadow inside this split's sphere need no later, larger split.
                const Vector3f centre(splits[i].cullingSphere.x, splits[i].cullingSphere.y, splits[i].cullingSphere.z);
                const float radius2 = radius * radius;
                if (radius2 > SqrMagnitude(centre - c) + r * r && radius2 > SqrMagnitude(centre - end) + r * r)
                    break;
            }
        }
        for (int32_t i = 0; i < splitCount; ++i)
            if ((mask & (1u << i)) != 0 && !IntersectAABBPlanesSoA(bounds, planeBlocks[i], planeCounts[i]))
                mask &= ~(1u << i);
        part.m_CascadeMask = mask;
    }
}
