/*
 * Creates, frees and copies on write the counted block of a line's points. A block starts with one
 * reference for its creator, and a holder about to change the points first swaps a private copy
 * into its slot.
 */
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kPositionsBlockAlignment = 16;
} // namespace

LinePositionsBlock* LinePositionsBlock::Create(MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(LinePositionsBlock), kPositionsBlockAlignment, label);
    return new (memory) LinePositionsBlock(label);
}

void LinePositionsBlock::Release()
{
    // The release orders this holder's reads before the destroyer's frees.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Read now, because the destructor ends the member's lifetime before FreeMemory needs it.
    const MemLabelIdentifier label = m_MemLabel;
    this->~LinePositionsBlock();
    FreeMemory(this, label);
}

LinePositionsBlock& MakeLinePositionsUnique(LinePositionsBlock*& slot)
{
    LinePositionsBlock* shared = slot;
    // Acquire pairs with the release in Release, so a worker's last reads come before this
    // holder's writes.
    if (shared->m_RefCount.load(std::memory_order_acquire) == 1)
        return *shared;
    LinePositionsBlock* copy = LinePositionsBlock::Create(shared->m_MemLabel);
    // Exactly the points: resizing takes no more than is asked.
    copy->positions.resize_uninitialized(shared->positions.size());
    if (!shared->positions.empty())
        std::memcpy(copy->positions.data(), shared->positions.data(), sizeof(Vector3f) * shared->positions.size());
    slot = copy;
    shared->Release();
    return *copy;
}
