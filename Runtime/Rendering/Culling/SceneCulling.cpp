#include "Runtime/Rendering/Culling/SceneCulling.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/SortingGroupRecords.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// A list's culling is split into up to eight jobs per thread, which the threads claim as they
// finish: a thread that another process slows down then holds back a small piece, not an eighth
// of the list. Below that, on a machine with other load, the slowest of equal shares set the time.
constexpr int32_t kCullingJobsPerThread = 8;
constexpr int32_t kMaxCullingJobsPerList = 64;
constexpr int32_t kMaxCullingJobs = kSceneNodeListCount * kMaxCullingJobsPerList;

int32_t CalculateNodeCullingRanges(JobRange* ranges, int64_t nodes)
{
    const int32_t workers = GetJobQueueWorkerCount();
    if (workers <= 0)
        return CalculateFixedJobRanges(ranges, nodes, 1);
    const int64_t byMinimum = (nodes + kMinNodesPerCullingJob - 1) / kMinNodesPerCullingJob;
    const int64_t byThreads = static_cast<int64_t>(workers + 1) * kCullingJobsPerThread;
    const int64_t jobs = std::max<int64_t>(1, std::min({byMinimum, byThreads, static_cast<int64_t>(kMaxCullingJobsPerList)}));
    return CalculateFixedJobRanges(ranges, nodes, static_cast<int32_t>(jobs));
}

template <class T>
T* NewTempJobBlock()
{
    void* memory = AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemTempJobAlloc);
    return new (memory) T();
}

template <class T>
void DeleteTempJobBlock(T* block)
{
    block->~T();
    FreeMemory(block, kMemTempJobAlloc);
}

// ---- Occlusion query ----

/// Query jobs of a split camera query; below the split's worker count one job does it all.
constexpr int32_t kOcclusionQuerySplitJobs = 6;
constexpr int32_t kOcclusionQuerySplitMinWorkers = 3;

struct OcclusionQueryJobData
{
    /// A copy: the view's own parameters gain their scene node lists while the jobs run.
    CullingParameters m_Parameters;
    OcclusionCullingInterface* m_Occlusion = nullptr;
    CullingOutput* m_Output = nullptr;
    int32_t m_JobCount = 1;
    /// Job 0 writes the view's visibility object, each other job one of its own.
    void* m_Visibilities[kOcclusionQuerySplitJobs] = {};
    uint8_t m_Failed[kOcclusionQuerySplitJobs] = {};
};

void RunOcclusionQueryJob(void* userData, uint32_t job)
{
    OcclusionQueryJobData& data = *static_cast<OcclusionQueryJobData*>(userData);
    data.m_Failed[job] = data.m_Occlusion->QueryCameraVisibility(data.m_Visibilities[job], data.m_Parameters,
        data.m_Parameters.m_OcclusionQueryFlags, static_cast<int32_t>(job), data.m_JobCount) ? 1 : 0;
}

void CombineOcclusionQueryJobs(void* userData)
{
    OcclusionQueryJobData* data = static_cast<OcclusionQueryJobData*>(userData);
    bool failed = false;
    for (int32_t job = 0; job < data->m_JobCount; ++job)
        failed = failed || data->m_Failed[job] != 0;
    // A part that could not be completed leaves the whole view to its planes; merging even a
    // single part sets the visible static count.
    if (failed)
        data->m_Output->m_UseOcclusion = 0;
    else
        data->m_Occlusion->MergeVisibility(*data->m_Output, data->m_Parameters.m_OcclusionData, data->m_Visibilities,
            data->m_JobCount);
    for (int32_t job = 1; job < data->m_JobCount; ++job)
        data->m_Occlusion->DestroyVisibility(data->m_Visibilities[job], true, kMemTempJobAlloc);
    DeleteTempJobBlock(data);
}

// ---- Node culling ----

struct NodeCullingJobData
{
    const CullingParameters* m_Parameters = nullptr;
    /// The parameters' planes four at a time, their count and the layer cull mode, kept inside
    /// their ranges: scripts can write the record they come from.
    SoAPlaneBlock m_PlaneBlocks[GetSoAPlaneBlockCount(kMaxCullingPlanes)];
    int32_t m_PlaneCount = 0;
    int32_t m_LayerCullMode = kLayerCullNone;
    CullingNodeTests m_Tests;
    const SceneNodeList* m_Lists = nullptr;
    CullingOutput* m_Output = nullptr;
    /// The view has an occlusion visibility object: its query, scheduled before, decides at job
    /// time (through the output's `m_UseOcclusion`) whether the occlusion tests apply.
    bool m_OcclusionRequested = false;
    OcclusionCullingInterface* m_Occlusion = nullptr;
    /// Per list: its first job and its job count (0 for an empty list).
    int32_t m_FirstJob[kSceneNodeListCount] = {};
    int32_t m_JobCount[kSceneNodeListCount] = {};
    int32_t m_JobList[kMaxCullingJobs] = {};
    JobRange m_Ranges[kMaxCullingJobs] = {};
    int32_t m_Survivors[kMaxCullingJobs] = {};
};

bool CanCullNodeList(const SceneNodeList& list, const IndexList& out)
{
    return list.m_Count != 0 && list.m_Nodes != nullptr && list.m_Bounds != nullptr && out.m_Indices != nullptr &&
        list.m_Count <= static_cast<uint64_t>(INT32_MAX) && static_cast<uint64_t>(out.m_Capacity) >= list.m_Count;
}

// The query's visible objects are static node positions; only those naming a node of the list
// that passes the node tests stay, in the query's order.
int32_t FilterOccludedStaticNodes(const SceneNodeList& list, const CullingNodeTests& tests, IndexList& out)
{
    if (out.m_Indices == nullptr || list.m_Nodes == nullptr || list.m_Bounds == nullptr)
        return 0;
    const int32_t size = std::clamp(out.m_Size, 0, out.m_Capacity);
    int32_t kept = 0;
    for (int32_t i = 0; i < size; ++i)
    {
        const int32_t index = out.m_Indices[i];
        if (index >= 0 && static_cast<uint64_t>(index) < list.m_Count && IsCullingNodeAccepted(list.m_Nodes[index], tests))
            out.m_Indices[kept++] = index;
    }
    return kept;
}

// Keeps the indices whose bounds the view's occlusion buffer does not hide; nodes that may not be
// hidden by occlusion skip that test only. The survivors keep their ascending order.
int32_t CullNodesByOcclusion(const NodeCullingJobData& data, const SceneNodeList& list, int32_t* indices, int32_t count)
{
    const void* buffer = data.m_Occlusion->GetOcclusionBuffer(data.m_Output->m_OcclusionVisibility);
    int32_t exempt = 0;
    for (int32_t i = 0; i < count; ++i)
        exempt += list.m_Nodes[indices[i]].m_AllowOcclusionWhenDynamic == 0 ? 1 : 0;
    if (exempt == 0)
    {
        data.m_Occlusion->TestBoundsVisibility(list.m_Bounds, buffer, indices, count);
        return count;
    }
    constexpr int32_t kStackExempt = 500;
    int32_t stackExempt[kStackExempt];
    int32_t* aside = exempt <= kStackExempt
        ? stackExempt
        : static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * static_cast<size_t>(exempt), 16, kMemTempJobAlloc));
    int32_t tested = 0;
    int32_t setAside = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (list.m_Nodes[indices[i]].m_AllowOcclusionWhenDynamic == 0)
            aside[setAside++] = indices[i];
        else
            indices[tested++] = indices[i];
    }
    data.m_Occlusion->TestBoundsVisibility(list.m_Bounds, buffer, indices, tested);
    // Both runs ascend: merge them from the back, where the room the test freed lies.
    int32_t write = tested + setAside;
    int32_t a = tested - 1;
    int32_t b = setAside - 1;
    while (b >= 0)
        indices[--write] = (a >= 0 && indices[a] > aside[b]) ? indices[a--] : aside[b--];
    if (aside != stackExempt)
        FreeMemory(aside, kMemTempJobAlloc);
    return tested + setAside;
}

void CullNodeRange(void* userData, uint32_t job)
{
    NodeCullingJobData& data = *static_cast<NodeCullingJobData*>(userData);
    const CullingParameters& parameters = *data.m_Parameters;
    const int32_t listIndex = data.m_JobList[job];
    const SceneNodeList& list = data.m_Lists[listIndex];
    const JobRange& range = data.m_Ranges[job];
    const int32_t start = static_cast<int32_t>(range.m_Start);
    IndexList& out = data.m_Output->m_Visible[listIndex];
    // Read after the occlusion query's combine step, which clears it when the query failed.
    const bool occlusion = data.m_OcclusionRequested && data.m_Output->m_UseOcclusion != 0;
    int32_t* indices = out.m_Indices + start;
    int32_t count = 0;
    if (listIndex == kSceneNodeListStatic && data.m_OcclusionRequested)
    {
        // The static list is one range here, sized by the occlusion data rather than the list.
        if (occlusion)
            count = FilterOccludedStaticNodes(list, data.m_Tests, out);
        else if (CanCullNodeList(list, out))
        {
            count = FilterCullingNodes(list.m_Nodes, 0, static_cast<int32_t>(list.m_Count), data.m_Tests, indices);
            count = CullNodesByPlanes(list.m_Bounds, indices, count, data.m_PlaneBlocks, data.m_PlaneCount);
        }
        if (count == 0)
        {
            data.m_Survivors[job] = 0;
            return;
        }
    }
    else
    {
        count = FilterCullingNodes(list.m_Nodes, start, static_cast<int32_t>(range.m_Count), data.m_Tests, indices);
        count = CullNodesByPlanes(list.m_Bounds, indices, count, data.m_PlaneBlocks, data.m_PlaneCount);
        if (occlusion)
            count = CullNodesByOcclusion(data, list, indices, count);
    }
    LayerCullDistances distances;
    distances.m_Mode = data.m_LayerCullMode;
    distances.m_Distances = parameters.m_LayerCullDistances;
    // Planar distances move the far plane, the last of a frustum's six.
    distances.m_FarPlane = data.m_PlaneCount >= 6 ? &parameters.m_CullingPlanes[5] : nullptr;
    distances.m_Position = parameters.m_Position;
    count = CullByLayerDistance(list.m_Nodes, list.m_Bounds, indices, count, distances);
    if (parameters.m_NodeFilter != nullptr)
    {
        IndexList rangeList{indices, count, static_cast<int32_t>(range.m_Count)};
        parameters.m_NodeFilter(list.m_Nodes, list.m_Bounds, rangeList, parameters.m_NodeFilterUserData);
        count = std::clamp(rangeList.m_Size, 0, count);
    }
    data.m_Survivors[job] = count;
}

void CombineNodeRanges(void* userData)
{
    NodeCullingJobData* data = static_cast<NodeCullingJobData*>(userData);
    for (int32_t listIndex = 0; listIndex < kSceneNodeListCount; ++listIndex)
    {
        if (data->m_JobCount[listIndex] == 0)
            continue;
        IndexList& out = data->m_Output->m_Visible[listIndex];
        int32_t written = 0;
        for (int32_t job = data->m_FirstJob[listIndex]; job < data->m_FirstJob[listIndex] + data->m_JobCount[listIndex]; ++job)
        {
            const int32_t start = static_cast<int32_t>(data->m_Ranges[job].m_Start);
            if (start != written && data->m_Survivors[job] != 0)
                std::memmove(out.m_Indices + written, out.m_Indices + start, sizeof(int32_t) * data->m_Survivors[job]);
            written += data->m_Survivors[job];
        }
        out.m_Size = written;
    }
    DeleteTempJobBlock(data);
}

// ---- Visible renderer lists ----

struct VisibleListsRow
{
    const CullingNode* m_Nodes = nullptr;
    const IndexList* m_Visible = nullptr;
    int32_t m_FirstJob = 0;
    int32_t m_JobCount = 0;
};

struct VisibleListsJobData
{
    VisibleListsRow m_Rows[kSceneNodeListCount];
    uint8_t m_TypeHasCallbacks[kVisibleRendererTypeCount] = {};
    /// Some entry of m_TypeHasCallbacks is set: without one no node's renderer need be read.
    bool m_AnyTypeHasCallbacks = false;
    int32_t m_RowOffsets[kSceneNodeListCount] = {};
    int32_t m_RowCount = kSceneNodeListCount;
    CullResults* m_Results = nullptr;
    int32_t m_JobCount = 0;
    /// Per sub-job, one slot per entry of its range: the positions it keeps. One block per
    /// sub-job, so that a large view's lists still fit the per-frame blocks.
    int32_t* m_Candidates[kMaxCullingJobs] = {};
    int32_t m_JobRow[kMaxCullingJobs] = {};
    JobRange m_Ranges[kMaxCullingJobs] = {};
    int32_t m_Kept[kMaxCullingJobs] = {};
    JobFence m_SubJobs;
};

bool TypeHasCallbacks(const VisibleListsJobData& data, uint32_t type)
{
    return type < static_cast<uint32_t>(kVisibleRendererTypeCount) && data.m_TypeHasCallbacks[type] != 0;
}

void CollectVisibleRange(void* userData, uint32_t job)
{
    VisibleListsJobData& data = *static_cast<VisibleListsJobData*>(userData);
    const int32_t rowIndex = data.m_JobRow[job];
    const VisibleListsRow& row = data.m_Rows[rowIndex];
    const JobRange& range = data.m_Ranges[job];
    int32_t* out = data.m_Candidates[job];
    int32_t kept = 0;
    // The renderer sits elsewhere in memory, one wait per node: it is read only when a type has
    // callbacks at all.
    const bool anyTypeHasCallbacks = data.m_AnyTypeHasCallbacks;
    for (int64_t p = range.m_Start; p < range.m_Start + range.m_Count; ++p)
    {
        const CullingNode& node = row.m_Nodes[row.m_Visible->m_Indices[p]];
        if (node.GetWantsWillRenderObject() ||
            (anyTypeHasCallbacks && TypeHasCallbacks(data, node.m_Renderer->GetRendererType())))
            out[kept++] = static_cast<int32_t>(p);
    }
    data.m_Kept[job] = kept;
}

// One thread, rows in order, so both lists come out by row and then by node position.
void CombineVisibleLists(void* userData)
{
    VisibleListsJobData* data = static_cast<VisibleListsJobData*>(userData);
    for (int32_t job = 0; job < data->m_JobCount; ++job)
    {
        const VisibleListsRow& row = data->m_Rows[data->m_JobRow[job]];
        const int32_t* kept = data->m_Candidates[job];
        for (int32_t k = 0; k < data->m_Kept[job]; ++k)
        {
            const CullingNode& node = row.m_Nodes[row.m_Visible->m_Indices[kept[k]]];
            if (node.GetWantsWillRenderObject())
                data->m_Results->m_WillRenderObjectRenderers.push_back(node.m_Renderer);
            const uint32_t type = node.m_Renderer->GetRendererType();
            if (TypeHasCallbacks(*data, type))
                data->m_Results->m_VisibleRenderersByType[type].push_back(node.m_Renderer);
        }
    }
}

// Runs once the node culling is done: the visible counts decide the row offsets and the split.
void PrepareVisibleLists(void* userData)
{
    VisibleListsJobData* data = static_cast<VisibleListsJobData*>(userData);
    int32_t total = 0;
    for (int32_t r = 0; r < data->m_RowCount; ++r)
    {
        data->m_RowOffsets[r] = total;
        total += data->m_Rows[r].m_Visible->m_Size;
    }
    if (total > 0)
    {
        for (int32_t r = 0; r < data->m_RowCount; ++r)
        {
            VisibleListsRow& row = data->m_Rows[r];
            row.m_FirstJob = data->m_JobCount;
            if (row.m_Visible->m_Size == 0)
                continue;
            row.m_JobCount = CalculateJobRanges(data->m_Ranges + data->m_JobCount, row.m_Visible->m_Size, kMinEntriesPerVisibleListJob);
            for (int32_t j = 0; j < row.m_JobCount; ++j)
            {
                const int32_t job = data->m_JobCount + j;
                data->m_JobRow[job] = r;
                data->m_Candidates[job] = static_cast<int32_t*>(
                    AllocateMemory(sizeof(int32_t) * static_cast<size_t>(data->m_Ranges[job].m_Count), 16, kMemTempJobAlloc));
            }
            data->m_JobCount += row.m_JobCount;
        }
        ScheduleJobForEach(data->m_SubJobs, &CollectVisibleRange, data, static_cast<uint32_t>(data->m_JobCount), &CombineVisibleLists);
        SyncFence(data->m_SubJobs);
        for (int32_t job = 0; job < data->m_JobCount; ++job)
            FreeMemory(data->m_Candidates[job], kMemTempJobAlloc);
    }
    DeleteTempJobBlock(data);
}
// The visibility messages and "OnWillRenderObject" may take renderers out of the scene or destroy
// them; the registry is busy meanwhile, so each such renderer's node is still in place, queued for
// removal, and holds the renderer's pointer. Those renderers reach no visible-renderer callback:
// the pointers are only compared, never followed.
void DropRenderersRemovedSince(const RendererRegistry& registry, size_t removalsBefore, CullResults& results)
{
    const dynamic_array<int32_t>& removals = registry.GetPendingRemovals();
    if (removals.size() <= removalsBefore)
        return;
    dynamic_array<RendererInterface*> removed(kMemTempAlloc);
    for (size_t i = removalsBefore; i < removals.size(); ++i)
    {
        const size_t handle = static_cast<size_t>(removals[i]);
        if (handle < registry.GetNodes().size())
            removed.push_back(registry.GetNodes()[handle].m_Renderer);
    }
    std::sort(removed.begin(), removed.end());
    for (dynamic_array<RendererInterface*>& list : results.m_VisibleRenderersByType)
    {
        RendererInterface** end = std::remove_if(list.begin(), list.end(),
            [&removed](RendererInterface* renderer) { return std::binary_search(removed.begin(), removed.end(), renderer); });
        list.resize_uninitialized(static_cast<size_t>(end - list.begin()));
    }
}
} // namespace

void InitCullingParameters(CullingParametersBase& parameters, const LODParameters& lod, uint32_t layerMask,
    const Plane* planes, int32_t planeCount)
{
    parameters.m_LODParameters = lod;
    const int32_t count = std::clamp(planeCount, 0, kMaxCullingPlanes);
    for (int32_t i = 0; i < count; ++i)
        parameters.m_CullingPlanes[i] = planes[i];
    parameters.m_CullingPlaneCount = count;
    parameters.m_CullingMask = layerMask;
    parameters.m_SceneMask = kDefaultCullingSceneMask;
    parameters.m_LayerCullMode = kLayerCullNone;
}

void ScheduleOcclusionQuery(CullResults& results, const CullingParameters& parameters, CullingOutput& output)
{
    if (output.m_OcclusionVisibility == nullptr || parameters.m_OcclusionData == nullptr)
    {
        output.m_UseOcclusion = 0;
        return;
    }
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    OcclusionQueryJobData* data = NewTempJobBlock<OcclusionQueryJobData>();
    data->m_Parameters = parameters;
    data->m_Occlusion = &occlusion;
    data->m_Output = &output;
    data->m_Visibilities[0] = output.m_OcclusionVisibility;
    // A query object belongs to one query, so it is never split.
    const bool split = GetJobQueueWorkerCount() >= kOcclusionQuerySplitMinWorkers && parameters.m_OcclusionQuery == nullptr;
    data->m_JobCount = split ? kOcclusionQuerySplitJobs : 1;
    for (int32_t job = 1; job < data->m_JobCount; ++job)
    {
        data->m_Visibilities[job] = occlusion.CreateVisibility(parameters.m_OcclusionData, nullptr, kMemTempJobAlloc);
        if (data->m_Visibilities[job] == nullptr)
        {
            for (int32_t made = 1; made < job; ++made)
                occlusion.DestroyVisibility(data->m_Visibilities[made], true, kMemTempJobAlloc);
            data->m_JobCount = 1;
        }
    }
    ScheduleJobForEach(results.m_OcclusionFence, &RunOcclusionQueryJob, data, static_cast<uint32_t>(data->m_JobCount),
        &CombineOcclusionQueryJobs);
}

void ScheduleSceneNodeCulling(CullResults& results, const CullingParameters& parameters, CullingOutput& output)
{
    const SceneNodeList* lists = parameters.m_SceneNodeLists;
    // The view's occlusion query may still be writing the static list and clearing
    // `m_UseOcclusion`: both are read only by the jobs, after the query's fence.
    const bool occlusionRequested = output.m_OcclusionVisibility != nullptr;
    int32_t jobCount = 0;
    NodeCullingJobData* data = nullptr;
    for (int32_t listIndex = 0; listIndex < kSceneNodeListCount; ++listIndex)
    {
        const SceneNodeList& list = lists[listIndex];
        IndexList& out = output.m_Visible[listIndex];
        const bool occludedStatic = occlusionRequested && listIndex == kSceneNodeListStatic;
        if (!occludedStatic)
        {
            out.m_Size = 0;
            if (!CanCullNodeList(list, out))
                continue;
        }
        if (data == nullptr)
        {
            data = NewTempJobBlock<NodeCullingJobData>();
            data->m_Parameters = &parameters;
            data->m_PlaneCount = GetClampedCullingPlaneCount(parameters);
            ConvertPlanesToSoA(parameters.m_CullingPlanes, data->m_PlaneCount, data->m_PlaneBlocks);
            data->m_LayerCullMode = std::clamp(parameters.m_LayerCullMode, static_cast<int32_t>(kLayerCullNone),
                static_cast<int32_t>(kLayerCullSpherical));
            data->m_Tests.m_LayerMask = parameters.m_CullingMask;
            data->m_Tests.m_SceneMask = parameters.m_SceneMask;
            data->m_Tests.m_LODDataArrays = parameters.m_LODDataArrays;
            data->m_Tests.m_LODDataArrayCount = parameters.m_LODDataArrayCount;
            data->m_Lists = lists;
            data->m_Output = &output;
            data->m_OcclusionRequested = occlusionRequested;
            data->m_Occlusion = &GetOcclusionCullingInterface();
        }
        data->m_FirstJob[listIndex] = jobCount;
        // The static list under occlusion is one job over the query's objects, even when empty:
        // it must replace what the query wrote.
        if (occludedStatic)
        {
            data->m_Ranges[jobCount] = JobRange{0, std::max(out.m_Capacity, 0), 1};
            data->m_JobCount[listIndex] = 1;
        }
        else
        {
            data->m_JobCount[listIndex] = CalculateNodeCullingRanges(data->m_Ranges + jobCount,
                static_cast<int64_t>(list.m_Count));
        }
        for (int32_t j = 0; j < data->m_JobCount[listIndex]; ++j)
            data->m_JobList[jobCount + j] = listIndex;
        jobCount += data->m_JobCount[listIndex];
    }
    if (data == nullptr)
        return;
    ScheduleJobForEachDepends(results.m_SceneCullingFence, &CullNodeRange, data, static_cast<uint32_t>(jobCount),
        results.m_OcclusionFence, &CombineNodeRanges);
}

void ScheduleVisibleRendererLists(CullResults& results)
{
    const SceneNodeList* lists = results.m_Parameters.m_SceneNodeLists;
    bool anyNodes = false;
    for (int32_t r = 0; r < kSceneNodeListCount; ++r)
        anyNodes = anyNodes || lists[r].m_Count != 0;
    if (!anyNodes)
        return;
    VisibleListsJobData* data = NewTempJobBlock<VisibleListsJobData>();
    for (int32_t r = 0; r < kSceneNodeListCount; ++r)
    {
        data->m_Rows[r].m_Nodes = lists[r].m_Nodes;
        data->m_Rows[r].m_Visible = &results.m_Output.m_Visible[r];
    }
    // Read here, on the main thread that registers them, rather than by the jobs.
    CallbackRegistry& callbacks = GetCallbackRegistry();
    for (int32_t t = 0; t < kVisibleRendererTypeCount; ++t)
    {
        data->m_TypeHasCallbacks[t] = callbacks.visibleRendererCulling[t].GetCount() > 0 ? 1 : 0;
        data->m_AnyTypeHasCallbacks = data->m_AnyTypeHasCallbacks || data->m_TypeHasCallbacks[t] != 0;
    }
    data->m_Results = &results;
    ScheduleJobDepends(results.m_VisibleListsFence, &PrepareVisibleLists, data, results.m_SceneCullingFence);
}

void PrepareShadowCullingRecords(VisibleLightList& lights, dynamic_array<ShadowCullingData>& shadows, size_t first,
    size_t end)
{
    end = std::min(end, lights.m_Lights.size());
    for (size_t i = first; i < end; ++i)
    {
        VisibleLight& light = lights.m_Lights[i];
        if (light.m_ShadowFlags[0] != 0 && light.m_ShadowFlags[1] != 0 && light.m_LightData != nullptr &&
            light.m_LightData->m_Shadows.m_Type != 0)
        {
            light.m_ShadowCullingIndex = static_cast<int32_t>(shadows.size());
            ShadowCullingData record;
            record.m_LightIndex = static_cast<int32_t>(i);
            shadows.push_back(record);
        }
        else
        {
            light.m_ShadowCullingIndex = -1;
        }
    }
}

void ScheduleLightCulling(const ScriptableCullingParameters& camera, const CullingParameters& parameters,
    CullResults& results)
{
    const LightManager* lights = GetLightManager();
    const int32_t lightCount = lights != nullptr ? lights->GetLightCount() : 0;
    // Lights of their own come with a consumer listed for light culling (the particle lights).
    const AddedLightCullingHook added = GetCallbackRegistry().lightCulling.GetCount() > 0 ? GetAddedLightCullingHook() : nullptr;
    if (lightCount == 0 && added == nullptr)
    {
        // No light can be visible; consumers of light culling still see an emptied list.
        SharedLightDataArray::Release(results.m_VisibleLights.m_Lights);
        results.ReleaseShadowCullingData();
        results.m_VisibleLightIndexMap.resize_uninitialized(0);
        results.m_LightVisibleFlags.resize_uninitialized(0);
        if (GetCallbackRegistry().lightCulling.GetCount() == 0)
        {
            results.m_VisibleLights.m_Flag = 0;
            results.m_VisibleLights.m_TrailingFlags[0] = 0;
        }
        return;
    }
    const QualitySettings* quality = GetQualitySettings();
    LightCullingCamera block;
    GetLightCullingCameraParams(camera, quality != nullptr ? quality->GetShadowDistance() : 0.0f, block);
    if (parameters.m_Stereo != 0)
    {
        block.m_Stereo = 1;
        block.m_WorldToClip[0] = camera.m_LeftEyeWorldToClip;
        block.m_WorldToClip[1] = camera.m_RightEyeWorldToClip;
    }
    // Placed lights need a template, which may be a light no scene lists: they join a view without
    // scene lights too.
    const dynamic_array<SharedLightData*> none(kMemTempJobAlloc);
    CullLights(block, parameters, lightCount != 0 ? lights->GetLights() : none, results);
    if (added != nullptr)
    {
        SyncFence(results.m_LightCullingFence);
        added(block, parameters, results);
    }
}

namespace
{
/// The casters of the view's shadowed lights, once light culling has made their records, with
/// the view's occlusion data when it has some: the shadow distance is the quality level's, at
/// most the far clip, and the shadow sphere follows the level's shadow projection.
void ScheduleViewShadowCasterCulling(const ScriptableCullingParameters& camera, CullResults& results)
{
    SyncFence(results.m_LightCullingFence);
    if (results.m_ShadowCullingData.empty())
        return;
    const QualitySettings* quality = GetQualitySettings();
    const float shadowDistance = std::min(camera.m_FarClip, quality != nullptr ? quality->GetShadowDistance() : 0.0f);
    const bool sphere = quality == nullptr || quality->GetCurrent().shadowProjection != 0;
    FreeMemory(results.m_ShadowCullingInput, kMemTempJobAlloc);
    ShadowCullingContext* context = NewTempJobBlock<ShadowCullingContext>();
    results.m_ShadowCullingInput = context;
    PrepareShadowCullingContext(camera, sphere, shadowDistance, *context);
    ScheduleShadowCasterCullingJobsWithOcclusion(*context, results, results.m_ShadowCullingData.size());
}
} // namespace

void CullScene(const ScriptableCullingParameters& camera, CullResults& results)
{
    CullingParameters& parameters = results.m_Parameters;
    parameters.m_ProjectionPlaneDistance = camera.m_ProjectionPlaneDistance;
    parameters.m_FarPlaneDistance = camera.m_FarClip;
    parameters.m_CameraVelocity = camera.m_Velocity;
    // A copy per view: the lists built from this culling sort by the groups as they were culled,
    // whatever scripts change in the manager's records before the view is drawn.
    CopySortingGroupRecords(results.m_SortingGroups);
    ScheduleSceneNodeCulling(results, parameters, results.m_Output);
    ScheduleVisibleRendererLists(results);
    if (parameters.m_CullLights != 0)
    {
        if (GetCallbackRegistry().lightCulling.GetCount() > 0 && !results.m_VisibleListsFence.IsEmpty())
            SyncFence(results.m_VisibleListsFence);
        ScheduleLightCulling(camera, parameters, results);
        ScheduleViewShadowCasterCulling(camera, results);
    }
    if (!results.m_SceneCullingFence.IsEmpty())
        SyncFence(results.m_SceneCullingFence);
    // The culling-output callbacks send the visibility messages, whose scripts may change the
    // nodes that the renderer-list jobs are still reading: those jobs finish first.
    if (!results.m_VisibleListsFence.IsEmpty())
        SyncFence(results.m_VisibleListsFence);
    for (ShadowCullingData& shadow : results.m_ShadowCullingData)
        SyncFence(shadow.m_Fence);
    // Scripts run from here on and may destroy renderers of the list (their nodes only wait for
    // removal): each is known by its instance ID, taken while all are alive. Only renderer
    // components carry scripts to hear the message (0: none).
    dynamic_array<int32_t> willRenderIDs(kMemTempAlloc);
    willRenderIDs.resize_uninitialized(results.m_WillRenderObjectRenderers.size());
    for (size_t i = 0; i < willRenderIDs.size(); ++i)
    {
        RendererInterface* renderer = results.m_WillRenderObjectRenderers[i];
        willRenderIDs[i] = renderer->GetRendererType() <= kRendererTypeLastComponent
            ? static_cast<Renderer*>(renderer)->GetInstanceID()
            : 0;
    }
    RendererRegistry& registry = GetRendererRegistry();
    const size_t removalsBeforeScripts = registry.GetPendingRemovals().size();
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.cullingOutput.Invoke(results.m_Output, parameters.m_SceneNodeLists);

    registry.SetBusy(true);
    MessageData none;
    for (size_t i = 0; i < willRenderIDs.size(); ++i)
    {
        if (willRenderIDs[i] == 0)
            continue;
        // The object of an ID is the renderer it was taken from, or none: the list's pointer is
        // only compared, never followed.
        Renderer* alive = static_cast<Renderer*>(FindRegisteredObject(willRenderIDs[i]));
        if (alive != nullptr && static_cast<RendererInterface*>(alive) == results.m_WillRenderObjectRenderers[i])
            alive->SendMessage(g_OnWillRenderObjectMessage, none);
    }
    registry.SetBusy(false);

    UpdateAllRendererTypes(registry);
    DropRenderersRemovedSince(registry, removalsBeforeScripts, results);

    for (int32_t t = 0; t < kVisibleRendererTypeCount; ++t)
    {
        const dynamic_array<RendererInterface*>& list = results.m_VisibleRenderersByType[t];
        if (!list.empty())
            callbacks.visibleRendererCulling[t].Invoke(list.data(), static_cast<int32_t>(list.size()), &parameters,
                camera.m_WorldToCamera);
    }
}
