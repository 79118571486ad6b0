// What a camera writes into a view's culling results before the view is culled: the culling
// parameters with the occlusion, light and render-path inputs, the scene node lists and the LOD
// activity tables.
#include <algorithm>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"

namespace
{
/// The shadow-mask input of light culling. It needs the lightmap settings' baked shadow-mask
/// flag, and the lightmap settings hold no baked data yet, so no view culls with a shadow mask.
bool ViewUsesShadowMask()
{
    return false;
}

SceneNodeList MakeSceneNodeList(const CullingNode* nodes, const AABB* bounds, int64_t count)
{
    SceneNodeList list;
    list.m_Nodes = count > 0 ? nodes : nullptr;
    list.m_Bounds = count > 0 ? bounds : nullptr;
    list.m_Count = count > 0 ? uint64_t(count) : 0;
    return list;
}
} // namespace

void Camera::PrepareCullResults(const CameraCullingRequest& request, int32_t renderPath, CullResults& results)
{
    const bool hasRegistry = HasRendererRegistry();
    const void* occlusionData = nullptr;
    if (hasRegistry && (request.cullingFlags & CameraCullingRequest::kUseOcclusionData) != 0)
        occlusionData = GetRendererRegistry().GetOcclusionData();
    results.InitOcclusionVisibility(occlusionData);

    CullingParameters& parameters = results.m_Parameters;
    request.camera->CalculateCullingParameters(parameters);
    parameters.m_Output = &results.m_Output;
    parameters.m_OcclusionQuery = request.occlusionQuery;
    parameters.m_OcclusionQueryFlags = request.occlusionQueryFlags;
    parameters.m_OcclusionTuning = 0.0f;
    parameters.m_OcclusionData = occlusionData;
    parameters.m_PortalState = hasRegistry ? GetRendererRegistry().GetPortalState() : nullptr;
    parameters.m_CullLights = (request.cullingFlags & CameraCullingRequest::kCullLights) != 0 ? 1 : 0;
    parameters.m_CullLightsExtraPlanes = (request.cullingFlags & CameraCullingRequest::kSecondLightCulling) != 0 ? 1 : 0;
    parameters.m_ShadowMask = ViewUsesShadowMask() ? 1 : 0;
    parameters.m_Stereo = request.camera->GetStereoEnabled() ? 1 : 0;
    parameters.m_RenderPath = renderPath;
    if (const SceneRecord* scene = request.camera->GetScene())
        parameters.m_SceneMask = scene->GetSceneCullingMask();
    results.m_Output.m_UseOcclusion = occlusionData != nullptr ? 1 : 0;
}

void Camera::PrepareSceneNodeLists(const CameraCullingRequest& request, CullResults& results)
{
    SceneNodeList* lists = results.m_Parameters.m_SceneNodeLists;
    for (int32_t i = 0; i < kSceneNodeListCount; ++i)
        lists[i] = SceneNodeList();
    if (!request.onlyCameraIntermediateRenderers && HasRendererRegistry())
    {
        const RendererRegistry& registry = GetRendererRegistry();
        const int32_t staticCount = registry.GetStaticNodeCount();
        lists[kSceneNodeListStatic] = MakeSceneNodeList(registry.GetNodes().data(), registry.GetBounds().data(), staticCount);
        lists[kSceneNodeListDynamic] =
            MakeSceneNodeList(registry.GetDynamicNodes(), registry.GetDynamicBounds(), registry.GetDynamicNodeCount());
        lists[kSceneNodeListIntermediate] = MakeSceneNodeList(registry.GetIntermediateNodes().data(),
            registry.GetIntermediateBounds().data(), registry.GetIntermediateNodeCount());
        lists[kSceneNodeListTerrain] = MakeSceneNodeList(results.m_TerrainNodes.data(), results.m_TerrainBounds.data(),
            int64_t(results.m_TerrainNodes.size() < results.m_TerrainBounds.size() ? results.m_TerrainNodes.size()
                                                                                  : results.m_TerrainBounds.size()));
    }
    if (const IntermediateRenderers* own = GetIntermediateRendererCameraMap().Find(request.camera->GetInstanceID()))
        lists[kSceneNodeListCameraIntermediate] =
            MakeSceneNodeList(own->GetNodes().data(), own->GetBounds().data(), int64_t(own->GetCount()));
    results.AllocateCullingOutput(lists);
    PrepareLODActivityTables(request, results);
}

namespace
{
// The lists only grow between the culling and the render, so the culled indices still name the
// entries they named; a shorter list no longer holds them.
void RepointNodeList(SceneNodeList& list, IndexList& visible, const CullingNode* nodes, const AABB* bounds, size_t count)
{
    if (list.m_Count == 0)
        return;
    if (nodes == nullptr || count < list.m_Count)
    {
        list = SceneNodeList();
        visible.m_Size = 0;
        return;
    }
    list.m_Nodes = nodes;
    list.m_Bounds = bounds;
}
} // namespace

void Camera::RepointIntermediateNodeLists(CullResults& results) const
{
    SceneNodeList* lists = results.m_Parameters.m_SceneNodeLists;
    IndexList* visible = results.m_Output.m_Visible;
    const bool hasRegistry = HasRendererRegistry();
    const IntermediateRenderers* shared = hasRegistry ? &GetRendererRegistry().GetIntermediateRenderers() : nullptr;
    RepointNodeList(lists[kSceneNodeListIntermediate], visible[kSceneNodeListIntermediate],
        shared != nullptr ? shared->GetNodes().data() : nullptr, shared != nullptr ? shared->GetBounds().data() : nullptr,
        shared != nullptr ? shared->GetCount() : 0);
    const IntermediateRenderers* own = GetIntermediateRendererCameraMap().Find(GetInstanceID());
    RepointNodeList(lists[kSceneNodeListCameraIntermediate], visible[kSceneNodeListCameraIntermediate],
        own != nullptr ? own->GetNodes().data() : nullptr, own != nullptr ? own->GetBounds().data() : nullptr,
        own != nullptr ? own->GetCount() : 0);
}

void Camera::PrepareLODActivityTables(const CameraCullingRequest& request, CullResults& results)
{
    CullingCameraKey key;
    request.camera->GetCullingCameraKey(key);
    const LODCameraContext context = {key.m_CameraInstanceID, false};
    const TimeManager* time = GetTimeManagerForReading();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (LODGroupManager* global = GetLODGroupManager())
        global->UpdateChangedTransforms();

    // One table per LOD data index; a slot without a manager culls nothing by LOD. The other
    // managers are terrain trees': the terrain puts there those of the trees it draws for this
    // camera, under the condition its trees joined the culling.
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(context, managers, true);
    if (!context.skipTerrain && results.m_Parameters.m_CullingMask != 0)
        GetTerrainModuleInterface().RegisterTreeLODFades(key, managers);
    dynamic_array<LODDataArray>& tables = results.m_LODActivityTables;
    tables.reserve(managers.size());
    tables.resize_initialized(managers.size(), LODDataArray());
    for (size_t i = 0; i < managers.size(); ++i)
    {
        LODGroupManager* manager = managers[i];
        if (manager == nullptr)
        {
            tables[i] = LODDataArray();
            continue;
        }
        tables[i] = manager->GetCameraLODData(context.cameraInstanceID, results.m_Parameters.m_LODParameters, deltaTime);
        manager->RemoveStaleCameraLODData();
    }
    // The results keep their own copy: the visibility messages, "OnWillRenderObject" and culling
    // group events run scripts before the render nodes are built, and a group or camera they add
    // or release reallocates or frees the managers' arrays.
    size_t total = 0;
    for (const LODDataArray& table : tables)
        total += table.m_ActiveLODMasks != nullptr ? table.m_GroupCount : 0;
    results.m_LODActivityMasks.resize_uninitialized(total);
    results.m_LODActivityFades.resize_uninitialized(total);
    size_t offset = 0;
    for (LODDataArray& table : tables)
    {
        if (table.m_ActiveLODMasks == nullptr)
            continue;
        std::copy_n(table.m_ActiveLODMasks, table.m_GroupCount, results.m_LODActivityMasks.data() + offset);
        std::copy_n(table.m_LODFades, table.m_GroupCount, results.m_LODActivityFades.data() + offset);
        table.m_ActiveLODMasks = results.m_LODActivityMasks.data() + offset;
        table.m_LODFades = results.m_LODActivityFades.data() + offset;
        offset += table.m_GroupCount;
    }
    results.m_Parameters.m_LODDataArrays = tables.empty() ? nullptr : tables.data();
    results.m_Parameters.m_LODDataArrayCount = uint32_t(tables.size());
}
