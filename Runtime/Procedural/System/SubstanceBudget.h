#pragma once
// The kit's memory budget per handle holder: the computing budget of the holder that owns it, the
// idle budget of every other, the processors the kit may use, and the escalation when a
// computation runs out. Processing thread only, except the owner's atomic exchanges.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

class SubstanceHandleHolder;

/// Bytes of a budget index: 0 128 MiB, 1 256 MiB, 2 512 MiB, 3 0 (unlimited), any other 1.
uint64_t CacheSizeToBudget(int32_t index);

/// The kit's resource record: byte 4 + i is 1 when processor i may be used (usage 1: all but the
/// first; usage 2: from half the processors on) and 9 otherwise; the budget at byte 72.
KitResourceSettings MakeKitResourceSettings(int32_t processors, int32_t processorUsage, uint64_t budget);

class SubstanceBudget
{
public:
    using ProcessorCountFunction = int32_t (*)();
    using StartFunction = int32_t (*)(KitHandle* handle, uint32_t flags);

    /// The script's "substanceProcessorUsage" (0 to 3).
    std::atomic<int32_t> m_ProcessorUsage{0};
    /// The processors counted for the record; the tests give a fixed count.
    ProcessorCountFunction m_ProcessorCount;
    /// Runs a computation so a new budget takes effect (the kit's KitStart unless a test counts it).
    StartFunction m_Start;

    SubstanceBudget();

    /// Applies the holder's computing budget (useLevel) or its idle budget, after raising its level
    /// by one when escalating; without escalation runs the kit once so the budget takes effect.
    /// Logs "Failed to set substance memory budget" / "Failed to update substance memory budget".
    void SetMemoryBudget(SubstanceHandleHolder* holder, bool useLevel, bool escalate);
    /// Before a computation: the previous owner (another handle) back to its idle budget, then this
    /// holder's computing budget, and this holder becomes the owner.
    void SetBudgetOwner(SubstanceHandleHolder* holder);
    /// The kit's budget callback during a computation of `current`'s handle: one level more, up to 3.
    void OnBudgetExceeded(SubstanceHandleHolder* current);
    /// A holder going away stops being the owner.
    void ForgetOwner(SubstanceHandleHolder* holder);
    SubstanceHandleHolder* GetBudgetOwner() const { return m_BudgetOwner.load(std::memory_order_acquire); }

private:
    std::atomic<SubstanceHandleHolder*> m_BudgetOwner{nullptr};
    /// Held while the previous owner is given its idle budget and while a going holder is
    /// forgotten: without it the last release on the main thread could free the previous owner
    /// between the processing thread's taking it and its use.
    Mutex m_OwnerLock;
};
