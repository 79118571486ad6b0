#include "Runtime/Rendering/Culling/Lights/ShadowCascadeCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
/// How far the caster's shadow reaches along the light before it leaves the view: the nearest
/// exit through a camera plane the light points out of, widened by the caster's radius.
float CasterExtrusion(const ShadowCullingContext& context, const Vector3f& centre, float radius, const Vector3f& direction)
{
    float nearest = 0.0f;
    int32_t plane = -1;
    for (int32_t k = 0; k < 6; ++k)
    {
        const Plane& p = context.m_FrustumPlanes[k];
        const float along = Dot(p.m_Normal, direction);
        if (!(along < 0.0f) || !(std::fabs(along) > 1e-6f))
            continue;
        const float t = -p.GetDistanceToPoint(centre) / along;
        if (t > 0.0f && (plane < 0 || t < nearest))
        {
            nearest = t;
            plane = k;
        }
    }
    if (plane < 0)
        return 0.0f;
    const float q = std::min(std::fabs(context.m_FrustumPlanes[plane].GetDistanceToPoint(centre)) / (1e-4f + nearest), 0.9999f);
    return radius / (q / std::sqrt(1.0f - q * q) + 1e-4f) + nearest;
}
} // namespace

void CullShadowCastersToCascades(ShadowCasterCascades* casters, int32_t casterCount, const ShadowCascadeInfo* cascades,
    int32_t cascadeCount, const Matrix4x4f& lightRotation, const Vector3f& lightDirection,
    const ShadowCullingContext& context, int32_t lightType)
{
    if (cascadeCount < 1 || cascadeCount > kMaxShadowCascades || casters == nullptr || cascades == nullptr)
        return;
    if (lightType == kLightSpot && cascadeCount == 1)
        return;
    const bool directional = lightType == kLightDirectional;

    Vector3f lightCentres[kMaxShadowCascades];
    for (int32_t i = 0; i < cascadeCount; ++i)
        lightCentres[i] = directional ? lightRotation.MultiplyVector3(cascades[i].m_SphereCenter) : cascades[i].m_SphereCenter;

    ShadowCasterPlanes planes[kMaxShadowCascades];
    if (cascadeCount > 1)
    {
        for (int32_t i = 0; i < cascadeCount; ++i)
        {
            if (cascades[i].m_Enabled == 0)
                continue;
            Plane frustum[6];
            std::copy(context.m_FrustumPlanes, context.m_FrustumPlanes + 6, frustum);
            // The near plane moves forward to the cascade's near distance and the far plane (at
            // the projection's far distance) back to the cascade's far distance.
            frustum[4].m_Distance -= cascades[i].m_Near - context.m_NearClip;
            frustum[5].m_Distance += cascades[i].m_Far - context.m_ProjectionFar;
            const uint8_t skip[6] = {1, 1, 1, 1, uint8_t(i == 0 ? 1 : 0), uint8_t(i == cascadeCount - 1 ? 1 : 0)};
            const float nearScale = context.m_ProjectionNear > 0.0f ? cascades[i].m_Near / context.m_ProjectionNear : 1.0f;
            const float farScale = context.m_ProjectionFar > 0.0f ? cascades[i].m_Far / context.m_ProjectionFar : 1.0f;
            CalculateShadowCasterCullingPlanes(context.m_Orthographic != 0, frustum, context.m_ClipToWorld,
                context.m_Position, lightType, lightDirection, nearScale, farScale, planes[i], skip);
        }
    }

    const uint32_t all = (1u << cascadeCount) - 1u;
    for (int32_t c = 0; c < casterCount; ++c)
    {
        ShadowCasterCascades& caster = casters[c];
        caster.m_CascadeMask = all;
        if (caster.m_Bounds == nullptr)
            continue;
        const AABB& box = *caster.m_Bounds;
        if (directional)
        {
            const float r = Magnitude(box.m_Extent);
            const Vector3f centre = lightRotation.MultiplyVector3(box.m_Center);
            const float extrusion = CasterExtrusion(context, box.m_Center, r, lightDirection);
            const Vector3f extruded = box.m_Center + lightDirection * extrusion;
            caster.m_CascadeMask = 0;
            for (int32_t i = 0; i < cascadeCount; ++i)
            {
                if (cascades[i].m_Enabled == 0)
                    continue;
                // A close-fit cascade has no sphere (its radius is negative): receivers pick it by
                // view depth, so a caster inside another cascade's sphere may still shadow its
                // slice. It keeps the bit and stops nothing; its culling planes alone decide.
                if (!(cascades[i].m_SphereRadius > 0.0f))
                {
                    caster.m_CascadeMask |= 1u << i;
                    continue;
                }
                const float k = cascades[i].m_SphereRadius + r;
                const float dx = centre.x - lightCentres[i].x;
                const float dy = centre.y - lightCentres[i].y;
                const float flat = dx * dx + dy * dy;
                if (!(k * k >= flat) || !(centre.z <= lightCentres[i].z + std::sqrt(k * k - flat)))
                    continue;
                caster.m_CascadeMask |= 1u << i;
                // A caster whose whole shadow stays in this cascade needs no later one.
                const float v2 = cascades[i].m_SphereRadius * cascades[i].m_SphereRadius;
                if (v2 > SqrMagnitude(box.m_Center - cascades[i].m_SphereCenter) + r * r &&
                    v2 > SqrMagnitude(extruded - cascades[i].m_SphereCenter) + r * r)
                    break;
            }
        }
        if (cascadeCount > 1)
        {
            for (int32_t i = 0; i < cascadeCount; ++i)
                if (cascades[i].m_Enabled != 0 && (caster.m_CascadeMask & (1u << i)) != 0 &&
                    !IntersectAABBPlanes(box, planes[i].m_Planes, planes[i].m_Count))
                    caster.m_CascadeMask &= ~(1u << i);
        }
    }
}
