#pragma once
// A run of culling nodes with their bounds at the same index, as a culling walks them. The
// arrays belong to their owner (the registry, the culling results' terrain arrays); the list only
// points at them for the time of one culling.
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

struct SceneNodeList
{
    const AABB* m_Bounds = nullptr;
    const CullingNode* m_Nodes = nullptr;
    uint64_t m_Count = 0;
};
