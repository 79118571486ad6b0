/*
 * Keeps a queue of hierarchy blocks with recorded changes and delivers those changes to the
 * systems that ask for them. Registration hands out one bit per system, interest is stored per
 * slot in the block, and QueueHierarchy gathers the changed blocks. GetChangedTransforms splits
 * the queue into ranges, lets CollectChangesJob report and clear the slots of each range, then
 * closes the gaps and renumbers the blocks that stay. The handle, mask and discard variants are
 * that same collection with different batch callbacks. A block's dispatchQueueIndex must match its
 * place in the queue between collections, since removal relies on it.
 */
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Pools/BatchAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"

// A collection hands every job one block of shared data: the collected systems, the queue, the
// job ranges (whose counts the jobs overwrite with their survivors), the callback, the unqueued
// systems as they were when the collection began, and one fence and argument record per job.
struct TransformChangeCollectJobData;

// A job receives a single pointer, so this record pairs the shared data with the index that
// selects the job's range.
struct TransformChangeCollectJobArgument
{
    TransformChangeCollectJobData* data;
    int32_t jobIndex;
};

struct TransformChangeCollectJobData
{
    uint64_t systems;
    // Points into the dispatch's own queue array, which must therefore not be reallocated while
    // jobs run; each job rewrites entries of its own range alone.
    TransformHierarchy** queue;
    JobRange* ranges;
    TransformChangeBatchCallback batch;
    void* userData;
    uint64_t unqueuedSystems;
    // Null for a collection run on the calling thread, which waits for no fence.
    JobFence* fences;
    TransformChangeCollectJobArgument* arguments;
};

namespace
{
uint64_t TransformChangeSystemBit(int32_t system)
{
    // A handle outside 0 to 63, such as -1, yields an empty mask instead of an undefined shift, so
    // callers that combine it with & or | simply have no effect.
    return (system >= 0 && system < TransformChangeDispatch::kMaxSystems) ? (uint64_t{1} << system) : 0;
}

// The upper bound of a collection's output: every transform of each queued block that may hold a
// change of one of `systems`.
size_t CountCollectableTransforms(const TransformChangeDispatch& dispatch, uint64_t systems)
{
    size_t bound = 0;
    for (size_t i = 0; i < dispatch.GetQueuedHierarchyCount(); ++i)
    {
        const TransformHierarchy* hierarchy = dispatch.GetQueuedHierarchy(i);
        // The union tells whether any slot may match, not how many do, so the whole tree is
        // counted: with trees of 3 and 5 transforms and a match in the second, the bound is 5.
        if ((hierarchy->changedSystemsUnion & systems) != 0)
            bound += static_cast<size_t>(hierarchy->subtreeSize[0]);
    }
    return bound;
}

// Output of the appending collections: pre-sized arrays and the shared count by which batches of
// different jobs reserve disjoint parts of them.
struct TransformChangeAppendTarget
{
    TransformHandle* handles;
    uint64_t* masks;
    // The one member that several jobs modify. Relaxed order is enough, because it merely hands
    // out disjoint ranges and the final total is read after the jobs' fences have been
    // synchronised.
    std::atomic<int64_t> count;
};

void AppendHandlesCallback(void* userData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    TransformChangeAppendTarget& target = *static_cast<TransformChangeAppendTarget*>(userData);
    // Reserves the places before writing them: if the count was 64 and this batch has 32, it fills
    // 64 to 95 and the next batch starts at 96. No bounds check follows, so the arrays must
    // already have the size of the upper bound.
    const int64_t first = target.count.fetch_add(count, std::memory_order_relaxed);
    std::memcpy(target.handles + first, handles, sizeof(TransformHandle) * static_cast<size_t>(count));
}

void AppendHandlesAndMasksCallback(void* userData, int32_t, const TransformHandle* handles, const uint64_t* masks,
    int32_t count)
{
    TransformChangeAppendTarget& target = *static_cast<TransformChangeAppendTarget*>(userData);
    // One reservation serves both arrays, which keeps a handle and its mask at the same index.
    const int64_t first = target.count.fetch_add(count, std::memory_order_relaxed);
    std::memcpy(target.handles + first, handles, sizeof(TransformHandle) * static_cast<size_t>(count));
    std::memcpy(target.masks + first, masks, sizeof(uint64_t) * static_cast<size_t>(count));
}

void CountBatchCallback(void* userData, int32_t, const TransformHandle*, const uint64_t*, int32_t)
{
    // Counts batches rather than transforms; a collection without changes delivers no batch, so
    // this suffices for a yes or no.
    static_cast<std::atomic<int64_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}

// Moves survivors from the end of the last ranges into the holes that earlier ranges left, so that
// the survivors end up at the front of the queue; returns the queue's new size.
int64_t CompactJobRanges(TransformHierarchy** queue, JobRange* ranges, int32_t rangeCount)
{
    // On entry each range's survivors stand at its front and m_Count is their number. With three
    // ranges of 4 starting at 0, 4 and 8 and 2, 1 and 3 survivors, the holes at 2, 3 and 5 are
    // filled and 6 is returned. The last range needs no pass, since nothing after it could fill
    // its holes.
    for (int32_t range = 0; range + 1 < rangeCount; ++range)
    {
        const int64_t holesEnd = ranges[range + 1].m_Start;
        for (int64_t position = ranges[range].m_Start + ranges[range].m_Count; position < holesEnd; ++position)
        {
            // A negative result means that no later range has a survivor left, so the remaining
            // holes lie behind the new end.
            const int64_t taken = StealFromRanges(ranges, rangeCount, range);
            if (taken < 0)
                return GetLastRangeEnd(ranges, rangeCount);
            queue[position] = queue[taken];
            // Counting the moved block keeps start plus count at the end of the filled part, which
            // the returned size is taken from.
            ++ranges[range].m_Count;
        }
    }
    return GetLastRangeEnd(ranges, rangeCount);
}

// A block for kMaxCollectJobs jobs, so one block serves every collection; null when refused. It
// lives as long as the dispatch, under the dispatch's own label.
TransformChangeCollectJobData* AllocateCollectJobData()
{
    constexpr size_t jobs = TransformChangeDispatch::kMaxCollectJobs;
    TransformChangeCollectJobData* data = nullptr;
    // The record and its three arrays share one allocation, so a single FreeMemory releases them
    // together. The queue pointer gets no storage here because it refers to the dispatch's own
    // array.
    BatchAllocator allocator;
    allocator.Allocate(data, 1);
    allocator.AllocateField(offsetof(TransformChangeCollectJobData, ranges), 0, sizeof(JobRange), jobs,
        alignof(JobRange));
    allocator.AllocateField(offsetof(TransformChangeCollectJobData, fences), 0, sizeof(JobFence), jobs,
        alignof(JobFence));
    allocator.AllocateField(offsetof(TransformChangeCollectJobData, arguments), 0,
        sizeof(TransformChangeCollectJobArgument), jobs, alignof(TransformChangeCollectJobArgument));
    return allocator.Commit(kMemDefault) != nullptr ? data : nullptr;
}

// Creation, clean-up and the getter all work on this one slot, so they agree on the object and its
// label.
LazyGlobalObjectSlot g_TransformChangeDispatchSlot = {nullptr, kMemDefault, 16, "TransformChangeDispatch"};
RegisterRuntimeInitializeAndCleanup g_TransformChangeDispatchRegistration(
    &CreateLazyGlobalObject<TransformChangeDispatch>, &DestroyLazyGlobalObject<TransformChangeDispatch>, -2,
    &g_TransformChangeDispatchSlot);
} // namespace

TransformChangeDispatch* GetTransformChangeDispatch()
{
    return GetLazyGlobalObject<TransformChangeDispatch>(g_TransformChangeDispatchSlot);
}

TransformChangeDispatch::TransformChangeDispatch()
    : pendingSystems(0), changedHierarchies(kMemDynamicArray), kindSystems{}, registeredSystems(0), unqueuedSystems(0),
      minimumBlocksPerJob(kDefaultMinimumBlocksPerJob), keptJobData(nullptr)
{
}

TransformChangeDispatch::~TransformChangeDispatch()
{
    // The label must be the one the block was committed under. The queue array releases itself as
    // a member.
    if (keptJobData != nullptr)
        FreeMemory(keptJobData, kMemDefault);
}

int32_t TransformChangeDispatch::RegisterSystem(int32_t kinds)
{
    // This test must precede the bit search: with all 64 bits taken, countr_zero would return 64
    // and the shift below would be undefined.
    if (registeredSystems == ~uint64_t{0})
    {
        const core::string message = FormatString("Only up to %d systems are supported in TransformChangeDispatch",
            kMaxSystems);
        ReportFixedPlace(message.c_str(), kLogModeError);
        return -1;
    }
    // The lowest zero bit of the mask is the lowest one bit of its complement: with systems 0, 1
    // and 3 registered (binary 1011), the result is 2.
    const int32_t system = std::countr_zero(~registeredSystems);
    const uint64_t bit = uint64_t{1} << system;
    registeredSystems |= bit;
    for (int32_t kind = 0; kind < kTransformChangeKindCount; ++kind)
    {
        if ((kinds & (1 << kind)) != 0)
            kindSystems[kind] |= bit;
    }
    return system;
}

void TransformChangeDispatch::UnregisterSystem(int32_t& handle)
{
    const uint64_t bit = TransformChangeSystemBit(handle);
    if (bit == 0)
        return;
    registeredSystems &= ~bit;
    // The bit has to leave the kind sets too, or the next system given this number would also be
    // raised for the old one's kinds.
    for (uint64_t& systems : kindSystems)
        systems &= ~bit;
    handle = -1;
}

uint64_t TransformChangeDispatch::GetSystemsForKinds(int32_t kinds) const
{
    // A system registered for several of the kinds still appears once, as the sets are combined by
    // OR; an empty kind set gives 0.
    uint64_t systems = 0;
    for (int32_t kind = 0; kind < kTransformChangeKindCount; ++kind)
    {
        if ((kinds & (1 << kind)) != 0)
            systems |= kindSystems[kind];
    }
    return systems;
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy* hierarchy, uint32_t slot, int32_t system)
{
    return (hierarchy->interestedSystems[slot] & TransformChangeSystemBit(system)) != 0;
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy* hierarchy, uint32_t slot, int32_t system,
    bool interested) const
{
    // The block holds copies of the kind sets, which go stale when a system registers after the
    // block was made; without this refresh, its changes would not be recorded for that system.
    CopyKindSystems(hierarchy);
    const uint64_t bit = TransformChangeSystemBit(system);
    if (interested)
    {
        hierarchy->interestedSystems[slot] |= bit;
    }
    else
    {
        hierarchy->interestedSystems[slot] &= ~bit;
        // Otherwise the next collection would report a transform the system no longer watches. The
        // block's union may keep the bit, which costs at most a walk that finds nothing and then
        // clears it.
        hierarchy->changedSystems[slot] &= ~bit;
    }
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy* hierarchy)
{
    // This comes before the early return because a block already in the queue may have gained
    // changes of further systems, and a collection whose systems are not pending ends at once.
    pendingSystems |= hierarchy->changedSystemsUnion;
    // A negative marker other than kNotQueued, as set during a collection, counts as queued here.
    // With bit 0 unqueued, a union of binary 01 stays out of the queue while 11 enters it.
    if (hierarchy->dispatchQueueIndex != kNotQueued || (hierarchy->changedSystemsUnion & ~unqueuedSystems) == 0)
        return;
    // The queue doubles from 1; a refused growth leaves the block unqueued with its bits kept.
    if (!changedHierarchies.push_back(hierarchy))
        return;
    hierarchy->dispatchQueueIndex = static_cast<int32_t>(changedHierarchies.size() - 1);
}

void TransformChangeDispatch::QueueTransform(const TransformHandle& handle)
{
    QueueHierarchy(handle.hierarchy);
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy* hierarchy)
{
    // Both negative markers end here, so removing an unqueued block does nothing. The pending
    // systems are left as they are, since they state what queued blocks may hold, not what they do
    // hold.
    const int32_t index = hierarchy->dispatchQueueIndex;
    if (index < 0 || static_cast<size_t>(index) >= changedHierarchies.size())
        return;
    TransformHierarchy* last = changedHierarchies.back();
    changedHierarchies[static_cast<size_t>(index)] = last;
    last->dispatchQueueIndex = index;
    changedHierarchies.pop_back();
    // Must be the final write: when the block is itself the last entry, the line that renumbers
    // the last entry has just given it an index again.
    hierarchy->dispatchQueueIndex = kNotQueued;
}

void TransformChangeDispatch::CopyKindSystems(TransformHierarchy* hierarchy) const
{
    // The indexes are bit positions of the change kinds, so they must follow the order of the
    // position, rotation and scale bits.
    hierarchy->positionKindSystems = kindSystems[0];
    hierarchy->rotationKindSystems = kindSystems[1];
    hierarchy->scaleKindSystems = kindSystems[2];
}

namespace
{
// Queued blocks lie wherever their trees were made, so each one's header and first slots usually
// miss the cache: the walk asks for the header a few blocks ahead and, once that has arrived, for
// the slot words it reads first.
constexpr int64_t kHeaderPrefetchDistance = 8;
constexpr int64_t kSlotPrefetchDistance = 4;

void PrefetchQueuedHierarchies(TransformHierarchy* const* queue, int64_t position, int64_t end)
{
    // The end is that of the job's own range, not of the queue, because other jobs rewrite their
    // entries at the same time. Position 0 asks for block 8's header, and position 4 then asks for
    // its slot arrays.
    if (position + kHeaderPrefetchDistance < end)
        __builtin_prefetch(queue[position + kHeaderPrefetchDistance]);
    if (position + kSlotPrefetchDistance < end)
    {
        // Reading the array pointers already touches the block's header, which is why this
        // distance is the shorter one.
        const TransformHierarchy* ahead = queue[position + kSlotPrefetchDistance];
        __builtin_prefetch(ahead->subtreeSize);
        __builtin_prefetch(ahead->changedSystems);
        __builtin_prefetch(ahead->nextIndex);
    }
}
} // namespace

void TransformChangeDispatch::CollectChangesJob(void* argument)
{
    const TransformChangeCollectJobArgument& job = *static_cast<const TransformChangeCollectJobArgument*>(argument);
    const TransformChangeCollectJobData& data = *job.data;
    JobRange& range = data.ranges[job.jobIndex];
    const uint64_t systems = data.systems;

    // The batch buffers live on the job's stack, so jobs share no batch state; a callback must
    // copy what it wants to keep, as the entries are reused after it returns.
    TransformHandle handles[kMaxBatchEntries];
    uint64_t masks[kMaxBatchEntries];
    int32_t batched = 0;
    int64_t survivors = 0;
    const int64_t rangeEnd = range.m_Start + range.m_Count;
    for (int64_t position = range.m_Start; position < rangeEnd; ++position)
    {
        PrefetchQueuedHierarchies(data.queue, position, rangeEnd);
        TransformHierarchy* hierarchy = data.queue[position];
        // Unqueued systems are masked out, so their bits alone neither start a walk nor keep the
        // block in the queue.
        uint64_t live = hierarchy->changedSystemsUnion & ~data.unqueuedSystems;
        if ((live & systems) != 0)
        {
            // Depth-first along the chain; the count bounds the walk even if a chain were broken.
            const int32_t transformCount = hierarchy->subtreeSize[0];
            int32_t slot = 0;
            for (int32_t visited = 0; visited < transformCount && slot >= 0; ++visited)
            {
                // The changed bits are taken before the slot is cleared, and bits of systems
                // outside this collection remain for their own.
                const uint64_t changed = hierarchy->changedSystems[slot] & systems;
                if (changed != 0)
                {
                    hierarchy->changedSystems[slot] &= ~systems;
                    handles[batched] = TransformHandle{hierarchy, static_cast<uint32_t>(slot)};
                    masks[batched] = changed;
                    // Batches ignore tree borders: 70 changed transforms in one range arrive as
                    // 32, 32 and 6, and one batch can mix several trees.
                    if (++batched == kMaxBatchEntries)
                    {
                        data.batch(data.userData, job.jobIndex, handles, masks, batched);
                        batched = 0;
                    }
                }
                slot = hierarchy->nextIndex[slot];
            }
            // Bits of the collected systems have been cleared from the slots along the walk, so
            // the union can drop them as well. Unqueued systems also leave the union here, though
            // slots keep those of their bits that were not collected.
            live &= ~systems;
            hierarchy->changedSystemsUnion = live;
        }
        if (live != 0)
        {
            // The final place is unknown until the ranges are compacted, so a marker stands in for
            // it until then.
            hierarchy->dispatchQueueIndex = kKeptByCollection;
            // The write never overtakes the read, since at most one survivor is stored per visited
            // block: after three blocks with one dropped, two entries are filled.
            data.queue[range.m_Start + survivors] = hierarchy;
            ++survivors;
        }
        else
        {
            hierarchy->dispatchQueueIndex = kNotQueued;
        }
    }
    if (batched != 0)
        data.batch(data.userData, job.jobIndex, handles, masks, batched);
    // Changes the meaning of the count from blocks to visit to blocks kept, which is what
    // CompactJobRanges expects.
    range.m_Count = survivors;
}

void TransformChangeDispatch::GetChangedTransforms(uint64_t systems, TransformChangeBatchCallback batch,
    void* userData, TransformChangeDoneCallback done)
{
    // The done callback also runs when there is nothing to collect, so a caller can rely on it for
    // its own clean-up.
    if ((pendingSystems & systems) == 0 || changedHierarchies.empty())
    {
        if (done != nullptr)
            done(userData);
        return;
    }

    JobRange ranges[kMaxJobRanges];
    const int32_t jobCount =
        CalculateJobRanges(ranges, static_cast<int64_t>(changedHierarchies.size()), minimumBlocksPerJob);

    // One range is collected on this thread without a job: no block to take and nothing to
    // schedule (a short queue, as after a few objects' moves, is the common case).
    TransformChangeCollectJobData single;
    TransformChangeCollectJobArgument singleArgument;
    TransformChangeCollectJobData* data = nullptr;
    if (jobCount == 1)
    {
        // Pointing the record at locals lets the code below treat both cases alike; the locals
        // outlast the collection, which finishes in this call.
        data = &single;
        data->ranges = ranges;
        data->fences = nullptr;
        data->arguments = &singleArgument;
    }
    else
    {
        data = keptJobData != nullptr ? keptJobData : AllocateCollectJobData();
        // Taking the block out of the member marks it as in use, so that a nested collection
        // cannot overwrite the data of this one.
        keptJobData = nullptr;
        if (data == nullptr)
        {
            // Nothing was cleared: every change stays recorded for the next collection.
            if (done != nullptr)
                done(userData);
            return;
        }
        for (int32_t job = 0; job < jobCount; ++job)
        {
            data->ranges[job] = ranges[job];
            // The block's memory is raw or left from an earlier collection, so a fence is
            // constructed for each job before it is scheduled.
            new (&data->fences[job]) JobFence();
        }
    }
    data->systems = systems;
    data->queue = changedHierarchies.data();
    data->batch = batch;
    data->userData = userData;
    data->unqueuedSystems = unqueuedSystems;
    for (int32_t job = 0; job < jobCount; ++job)
        data->arguments[job] = TransformChangeCollectJobArgument{data, job};

    if (data == &single)
    {
        // Clearing the bits for the whole registry is right because the ranges cover the entire
        // queue; the jobs take their systems from the record, not from this member.
        pendingSystems &= ~systems;
        CollectChangesJob(&data->arguments[0]);
    }
    else
    {
        {
            JobBatchDispatcher dispatcher(kJobScheduleDefault, JobBatchDispatcher::kNeverKick);
            for (int32_t job = 0; job < jobCount; ++job)
                dispatcher.ScheduleJob(data->fences[job], &CollectChangesJob, &data->arguments[job]);
            dispatcher.KickJobs();
        }
        pendingSystems &= ~systems;
        // All fences must be waited for before going on: jobs write the range counts read below
        // and deliver batches to the caller's data, which may lie on its stack.
        for (int32_t job = jobCount - 1; job >= 0; --job)
            SyncFence(data->fences[job]);
    }

    const int64_t size = CompactJobRanges(changedHierarchies.data(), data->ranges, jobCount);
    // The size can shrink or stay but not grow, so this needs no new storage.
    changedHierarchies.resize_uninitialized(static_cast<size_t>(size));
    // Renumbers the kept blocks, replacing the marker and the old places of moved ones, so
    // RemoveHierarchy and QueueHierarchy work again before the done callback runs.
    for (int64_t position = 0; position < size; ++position)
        changedHierarchies[static_cast<size_t>(position)]->dispatchQueueIndex = static_cast<int32_t>(position);

    if (done != nullptr)
        done(userData);
    if (data != &single)
    {
        // A nested collection may have kept its own block meanwhile: keep one, free the other.
        if (keptJobData == nullptr)
            keptJobData = data;
        else
            FreeMemory(data, kMemDefault);
    }
}

int32_t TransformChangeDispatch::GetChangedTransformHandles(int32_t system, dynamic_array<TransformHandle>& out)
{
    const uint64_t systems = TransformChangeSystemBit(system);
    // The array is sized in advance because the callback writes through a raw pointer, possibly
    // from several jobs at once, and could not grow it. An invalid handle gives no systems, a
    // bound of 0 and an empty result.
    const size_t bound = CountCollectableTransforms(*this, systems);
    if (out.size() < bound && !out.resize_uninitialized(bound))
    {
        // Nothing is collected and the changes stay recorded; the array says so by its size too.
        out.resize_uninitialized(0);
        return 0;
    }
    // The masks pointer may be null because AppendHandlesCallback does not touch it.
    TransformChangeAppendTarget target{out.data(), nullptr, {0}};
    GetChangedTransforms(systems, &AppendHandlesCallback, &target);
    const int64_t count = target.count.load(std::memory_order_relaxed);
    out.resize_uninitialized(static_cast<size_t>(count));
    return static_cast<int32_t>(count);
}

int32_t TransformChangeDispatch::GetChangedTransformHandlesAndMasks(uint64_t systems,
    dynamic_array<TransformHandle>& handles, dynamic_array<uint64_t>& masks)
{
    const size_t bound = CountCollectableTransforms(*this, systems);
    // Both arrays must reach the bound before anything is collected, since a collection clears the
    // slots and a failure after that would lose changes.
    if ((handles.size() < bound && !handles.resize_uninitialized(bound))
        || (masks.size() < bound && !masks.resize_uninitialized(bound)))
    {
        // As above; one array may already have grown, over elements that were never written.
        handles.resize_uninitialized(0);
        masks.resize_uninitialized(0);
        return 0;
    }
    TransformChangeAppendTarget target{handles.data(), masks.data(), {0}};
    GetChangedTransforms(systems, &AppendHandlesAndMasksCallback, &target);
    const int64_t count = target.count.load(std::memory_order_relaxed);
    // Cuts both arrays to the entries actually written; those between the count and the bound were
    // never filled.
    handles.resize_uninitialized(static_cast<size_t>(count));
    masks.resize_uninitialized(static_cast<size_t>(count));
    return static_cast<int32_t>(count);
}

bool TransformChangeDispatch::DiscardChanges(uint64_t systems)
{
    // Reuses the full collection, so the slots are cleared exactly as for a reader. The result is
    // true if at least one slot held a change; a system that is merely pending does not suffice.
    std::atomic<int64_t> batches{0};
    GetChangedTransforms(systems, &CountBatchCallback, &batches);
    return batches.load(std::memory_order_relaxed) != 0;
}
