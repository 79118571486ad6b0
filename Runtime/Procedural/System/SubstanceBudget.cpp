/*
 * Moves the kit's memory budget between handle holders: the one about to compute gets its
 * computing budget, and the previous owner drops back to its idle one. SetBudgetOwner makes this
 * swap before a computation and OnBudgetExceeded raises the level during one; both go through
 * SetMemoryBudget, which builds the record and passes it to the kit. SetBudgetOwner and
 * ForgetOwner change the owner pointer under m_OwnerLock.
 */
#include "Runtime/Procedural/System/SubstanceBudget.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"

uint64_t CacheSizeToBudget(int32_t index)
{
    switch (index)
    {
        case 0: return 134217728u;
        case 1: return 268435456u;
        case 2: return 536870912u;
        case 3: return 0;
        default: return 1;
    }
}

KitResourceSettings MakeKitResourceSettings(int32_t processors, int32_t processorUsage, uint64_t budget)
{
    KitResourceSettings settings;
    const int32_t cpus = processors > 0 ? processors : 1;
    const int32_t half = cpus / 2 > 0 ? cpus / 2 : 1;
    for (int32_t i = 0; i < 32; ++i)
    {
        // With 8 processors and usage 2, half is 4, so entries 0 to 3 get 9 and entries 4 to 31
        // get 1.
        const bool use = (i >= half && processorUsage == 2) || (i > 0 && processorUsage == 1);
        settings.bytes[4 + i] = use ? 1 : 9;
    }
    std::memcpy(settings.bytes + 72, &budget, sizeof(budget));
    return settings;
}

SubstanceBudget::SubstanceBudget()
    // The processors this thread may run on: the kit's work stays within the player's mask.
    : m_ProcessorCount(&GetUsableProcessorCount), m_Start(&KitStart)
{
}

void SubstanceBudget::SetMemoryBudget(SubstanceHandleHolder* holder, bool useLevel, bool escalate)
{
    if (holder == nullptr)
        return;
    if (escalate)
        holder->m_BudgetLevel += 1;
    uint64_t budget;
    if (useLevel)
    {
        budget = CacheSizeToBudget(holder->m_BudgetLevel);
        // The idle value would starve a computation.
        if (budget == 1)
            budget = CacheSizeToBudget(0);
    }
    else
        budget = CacheSizeToBudget(holder->m_CacheSize);
    const KitResourceSettings settings = MakeKitResourceSettings(m_ProcessorCount(),
        m_ProcessorUsage.load(std::memory_order_relaxed), budget);
    if (KitSetResources(holder->m_KitHandle, 0, &settings, nullptr, 0) != kKitOk)
        ReportError("Failed to set substance memory budget");
    // An escalation arrives from the kit's callback while a computation is running, so none is
    // started for it.
    if (!escalate && m_Start(holder->m_KitHandle, 0) != kKitOk)
        ReportError("Failed to update substance memory budget");
}

void SubstanceBudget::SetBudgetOwner(SubstanceHandleHolder* holder)
{
    MutexAutoLock lock(m_OwnerLock);
    SubstanceHandleHolder* previous = m_BudgetOwner.exchange(nullptr, std::memory_order_acq_rel);
    if (previous != nullptr && previous->m_KitHandle != holder->m_KitHandle)
        SetMemoryBudget(previous, false, false);
    SetMemoryBudget(holder, true, false);
    m_BudgetOwner.exchange(holder, std::memory_order_acq_rel);
}

void SubstanceBudget::OnBudgetExceeded(SubstanceHandleHolder* current)
{
    // Level 3 is already unlimited. Raising it to 4 would select the idle value and so fall back
    // to 128 MiB.
    if (current != nullptr && current->m_BudgetLevel != 3)
        SetMemoryBudget(current, true, true);
}

void SubstanceBudget::ForgetOwner(SubstanceHandleHolder* holder)
{
    MutexAutoLock lock(m_OwnerLock);
    SubstanceHandleHolder* expected = holder;
    // The exchange succeeds only while this holder is the owner, so a newer owner stays in place.
    m_BudgetOwner.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
