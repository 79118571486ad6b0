#pragma once
// The process-wide registry through which engine systems learn which transforms changed since they
// last looked. A system registers for kinds of change (TransformChangeKind) and gets a bit 0-63;
// it declares its interest per transform; a change ORs the bits of the interested systems of the
// raised kinds into the slot's changedSystems and the block's changedSystemsUnion (the block code
// does that, FlagSubtreeChanged) and queues the block here. A collection walks the queued blocks
// in up to 16 jobs, reports the changed transforms in batches of at most 32 and clears what it
// reported.
//
// No lock: recording a change touches only its block, so writers on different blocks may record at
// the same time; registering, interest changes, queueing and collecting happen on one thread at a
// time, and nothing may change a transform or create, free or queue a block during a collection.
//
//     int32_t system = dispatch.RegisterSystem(kPositionChanged);
//     dispatch.SetSystemInterested(hierarchy, slot, system, true);
//     ...                                     // transforms change and queue their blocks
//     dispatch.GetChangedTransformHandles(system, changed);
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h" // the queue is a member

struct TransformHierarchy;
struct TransformHandle;
struct TransformChangeCollectJobData;

/// One batch of a collection: n (1 to 32) handles and their changed bits (the slot's changedSystems
/// restricted to the collected systems). jobIndex is 0 to the job count - 1; batches of different
/// jobs arrive at the same time on different threads.
using TransformChangeBatchCallback = void (*)(void* userData, int32_t jobIndex, const TransformHandle* handles,
    const uint64_t* masks, int32_t count);
/// Called once when a collection is over.
using TransformChangeDoneCallback = void (*)(void* userData);

class TransformChangeDispatch
{
public:
    /// Systems the registry holds.
    static constexpr int32_t kMaxSystems = 64;
    /// Jobs one collection runs at most.
    static constexpr int32_t kMaxCollectJobs = 16;
    /// Entries one batch holds at most.
    static constexpr int32_t kMaxBatchEntries = 32;
    /// dispatchQueueIndex of a block that is not queued.
    static constexpr int32_t kNotQueued = -1;
    /// dispatchQueueIndex of a block that a running collection keeps in the queue.
    static constexpr int32_t kKeptByCollection = -2;
    /// Queued blocks each job of a collection gets at least, unless set otherwise. Waking workers
    /// costs tens of microseconds, while one block's walk and its collector's work cost well
    /// under one: a collection goes wide only when its queue is long enough to repay that.
    static constexpr int32_t kDefaultMinimumBlocksPerJob = 256;

    /// Everything zero, an empty queue under "DynamicArray".
    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    /// Takes the lowest free system bit for the kind set and returns it; -1 with an error when all
    /// 64 are taken. Main thread.
    int32_t RegisterSystem(int32_t kinds);
    /// Frees the system's bit and sets handle to -1; -1 is ignored. Slots and blocks keep the bit
    /// until they are rewritten. Main thread.
    void UnregisterSystem(int32_t& handle);
    /// The systems registered for any kind of the set. Any thread while nobody registers.
    uint64_t GetSystemsForKinds(int32_t kinds) const;

    /// Whether the system watches the slot.
    static bool IsSystemInterested(const TransformHierarchy* hierarchy, uint32_t slot, int32_t system);
    /// Refreshes the block's kind copies, then sets or clears the system's interest in the slot
    /// (clearing also drops a pending change of that system there). Main thread.
    void SetSystemInterested(TransformHierarchy* hierarchy, uint32_t slot, int32_t system, bool interested) const;

    /// Adds the block's changes to the pending systems and appends it to the queue unless it is
    /// queued already or only unqueued systems changed in it. Main thread.
    void QueueHierarchy(TransformHierarchy* hierarchy);
    /// QueueHierarchy for the handle's block.
    void QueueTransform(const TransformHandle& handle);
    /// Takes a queued block out of the queue (the last entry fills its place). Before a block is freed.
    void RemoveHierarchy(TransformHierarchy* hierarchy);
    /// Copies the position, rotation and scale systems into the block's kind copies. When a block is made.
    void CopyKindSystems(TransformHierarchy* hierarchy) const;

    /// Reports every watched transform of the queued blocks whose changes include one of `systems`,
    /// clears those bits and drops blocks left without changes from the queue; calls `done` (may
    /// be null) at the end. Returns when every batch has been delivered. Main thread.
    void GetChangedTransforms(uint64_t systems, TransformChangeBatchCallback batch, void* userData,
        TransformChangeDoneCallback done = nullptr);
    /// Collects the changes of one system into `out` (grown, never shrunk, to the upper bound) and
    /// returns their count; out's size becomes that count. Main thread.
    int32_t GetChangedTransformHandles(int32_t system, dynamic_array<TransformHandle>& out);
    /// The same for a set of systems, with each handle's changed bits restricted to `systems`.
    int32_t GetChangedTransformHandlesAndMasks(uint64_t systems, dynamic_array<TransformHandle>& handles,
        dynamic_array<uint64_t>& masks);
    /// Collects and drops the changes of `systems`; whether there were any. For systems that must
    /// not see their own writes. Main thread.
    bool DiscardChanges(uint64_t systems);

    /// Sets the queued blocks each job of a collection gets at least (1 or more; 1 spreads even a
    /// short queue over the workers). Main thread, between collections.
    void SetMinimumBlocksPerJob(int32_t blocks) { minimumBlocksPerJob = blocks < 1 ? 1 : blocks; }
    int32_t GetMinimumBlocksPerJob() const { return minimumBlocksPerJob; }

    /// Sets the systems whose changes never queue a block nor keep it queued. Class initialisation.
    void SetUnqueuedSystems(uint64_t systems) { unqueuedSystems = systems; }
    uint64_t GetUnqueuedSystems() const { return unqueuedSystems; }
    /// Systems for which a queued block may hold changes.
    uint64_t GetPendingSystems() const { return pendingSystems; }
    /// System bits in use.
    uint64_t GetRegisteredSystems() const { return registeredSystems; }
    /// The queue of blocks with changes, in its current (unspecified) order.
    size_t GetQueuedHierarchyCount() const { return changedHierarchies.size(); }
    TransformHierarchy* GetQueuedHierarchy(size_t index) const { return changedHierarchies[index]; }

    /// The job of one range of a collection; `argument` is its {job data, job index} record.
    static void CollectChangesJob(void* argument);

private:
    uint64_t pendingSystems;
    dynamic_array<TransformHierarchy*> changedHierarchies;
    uint64_t kindSystems[7];
    uint64_t registeredSystems;
    uint64_t unqueuedSystems;
    int32_t minimumBlocksPerJob;
    // The shared block of a wide collection, made by the first one and kept for the next, so that
    // collections stop allocating once warm; null while a collection holds it (a nested one then
    // makes a block of its own).
    TransformChangeCollectJobData* keptJobData;
};

/// The process-wide dispatch: made by a runtime initialiser (order -2), null after its clean-up.
TransformChangeDispatch* GetTransformChangeDispatch();
