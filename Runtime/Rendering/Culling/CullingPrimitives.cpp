/*
 * Narrows a range of scene nodes to the indices one view sees. FilterCullingNodes writes the first
 * index list; CullNodesByPlanes and CullByLayerDistance then shorten a list in place, each needing
 * the count that the step before returned. FilterVisibleNodes starts from a list that already
 * exists and runs the node tests and the distance step in one call. Nodes and bounds are parallel
 * arrays, so one index addresses both.
 */
#include "Runtime/Rendering/Culling/CullingPrimitives.h"

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/LODDataArray.h"

namespace
{
bool IsValidLayer(int32_t layer) { return layer >= 0 && layer < 32; }

bool PassesLOD(const CullingNode& node, const CullingNodeTests& tests)
{
    const uint32_t group = node.GetLodGroupIndex();
    // A node without a group, or a view without tables, is not limited by level of detail.
    if (group == 0 || tests.m_LODDataArrays == nullptr)
        return true;
    // A group or data set the view's tables do not know selects no level.
    if (node.m_LodDataIndex >= tests.m_LODDataArrayCount)
        return false;
    const LODDataArray& array = tests.m_LODDataArrays[node.m_LodDataIndex];
    if (array.m_ActiveLODMasks == nullptr)
        return true;
    // Groups index the mask array directly, slot 0 included: with an m_GroupCount of 5, groups 1
    // to 4 can be looked up.
    if (group >= array.m_GroupCount)
        return false;
    // During a cross-fade two bits are active: with 0x06, renderers of level 1 (0x02) and level 2
    // (0x04) both pass.
    return (array.m_ActiveLODMasks[group] & node.m_LodMask) != 0;
}

// Inlined into the node loops, which otherwise pay a call per node.
inline bool PassesVisibilityTests(const CullingNode& node, const CullingNodeTests& tests)
{
    // The layer range is checked first because shifting by a negative amount or by 32 and more is
    // undefined.
    return IsValidLayer(node.m_Layer) && (tests.m_LayerMask & (1u << node.m_Layer)) != 0 &&
        (node.m_SceneMask & tests.m_SceneMask) != 0 && node.m_Renderer != nullptr && !node.IsPendingRemoval() &&
        PassesLOD(node, tests);
}

inline bool PassesAcceptanceTests(const CullingNode& node, const CullingNodeTests& tests)
{
    return PassesVisibilityTests(node, tests) && node.GetShadowCastingMode() != 3;
}
} // namespace

bool IsCullingNodeVisible(const CullingNode& node, const CullingNodeTests& tests)
{
    return PassesVisibilityTests(node, tests);
}

bool IsCullingNodeAccepted(const CullingNode& node, const CullingNodeTests& tests)
{
    return PassesAcceptanceTests(node, tests);
}

int32_t FilterCullingNodes(const CullingNode* nodes, int32_t first, int32_t count, const CullingNodeTests& tests,
    int32_t* outIndices)
{
    int32_t kept = 0;
    for (int32_t i = first; i < first + count; ++i)
    {
        if (PassesAcceptanceTests(nodes[i], tests))
            outIndices[kept++] = i;
    }
    return kept;
}

int32_t CullNodesByPlanes(const AABB* bounds, int32_t* indices, int32_t count, const SoAPlaneBlock* planes,
    int32_t planeCount)
{
    if (planeCount <= 0)
        return count;
    return KeepAABBIndicesInsidePlanesSoA(bounds, indices, count, planes, planeCount);
}

int32_t CullByLayerDistance(const CullingNode* nodes, const AABB* bounds, int32_t* indices, int32_t count,
    const LayerCullDistances& distances)
{
    if (distances.m_Distances == nullptr)
        return count;
    if (distances.m_Mode == kLayerCullPlanar && distances.m_FarPlane == nullptr)
        return count;
    if (distances.m_Mode != kLayerCullPlanar && distances.m_Mode != kLayerCullSpherical)
        return count;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        const int32_t layer = nodes[index].m_Layer;
        bool keep = true;
        // A layer outside 0 to 31 has no entry in the distance table, so its node is kept here.
        if (IsValidLayer(layer))
        {
            const float distance = distances.m_Distances[layer];
            if (distances.m_Mode == kLayerCullPlanar)
            {
                const Plane moved(distances.m_FarPlane->m_Normal, distance);
                keep = IntersectAABBPlanes(bounds[index], &moved, 1);
            }
            else if (distance != 0.0f)
            {
                // Only the box centre counts, not its size. At a distance of 50 a centre exactly
                // 50 away stays, as 2500 <= 2500.
                keep = SqrMagnitude(bounds[index].m_Center - distances.m_Position) <= distance * distance;
            }
        }
        // kept never passes i, so this write cannot overwrite an index that is still to be read.
        if (keep)
            indices[kept++] = index;
    }
    return kept;
}

int32_t FilterVisibleNodes(const CullingNode* nodes, const AABB* bounds, int32_t* indices, int32_t count,
    const CullingNodeTests& tests, const LayerCullDistances& distances)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (PassesVisibilityTests(nodes[index], tests))
            indices[kept++] = index;
    }
    return CullByLayerDistance(nodes, bounds, indices, kept, distances);
}
