#pragma once
// A view of the scene culling tests over baked occlusion: the baked room fixture loaded through the
// back end, nodes of half size s at given centres, and culling results filled as camera culling
// fills them for a camera of the room (90 degrees, looking along +z), with occlusion asked for.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionTestRoom.h"

/// The baked room loaded through the project's back end, whose module runs from Load to Unload,
/// with the room's portal state (every portal open).
struct OcclusionTestRoomData
{
    const void* data = nullptr;
    uint32_t* portalState = nullptr;

    /// False when the room or its portal state could not be made.
    bool Load()
    {
        InitializeOcclusionCullingModule();
        const std::vector<uint8_t> blob = BakeOcclusionData(OcclusionTestRoomInput());
        data = GetOcclusionCullingInterface().LoadOcclusionData(blob.data(), static_cast<int32_t>(blob.size()));
        if (data != nullptr)
            portalState = AllocateOcclusionPortalState(GetOcclusionPortalCount(data));
        return data != nullptr && portalState != nullptr;
    }
    void Unload()
    {
        FreeMemory(portalState, kMemCulling);
        GetOcclusionCullingInterface().UnloadOcclusionData(data);
        CleanupOcclusionCullingModule();
        data = nullptr;
        portalState = nullptr;
    }
};

struct OcclusionCullingTestLists
{
    std::vector<CullingNode> nodes[kSceneNodeListCount];
    std::vector<AABB> bounds[kSceneNodeListCount];

    void Add(int32_t list, RendererInterface* renderer, const Vector3f& center, float half, bool allowOcclusion)
    {
        CullingNode node;
        node.m_Renderer = renderer;
        node.m_AllowOcclusionWhenDynamic = allowOcclusion ? 1 : 0;
        nodes[list].push_back(node);
        bounds[list].push_back(AABB(center, Vector3f(half, half, half)));
    }
};

/// Fills `results` for a camera at `eye` over `lists`, `data` and `portalState`; the occlusion
/// query and the node culling are the caller's to schedule.
inline void FillOcclusionCullingTestView(CullResults& results, const Vector3f& eye, const void* data, void* portalState,
    const OcclusionCullingTestLists& lists, uint32_t layerMask = 0xFFFFFFFFu)
{
    results.InitOcclusionVisibility(data);
    const CullingParameters camera = OcclusionTestCamera(eye, data, portalState);
    CullingParameters& parameters = results.m_Parameters;
    parameters.m_CullingMatrix = camera.m_CullingMatrix;
    for (int32_t p = 0; p < 6; ++p)
        parameters.m_CullingPlanes[p] = camera.m_CullingPlanes[p];
    parameters.m_CullingPlaneCount = 6;
    parameters.m_Position = eye;
    parameters.m_CullingMask = layerMask;
    parameters.m_LayerCullMode = kLayerCullNone;
    parameters.m_OcclusionData = data;
    parameters.m_PortalState = portalState;
    parameters.m_OcclusionQuery = nullptr;
    parameters.m_OcclusionQueryFlags = 0;
    parameters.m_NodeFilter = nullptr;
    parameters.m_LODDataArrays = nullptr;
    parameters.m_LODDataArrayCount = 0;
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
    {
        parameters.m_SceneNodeLists[list] = SceneNodeList();
        parameters.m_SceneNodeLists[list].m_Nodes = lists.nodes[list].data();
        parameters.m_SceneNodeLists[list].m_Bounds = lists.bounds[list].data();
        parameters.m_SceneNodeLists[list].m_Count = lists.nodes[list].size();
    }
    parameters.m_Output = &results.m_Output;
    results.AllocateCullingOutput(parameters.m_SceneNodeLists);
    results.m_Output.m_UseOcclusion = 1;
}
