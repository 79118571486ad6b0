#include "Runtime/Rendering/Culling/RenderNodeQueueBuild.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/ProjectorRenderNode.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"

namespace
{
/// Item flag of the build: the node's removal is pending, so it gets no node.
constexpr uint8_t kRenderNodeBuildItemPendingRemoval = 1u << 0;
/// Items a job describes at a time, on its own stack: an item array for every visible node would
/// outgrow the per-frame blocks and go to the heap on large views.
constexpr uint32_t kRenderNodeBuildItemChunk = 1024;
/// Most nodes the main-thread pass makes room for when one deferred item asks for more: a handler
/// that still declines gets no node rather than an ever larger array.
constexpr uint32_t kMaxNodesPerDeferredItem = 1024;
} // namespace

struct RenderNodeBuild
{
    RenderNodeQueue* m_Queue = nullptr;
    SceneNodeList m_Lists[kSceneNodeListCount];
    const CullingOutput* m_Output = nullptr;
    const LODDataArray* m_LODActivityTables = nullptr;
    uint32_t m_LODActivityTableCount = 0;
    int32_t m_JobCount = 0;
    RenderBatchBuilder m_Jobs[kMaxRenderNodeJobs];
    JobFence m_Fence;
    JobRange m_Ranges[kMaxRenderNodeJobs] = {};
    uint32_t m_Flags = 0;
    LightProbeContext m_LightProbes;
    /// Where each list's visible positions start in the one sequence the jobs walk (and its end).
    uint32_t m_ListStarts[kSceneNodeListCount + 1] = {};
    /// The queue's node count when the build started: the first job's region begins there.
    uint32_t m_FirstNode = 0;
    /// Per job: its region's start and the nodes written there, as the combine step moves them.
    JobRange m_Regions[kMaxRenderNodeJobs] = {};
    /// The end of the job-written nodes from m_FirstNode, once the combine step ran.
    uint32_t m_NodeEnd = 0;
};

namespace
{
// The item of the node at `index` of the one sequence of visible nodes.
RenderBatchItem MakeItem(const RenderNodeBuild& build, uint32_t index)
{
    int32_t list = 0;
    while (index >= build.m_ListStarts[list + 1])
        ++list;
    const uint32_t position = index - build.m_ListStarts[list];
    const CullingNode& node = build.m_Lists[list].m_Nodes[build.m_Output->m_Visible[list].m_Indices[position]];
    RenderBatchItem item;
    item.m_Renderer = node.m_Renderer;
    item.m_Layer = node.m_Layer;
    item.m_LODGroupWord = node.GetLodGroupIndex();
    item.m_LODDataSet = static_cast<uint8_t>(node.m_LodDataIndex);
    item.m_LODMask = node.m_LodMask;
    const uint32_t group = item.m_LODGroupWord;
    if (group != 0 && node.m_LodMask != 0 && node.m_LodDataIndex < build.m_LODActivityTableCount)
    {
        const LODDataArray& table = build.m_LODActivityTables[node.m_LodDataIndex];
        if (group < table.m_GroupCount)
            item.m_LODFadeValue = CalculateLODFade(node.m_LodMask, table.m_ActiveLODMasks[group], table.m_LODFades[group]);
    }
    // A renderer that left the scene after culling (it may be destroyed) gets no node from its
    // type's handler either.
    if (node.IsPendingRemoval())
        item.m_Flags |= kRenderNodeBuildItemPendingRemoval | kRenderBatchItemNoNode;
    return item;
}

// Defers the items [from, to) of a job that has no handler for them, leaving out removed nodes.
void DeferItems(RenderBatchBuilder& builder, uint32_t from, uint32_t to)
{
    for (uint32_t p = from; p < to; ++p)
    {
        if ((builder.m_Items[p].m_Flags & kRenderNodeBuildItemPendingRemoval) == 0)
            builder.m_Deferred.push_back(p);
    }
    builder.m_Position = to;
}

// Hands the runs of the items [0, m_ItemCount) of `builder` to their types' job handlers.
void RunBuildChunk(RenderBatchBuilder& builder, uint32_t regionSize)
{
    const uint32_t itemCount = builder.m_ItemCount;
    while (builder.m_Position < itemCount)
    {
        const uint32_t position = builder.m_Position;
        const uint32_t type = builder.m_Items[position].m_Renderer->GetRendererType();
        uint32_t runEnd = position + 1;
        while (runEnd < itemCount && builder.m_Items[runEnd].m_Renderer->GetRendererType() == type)
            ++runEnd;
        const RenderNodeCallbacks& callbacks = GetRenderNodeCallbacks(type);
        if (callbacks.m_MainThread == nullptr || callbacks.m_Job == nullptr)
        {
            DeferItems(builder, position, runEnd);
            continue;
        }
        // The job's region has one slot per item of its range. A handler is never handed more
        // items than free slots, and once the region is full the rest of the run goes to the
        // main thread, whose pass grows the array: no job writes into the next job's region.
        const uint32_t freeSlots = builder.m_NodeCount < regionSize ? regionSize - builder.m_NodeCount : 0;
        const uint32_t limit = std::min(runEnd, position + freeSlots);
        if (limit == position)
        {
            DeferItems(builder, position, runEnd);
            continue;
        }
        builder.m_ItemCount = limit;
        callbacks.m_Job(builder);
        builder.m_ItemCount = itemCount;
        if (builder.m_Position == position)
        {
            builder.AppendNode();
            ++builder.m_Position;
        }
    }
}

void RunBuildJob(void* userData, uint32_t job)
{
    RenderNodeBuild& build = *static_cast<RenderNodeBuild*>(userData);
    const JobRange& range = build.m_Ranges[job];
    RenderBatchBuilder& builder = build.m_Jobs[job];
    const uint32_t rangeStart = static_cast<uint32_t>(range.m_Start);
    const uint32_t regionSize = static_cast<uint32_t>(range.m_Count);
    RenderBatchItem items[kRenderNodeBuildItemChunk];
    for (uint32_t first = 0; first < regionSize;)
    {
        uint32_t count = std::min(kRenderNodeBuildItemChunk, regionSize - first);
        for (uint32_t i = 0; i < count; ++i)
            items[i] = MakeItem(build, rangeStart + first + i);
        // A run that goes on past the chunk starts the next one, so that a handler sees it whole
        // unless it is longer than a chunk.
        if (first + count < regionSize)
        {
            const uint32_t type = items[count - 1].m_Renderer->GetRendererType();
            if (MakeItem(build, rangeStart + first + count).m_Renderer->GetRendererType() == type)
            {
                uint32_t runStart = count - 1;
                while (runStart > 0 && items[runStart - 1].m_Renderer->GetRendererType() == type)
                    --runStart;
                if (runStart > 0)
                    count = runStart;
            }
        }
        const size_t deferredBefore = builder.m_Deferred.size();
        builder.m_Items = items;
        builder.m_ItemCount = count;
        builder.m_Position = 0;
        RunBuildChunk(builder, regionSize);
        // Handlers defer by the chunk's positions; the main-thread pass reads range positions.
        for (size_t d = deferredBefore; d < builder.m_Deferred.size(); ++d)
            builder.m_Deferred[d] += first;
        first += count;
    }
    builder.m_Items = nullptr;
    builder.m_ItemCount = 0;
    builder.m_Position = 0;
    build.m_Regions[job].m_Count = builder.m_NodeCount;
}

void CombineBuildJobs(void* userData)
{
    RenderNodeBuild& build = *static_cast<RenderNodeBuild*>(userData);
    build.m_NodeEnd = CloseRenderNodeRegionHoles(build.m_Queue->GetNodes() + build.m_FirstNode, build.m_Regions, build.m_JobCount);
}

// Makes the nodes [nodeIndex, nodeIndex + count) exist and hold no data; false when the array
// cannot grow.
bool MakeNodeRoom(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t count)
{
    const uint64_t end = static_cast<uint64_t>(nodeIndex) + count;
    if (end > queue.GetNodeCount() &&
        (end > static_cast<uint64_t>(INT32_MAX) ||
            queue.AddUnconstructedNodes(static_cast<uint32_t>(end - queue.GetNodeCount())) < 0))
        return false;
    // The slots may hold the bytes of nodes the combine step moved away, or none.
    for (uint32_t n = nodeIndex; n < end; ++n)
        ::new (static_cast<void*>(&queue.GetNode(n))) RenderNode();
    return true;
}

// Flattens one deferred item into the nodes from `nodeIndex` on; answers the nodes it added.
uint32_t FlattenDeferredItem(RenderNodeBuild& build, RenderBatchBuilder& job, const RenderBatchItem& item, uint32_t nodeIndex)
{
    if ((item.m_Flags & kRenderNodeBuildItemPendingRemoval) != 0)
        return 0;
    RenderNodeQueue& queue = *build.m_Queue;
    const RenderNodeCallbacks& callbacks = GetRenderNodeCallbacks(item.m_Renderer->GetRendererType());
    if (callbacks.m_MainThread != nullptr)
    {
        // A handler that writes several nodes for one item defers it when they do not fit, as it
        // did in its job: the array grows until they do.
        for (uint32_t room = 1;; room *= 2)
        {
            if (!MakeNodeRoom(queue, nodeIndex, room))
                return 0;
            RenderBatchBuilder single;
            single.m_Queue = &queue;
            single.m_FirstNode = nodeIndex;
            single.m_PageCursor = job.m_PageCursor;
            single.m_Items = &item;
            single.m_ItemCount = 1;
            single.m_NodeCapacity = room;
            single.m_Options = build.m_Flags;
            single.m_LightProbes = &build.m_LightProbes;
            callbacks.m_MainThread(single);
            if (single.m_NodeCount != 0 || single.m_Deferred.empty() || room >= kMaxNodesPerDeferredItem)
                return single.m_NodeCount;
        }
    }
    if (!MakeNodeRoom(queue, nodeIndex, 1))
        return 0;
    RenderNodeFlattenContext context;
    context.m_Renderer = item.m_Renderer;
    const bool inLODGroup = (item.m_LODGroupWord & kRenderBatchLODGroupIndexMask) != 0 && item.m_LODMask != 0;
    context.m_LODFade = inLODGroup ? item.m_LODFadeValue : 0.0f;
    context.m_NodeIndex = nodeIndex;
    context.m_PageCursor = job.m_PageCursor;
    return item.m_Renderer->AddAsRenderNode(queue, context) != kNoRenderNode ? 1u : 0u;
}
} // namespace

int32_t CalculateRenderNodeJobRanges(JobRange* ranges, int64_t items, int64_t minimumPerJob)
{
    const int32_t workers = GetJobQueueWorkerCount();
    if (workers <= 0)
        return CalculateFixedJobRanges(ranges, items, 1);
    const int64_t perJob = minimumPerJob < 1 ? 1 : minimumPerJob;
    const int64_t byMinimum = (items + perJob - 1) / perJob;
    const int64_t byThreads = (int64_t(workers) + 1) * kRenderNodeJobsPerThread;
    const int64_t jobs = std::max<int64_t>(1, std::min({byMinimum, byThreads, int64_t(kMaxRenderNodeJobs)}));
    return CalculateFixedJobRanges(ranges, items, static_cast<int32_t>(jobs));
}

uint32_t CloseRenderNodeRegionHoles(RenderNode* nodes, JobRange* regions, int32_t jobCount)
{
    for (int32_t b = 0; b + 1 < jobCount; ++b)
    {
        while (regions[b].m_Start + regions[b].m_Count < regions[b + 1].m_Start)
        {
            const int64_t taken = StealFromRanges(regions, jobCount, b);
            if (taken < 0)
                break;
            std::memcpy(static_cast<void*>(nodes + regions[b].m_Start + regions[b].m_Count),
                static_cast<const void*>(nodes + taken), sizeof(RenderNode));
            ++regions[b].m_Count;
        }
    }
    return static_cast<uint32_t>(GetLastRangeEnd(regions, jobCount));
}

RenderNodeBuild* BuildRenderNodeQueue(RenderNodeQueue& queue, const SceneNodeList* lists, const CullingOutput& output,
    const LODDataArray* lodActivityTables, uint32_t lodActivityTableCount, uint32_t buildFlags)
{
    uint64_t visible = 0;
    for (int32_t l = 0; l < kSceneNodeListCount; ++l)
        visible += static_cast<uint64_t>(std::max(output.m_Visible[l].m_Size, 0));
    if (visible == 0 || visible + queue.GetNodeCount() > static_cast<uint64_t>(INT32_MAX))
        return nullptr;

    void* memory = AllocateMemory(sizeof(RenderNodeBuild), 16, kMemTempJobAlloc);
    RenderNodeBuild* build = new (memory) RenderNodeBuild();
    build->m_Queue = &queue;
    build->m_Output = &output;
    build->m_LODActivityTables = lodActivityTables;
    build->m_LODActivityTableCount = lodActivityTables != nullptr ? lodActivityTableCount : 0;
    build->m_Flags = buildFlags;
    uint32_t start = 0;
    for (int32_t l = 0; l < kSceneNodeListCount; ++l)
    {
        build->m_Lists[l] = lists[l];
        build->m_ListStarts[l] = start;
        start += static_cast<uint32_t>(std::max(output.m_Visible[l].m_Size, 0));
    }
    build->m_ListStarts[kSceneNodeListCount] = start;
    build->m_FirstNode = queue.GetNodeCount();
    // Projector nodes are appended one by one once the renderers' nodes are in place. The jobs
    // construct each node they write (StartNextNode); the slots they leave are filled by the
    // combine step, constructed by the main-thread pass or truncated before anything reads them.
    if (queue.AddUnconstructedNodes(static_cast<uint32_t>(visible)) < 0)
    {
        build->~RenderNodeBuild();
        FreeMemory(build, kMemTempJobAlloc);
        return nullptr;
    }
    build->m_JobCount =
        CalculateRenderNodeJobRanges(build->m_Ranges, static_cast<int64_t>(visible), kMinNodesPerRenderNodeJob);
    InitLightProbeContext(build->m_LightProbes, GetLightmapSettings(), GetRenderSettings());
    for (int32_t j = 0; j < build->m_JobCount; ++j)
    {
        RenderBatchBuilder& job = build->m_Jobs[j];
        job.m_Queue = &queue;
        job.m_FirstNode = build->m_FirstNode + static_cast<uint32_t>(build->m_Ranges[j].m_Start);
        job.m_PageCursor = &queue.GetPageCursor(static_cast<uint32_t>(j) + 1);
        job.m_NodeCapacity = static_cast<uint32_t>(build->m_Ranges[j].m_Count);
        // Deferred items are per-frame memory like the build itself.
        dynamic_array<uint32_t> deferred(kMemTempJobAlloc);
        job.m_Deferred.swap(deferred);
        job.m_Options = buildFlags;
        job.m_LightProbes = &build->m_LightProbes;
        build->m_Regions[j] = JobRange{build->m_Ranges[j].m_Start, 0, build->m_Ranges[j].m_RangeCount};
    }
    ScheduleJobForEach(build->m_Fence, &RunBuildJob, build, static_cast<uint32_t>(build->m_JobCount), &CombineBuildJobs);
    return build;
}

bool ExecuteRenderNodeQueueJobs(RenderNodeBuild* build)
{
    if (build == nullptr)
        return false;
    if (!build->m_Fence.IsEmpty())
        SyncFence(build->m_Fence);
    RenderNodeQueue& queue = *build->m_Queue;
    uint32_t nodeCount = build->m_FirstNode + build->m_NodeEnd;
    // Deferred renderers after every job-written node, job by job and in the order deferred.
    for (int32_t j = 0; j < build->m_JobCount; ++j)
    {
        RenderBatchBuilder& job = build->m_Jobs[j];
        const uint32_t rangeStart = static_cast<uint32_t>(build->m_Ranges[j].m_Start);
        for (const uint32_t position : job.m_Deferred)
            nodeCount += FlattenDeferredItem(*build, job, MakeItem(*build, rangeStart + position), nodeCount);
    }
    queue.TruncateNodes(nodeCount);
    if ((build->m_Flags & kRenderNodeBuildProjectors) != 0)
        nodeCount = AppendProjectorRenderNodes(queue, nodeCount);
    const bool changed = nodeCount != build->m_FirstNode;
    build->~RenderNodeBuild();
    FreeMemory(build, kMemTempJobAlloc);
    return changed;
}

bool CullResults::BuildRenderNodeQueue(uint32_t buildFlags, RenderNodeQueue& queue)
{
    RenderNodeBuild* build = ::BuildRenderNodeQueue(queue, m_Parameters.m_SceneNodeLists, m_Output,
        m_LODActivityTables.data(), uint32_t(m_LODActivityTables.size()), buildFlags);
    return ExecuteRenderNodeQueueJobs(build);
}
