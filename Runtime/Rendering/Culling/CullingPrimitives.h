#pragma once
// The three steps that decide whether a node of a scene node list is seen by a view: the node
// filter (layer, scene, renderer, removal, level of detail, shadow-only), the bounds test against
// the culling planes and the per-layer cull distance. Each works on one range of indices in
// place and answers how many survive, keeping their order. Pure functions over read-only node
// arrays: any thread, no allocation.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

struct AABB;
struct CullingNode;
struct LODDataArray;
struct Plane;
struct SoAPlaneBlock;

/// The most culling planes a view carries.
constexpr int32_t kMaxCullingPlanes = 10;

/// How the per-layer cull distances apply.
enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    /// The far plane moved to the layer's distance term.
    kLayerCullPlanar = 1,
    /// A sphere of the layer's distance around the view position (0: no limit).
    kLayerCullSpherical = 2,
};

/// The node tests of one view: the layer mask, the scene mask and the LOD data arrays (null, or
/// a null mask array, when there are no groups: every node passes the LOD test).
struct CullingNodeTests
{
    uint32_t m_LayerMask = 0xFFFFFFFFu;
    uint64_t m_SceneMask = 0x8000000000000000ull;
    const LODDataArray* m_LODDataArrays = nullptr;
    uint32_t m_LODDataArrayCount = 0;
};

/// Whether one node passes the tests: IsCullingNodeVisible and not shadows-only (casting mode 3).
bool IsCullingNodeAccepted(const CullingNode& node, const CullingNodeTests& tests);
/// The layer, scene, renderer, removal and level-of-detail tests alone: what a shadow caster
/// must pass, shadows-only nodes included.
bool IsCullingNodeVisible(const CullingNode& node, const CullingNodeTests& tests);

/// Writes the indices first .. first + count - 1 of the nodes that pass `tests` into `outIndices`
/// (ascending); answers how many.
int32_t FilterCullingNodes(const CullingNode* nodes, int32_t first, int32_t count, const CullingNodeTests& tests,
    int32_t* outIndices);

/// Keeps the indices whose box is not wholly outside any of the `planeCount` planes (given four
/// at a time, ConvertPlanesToSoA); answers the survivors, compacted in place.
int32_t CullNodesByPlanes(const AABB* bounds, int32_t* indices, int32_t count, const SoAPlaneBlock* planes,
    int32_t planeCount);

/// The cull-distance inputs of one view.
struct LayerCullDistances
{
    int32_t m_Mode = kLayerCullNone;
    /// Planar: the distance term of the far plane per layer. Spherical: the distance (0: none).
    const float* m_Distances = nullptr;
    /// Planar: the far culling plane whose distance term the layer's value replaces.
    const Plane* m_FarPlane = nullptr;
    /// Spherical: the view position.
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
};

/// Removes the indices that the per-layer distance culls; answers the survivors, compacted in place.
int32_t CullByLayerDistance(const CullingNode* nodes, const AABB* bounds, int32_t* indices, int32_t count,
    const LayerCullDistances& distances);

/// Keeps the indices whose node is visible (IsCullingNodeVisible, shadows-only nodes included) and
/// not culled by the layer distance; answers the survivors, compacted in place.
int32_t FilterVisibleNodes(const CullingNode* nodes, const AABB* bounds, int32_t* indices, int32_t count,
    const CullingNodeTests& tests, const LayerCullDistances& distances);
