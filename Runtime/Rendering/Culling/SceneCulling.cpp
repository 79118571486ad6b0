#include "Runtime/Rendering/Culling/SceneCulling.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNode.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
constexpr int32_t kMaxCullingJobs = kSceneNodeListCount * kMaxJobRanges;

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

// ---- Node culling ----

struct NodeCullingJobData
{
    const SceneCullingSettings* m_Settings = nullptr;
    const SceneNodeList* m_Lists = nullptr;
    CullingOutput* m_Output = nullptr;
    /// Per list: its first job and its job count (0 for an empty list).
    int32_t m_FirstJob[kSceneNodeListCount] = {};
    int32_t m_JobCount[kSceneNodeListCount] = {};
    int32_t m_JobList[kMaxCullingJobs] = {};
    JobRange m_Ranges[kMaxCullingJobs] = {};
    int32_t m_Survivors[kMaxCullingJobs] = {};
};

void CullNodeRange(void* userData, uint32_t job)
{
    NodeCullingJobData& data = *static_cast<NodeCullingJobData*>(userData);
    const SceneCullingSettings& settings = *data.m_Settings;
    const int32_t listIndex = data.m_JobList[job];
    const SceneNodeList& list = data.m_Lists[listIndex];
    const JobRange& range = data.m_Ranges[job];
    const int32_t start = static_cast<int32_t>(range.m_Start);
    int32_t* indices = data.m_Output->m_Visible[listIndex].m_Indices + start;

    // Dynamic nodes that may not be hidden by occlusion still meet every other test: the view
    // has no occlusion back end to answer, so all nodes are tested against the planes.
    int32_t count = FilterCullingNodes(list.m_Nodes, start, static_cast<int32_t>(range.m_Count), settings.m_Filter, indices);
    count = CullNodesByPlanes(list.m_Bounds, indices, count, settings.m_PlaneBlocks, settings.m_PlaneCount);
    LayerCullDistances distances;
    distances.m_Mode = settings.m_LayerCullMode;
    distances.m_Distances = settings.m_LayerDistances;
    distances.m_FarPlane = settings.GetFarPlane();
    distances.m_Position = settings.m_Position;
    count = CullByLayerDistance(list.m_Nodes, list.m_Bounds, indices, count, distances);
    if (settings.m_NodeFilter != nullptr)
    {
        IndexList rangeList{indices, count, static_cast<int32_t>(range.m_Count)};
        settings.m_NodeFilter(list.m_Nodes, list.m_Bounds, rangeList, settings.m_NodeFilterUserData);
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
    uint8_t m_TypeHasCallbacks[kCulledRendererTypeCount] = {};
    int32_t m_RowOffsets[kSceneNodeListCount] = {};
    int32_t m_RowCount = kSceneNodeListCount;
    VisibleRendererLists m_Target;
    /// One slot per visible entry of every row (rows at m_RowOffsets); each sub-job writes the
    /// positions it keeps from its range's start.
    int32_t* m_Candidates = nullptr;
    int32_t m_JobCount = 0;
    int32_t m_JobRow[kMaxCullingJobs] = {};
    JobRange m_Ranges[kMaxCullingJobs] = {};
    int32_t m_Kept[kMaxCullingJobs] = {};
    JobFence m_SubJobs;
};

bool TypeHasCallbacks(const VisibleListsJobData& data, uint32_t type)
{
    return type < static_cast<uint32_t>(kCulledRendererTypeCount) && data.m_TypeHasCallbacks[type] != 0;
}

void CollectVisibleRange(void* userData, uint32_t job)
{
    VisibleListsJobData& data = *static_cast<VisibleListsJobData*>(userData);
    const int32_t rowIndex = data.m_JobRow[job];
    const VisibleListsRow& row = data.m_Rows[rowIndex];
    const JobRange& range = data.m_Ranges[job];
    int32_t* out = data.m_Candidates + data.m_RowOffsets[rowIndex] + range.m_Start;
    int32_t kept = 0;
    for (int64_t p = range.m_Start; p < range.m_Start + range.m_Count; ++p)
    {
        const CullingNode& node = row.m_Nodes[row.m_Visible->m_Indices[p]];
        if (node.GetWantsWillRenderObject() || TypeHasCallbacks(data, node.m_Renderer->GetRendererType()))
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
        const int32_t* kept = data->m_Candidates + data->m_RowOffsets[data->m_JobRow[job]] + data->m_Ranges[job].m_Start;
        for (int32_t k = 0; k < data->m_Kept[job]; ++k)
        {
            const CullingNode& node = row.m_Nodes[row.m_Visible->m_Indices[kept[k]]];
            if (node.GetWantsWillRenderObject())
                data->m_Target.m_WillRenderObject->push_back(node.m_Renderer);
            const uint32_t type = node.m_Renderer->GetRendererType();
            if (TypeHasCallbacks(*data, type))
                data->m_Target.m_ByType[type].push_back(node.m_Renderer);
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
        data->m_Candidates = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * total, 16, kMemTempJobAlloc));
        for (int32_t r = 0; r < data->m_RowCount; ++r)
        {
            VisibleListsRow& row = data->m_Rows[r];
            row.m_FirstJob = data->m_JobCount;
            if (row.m_Visible->m_Size == 0)
                continue;
            row.m_JobCount = CalculateJobRanges(data->m_Ranges + data->m_JobCount, row.m_Visible->m_Size, kMinEntriesPerVisibleListJob);
            for (int32_t j = 0; j < row.m_JobCount; ++j)
                data->m_JobRow[data->m_JobCount + j] = r;
            data->m_JobCount += row.m_JobCount;
        }
        ScheduleJobForEach(data->m_SubJobs, &CollectVisibleRange, data, static_cast<uint32_t>(data->m_JobCount), &CombineVisibleLists);
        SyncFence(data->m_SubJobs);
        FreeMemory(data->m_Candidates, kMemTempJobAlloc);
    }
    DeleteTempJobBlock(data);
}
} // namespace

void InitSceneCullingSettings(SceneCullingSettings& settings, const Plane* planes, int32_t planeCount, uint32_t layerMask)
{
    settings = SceneCullingSettings();
    settings.m_PlaneCount = std::clamp(planeCount, 0, kMaxCullingPlanes);
    for (int32_t i = 0; i < settings.m_PlaneCount; ++i)
        settings.m_Planes[i] = planes[i];
    ConvertPlanesToSoA(settings.m_Planes, settings.m_PlaneCount, settings.m_PlaneBlocks);
    settings.m_Filter.m_LayerMask = layerMask;
    settings.m_Filter.m_SceneMask = CullingNode::kNewNodeSceneMask;
    settings.m_Filter.m_LOD = &settings.m_LOD;
}

void SetSceneCullingLayerDistances(SceneCullingSettings& settings, const float distances[32], int32_t mode,
    const Vector3f& position)
{
    std::memcpy(settings.m_LayerDistances, distances, sizeof(settings.m_LayerDistances));
    settings.m_LayerCullMode = std::clamp(mode, static_cast<int32_t>(kLayerCullNone), static_cast<int32_t>(kLayerCullSpherical));
    settings.m_Position = position;
}

void ScheduleSceneNodeCulling(const SceneCullingSettings& settings, const SceneNodeList* lists, CullingOutput& output,
    JobFence& sceneCullingFence, const JobFence& occlusionFence)
{
    int32_t jobCount = 0;
    NodeCullingJobData* data = nullptr;
    for (int32_t listIndex = 0; listIndex < kSceneNodeListCount; ++listIndex)
    {
        const SceneNodeList& list = lists[listIndex];
        IndexList& out = output.m_Visible[listIndex];
        out.m_Size = 0;
        // A list whose output cannot hold all of its nodes stays empty rather than overrun.
        if (list.m_Count == 0 || out.m_Indices == nullptr || static_cast<uint64_t>(out.m_Capacity) < list.m_Count ||
            list.m_Count > static_cast<uint64_t>(INT32_MAX))
            continue;
        if (data == nullptr)
        {
            data = NewTempJobBlock<NodeCullingJobData>();
            data->m_Settings = &settings;
            data->m_Lists = lists;
            data->m_Output = &output;
        }
        data->m_FirstJob[listIndex] = jobCount;
        data->m_JobCount[listIndex] = CalculateJobRanges(data->m_Ranges + jobCount, static_cast<int64_t>(list.m_Count), kMinNodesPerCullingJob);
        for (int32_t j = 0; j < data->m_JobCount[listIndex]; ++j)
            data->m_JobList[jobCount + j] = listIndex;
        jobCount += data->m_JobCount[listIndex];
    }
    if (data == nullptr)
        return;
    ScheduleJobForEachDepends(sceneCullingFence, &CullNodeRange, data, static_cast<uint32_t>(jobCount), occlusionFence,
        &CombineNodeRanges);
}

void ScheduleVisibleRendererLists(const SceneNodeList* lists, const CullingOutput& output,
    const VisibleRendererLists& target, const JobFence& sceneCullingFence, JobFence& visibleListsFence)
{
    bool anyNodes = false;
    for (int32_t r = 0; r < kSceneNodeListCount; ++r)
        anyNodes = anyNodes || lists[r].m_Count != 0;
    if (!anyNodes)
        return;
    VisibleListsJobData* data = NewTempJobBlock<VisibleListsJobData>();
    for (int32_t r = 0; r < kSceneNodeListCount; ++r)
    {
        data->m_Rows[r].m_Nodes = lists[r].m_Nodes;
        data->m_Rows[r].m_Visible = &output.m_Visible[r];
    }
    // Read here, on the main thread that registers them, rather than by the jobs.
    CallbackRegistry& callbacks = GetCallbackRegistry();
    for (int32_t t = 0; t < kCulledRendererTypeCount; ++t)
        data->m_TypeHasCallbacks[t] = callbacks.visibleRendererCulling[t].GetCount() > 0 ? 1 : 0;
    data->m_Target = target;
    ScheduleJobDepends(visibleListsFence, &PrepareVisibleLists, data, sceneCullingFence);
}

void FinishSceneCulling(const SceneNodeList* lists, const CullingOutput& output,
    const dynamic_array<RendererInterface*>& willRenderObject, const dynamic_array<RendererInterface*>* byType,
    JobFence& sceneCullingFence, JobFence& visibleListsFence, const CullingParameters* cameraCullingParameters,
    const Matrix4x4f& worldToCamera)
{
    if (!sceneCullingFence.IsEmpty())
        SyncFence(sceneCullingFence);
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.cullingOutput.Invoke(output, lists);
    if (!visibleListsFence.IsEmpty())
        SyncFence(visibleListsFence);

    RendererRegistry& registry = GetRendererRegistry();
    registry.SetBusy(true);
    for (RendererInterface* renderer : willRenderObject)
    {
        if (renderer->GetRendererType() > kRendererTypeLastComponent)
            continue;
        MessageData none;
        static_cast<Renderer*>(renderer)->SendMessage(g_OnWillRenderObjectMessage, none);
    }
    registry.SetBusy(false);

    UpdateAllRendererTypes(registry);

    for (int32_t t = 0; t < kCulledRendererTypeCount; ++t)
    {
        const dynamic_array<RendererInterface*>& list = byType[t];
        if (list.empty())
            continue;
        callbacks.visibleRendererCulling[t].Invoke(list.data(), static_cast<int32_t>(list.size()), cameraCullingParameters,
            worldToCamera);
    }
}
