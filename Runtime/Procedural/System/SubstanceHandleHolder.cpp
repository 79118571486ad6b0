/*
 * Manages the life of a shared kit handle. Create makes a holder without references, and the last
 * Release tells the installed owner, gives up the handle, frees the linked binary if the holder
 * owns it, and then frees the holder itself. One global owner pointer serves every holder.
 */
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

namespace
{
std::atomic<SubstanceHolderOwner*> g_HolderOwner{nullptr};
}

void SetSubstanceHolderOwner(SubstanceHolderOwner* owner)
{
    g_HolderOwner.store(owner, std::memory_order_release);
}

SubstanceHolderOwner* GetSubstanceHolderOwner()
{
    return g_HolderOwner.load(std::memory_order_acquire);
}

SubstanceHandleHolder* SubstanceHandleHolder::Create()
{
    void* memory = AllocateMemory(sizeof(SubstanceHandleHolder), 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
    return memory != nullptr ? new (memory) SubstanceHandleHolder() : nullptr;
}

void SubstanceHandleHolder::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SubstanceHolderOwner* owner = g_HolderOwner.load(std::memory_order_acquire);
    // The owner must forget the holder before its handle and memory go, or it could still reach a
    // freed holder.
    if (owner != nullptr)
        owner->ForgetHolder(this);
    if (m_KitHandle != nullptr)
    {
        if (owner != nullptr)
            owner->ReleaseKitHandle(m_KitHandle);
        else
            KitReleaseHandle(m_KitHandle);
    }
    if (!m_BufferNotOwned && m_LinkedBuffer != nullptr)
        FreeMemory(const_cast<void*>(m_LinkedBuffer), kMemSubstance);
    this->~SubstanceHandleHolder();
    FreeMemory(this, kMemSubstance);
}

void SubstanceHandleHolder::SetCacheSize(int32_t cacheSize)
{
    m_CacheSize = cacheSize;
    switch (cacheSize)
    {
        // Idle size 0 (128 MiB) thus computes at level 1 (256 MiB).
        case 0: m_BudgetLevel = 1; break;
        case 1: m_BudgetLevel = 2; break;
        case 2:
        case 3: m_BudgetLevel = 3; break;
        default: m_BudgetLevel = 0; break;
    }
}
