#pragma once
// The tests that decide which renderers cast shadows for one light: the node's casting mode, the
// light's exclusion, the per-layer shadow distance, and the light's sphere or frustum, each a
// filter that compacts an index list in place keeping the order of what it keeps; and the bounds
// of what a list holds. Pure functions over read-only node arrays: any thread, no allocation.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h"

struct CullingNode;

/// One light's caster tests, filled by the shadow culling context.
struct ShadowCasterCullContext
{
    /// The light's copy of the view's node tests.
    CullingNodeTests m_NodeTests;
    /// Layers whose renderers may cast for the light.
    uint32_t m_LayerMask = 0xFFFFFFFFu;
    /// Per layer (32, null: none): the shadow cull distance, 0 without a limit.
    const float* m_LayerShadowCullDistances = nullptr;
    /// Sphere mode: distances are measured from this position. Otherwise the box must reach the
    /// plane (normal, layer distance + offset).
    uint8_t m_ShadowSphere = 0;
    Vector3f m_ShadowReferencePosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_ShadowPlaneNormal = Vector3f(0.0f, 0.0f, 0.0f);
    float m_ShadowPlaneOffset = 0.0f;
    /// Set: renderers with an exclusion value other than -1 cast nothing for this light. The
    /// values are per node (null: every node's is -1).
    uint8_t m_UseExclusion = 0;
    const int16_t* m_ExclusionValues = nullptr;
    /// A point light's reach.
    Sphere m_LightSphere;
    /// A spot light's: world to light clip space is m_LightMatrices[0] * m_LightMatrices[1].
    Matrix4x4f m_LightMatrices[2];
    Plane m_LightFrustumPlanes[6];
};

/// False for a layer outside the context's mask; true without a distance for the layer; else
/// within the distance of the reference position (sphere mode) or reaching the plane.
bool CasterPassesLayerShadowDistance(const ShadowCasterCullContext& context, const CullingNode& node, const AABB& box);

/// Keeps the casters: casting mode not 0, not excluded, passing the layer shadow distance.
int32_t FilterShadowCasters(const ShadowCasterCullContext& context, const CullingNode* nodes, const AABB* bounds,
    int32_t* indices, int32_t count);
/// FilterShadowCasters, and the box overlaps the light's sphere.
int32_t FilterShadowCastersInSphere(const ShadowCasterCullContext& context, const CullingNode* nodes,
    const AABB* bounds, int32_t* indices, int32_t count);
/// FilterShadowCasters, the box meets the six light frustum planes, and the renderer's local
/// bounds meet the planes of the light's matrices times the renderer's world matrix.
int32_t FilterShadowCastersInFrustum(const ShadowCasterCullContext& context, const CullingNode* nodes,
    const AABB* bounds, int32_t* indices, int32_t count);

/// The box holding every listed box; an empty list gives the inverted infinite box.
MinMaxAABB ComputeBoundsOfIndices(const AABB* bounds, const int32_t* indices, int32_t count);
