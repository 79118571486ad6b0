#pragma once
// A line's points in a counted block, copied on write like the line settings: the renderer holds
// one reference and each pending geometry job another, so a job keeps reading the points it was
// scheduled with while the main thread gives the renderer a private copy to change. The count
// changes atomically (a worker may drop the last reference); all else is main-thread state.
#include <atomic>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

struct LinePositionsBlock
{
    /// An empty block with one reference, under `label` (its points too), alignment 16.
    static LinePositionsBlock* Create(MemLabelIdentifier label);
    /// One more holder (a job being scheduled).
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the one that reaches 0 frees the points and the block.
    void Release();

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<Vector3f> positions;

private:
    explicit LinePositionsBlock(MemLabelIdentifier label) : m_MemLabel(label), positions(label) {}
    ~LinePositionsBlock() = default;
};

/// Makes the block in `slot` private to its holder: a block held elsewhere too is replaced by a
/// copy of exactly its points (under the block's label) and the holder's reference to the shared
/// one dropped.
LinePositionsBlock& MakeLinePositionsUnique(LinePositionsBlock*& slot);
