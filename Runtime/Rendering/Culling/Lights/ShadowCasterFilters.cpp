/*
 * Narrows a list of node indices to the casters of one light. The filters share one per-node test,
 * which ends in the layer and shadow distance check, and the sphere and frustum variants add the
 * light's shape after it. Survivors are written over the front of the caller's array and their
 * count is returned, so entries past that count are stale. The shortened list can go straight on
 * to the bounds function.
 */
#include "Runtime/Rendering/Culling/Lights/ShadowCasterFilters.h"

#include <limits>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullingNode.h"

namespace
{
bool IsShadowCaster(const ShadowCasterCullContext& context, const CullingNode* nodes, const AABB* bounds, int32_t index)
{
    const CullingNode& node = nodes[index];
    if (node.GetShadowCastingMode() == 0)
        return false;
    // The exclusion values run parallel to the nodes, so they are read with the node index and not
    // with the position in the list.
    if (context.m_UseExclusion != 0 && context.m_ExclusionValues != nullptr && context.m_ExclusionValues[index] != -1)
        return false;
    return CasterPassesLayerShadowDistance(context, node, bounds[index]);
}

/// The caster's own bounds against the light's clip space, in the renderer's local space.
bool LocalBoundsMeetLightFrustum(const ShadowCasterCullContext& context, const CullingNode& node)
{
    if (node.m_Renderer == nullptr)
        return false;
    const RendererData& data = node.m_Renderer->GetRendererData();
    // Applied right to left, the product takes a local point to the world and then to light clip
    // space. The planes extracted from it therefore lie in the renderer's local space, where a
    // rotated renderer's box is tighter than its world box.
    const Matrix4x4f localToLightClip = context.m_LightMatrices[0] * context.m_LightMatrices[1] * data.m_WorldMatrix;
    Plane planes[6];
    ExtractProjectionPlanes(localToLightClip, planes);
    return IntersectAABBPlanes(data.m_LocalBounds, planes, 6);
}
} // namespace

bool CasterPassesLayerShadowDistance(const ShadowCasterCullContext& context, const CullingNode& node, const AABB& box)
{
    // The range check must precede the shift, which is undefined for a negative layer or one of 32
    // and more.
    if (node.m_Layer < 0 || node.m_Layer >= 32 || (context.m_LayerMask & (1u << node.m_Layer)) == 0)
        return false;
    if (context.m_LayerShadowCullDistances == nullptr)
        return true;
    const float distance = context.m_LayerShadowCullDistances[node.m_Layer];
    if (distance == 0.0f)
        return true;
    // Sphere mode measures to the box's centre, not to its nearest point. With a distance of 10, a
    // box centred 11 away fails (121 > 100) even if it is large enough to reach inside.
    if (context.m_ShadowSphere != 0)
        return SqrMagnitude(box.m_Center - context.m_ShadowReferencePosition) <= distance * distance;
    const Plane plane(context.m_ShadowPlaneNormal, distance + context.m_ShadowPlaneOffset);
    return IntersectAABBPlanes(box, &plane, 1);
}

int32_t FilterShadowCasters(const ShadowCasterCullContext& context, const CullingNode* nodes, const AABB* bounds,
    int32_t* indices, int32_t count)
{
    int32_t kept = 0;
    // `kept` never passes `i`, so the write cannot overwrite an index that is still to be read.
    for (int32_t i = 0; i < count; ++i)
        if (IsShadowCaster(context, nodes, bounds, indices[i]))
            indices[kept++] = indices[i];
    return kept;
}

int32_t FilterShadowCastersInSphere(const ShadowCasterCullContext& context, const CullingNode* nodes,
    const AABB* bounds, int32_t* indices, int32_t count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (IsShadowCaster(context, nodes, bounds, index) && IntersectSphereAABB(bounds[index], context.m_LightSphere))
            indices[kept++] = index;
    }
    return kept;
}

int32_t FilterShadowCastersInFrustum(const ShadowCasterCullContext& context, const CullingNode* nodes,
    const AABB* bounds, int32_t* indices, int32_t count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        // The cheap world box test runs first, since the local test follows the renderer pointer
        // and extracts six planes per node.
        if (IsShadowCaster(context, nodes, bounds, index) &&
            IntersectAABBPlanes(bounds[index], context.m_LightFrustumPlanes, 6) &&
            LocalBoundsMeetLightFrustum(context, nodes[index]))
            indices[kept++] = index;
    }
    return kept;
}

MinMaxAABB ComputeBoundsOfIndices(const AABB* bounds, const int32_t* indices, int32_t count)
{
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB box(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (int32_t i = 0; i < count; ++i)
    {
        const AABB& b = bounds[indices[i]];
        box.Encapsulate(b.GetMin());
        box.Encapsulate(b.GetMax());
    }
    return box;
}
