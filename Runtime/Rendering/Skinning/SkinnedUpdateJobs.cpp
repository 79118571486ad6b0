/*
 * Refreshes the world matrix, transform type, bounds and motion state of skinned renderers, in
 * jobs where a current record allows it. The prepare step rebuilds stale records and allocates one
 * batch, the transform job handles renderers whose Transform changed, and the finish step handles
 * what is left and frees the batch. Renderers without a usable record are collected by the jobs
 * and refreshed in the finish step through UpdateTransformInfo. Queueing must come before the
 * prepare, which sizes the batch from the pending and stale counts.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/BitArray.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Skinning/SkinnedHierarchyRecord.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateState.h"

namespace
{
// Transform type bits: odd negative scale is the only one a rigid draw matrix keeps.
constexpr int32_t kSkinnedOddNegativeScale = 4;
// One bit set per possible job index, so jobs with different indices mark their slots without
// sharing words.
constexpr int32_t kSkinnedJobBitSets = kMaxJobRanges;

// The job data of one skinned update; m_Base first, the renderer update manager writes it.
struct SkinnedUpdateBatch
{
    RendererUpdateJobData m_Base;
    /// Per job index: word 0 the initialised flag, then one bit per slot; null without pending.
    int32_t* m_JobBits[kSkinnedJobBitSets];
    // Renderers the jobs could not compute from a record; the finish step refreshes them.
    SkinnedMeshRenderer** m_Deferred;
    int32_t m_DeferredCapacity;
    // Counts attempts, not stored entries, so it can exceed m_DeferredCapacity and has to be
    // clamped before use.
    std::atomic<int32_t> m_DeferredCount;
    // Slot count at prepare time. The bit sets are sized by it, so a slot at or above it must not
    // be written to them.
    int32_t m_SlotCount;
    uint8_t m_HasPending;
};

// Rounds up to the next multiple of 64: 100 becomes 128, while 64 stays 64.
size_t AlignSkinnedBatchOffset(size_t offset)
{
    return (offset + 63) & ~size_t(63);
}

// Places the batch, the per-job bit sets and the deferred array in one 64-byte aligned block, so a
// single FreeMemory releases all three. The offsets are summed first, then turned into pointers
// once the block exists. Returns null when the allocation fails.
SkinnedUpdateBatch* AllocateSkinnedUpdateBatch(RendererRegistry& scene, int32_t slotCount, bool hasPending,
    int32_t deferredRoom, MemLabelIdentifier label)
{
    // The extra word is the initialised flag in front of the slot bits.
    const size_t wordsPerJob = BitArray::WordCount(static_cast<size_t>(slotCount)) + 1;
    size_t offset = sizeof(SkinnedUpdateBatch);
    size_t bitsAt = 0;
    if (hasPending)
    {
        offset = AlignSkinnedBatchOffset(offset);
        bitsAt = offset;
        offset += wordsPerJob * sizeof(int32_t) * kSkinnedJobBitSets;
    }
    offset = AlignSkinnedBatchOffset(offset);
    const size_t deferredAt = offset;
    offset += sizeof(SkinnedMeshRenderer*) * static_cast<size_t>(deferredRoom > 0 ? deferredRoom : 0);

    uint8_t* block = static_cast<uint8_t*>(AllocateMemory(offset, 64, label));
    if (block == nullptr)
        return nullptr;
    SkinnedUpdateBatch* batch = new (block) SkinnedUpdateBatch();
    // This raw pointer is used by the jobs and the finish step, so the array behind it must not be
    // reallocated in between.
    batch->m_Base.m_Bounds = scene.GetBounds().data();
    batch->m_Base.m_Stamp = -1;
    for (int32_t job = 0; job < kSkinnedJobBitSets; ++job)
    {
        batch->m_JobBits[job] = nullptr;
        if (hasPending)
        {
            batch->m_JobBits[job] = reinterpret_cast<int32_t*>(block + bitsAt) + wordsPerJob * static_cast<size_t>(job);
            // Only the flag word is cleared here. The slot bits stay uninitialised until the first
            // job with this index clears them, so they must not be read while the flag is 0.
            batch->m_JobBits[job][0] = 0;
        }
    }
    batch->m_Deferred = reinterpret_cast<SkinnedMeshRenderer**>(block + deferredAt);
    batch->m_DeferredCapacity = deferredRoom > 0 ? deferredRoom : 0;
    batch->m_DeferredCount.store(0, std::memory_order_relaxed);
    batch->m_SlotCount = slotCount;
    batch->m_HasPending = hasPending ? 1 : 0;
    return batch;
}

// Skips the flag word; the slot bits start at word 1.
uint32_t* SkinnedJobSlotBits(int32_t* jobBits)
{
    return reinterpret_cast<uint32_t*>(jobBits + 1);
}

// The scene handle is the index into the bounds array; a negative handle means there is no entry
// to write.
void WriteSkinnedBounds(AABB* boundsArray, const SkinnedMeshRenderer& renderer, const AABB& bounds)
{
    if (boundsArray != nullptr && renderer.GetSceneHandle() >= 0)
        boundsArray[renderer.GetSceneHandle()] = bounds;
}

// The root's full world matrix, its rigid world position and rotation, and its world type.
struct SkinnedRootFrame
{
    Matrix4x4f m_World;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    int32_t m_Type;
};

// Walks from the root up to the top of the hierarchy, where the parent index is -1. At each parent
// the rotation gathered so far is first mirrored by that parent's scale and then rotated by it, so
// a negative scale above the root still affects the resulting rigid rotation.
void ComputeSkinnedRootFrame(const TransformHierarchy& hierarchy, int32_t root, SkinnedRootFrame& frame)
{
    ComputeSkinnedSlotWorldMatrix(hierarchy, root, frame.m_World);
    frame.m_Position = frame.m_World.GetPosition();
    Quaternionf rotation = hierarchy.localTRS[root].rotation;
    for (int32_t parent = hierarchy.parentIndex[root]; parent != -1; parent = hierarchy.parentIndex[parent])
        rotation = hierarchy.localTRS[parent].rotation * MirrorRotationByScale(rotation, hierarchy.localTRS[parent].scale);
    frame.m_Rotation = rotation;
    frame.m_Type = ComputeTransformType(hierarchy, root);
}

// The bone-box bounds in world space; false when no box was kept (no NaN centre from an empty box).
bool ComputeSkinnedBoneBounds(const SkinnedHierarchyRecord& record, AABB& world)
{
    if (record.boundsCount <= 0)
        return false;
    SkinnedUpdateScratch<Matrix4x4f> nodes(static_cast<size_t>(record.nodeCount));
    if (nodes.Data() == nullptr)
        return false;
    // Identity as the base matrix keeps the node matrices in world space, which is the space the
    // merged box is returned in.
    ComputeSkinnedNodeMatrices(record, Matrix4x4f::identity, nodes.Data());
    const float inf = std::numeric_limits<float>::infinity();
    // Starting inverted lets the first box replace both corners without a special case.
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (int32_t i = 0; i < record.boundsCount; ++i)
    {
        AABB box;
        TransformAABB(record.boundsBoxes[i], nodes[static_cast<size_t>(record.boundsBones[i])], box);
        minimum = Min(minimum, box.m_Center - box.m_Extent);
        maximum = Max(maximum, box.m_Center + box.m_Extent);
    }
    // Written as a negated test so that NaN corners fail too, because a comparison with NaN is
    // false. The caller then falls back to the record's local bounds.
    if (!(minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z))
        return false;
    // Corners back to centre and extent: -1 and 3 on an axis give centre 1 and extent 2.
    world = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    return true;
}

// World matrix, transform type and bounds of a renderer with a current record, from the
// hierarchy's local poses alone. Update jobs.
void UpdateSkinnedTransformAndBounds(SkinnedMeshRenderer& renderer, const SkinnedHierarchyRecord& record,
    AABB* boundsArray)
{
    SkinnedRootFrame root;
    ComputeSkinnedRootFrame(*record.hierarchy, record.rootIndex, root);
    // The full matrix, scale included, is used only when the renderer does not skin vertices and
    // its root has a non-zero type. Otherwise the draw matrix is position and rotation alone.
    const bool fullMatrix = record.skinsVertices == 0 && root.m_Type != 0;
    Matrix4x4f draw;
    if (fullMatrix)
        draw = root.m_World;
    else
        draw.SetTR(root.m_Position, root.m_Rotation);

    AABB world;
    AABB local;
    if (record.bonesBounds != 0 && ComputeSkinnedBoneBounds(record, world))
    {
        // Local bounds are relative to the rigid position and rotation, which is also the draw
        // matrix unless the full matrix was chosen.
        InverseTransformAABB(world, root.m_Position, root.m_Rotation, local);
    }
    else
    {
        TransformAABB(record.localBounds, root.m_World, world);
        // With the full matrix the draw matrix already applies the root's scale, so the record's
        // box is stored unchanged. Type 0 is handled the same way.
        if (fullMatrix || root.m_Type == 0)
        {
            local = record.localBounds;
        }
        else
        {
            // The root's world scale with its world rotation divided out: R⁻¹ M, no translation.
            Matrix4x4f inverseRotation;
            // The rigid draw matrix drops the scale, so the local box has to carry it: under a
            // uniform root scale of 2, an extent of 1 is stored as 2.
            inverseRotation.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Conjugate(root.m_Rotation));
            Matrix4x4f scale = inverseRotation * root.m_World;
            // The product still holds the root's translation, rotated. Left in, it would shift the
            // local box away from the origin of the draw matrix.
            scale.Set(0, 3, 0.0f);
            scale.Set(1, 3, 0.0f);
            scale.Set(2, 3, 0.0f);
            TransformAABB(record.localBounds, scale, local);
        }
    }
    RendererData& data = renderer.GetRendererData();
    data.m_WorldMatrix = draw;
    // For a rigid matrix only the odd negative scale bit survives: type 6 becomes 4 and type 2
    // becomes 0.
    data.m_TransformType = static_cast<uint32_t>(fullMatrix ? root.m_Type : (root.m_Type & kSkinnedOddNegativeScale));
    data.m_WorldBounds = world;
    data.m_LocalBounds = local;
    // The same box goes to the renderer and to the scene's array, so the two stay in step.
    WriteSkinnedBounds(boundsArray, renderer, world);
}

// The state a renderer had before this update: its world matrix and last update frame.
struct SkinnedSavedState
{
    Matrix4x4f m_World;
    int32_t m_Stamp;
};

// Must run before the refresh, which overwrites the world matrix that is saved here.
SkinnedSavedState SaveSkinnedState(SkinnedMeshRenderer& renderer)
{
    return SkinnedSavedState{renderer.GetRendererData().m_WorldMatrix, renderer.GetTransformStamp()};
}
} // namespace

// Sets the previous world matrix from the state saved before the refresh and stamps the renderer
// with this frame. A second refresh in the same frame leaves the previous matrix alone, because
// the saved matrix is by then this frame's and would cancel the motion. For example, stamp 7 in
// frame 8 takes the saved matrix, while stamp 8 in frame 8 takes nothing.
void SkinnedMeshUpdateSystem::State::UpdatePreviousFrameState(SkinnedMeshRenderer& renderer, int32_t frame, const Matrix4x4f& savedWorld,
    int32_t savedStamp)
{
    if (savedStamp == frame)
    {
        renderer.SetTransformStamp(frame);
        return;
    }
    RendererData& data = renderer.GetRendererData();
    // Just added to the scene: no motion.
    data.m_PreviousWorldMatrix = savedStamp == -1 ? data.m_WorldMatrix : savedWorld;
    // Swapping makes the vertices skinned last the previous ones. The separate stamp limits this
    // to one swap per frame; a second swap would undo the first.
    if (renderer.m_SkinnedMotionVectors && renderer.m_LastBufferSwapStamp != frame)
    {
        std::swap(renderer.m_SkinnedVertexBuffer, renderer.m_PreviousSkinnedVertexBuffer);
        renderer.m_LastBufferSwapStamp = frame;
    }
    renderer.SetTransformStamp(frame);
}

namespace
{
// Save, refresh, then history: the last step needs both the old matrix and the new one.
void UpdateSkinnedFreshRenderer(SkinnedMeshRenderer& renderer, const SkinnedHierarchyRecord& record, AABB* boundsArray,
    int32_t frame)
{
    const SkinnedSavedState saved = SaveSkinnedState(renderer);
    UpdateSkinnedTransformAndBounds(renderer, record, boundsArray);
    SkinnedMeshUpdateSystem::State::UpdatePreviousFrameState(renderer, frame, saved.m_World, saved.m_Stamp);
}

// The record-less refresh for renderers without a current record. Main thread.
void UpdateSkinnedDeferredRenderers(SkinnedMeshRenderer* const* renderers, int32_t count, AABB* boundsArray, int32_t frame)
{
    for (int32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        const SkinnedSavedState saved = SaveSkinnedState(renderer);
        renderer.UpdateTransformInfo();
        SkinnedMeshUpdateSystem::State::UpdatePreviousFrameState(renderer, frame, saved.m_World, saved.m_Stamp);
        // Read after UpdateTransformInfo, so the array receives the refreshed box.
        WriteSkinnedBounds(boundsArray, renderer, renderer.GetRendererData().m_WorldBounds);
    }
}

// One job's slice of two parallel arrays: m_First[i] is refreshed with m_Records[i]. Both point
// into the caller's scratch memory, which has to outlive the job.
struct SkinnedRangeJobData
{
    AABB* m_Bounds;
    int32_t m_Frame;
    SkinnedMeshRenderer* const* m_First;
    const SkinnedHierarchyRecord* const* m_Records;
    int32_t m_Count;
};

void UpdateSkinnedRendererRangeJob(void* userData)
{
    const SkinnedRangeJobData& job = *static_cast<const SkinnedRangeJobData*>(userData);
    for (int32_t i = 0; i < job.m_Count; ++i)
        UpdateSkinnedFreshRenderer(*job.m_First[i], *job.m_Records[i], job.m_Bounds, job.m_Frame);
}

// The renderers that must be refreshed this frame although their Transform did not move.
void UpdateSkinnedPendingRenderers(SkinnedMeshUpdateSystem::State& state, const uint32_t* bits, int32_t slotCount,
    AABB* boundsArray, int32_t frame)
{
    // Splits the slots set in the bits into those with a current record, which are spread over
    // jobs, and those without, which the calling thread refreshes.
    SkinnedUpdateScratch<SkinnedMeshRenderer*> stale(static_cast<size_t>(state.m_StaleCount));
    SkinnedUpdateScratch<SkinnedMeshRenderer*> fresh(static_cast<size_t>(slotCount));
    SkinnedUpdateScratch<const SkinnedHierarchyRecord*> records(static_cast<size_t>(slotCount));
    if (stale.Data() == nullptr || fresh.Data() == nullptr || records.Data() == nullptr)
        return;
    int32_t staleCount = 0;
    int32_t freshCount = 0;
    for (int32_t slot = 0; slot < slotCount; ++slot)
    {
        SkinnedMeshRenderer* renderer = state.m_Renderers[slot];
        // A slot may be empty although its bit is set, so the pointer is checked as well.
        if (!BitArray::Test(bits, static_cast<size_t>(slot)) || renderer == nullptr)
            continue;
        if (SkinnedMeshUpdateSystem::State::Test(state.m_Stale, slot) || state.m_Records[slot] == nullptr)
        {
            if (staleCount < static_cast<int32_t>(state.m_StaleCount))
                stale[static_cast<size_t>(staleCount++)] = renderer;
            continue;
        }
        // The record is stored at the index the renderer takes on the next line, which keeps the
        // two arrays parallel.
        records[static_cast<size_t>(freshCount)] = state.m_Records[slot];
        fresh[static_cast<size_t>(freshCount++)] = renderer;
    }
    if (freshCount == 0)
    {
        UpdateSkinnedDeferredRenderers(stale.Data(), staleCount, boundsArray, frame);
        return;
    }
    JobRange ranges[kMaxJobRanges];
    const int32_t jobCount = CalculateJobRanges(ranges, freshCount, 1);
    SkinnedRangeJobData jobs[kMaxJobRanges];
    JobFence fences[kMaxJobRanges];
    {
        JobBatchDispatcher dispatcher;
        for (int32_t job = 0; job < jobCount; ++job)
        {
            const size_t start = static_cast<size_t>(ranges[job].m_Start);
            // Both pointers advance by the same start. With a range starting at 10, entry 0 of the
            // job is fresh entry 10 and its record.
            jobs[job] = SkinnedRangeJobData{boundsArray, frame, fresh.Data() + start, records.Data() + start,
                static_cast<int32_t>(ranges[job].m_Count)};
            dispatcher.ScheduleJob(fences[job], &UpdateSkinnedRendererRangeJob, &jobs[job]);
        }
        // Kicked before the stale renderers are handled, so the jobs can run while this thread
        // does its own share.
        dispatcher.KickJobs();
        UpdateSkinnedDeferredRenderers(stale.Data(), staleCount, boundsArray, frame);
    }
    // The jobs read the job data and scratch arrays of this function, so each fence must be synced
    // before it returns.
    for (int32_t job = jobCount - 1; job >= 0; --job)
        SyncFence(fences[job]);
}
} // namespace

// Merges the always-updated slots into the pending bits and recounts them. The prepare step
// reserves bit sets only when that count is non-zero, so this has to run first to take effect in
// the same update.
void QueueAlwaysUpdatedRenderers(RendererRegistry& scene, int32_t stamp)
{
    (void)scene;
    (void)stamp;
    SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    if (state == nullptr || state->m_AlwaysUpdateCount == 0)
        return;
    const int32_t slotCount = state->SlotCount();
    const size_t words = BitArray::WordCount(static_cast<size_t>(slotCount));
    // The columns' bits past the slot count are not kept: the last word counts only up to it.
    const uint32_t tail = static_cast<uint32_t>(slotCount) & 31u;
    uint32_t count = 0;
    for (size_t i = 0; i < words; ++i)
    {
        // With 70 slots the tail is 6, so the last word is masked with 63 and keeps bits 0 to 5. A
        // tail of 0 means the last word is full, and it keeps all 32 bits.
        const uint32_t mask = i + 1 == words && tail != 0 ? (1u << tail) - 1u : ~0u;
        state->m_PendingUpdate[i] = (state->m_PendingUpdate[i] | state->m_AlwaysUpdate[i]) & mask;
        // Counted from the merged word, so a slot that was both pending and always updated counts
        // once.
        count += static_cast<uint32_t>(__builtin_popcount(state->m_PendingUpdate[i]));
    }
    state->m_PendingUpdateCount = count;
}

void* PrepareSkinnedUpdate(RendererRegistry& scene, MemLabelIdentifier label)
{
    SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    if (state == nullptr)
        return nullptr;
    const int32_t slotCount = state->SlotCount();
    if (state->m_StaleCount != 0)
    {
        // Rebuilding here, before the jobs run, lets them read the records without changing them.
        for (int32_t slot = 0; slot < slotCount; ++slot)
        {
            if (SkinnedMeshUpdateSystem::State::Test(state->m_Stale, slot))
                state->RebuildRecord(slot);
        }
    }
    // The stale count is read again after the rebuilds, so the deferred array has room for the
    // slots that are still stale.
    return AllocateSkinnedUpdateBatch(scene, slotCount, state->m_PendingUpdateCount != 0,
        static_cast<int32_t>(state->m_StaleCount), label);
}

// The batch for a single renderer. It carries no bit sets, so its finish step leaves the pending
// slots alone, and one deferred entry is enough for the one renderer. Returns null for other
// renderer types.
void* PrepareSingleSkinnedUpdate(RendererRegistry& scene, Renderer& renderer, MemLabelIdentifier label)
{
    SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    if (state == nullptr || renderer.GetRendererType() != SkinnedMeshRenderer::kRendererType)
        return nullptr;
    const int32_t slot = GetSkinnedUpdateSlot(static_cast<SkinnedMeshRenderer&>(renderer));
    if (slot != -1 && SkinnedMeshUpdateSystem::State::Test(state->m_Stale, slot))
        state->RebuildRecord(slot);
    return AllocateSkinnedUpdateBatch(scene, state->SlotCount(), false, 1, label);
}

// Refreshes the renderers of the changed transforms from their records and defers the others. The
// batch must not be null. Calls sharing a job index must not overlap, because the flag and the
// bits of that index are written without atomics.
void UpdateChangedSkinnedTransformsJob(void* jobData, int32_t jobIndex, const TransformHandle* transforms,
    const uint64_t* masks, int32_t count)
{
    (void)masks;
    SkinnedUpdateBatch& batch = *static_cast<SkinnedUpdateBatch*>(jobData);
    const SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    if (state == nullptr)
        return;
    uint32_t* jobBits = nullptr;
    if (batch.m_HasPending != 0 && jobIndex >= 0 && jobIndex < kSkinnedJobBitSets)
    {
        int32_t* words = batch.m_JobBits[jobIndex];
        // One index may receive several calls. Only the first clears the bits; clearing again
        // would lose the slots already marked.
        if (words[0] == 0)
        {
            words[0] = 1;
            BitArray::Clear(SkinnedJobSlotBits(words), static_cast<size_t>(batch.m_SlotCount));
        }
        jobBits = SkinnedJobSlotBits(words);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = FindSkinnedRendererOfHandle(transforms[i]);
        if (renderer == nullptr)
            continue;
        const int32_t slot = GetSkinnedUpdateSlot(*renderer);
        // A record is used only if the slot exists, was known at prepare time and is not stale.
        // The range check comes before the stale bit and the record are read.
        const SkinnedHierarchyRecord* record = slot != -1 && slot < batch.m_SlotCount &&
                !SkinnedMeshUpdateSystem::State::Test(state->m_Stale, slot)
            ? state->m_Records[slot]
            : nullptr;
        if (record == nullptr)
        {
            // The atomic increment gives each renderer its own entry even when several jobs defer
            // at once. Relaxed order suffices for that, as the counter only hands out indices.
            const int32_t at = batch.m_DeferredCount.fetch_add(1, std::memory_order_relaxed);
            if (at < batch.m_DeferredCapacity)
                batch.m_Deferred[at] = renderer;
        }
        else
        {
            UpdateSkinnedFreshRenderer(*renderer, *record, batch.m_Base.m_Bounds, batch.m_Base.m_Stamp);
        }
        // Deferred renderers are marked too, since the finish step refreshes them from the
        // deferred list and would otherwise do so again as pending.
        if (jobBits != nullptr && slot != -1 && slot < batch.m_SlotCount)
            BitArray::Set(jobBits, static_cast<size_t>(slot));
    }
}

// Completes the update after the transform jobs are done: first the deferred renderers, then the
// pending ones no job has marked, then the release of the batch. A null batch is accepted, which
// covers a prepare that returned null.
void FinishSkinnedUpdate(void* jobData, MemLabelIdentifier label)
{
    SkinnedUpdateBatch* batch = static_cast<SkinnedUpdateBatch*>(jobData);
    if (batch == nullptr)
        return;
    const int32_t frame = batch->m_Base.m_Stamp;
    AABB* boundsArray = batch->m_Base.m_Bounds;
    int32_t deferred = batch->m_DeferredCount.load(std::memory_order_relaxed);
    if (deferred > batch->m_DeferredCapacity)
        deferred = batch->m_DeferredCapacity;
    UpdateSkinnedDeferredRenderers(batch->m_Deferred, deferred, boundsArray, frame);

    SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    if (batch->m_HasPending != 0 && state != nullptr)
    {
        // Slots added since the prepare are not in the batch; they wait for the next frame.
        const int32_t slotCount = batch->m_SlotCount;
        const size_t bits = static_cast<size_t>(slotCount);
        SkinnedUpdateScratch<uint32_t> remaining(BitArray::WordCount(bits) + 1);
        if (remaining.Data() != nullptr)
        {
            BitArray::Copy(state->m_PendingUpdate, bits, remaining.Data());
            BitArray::Clear(state->m_PendingUpdate, static_cast<size_t>(state->SlotCount()));
            state->m_PendingUpdateCount = 0;
            for (int32_t job = 0; job < kSkinnedJobBitSets; ++job)
            {
                // Flag 0 means no job used this index and its bits were never initialised.
                // Otherwise the marked slots are removed: pending 1011 with 0010 marked leaves
                // 1001.
                if (batch->m_JobBits[job][0] != 0)
                    BitArray::AndNot(SkinnedJobSlotBits(batch->m_JobBits[job]), bits, remaining.Data());
            }
            UpdateSkinnedPendingRenderers(*state, remaining.Data(), slotCount, boundsArray, frame);
        }
    }
    // The batch was built with placement new inside a raw block, so its destructor is called by
    // hand before the block is freed.
    batch->~SkinnedUpdateBatch();
    FreeMemory(batch, label);
}
