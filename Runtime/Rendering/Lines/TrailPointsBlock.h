#pragma once
// A trail's recorded points in a counted block, copied on write like a line's points: the trail
// holds one reference and each pending geometry job another. The slots form a ring that the trail
// indexes (oldest at its tail, newest at its head); the block only holds them.
#include <atomic>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

/// A recorded world position and the game time it was recorded at.
struct TrailPoint
{
    Vector3f position;
    float time = 0.0f;
};

struct TrailPointsBlock
{
    /// An empty block with one reference, under `label` (its slots too), alignment 16.
    static TrailPointsBlock* Create(MemLabelIdentifier label);
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the one that reaches 0 frees the slots and the block.
    void Release();

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<TrailPoint> slots;

private:
    explicit TrailPointsBlock(MemLabelIdentifier label) : m_MemLabel(label), slots(label) {}
    ~TrailPointsBlock() = default;
};

/// Makes the block in `slot` private to its holder: a shared block is replaced by a copy of its
/// slots and the holder's reference to it dropped.
TrailPointsBlock& MakeTrailPointsUnique(TrailPointsBlock*& slot);
