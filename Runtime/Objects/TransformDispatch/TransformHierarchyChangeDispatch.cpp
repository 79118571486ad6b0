/*
 * Delivers structural changes of a transform hierarchy to registered systems through batch
 * callbacks. The two dispatch methods gather the affected slots into a scratch array, along the
 * parent links or through the subtree, and hand it to Deliver. Deliver picks the systems whose
 * event set overlaps the event, filters the slots by each system's bit in hierarchyInterest and
 * calls back with handles. A system's index ties it all together: it is the position in
 * systemEntries, the bit in registeredSystems and the bit in the interest masks.
 */
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"

#include <bit>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
// An index outside 0-30 yields an empty mask instead of an undefined shift. A failed
// registration's -1 can therefore be passed on: setting interest changes nothing, the interest
// test is false and unregistering returns early.
uint32_t HierarchyChangeSystemBit(int32_t system)
{
    return (system >= 0 && system < TransformHierarchyChangeDispatch::kMaxSystems) ? (1u << system) : 0;
}

// Bits 0 to 30, 0x7FFFFFFF; bit 31 never belongs to a system.
constexpr uint32_t kAllHierarchyChangeSystems = (1u << TransformHierarchyChangeDispatch::kMaxSystems) - 1;

// A delivery's scratch array: on the stack up to kStackCandidates entries, else a temporary
// allocation; Get() is null when that allocation was refused.
template<class T>
class HierarchyChangeScratch
{
public:
    explicit HierarchyChangeScratch(int32_t count)
        : m_Data(count <= TransformHierarchyChangeDispatch::kStackCandidates
                ? m_Stack
                : static_cast<T*>(AllocateMemory(sizeof(T) * static_cast<size_t>(count), alignof(T), kMemTempAlloc)))
    {
    }
    ~HierarchyChangeScratch()
    {
        if (m_Data != m_Stack)
            FreeMemory(m_Data, kMemTempAlloc);
    }
    // m_Data may point into the object's own m_Stack, so a copy would refer to another object's
    // stack or free the same allocation twice.
    HierarchyChangeScratch(const HierarchyChangeScratch&) = delete;
    HierarchyChangeScratch& operator=(const HierarchyChangeScratch&) = delete;

    T* Get() { return m_Data; }

private:
    T m_Stack[TransformHierarchyChangeDispatch::kStackCandidates];
    T* m_Data;
};

LazyGlobalObjectSlot g_TransformHierarchyChangeDispatchSlot = {nullptr, kMemDefault, 16,
    "TransformHierarchyChangeDispatch"};
// Creation and destruction work on the same slot that GetTransformHierarchyChangeDispatch reads.
RegisterRuntimeInitializeAndCleanup g_TransformHierarchyChangeDispatchRegistration(
    &CreateLazyGlobalObject<TransformHierarchyChangeDispatch>,
    &DestroyLazyGlobalObject<TransformHierarchyChangeDispatch>, -2, &g_TransformHierarchyChangeDispatchSlot);
} // namespace

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch()
{
    return GetLazyGlobalObject<TransformHierarchyChangeDispatch>(g_TransformHierarchyChangeDispatchSlot);
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch() : registeredSystems(0), systemEntries{}
{
}

int32_t TransformHierarchyChangeDispatch::RegisterSystem(uint32_t events, TransformHierarchyChangeBatchCallback callback)
{
    // An entry counts as taken by its bit, so a registration with an empty event set cannot be
    // handed out a second time.
    const uint32_t freeEntries = ~registeredSystems & kAllHierarchyChangeSystems;
    if (freeEntries == 0)
    {
        ReportFixedPlace("TransformHierarchyChangeDispatch only supports up to 31 systems", kLogModeError);
        return -1;
    }
    // The lowest set bit is the lowest free index: with systems 0, 1 and 3 registered, the free
    // mask ends in 0100 and the result is 2.
    const int32_t system = std::countr_zero(freeEntries);
    systemEntries[system] = SystemEntry{events, callback};
    registeredSystems |= 1u << system;
    return system;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& handle)
{
    const uint32_t bit = HierarchyChangeSystemBit(handle);
    if (bit == 0)
        return;
    registeredSystems &= ~bit;
    systemEntries[handle] = SystemEntry{0, nullptr};
    // Reset last, because the index is still needed to clear the entry above.
    handle = -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy* hierarchy, uint32_t slot,
    int32_t system, bool interested)
{
    const uint32_t bit = HierarchyChangeSystemBit(system);
    if (interested)
        hierarchy->hierarchyInterest[slot] |= bit;
    else
        hierarchy->hierarchyInterest[slot] &= ~bit;
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(const TransformHierarchy* hierarchy, uint32_t slot,
    int32_t system)
{
    return (hierarchy->hierarchyInterest[slot] & HierarchyChangeSystemBit(system)) != 0;
}

void TransformHierarchyChangeDispatch::DispatchSelfAndAncestors(TransformHierarchy* hierarchy, int32_t slot,
    uint32_t events) const
{
    if (slot < 0)
        return;
    int32_t count = 0;
    // A first walk to the root only counts, so that the scratch array can be sized. For slot 7
    // under 3 under root 0 the count is 3 and the gathered order is 7, 3, 0.
    for (int32_t ancestor = slot; ancestor >= 0; ancestor = hierarchy->parentIndex[ancestor])
        ++count;
    HierarchyChangeScratch<int32_t> candidates(count);
    if (candidates.Get() == nullptr)
        return;
    int32_t gathered = 0;
    for (int32_t ancestor = slot; ancestor >= 0 && gathered < count; ancestor = hierarchy->parentIndex[ancestor])
        candidates.Get()[gathered++] = ancestor;
    Deliver(hierarchy, candidates.Get(), gathered, events);
}

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy* hierarchy, int32_t slot,
    uint32_t events) const
{
    if (slot < 0)
        return;
    // The subtree size includes the slot itself, so a leaf gives 1. It also ends the walk below,
    // since nextIndex can lead on past the subtree.
    const int32_t count = hierarchy->subtreeSize[slot];
    HierarchyChangeScratch<int32_t> candidates(count);
    if (candidates.Get() == nullptr)
        return;
    int32_t gathered = 0;
    for (int32_t next = slot; next >= 0 && gathered < count; next = hierarchy->nextIndex[next])
        candidates.Get()[gathered++] = next;
    Deliver(hierarchy, candidates.Get(), gathered, events);
}

void TransformHierarchyChangeDispatch::Deliver(TransformHierarchy* hierarchy, const int32_t* candidates,
    int32_t count, uint32_t events) const
{
    // Collects the matching systems first, so that nothing is allocated when no system wants the
    // event. The loop step clears the lowest set bit, which visits systems in ascending index
    // order.
    uint32_t matching = 0;
    for (uint32_t systems = registeredSystems; systems != 0; systems &= systems - 1)
    {
        const int32_t system = std::countr_zero(systems);
        if ((systemEntries[system].events & events) != 0 && systemEntries[system].callback != nullptr)
            matching |= 1u << system;
    }
    if (matching == 0 || count == 0)
        return;

    // One array serves all the systems in turn. A callback may use its handles only until it
    // returns, as the next system's batch overwrites them.
    HierarchyChangeScratch<TransformHandle> scratch(count);
    TransformHandle* handles = scratch.Get();
    if (handles == nullptr)
        return;
    for (; matching != 0; matching &= matching - 1)
    {
        const int32_t system = std::countr_zero(matching);
        const uint32_t bit = 1u << system;
        // An earlier callback may have unregistered this system.
        const SystemEntry entry = systemEntries[system];
        if ((entry.events & events) == 0 || entry.callback == nullptr)
            continue;
        int32_t watched = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            // Interest is read just before the system's own call, so a change made by an earlier
            // callback counts; the candidate slots stay those gathered before the first call.
            if ((hierarchy->hierarchyInterest[candidates[i]] & bit) != 0)
                handles[watched++] = TransformHandle{hierarchy, static_cast<uint32_t>(candidates[i])};
        }
        // Keeps the promise that a callback's count is at least 1.
        if (watched != 0)
            entry.callback(handles, watched);
    }
}
