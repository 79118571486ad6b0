/*
 * Manages the memory and the waiting behind one view's culling: index lists are sized before jobs
 * write into them, and jobs are waited for before anything they use is freed.
 * InitOcclusionVisibility has to run before AllocateCullingOutput, which leaves the static list
 * alone when a visibility already writes into it. Once the culling is scheduled,
 * GetOrCreateSharedSceneData turns its visible nodes and lights into a separate record on first
 * demand. The destructor waits for all fences, then gives everything back.
 */
#include "Runtime/Rendering/Culling/CullResults.h"

#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/FrameIntermediateRenderNodes.h"
#include "Runtime/Rendering/Culling/RenderNodeQueueBuild.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"

namespace
{
/// Build flags of the view's own render node queue: its projectors, and the light probes its
/// nodes are drawn with.
constexpr uint32_t kSharedSceneQueueBuildFlags = kRenderNodeBuildProjectors | kRenderNodeBuildLightProbes;

// Index lists count in 32-bit signed numbers, so larger counts are clamped: 500 stays 500, while
// 3,000,000,000 becomes 2,147,483,647.
int32_t IndexListCapacityFor(uint64_t nodeCount)
{
    return nodeCount > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(nodeCount);
}
} // namespace

CullResults::CullResults()
    : m_WillRenderObjectRenderers(kMemTempJobAlloc)
    , m_LightVisibleFlags(kMemTempJobAlloc)
    , m_ShadowCullingData(kMemTempJobAlloc)
    , m_Parameters()
    , m_LODActivityTables(kMemTempJobAlloc)
    , m_LODActivityMasks(kMemTempJobAlloc)
    , m_LODActivityFades(kMemTempJobAlloc)
    , m_SortingGroups(kMemTempJobAlloc)
    , m_TerrainNodes(kMemTempJobAlloc)
    , m_TerrainBounds(kMemTempJobAlloc)
    , m_VisibleLightIndexMap(kMemTempJobAlloc)
    , m_ScriptLightIndexMap(kMemDynamicArray)
{
    // An array keeps its label through assignment, so each list is made anew with its label.
    for (dynamic_array<RendererInterface*>& list : m_VisibleRenderersByType)
    {
        list.~dynamic_array();
        new (&list) dynamic_array<RendererInterface*>(kMemTempJobAlloc);
    }
    m_Parameters.m_SceneMask = kDefaultCullingSceneMask;
}

CullResults::~CullResults()
{
    // Must come first: the jobs still write into the lists and records that are freed below.
    SyncAllJobs();
    ReleaseSharedSceneData();

    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    // The visibility was created over the static list's index array, so it has to go before that
    // list is freed.
    if (m_Output.m_OcclusionVisibility != nullptr)
        occlusion.DestroyVisibility(m_Output.m_OcclusionVisibility, false, kMemTempJobAlloc);
    m_Output.m_OcclusionVisibility = nullptr;
    ReleaseShadowCullingData();
    for (IndexList& list : m_Output.m_Visible)
        FreeIndexList(list);
    FreeMemory(m_ShadowCullingInput, kMemTempJobAlloc);
    m_ShadowCullingInput = nullptr;
    SharedLightDataArray::Release(m_VisibleLights.m_Lights);
}

void CullResults::ReleaseShadowCullingData()
{
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    // The gathering job writes the receivers block freed at the end, so its fence is waited for
    // here, just as each record's own fence is before its arrays go.
    SyncFence(m_ShadowCasterFence);
    for (ShadowCullingData& shadow : m_ShadowCullingData)
    {
        SyncFence(shadow.m_Fence);
        for (void*& block : shadow.m_TemporaryArrays)
        {
            FreeMemory(block, kMemTempJobAlloc);
            block = nullptr;
        }
        if (shadow.m_ShadowCullingBuffer != nullptr)
            occlusion.FreeShadowCullingBuffer(shadow.m_ShadowCullingBuffer);
        shadow.m_ShadowCullingBuffer = nullptr;
    }
    m_ShadowCullingData.resize_uninitialized(0);
    FreeMemory(m_ShadowReceivers, kMemTempJobAlloc);
    // Cleared so that a later call, such as the destructor's, does not free the same block again.
    m_ShadowReceivers = nullptr;
}

void CullResults::SyncAllJobs()
{
    SyncFence(m_SceneCullingFence);
    SyncFence(m_OcclusionFence);
    SyncFence(m_ShadowCasterFence);
    SyncFence(m_ShadowCullingFence);
    SyncFence(m_LightCullingFence);
    // Comes after the shared fences: the culling jobs write these records, so the array and its
    // fences are settled only once those jobs are done.
    for (ShadowCullingData& shadow : m_ShadowCullingData)
        SyncFence(shadow.m_Fence);
}

void CullResults::InitOcclusionVisibility(const void* occlusionData)
{
    for (uint64_t& count : m_VisibleLights.m_KindCounts)
        count = 0;
    if (occlusionData == nullptr)
    {
        // A null visibility is also the sign by which AllocateCullingOutput knows that it must
        // size the static list itself.
        m_Output.m_OcclusionVisibility = nullptr;
        return;
    }
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    IndexList& staticList = m_Output.m_Visible[kSceneNodeListStatic];
    FreeIndexList(staticList);
    // The visibility keeps using this index array, so the list must not be reallocated while the
    // visibility exists.
    AllocateIndexList(staticList, occlusion.GetObjectCount(occlusionData));
    m_Output.m_OcclusionVisibility =
        occlusion.CreateVisibility(occlusionData, staticList.m_Indices, kMemTempJobAlloc);
}

void CullResults::AllocateCullingOutput(const SceneNodeList lists[kSceneNodeListCount])
{
    for (int32_t list = kSceneNodeListDynamic; list < kSceneNodeListCount; ++list)
    {
        // Freeing first lets the same record be sized again without leaking its earlier lists.
        FreeIndexList(m_Output.m_Visible[list]);
        AllocateIndexList(m_Output.m_Visible[list], IndexListCapacityFor(lists[list].m_Count));
    }
    // With occlusion, list 0 was sized by the occlusion data's object count.
    if (m_Output.m_OcclusionVisibility == nullptr)
    {
        FreeIndexList(m_Output.m_Visible[kSceneNodeListStatic]);
        AllocateIndexList(m_Output.m_Visible[kSceneNodeListStatic], IndexListCapacityFor(lists[kSceneNodeListStatic].m_Count));
    }
}

SharedSceneData& CullResults::GetOrCreateSharedSceneData()
{
    if (m_SharedSceneData != nullptr)
        return *m_SharedSceneData;

    void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    SharedSceneData* data = new (block) SharedSceneData();
    data->m_MemLabel = kMemTempJobAlloc;
    m_SharedSceneData = data;

    BuildRenderNodeQueue(kSharedSceneQueueBuildFlags, data->m_RenderNodeQueue);
    // Added before the node count is tested below, so a view whose only nodes are these still gets
    // per-object lights.
    if (m_CameraInstanceID != 0)
        AddFrameIntermediateRenderNodes(data->m_RenderNodeQueue, m_Parameters, m_CameraInstanceID);
    // The light and shadow culling jobs write the visible lights. Copying before both have ended
    // could take a half-written list.
    SyncFence(m_LightCullingFence);
    SyncFence(m_ShadowCullingFence);
    m_VisibleLights.CopyTo(data->m_VisibleLights);
    // A view without visible lights gets no per-object light data.
    if (!data->m_VisibleLights.m_Lights.empty() && data->m_RenderNodeQueue.GetNodeCount() != 0)
    {
        // If the allocation fails, the view goes on without per-object light data.
        if (void* output = AllocateMemory(sizeof(PerObjectLightsOutput), 16, data->m_MemLabel, kAllocateOptionNone,
                __FILE__, __LINE__))
        {
            data->m_PerObjectLights = new (output) PerObjectLightsOutput();
            // The jobs read the queue and the lights copied into the shared record, not this
            // record's own. They are not waited for here: whoever reads the result must first wait
            // on m_PerObjectLightsFence.
            SchedulePerObjectLights(m_Parameters.m_RenderPath, data->m_RenderNodeQueue, data->m_VisibleLights,
                *data->m_PerObjectLights, data->m_PerObjectLightsFence);
        }
    }
    // No light probe proxy volume exists yet, so none is tested against the view.
    InitLightProbeContext(data->m_LightProbeContext, GetLightmapSettings(), GetRenderSettings());
    return *data;
}

void CullResults::ReleaseSharedSceneData()
{
    if (m_SharedSceneData != nullptr)
        m_SharedSceneData->Release();
    // Forgotten even if others still hold a reference, so a second call does nothing and the next
    // request builds a new record.
    m_SharedSceneData = nullptr;
}
