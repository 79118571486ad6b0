#pragma once
// Tells engine systems at once that the structure of a transform hierarchy changed under transforms
// they watch (TransformHierarchyEvent): handles went stale, children changed, a subtree was
// re-parented or is about to be destroyed. A system registers for an event set and gets an index
// 0-30; it marks the transforms it watches in the blocks' hierarchyInterest; a delivery calls each
// matching system, in index order, with its watched transforms among the affected ones.
//
// Synchronous and unlocked: registering, interest changes and deliveries happen on the thread that
// edits the hierarchy, and the callbacks run there before the edit returns.
#include <cstdint>

struct TransformHierarchy;
struct TransformHandle;

/// The watched transforms among those an event concerns; count is at least 1.
using TransformHierarchyChangeBatchCallback = void (*)(const TransformHandle* handles, int32_t count);

class TransformHierarchyChangeDispatch
{
public:
    /// Systems the registry holds.
    static constexpr int32_t kMaxSystems = 31;
    /// Affected transforms gathered on the stack; more go to a temporary allocation.
    static constexpr int32_t kStackCandidates = 124;

    /// One system's registration; an entry whose event set is 0 is free.
    struct SystemEntry
    {
        uint32_t events;
        TransformHierarchyChangeBatchCallback callback;
    };

    /// Every entry free.
    TransformHierarchyChangeDispatch();

    /// Takes the lowest free entry for the event set and callback and returns its index; -1 with
    /// an error when all 31 are taken. The editing thread.
    int32_t RegisterSystem(uint32_t events, TransformHierarchyChangeBatchCallback callback);
    /// Frees the entry and sets handle to -1; -1 is ignored. Slots keep their interest bits.
    void UnregisterSystem(int32_t& handle);

    /// Sets or clears the system's bit in the slot's hierarchyInterest.
    static void SetSystemInterested(TransformHierarchy* hierarchy, uint32_t slot, int32_t system, bool interested);
    /// That bit.
    static bool IsSystemInterested(const TransformHierarchy* hierarchy, uint32_t slot, int32_t system);

    /// Delivers `events` for the slot and each of its ancestors, nearest first; slot -1 delivers nothing.
    void DispatchSelfAndAncestors(TransformHierarchy* hierarchy, int32_t slot, uint32_t events) const;
    /// Delivers `events` for the slot's subtree in depth-first order.
    void DispatchSubtree(TransformHierarchy* hierarchy, int32_t slot, uint32_t events) const;

    uint32_t GetRegisteredSystems() const { return registeredSystems; }

private:
    void Deliver(TransformHierarchy* hierarchy, const int32_t* candidates, int32_t count, uint32_t events) const;

    uint32_t registeredSystems;
    SystemEntry systemEntries[kMaxSystems];
};

/// The process-wide dispatch: made by a runtime initialiser (order -2), null after its clean-up.
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch();
