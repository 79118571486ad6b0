/*
 * Manages the life of a counted point block: creation with one reference, destruction by the last
 * release, and a private copy for a holder about to write while others still read.
 */
#include "Runtime/Rendering/Lines/TrailPointsBlock.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kTrailPointsBlockAlignment = 16;
} // namespace

TrailPointsBlock* TrailPointsBlock::Create(MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(TrailPointsBlock), kTrailPointsBlockAlignment, label);
    return new (memory) TrailPointsBlock(label);
}

void TrailPointsBlock::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label lives inside the block, so it is copied out before the destructor ends the block's
    // life.
    const MemLabelIdentifier label = m_MemLabel;
    this->~TrailPointsBlock();
    FreeMemory(this, label);
}

TrailPointsBlock& MakeTrailPointsUnique(TrailPointsBlock*& slot)
{
    TrailPointsBlock* shared = slot;
    // The acquire load pairs with the decrement in Release: a count of 1 means former holders have
    // finished with the slots.
    if (shared->m_RefCount.load(std::memory_order_acquire) == 1)
        return *shared;
    TrailPointsBlock* copy = TrailPointsBlock::Create(shared->m_MemLabel);
    copy->slots.resize_uninitialized(shared->slots.size());
    if (!shared->slots.empty())
        std::memcpy(static_cast<void*>(copy->slots.data()), shared->slots.data(), sizeof(TrailPoint) * shared->slots.size());
    slot = copy;
    shared->Release();
    return *copy;
}
