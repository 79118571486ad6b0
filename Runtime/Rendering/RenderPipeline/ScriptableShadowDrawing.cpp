/*
 * Gathers the shadow casters of one light for several splits and draws each split as jobs.
 * PrepareShadowDrawGroup checks the light and starts the caster queue's build, and
 * ScheduleShadowCasterCollection completes that queue and schedules the job that turns nodes into
 * parts and entries. DrawShadowSplit then schedules a sort for its own split behind the collection
 * fence and hands the device draw jobs that read the sorted ranges. Group and draw record are
 * reference counted: each record holds its group, so the shared lists outlive the jobs that read
 * them. The queue must be complete before collection or drawing, since both read its node count.
 */
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowDrawing.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <new>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/RenderNodeQueueBuild.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderPipeline/PipelineRenderJob.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ShadowCasterSplitCulling.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

// Its caster data is written in stages, first the queue, then parts and entries by the collection
// job, and is only read by the draws after that. It must stay at one address, because jobs and
// draw records keep pointers to it.
struct ShadowDrawGroup
{
    // Starts at one for the creator; each ShadowDrawRecord adds one and gives it back when it is
    // freed.
    std::atomic<int32_t> references{1};
    // Guards parts and entries: code that reads them must either sync on this fence or run in a
    // job that depends on it.
    JobFence collectFence;
    // Non-null only while the queue's build still has to be executed; CompleteShadowDrawGroupQueue
    // clears it.
    RenderNodeBuild* build = nullptr;
    // The caster lists the build's jobs walk: alive as long as the group.
    CullingOutput casterOutput;
    RenderNodeQueue casterQueue{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPart> parts{kMemTempJobAlloc};
    dynamic_array<ShadowCasterEntry> entries{kMemTempJobAlloc};
    Plane cameraPlanes[6];
    Matrix4x4f lightMatrix;
    dynamic_array<ShadowSplitData> splits{kMemTempJobAlloc};
    /// The tag id of the "SHADOWCASTER" pass name a material may disable.
    int32_t shadowCasterTag = -1;
};

namespace
{
/// The sub-mesh a caster's slot draws: a static batch's own range, clamped to its last sub-mesh.
uint32_t ScriptableCasterSubset(const RenderNode& node, int32_t slot)
{
    // For example, with a first sub-mesh of 5 and a count of 3, slot 1 gives 6 and slot 4 is
    // clamped to 5 + 2 = 7. A count of 0 means no static batch, so the slot is the sub-mesh
    // itself.
    const int32_t count = node.m_RendererData.m_StaticBatchSubMeshCount;
    if (count == 0)
        return static_cast<uint32_t>(slot);
    return static_cast<uint32_t>(node.m_RendererData.m_StaticBatchFirstSubMesh) + static_cast<uint32_t>(std::min(slot, count - 1));
}

// Walks the finished queue and writes one entry per material slot that has a usable shadow caster
// pass, then one part per node that got at least one entry. The entries of a node lie next to each
// other, so a part needs only a first and an end index.
void CollectScriptableShadowCasters(void* userData)
{
    ShadowDrawGroup& group = *static_cast<ShadowDrawGroup*>(userData);
    const RenderNodeQueue& queue = group.casterQueue;
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        // Remembered before the slots are walked: it becomes the part's first entry, and an
        // unchanged size afterwards shows that the node added nothing.
        const uint64_t first = group.entries.size();
        for (int32_t slot = 0; slot < node.m_MaterialCount && node.m_Materials != nullptr; ++slot)
        {
            MaterialSharedState* state = node.m_Materials[slot].m_SharedState;
            Shader* shader = state != nullptr ? state->GetShader() : nullptr;
            const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
            if (form == nullptr || form->GetSubShaderCount() == 0)
                continue;
            const SubShader& subShader = form->GetActiveSubShader();
            const int32_t passIndex = subShader.GetShadowCasterPassIndex();
            if (passIndex < 0 || passIndex >= subShader.GetPassCount() || subShader.GetPass(passIndex) == nullptr)
                continue;
            // The binary search relies on the material's disabled pass tags being in ascending
            // order; in an unsorted list it could miss the tag and the caster would be drawn.
            const dynamic_array<int32_t>& disabled = state->GetDisabledPasses();
            if (std::binary_search(disabled.begin(), disabled.end(), group.shadowCasterTag))
                continue;
            ShadowCasterEntry entry;
            entry.m_SubsetIndex = static_cast<int32_t>(ScriptableCasterSubset(node, slot));
            entry.m_PassIndex = passIndex;
            entry.m_Pass = subShader.GetPass(passIndex);
            entry.m_Shader = shader;
            entry.m_Material = state;
            group.entries.push_back(entry);
        }
        if (group.entries.size() == first)
            continue;
        ShadowCasterPart part;
        // This points into the queue's node instead of copying the bounds, so the nodes must not
        // move or be cleaned up while the parts are in use.
        part.m_WorldBounds = &node.m_RendererData.m_WorldBounds;
        part.m_NodeIndex = n;
        // One bit per split. The part starts with the bit of split 0, and the culling call after
        // the loop works on these parts; draws later test the mask against their own split's bits.
        part.m_CascadeMask = 1;
        part.m_FirstEntry = first;
        part.m_EndEntry = group.entries.size();
        group.parts.push_back(part);
    }
    // Runs once, after the last part is added, so the pointer to the parts' storage cannot be
    // invalidated by a growing array.
    CullShadowCasterSplits(group.parts.data(), group.parts.size(), group.lightMatrix, group.splits.data(),
        static_cast<int32_t>(group.splits.size()), group.cameraPlanes);
}

/// Casters per draw job at least.
constexpr int64_t kShadowSplitNodesPerJob = 256;

/// One split's draw: its sorted casters and their ranges, holding a reference on its group.
struct ShadowDrawRecord
{
    // The caller already holds a reference on the group, so the count cannot reach zero here and
    // relaxed ordering is enough.
    ShadowDrawRecord(ShadowDrawGroup& owner, uint32_t mask) : group(&owner), splitMask(mask)
    {
        group->references.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<int32_t> references{1};
    ShadowDrawGroup* group;
    uint32_t splitMask;
    /// Set before the keys are built; they replace it by the number of ranges.
    int32_t jobCount = 0;
    JobFence fence;
    dynamic_array<ShadowCasterSortItem> items{kMemTempJobAlloc};
    JobRange ranges[kMaxJobRanges];
};

// Drops one reference, and the last holder destroys the record. The acquire-release decrement
// makes the other holders' writes visible to the one that frees.
void ReleaseShadowDrawRecord(ShadowDrawRecord* record)
{
    if (record->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The key job writes items and ranges inside the record, so it has to be finished before the
    // memory goes.
    SyncFence(record->fence);
    // Read out before the record is destroyed. The group is released last, as this may be its
    // final reference and free the lists the record's jobs used.
    ShadowDrawGroup* group = record->group;
    record->~ShadowDrawRecord();
    FreeMemory(record, kMemTempJobAlloc);
    ReleaseShadowDrawGroup(group);
}

/// Keys by cull mode, material, sub-set group, then world depth or sub-set; sorted and split into
/// the record's ranges (a worker, after the collection).
void BuildShadowSortKeys(void* userData)
{
    ShadowDrawRecord& record = *static_cast<ShadowDrawRecord*>(userData);
    const ShadowDrawGroup& group = *record.group;
    const RenderNode* nodes = group.casterQueue.GetNodes();
    // An entry belongs to a single part, so the entry count is the upper bound and the pushes
    // below never reallocate.
    record.items.reserve(group.entries.size());
    for (size_t p = 0; p < group.parts.size(); ++p)
    {
        const ShadowCasterPart& part = group.parts[p];
        // A split mask of 4 takes a part with mask 6 (bits 1 and 2) and skips one with mask 3
        // (bits 0 and 1).
        if ((part.m_CascadeMask & record.splitMask) == 0)
            continue;
        const uint64_t end = std::min<uint64_t>(part.m_EndEntry, group.entries.size());
        for (uint64_t e = part.m_FirstEntry; e < end; ++e)
            record.items.push_back(ShadowCasterSortItem {
                CalculateShadowCasterSortKey(nodes[part.m_NodeIndex], part, group.entries[e], Matrix4x4f::identity),
                static_cast<int32_t>(p), static_cast<int32_t>(e)});
    }
    SortShadowCasterItems(record.items.data(), record.items.size());
    // The old jobCount goes in as the wanted number of ranges and the number actually made
    // replaces it. With no items it becomes 0, so each draw job returns without drawing.
    record.jobCount =
        record.items.empty() ? 0 : CalculateFixedJobRanges(record.ranges, static_cast<int64_t>(record.items.size()), record.jobCount);
}

/// One draw job of a split: a range of its sorted casters.
using ShadowSplitRenderJob = PipelineRenderJob<ShadowDrawRecord, &ReleaseShadowDrawRecord>;

/// Draws the job's range; a job past the ranges the keys made draws nothing. Dynamic batching is
/// off: the jobs may run on workers.
void ShadowCasterGraphicsJobFunction(RenderJobContext* context, void* userData)
{
    // The context is the job object itself, made by ShadowSplitRenderJob::Create, which is what
    // allows the downcast.
    ShadowSplitRenderJob& job = static_cast<ShadowSplitRenderJob&>(*context);
    const ShadowDrawRecord& record = *static_cast<const ShadowDrawRecord*>(userData);
    // Jobs are launched from the node count before the split's casters are known. If 4 were
    // launched and the keys made 2 ranges, jobs 2 and 3 stop here. The test is valid only once the
    // key job is done, because that job rewrites jobCount.
    if (job.jobIndex >= record.jobCount)
        return;
    const JobRange& range = record.ranges[job.jobIndex];
    const ShadowDrawGroup& group = *record.group;
    DrawSortedShadowCasters(record.items.data() + range.m_Start, static_cast<size_t>(range.m_Count), job.passContext, group.parts,
        group.entries, group.casterQueue.GetNodes(), false, false);
}
} // namespace

// The first record alone decides the culling results and the light; the others contribute only
// their split data, so the caller must pass commands that agree on both. Returns null on failure,
// otherwise a group whose single reference the caller has to release.
ShadowDrawGroup* PrepareShadowDrawGroup(const DrawShadowsCommand* records, int32_t count, JobBatchDispatcher& dispatcher)
{
    // The caster queue builds its own jobs; the collection is scheduled on `dispatcher` later.
    (void)dispatcher;
    if (records == nullptr || count <= 0)
        return nullptr;
    CullResults* results = records[0].cullResults;
    // Checked before the pointer is dereferenced, since a recorded command may name results that
    // are no longer alive.
    if (!IsLiveScriptableCullResults(results))
    {
        ReportError("A valid CullResults must be assigned to DrawShadows");
        return nullptr;
    }
    const dynamic_array<VisibleLight>& lights = results->m_VisibleLights.m_Lights;
    const int32_t lightIndex = records[0].lightIndex;
    // The negative test comes before the cast to size_t, which would turn -1 into a huge index. A
    // bad index yields -1 here and ends in the same error as a light without shadow data.
    const int32_t shadow = lightIndex >= 0 && static_cast<size_t>(lightIndex) < lights.size()
        ? lights[static_cast<size_t>(lightIndex)].m_ShadowCullingIndex
        : -1;
    SharedLightData* light = lightIndex >= 0 && static_cast<size_t>(lightIndex) < lights.size()
        ? lights[static_cast<size_t>(lightIndex)].m_LightData
        : nullptr;
    if (shadow < 0 || static_cast<size_t>(shadow) >= results->m_ShadowCullingData.size() || light == nullptr ||
        results->m_ShadowCullingInput == nullptr)
    {
        ReportError("Light index must be a valid shadow casting light");
        return nullptr;
    }
    ShadowCullingData& casters = results->m_ShadowCullingData[static_cast<size_t>(shadow)];
    // The list counts below are results of the culling this fence stands for, so they may be read
    // only after it.
    SyncFence(casters.m_Fence);
    bool any = false;
    for (uint32_t listCount : casters.m_TemporaryArrayCounts)
        any = any || listCount != 0;
    if (!any)
    {
        ReportError("No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are visible shadow caster "
                    "for the light");
        return nullptr;
    }

    const ShadowCullingContext& camera = *static_cast<const ShadowCullingContext*>(results->m_ShadowCullingInput);
    std::vector<ShadowSplitData> splits;
    // Records beyond the limit get no split: 40 records give 32 splits.
    const int32_t splitCount = std::min(count, kMaxShadowCasterSplits);
    for (int32_t i = 0; i < splitCount; ++i)
    {
        ShadowSplitData split;
        static_assert(sizeof(split) == sizeof(records[i].splitData));
        // The command carries the split as raw bytes. Copying them into a real object avoids
        // alignment and aliasing problems, and the assertion above keeps both sizes equal.
        std::memcpy(static_cast<void*>(&split), records[i].splitData, sizeof(split));
        splits.push_back(split);
    }
    // The splits are copied into the group, so the local vector may end with this function.
    ShadowDrawGroup* group = CreateShadowDrawGroup(light->localToWorld, camera.m_FrustumPlanes, splits.data(), splitCount);
    // The build refers to the group's own queue and output and is left pending; it must be
    // completed before the node count is read.
    group->build = BuildShadowCasterQueue(*results, casters, *light, group->casterQueue, group->casterOutput);
    return group;
}

ShadowDrawGroup* CreateShadowDrawGroup(const Matrix4x4f& lightMatrix, const Plane* cameraPlanes, const ShadowSplitData* splits,
    int32_t splitCount)
{
    // Raw memory with placement new, so the release has to call the destructor itself and free
    // with the same memory label.
    void* block = AllocateMemory(sizeof(ShadowDrawGroup), alignof(ShadowDrawGroup), kMemTempJobAlloc, kAllocateOptionNone, __FILE__,
        __LINE__);
    ShadowDrawGroup* group = new (block) ShadowDrawGroup();
    group->shadowCasterTag = GetShaderTagID("SHADOWCASTER");
    for (int32_t i = 0; i < 6; ++i)
        group->cameraPlanes[i] = cameraPlanes[i];
    group->lightMatrix = lightMatrix;
    splitCount = std::clamp(splitCount, 0, kMaxShadowCasterSplits);
    group->splits.resize_uninitialized(static_cast<size_t>(splitCount));
    for (int32_t i = 0; i < splitCount; ++i)
    {
        group->splits[static_cast<size_t>(i)] = splits[i];
        // The plane count can come straight from command bytes, so it is brought into range before
        // the culling uses it: -3 becomes 0.
        group->splits[static_cast<size_t>(i)].cullingPlaneCount = std::clamp(splits[i].cullingPlaneCount, 0, kShadowSplitMaxPlanes);
    }
    return group;
}

// A caller that fills the queue by hand must do so before scheduling the collection, whose job
// reads it without a lock.
RenderNodeQueue& GetShadowDrawGroupQueue(ShadowDrawGroup& group)
{
    return group.casterQueue;
}

// Clearing the pointer makes a second call do nothing, so both the scheduling and the release can
// call this without knowing whether it already ran.
void CompleteShadowDrawGroupQueue(ShadowDrawGroup* group)
{
    if (group == nullptr || group->build == nullptr)
        return;
    ExecuteRenderNodeQueueJobs(group->build);
    group->build = nullptr;
}

// The queue is completed on the calling thread first because the job starts by reading its node
// count. Kicking the dispatcher is left to its owner, and the group must stay referenced until the
// job is done.
void ScheduleShadowCasterCollection(ShadowDrawGroup* group, JobBatchDispatcher& dispatcher)
{
    if (group == nullptr)
        return;
    CompleteShadowDrawGroupQueue(group);
    dispatcher.ScheduleJob(group->collectFence, &CollectScriptableShadowCasters, group);
}

size_t GetShadowDrawGroupCasterCount(ShadowDrawGroup* group)
{
    if (group == nullptr)
        return 0;
    // Waits for the collection job, so this can block the caller.
    SyncFence(group->collectFence);
    return group->parts.size();
}

// Counts the parts that share at least one bit with the mask: part masks 1, 3 and 2 with a split
// mask of 2 give 2.
size_t GetShadowDrawGroupSplitCasterCount(ShadowDrawGroup* group, uint32_t splitMask)
{
    if (group == nullptr)
        return 0;
    SyncFence(group->collectFence);
    size_t count = 0;
    for (const ShadowCasterPart& part : group->parts)
        count += (part.m_CascadeMask & splitMask) != 0 ? 1 : 0;
    return count;
}

// Launches one split's sort and draws without waiting for the collection. The node count it reads
// is that of the whole queue, so the group's queue must be complete by now.
void DrawShadowSplit(ShadowDrawGroup* group, uint32_t splitMask)
{
    if (group == nullptr || splitMask == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (group->casterQueue.GetNodeCount() == 0 || device == nullptr)
        return;
    void* block = AllocateMemory(sizeof(ShadowDrawRecord), alignof(ShadowDrawRecord), kMemTempJobAlloc, kAllocateOptionNone,
        __FILE__, __LINE__);
    ShadowDrawRecord* record = new (block) ShadowDrawRecord(*group, splitMask);
    // Without workers the casters still draw, on the calling thread.
    record->jobCount =
        std::max(CalculateJobCountCappedByWorkers(static_cast<int64_t>(group->casterQueue.GetNodeCount()), kShadowSplitNodesPerJob), 1);
    // Kept in a local because the key job, once kicked, overwrites record->jobCount from a worker;
    // the loop and the device call need the number chosen here.
    const int32_t launched = record->jobCount;
    {
        JobBatchDispatcher dispatcher;
        // Depending on the collection fence lets the keys read parts and entries without stalling
        // this thread.
        dispatcher.ScheduleJob(record->fence, &BuildShadowSortKeys, record, group->collectFence);
        dispatcher.KickJobs();
    }
    // The launched count must not exceed kMaxJobRanges, the size of both this array and the
    // record's ranges.
    RenderJobContext* contexts[kMaxJobRanges];
    for (int32_t i = 0; i < launched; ++i)
    {
        contexts[i] = ShadowSplitRenderJob::Create(*record, i, GetGlobalShaderState());
    }
    // The device releases each context once its job ran; the last holder frees the record.
    device->ExecuteRenderJobs(launched, &ShadowCasterGraphicsJobFunction, contexts, record, &record->fence);
    // Gives up the creator's reference; the record may be gone after this, so nothing below may
    // touch it.
    ReleaseShadowDrawRecord(record);
}

// Accepts null. A group that is dropped before its collection was scheduled still has a pending
// build, which is executed here before its queue is torn down.
void ReleaseShadowDrawGroup(ShadowDrawGroup* group)
{
    if (group == nullptr || group->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    CompleteShadowDrawGroupQueue(group);
    // The collection job reads the queue and writes the lists, so it must end before either is
    // destroyed.
    SyncFence(group->collectFence);
    group->casterQueue.Cleanup();
    group->~ShadowDrawGroup();
    FreeMemory(group, kMemTempJobAlloc);
}
