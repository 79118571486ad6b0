#pragma once
// The block of one transform tree: a header and parallel per-slot arrays carved out of one
// allocation under the block's label (header first, then the arrays in the order below). The
// tree's root Transform owns the block and occupies slot 0.
//
// Two chains run through nextIndex/prevIndex: the used slots from slot 0 in depth-first order (a
// parent before its children, children in sibling order), so a subtree is its slot followed by
// the next subtreeSize - 1 slots of the chain; and the free slots from freeHead. Every slot is on
// exactly one of them. Right after a block is built or copied whole, slot numbers follow the
// chain; later edits keep the chain depth first but may leave slot numbers out of order.
//
// No lock guards a block: structural edits, messages and queueing are main-thread work; the
// slot-level writes touch only their slot's pose, type, pending flags and change bits.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class Transform;

/// A slot's local pose; 16-byte aligned so that each part loads as one 4-float vector.
struct alignas(16) TransformTRS
{
    Vector3f position;
    /// Ignored.
    float positionW;
    Quaternionf rotation;
    Vector3f scale;
    /// Ignored.
    float scaleW;
};
static_assert(sizeof(TransformTRS) == 48, "a slot's local pose is three 4-float vectors");

struct TransformHierarchy
{
    /// Slots of every array.
    uint32_t capacity;
    /// First slot of the free chain, -1 when none is free.
    int32_t freeHead;
    /// Position in the change dispatch's queue; -1 when not queued (-2 while a collection keeps it).
    int32_t dispatchQueueIndex;
    /// OR of every changedSystems bit set since the dispatch last cleared it.
    uint64_t changedSystemsUnion;
    /// The change dispatch's systems of the position, rotation and scale kinds, copied when the
    /// block is made (refreshed when a system's interest changes).
    uint64_t positionKindSystems;
    uint64_t rotationKindSystems;
    uint64_t scaleKindSystems;
    /// The label of the block: its root Transform's label.
    MemLabelIdentifier memLabel;

    /// Local position, rotation and scale.
    TransformTRS* localTRS;
    /// Slot of the parent; -1 for slot 0.
    int32_t* parentIndex;
    /// Transforms in the subtree rooted at the slot, the slot itself included.
    int32_t* subtreeSize;
    /// (capacity + 31) / 32 words; bit s is set when slot s's GameObject answers OnTransformChanged.
    uint32_t* changeMessageBits;
    /// The Transform in the slot.
    Transform** transformObjects;
    /// TransformChangeFlags gathered since OnTransformChanged was last delivered for the slot.
    uint8_t* pendingChangeFlags;
    /// TransformTypeBits of the slot's own local scale.
    int32_t* transformType;
    /// Change-dispatch systems for which the slot changed.
    uint64_t* changedSystems;
    /// Change-dispatch systems that watch the slot.
    uint64_t* interestedSystems;
    /// Hierarchy-change-dispatch systems (bits 0 to 30) that watch the slot.
    uint32_t* hierarchyInterest;
    /// Next slot in depth-first order, or in the free chain; -1 at the end.
    int32_t* nextIndex;
    /// Previous slot in depth-first order, or in the free chain; -1 at the start.
    int32_t* prevIndex;

    bool GetChangeMessageBit(int32_t slot) const { return (changeMessageBits[slot >> 5] >> (slot & 31) & 1u) != 0; }
    void SetChangeMessageBit(int32_t slot, bool value)
    {
        const uint32_t bit = 1u << (slot & 31);
        changeMessageBits[slot >> 5] = value ? (changeMessageBits[slot >> 5] | bit) : (changeMessageBits[slot >> 5] & ~bit);
    }
    /// The number of transforms of the tree.
    int32_t GetTransformCount() const { return subtreeSize[0]; }
};
