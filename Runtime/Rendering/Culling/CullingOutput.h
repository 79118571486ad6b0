#pragma once
// What one view's culling hands on: per scene node list, the positions of its visible nodes. The
// culling results own the index storage; the registry's visibility update only reads it.
#include <cstdint>

struct AABB;
struct CullingNode;

/// The five scene node lists of a culling, in this order.
enum SceneNodeListIndex : int32_t
{
    kSceneNodeListStatic = 0,
    kSceneNodeListDynamic = 1,
    kSceneNodeListIntermediate = 2,
    kSceneNodeListCameraIntermediate = 3,
    kSceneNodeListTerrain = 4,
    kSceneNodeListCount = 5,
};

/// Positions of visible nodes: exactly `m_Capacity` elements, never grown.
struct IndexList
{
    int32_t* m_Indices = nullptr;
    int32_t m_Size = 0;
    int32_t m_Capacity = 0;
};

/// A run of nodes culling tests, with their bounds at the same index.
struct SceneNodeList
{
    const AABB* m_Bounds = nullptr;
    const CullingNode* m_Nodes = nullptr;
    uint64_t m_Count = 0;
};

struct CullingOutput
{
    IndexList m_Visible[kSceneNodeListCount];
    /// 1 when the view is culled against baked occlusion data.
    uint8_t m_UseOcclusion = 0;
    /// The occlusion back end's visibility object for this view, or null.
    void* m_OcclusionVisibility = nullptr;
};
