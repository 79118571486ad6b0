#pragma once
// Everything one culling of one view fills and the drawing of that view reads: the culling jobs'
// fences, the visible node indices per scene node list, the renderers that want
// "OnWillRenderObject", the visible renderers per renderer type, the visible lights with their
// shadow culling records, the job copy of the culling parameters and the shared scene data built
// from them on demand. Built on the stack of whoever culls the view and destroyed once the view is
// drawn; nearly all of its memory is per-frame "TempJobAlloc" memory.
//
// Main thread, except that the culling jobs write the output, the renderer lists, the visible
// lights and the shadow records; readers wait on the matching fence (SyncAllJobs waits for all).
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/LODDataArray.h"
#include "Runtime/Rendering/Culling/ShadowCullingData.h"
#include "Runtime/Rendering/Culling/SortingGroupRecords.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"

class RendererInterface;
class Shader;
class RenderNodeQueue;
struct SharedSceneData;

/// Renderer types that keep a visible-renderer list.
constexpr int32_t kVisibleRendererTypeCount = 12;

struct CullResults
{
    /// Every fence and pointer empty, every list empty, no occlusion, every count 0.
    CullResults();
    /// SyncAllJobs, ReleaseSharedSceneData, then frees the occlusion visibility, the shadow
    /// records' arrays and buffers, the index lists, the shadow culling input and the light
    /// references.
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    /// Waits for the scene culling, occlusion, shadow caster, shadow culling and light culling
    /// fences, then for each shadow record's fence.
    void SyncAllJobs();
    /// Waits for the receiver gathering and each shadow record's fence, frees the records' arrays
    /// and occlusion buffers and the gathered receivers, and empties the records.
    void ReleaseShadowCullingData();
    /// Zeroes the visible-light counts. With occlusion data: index list 0 gets the data's object
    /// count as capacity and the view's visibility is created over it; without: no visibility.
    void InitOcclusionVisibility(const void* occlusionData);
    /// Index lists 1-4 sized by their lists' counts; list 0 by the static count unless the
    /// occlusion visibility already sized it.
    void AllocateCullingOutput(const SceneNodeList lists[kSceneNodeListCount]);
    /// The view's shared scene data, built on the first call (its render node queue built and
    /// run, the visible lights copied); later calls return the same record.
    SharedSceneData& GetOrCreateSharedSceneData();
    /// Drops this record's reference to the shared scene data (freeing it at zero) and forgets it.
    void ReleaseSharedSceneData();
    /// Builds `queue` from the visible nodes of this record with `buildFlags` and runs the build's
    /// jobs to completion; true when the queue's node count changed. (RenderNodeQueueBuild.cpp)
    bool BuildRenderNodeQueue(uint32_t buildFlags, RenderNodeQueue& queue);

    JobFence m_OcclusionFence;
    JobFence m_SceneCullingFence;
    JobFence m_ShadowCullingFence;
    JobFence m_LightCullingFence;
    CullingOutput m_Output;
    JobFence m_VisibleListsFence;
    /// Visible renderers whose node wants "OnWillRenderObject".
    dynamic_array<RendererInterface*> m_WillRenderObjectRenderers;
    /// Per renderer type: its visible renderers, filled only for types with a consumer.
    dynamic_array<RendererInterface*> m_VisibleRenderersByType[kVisibleRendererTypeCount];
    VisibleLightList m_VisibleLights;
    /// One byte per active light, written by light culling.
    dynamic_array<uint8_t> m_LightVisibleFlags;
    dynamic_array<ShadowCullingData> m_ShadowCullingData;
    CullingParameters m_Parameters;
    dynamic_array<LODDataArray> m_LODActivityTables;
    /// The tables' masks and fades, copied from the managers: scripts that run between culling
    /// and the render node build may grow or free the managers' own arrays.
    dynamic_array<uint8_t> m_LODActivityMasks;
    dynamic_array<float> m_LODActivityFades;
    /// The sorting groups' records as the culling found them, indexed by group ID: the render
    /// lists sort a group's members at its bounds and key.
    dynamic_array<RenderSortingGroup> m_SortingGroups;
    /// Scene node list 4, written by the terrain module.
    dynamic_array<CullingNode> m_TerrainNodes;
    dynamic_array<AABB> m_TerrainBounds;
    /// The culling data shadow-caster culling starts from, or null; freed under "TempJobAlloc".
    void* m_ShadowCullingInput = nullptr;
    /// The job that gathers the view's visible receivers for the occlusion back end's caster
    /// queries, and its block ("TempJobAlloc", freed with the shadow records), or null.
    JobFence m_ShadowCasterFence;
    void* m_ShadowReceivers = nullptr;
    /// Called when set by the occlusion-aware caster culling with each job's caster survivors
    /// (nodes, bounds, the job's list, user data); it may shorten the list, keeping its order.
    /// Runs on job threads.
    SceneNodeFilterCallback m_ShadowCasterFilter = nullptr;
    void* m_ShadowCasterFilterUserData = nullptr;
    /// The view's target texture reference.
    void* m_ViewTarget = nullptr;
    int32_t m_ViewTargetID = 0;
    /// For each visible light its light index.
    dynamic_array<int32_t> m_VisibleLightIndexMap;
    /// The map a render pipeline's script last gave from visible lights to the light indices its
    /// shaders use (one per visible light), or empty: no map given yet.
    dynamic_array<int32_t> m_ScriptLightIndexMap;
    /// 1 once CullScene has run for this record.
    uint8_t m_Culled = 0;
    /// The culling camera; 0 for a cull that no camera made. Its queue takes the frame's instanced
    /// and indirect draws meant for every camera or for it.
    int32_t m_CameraInstanceID = 0;
    /// The view's replacement shader (null: the materials' own) and the id of the tag that picks
    /// its subshaders.
    Shader* m_ReplacementShader = nullptr;
    int32_t m_ReplacementTagID = 0;
    SharedSceneData* m_SharedSceneData = nullptr;
};
