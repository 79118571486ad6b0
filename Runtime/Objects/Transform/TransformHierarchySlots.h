#pragma once
// The only routines that edit a TransformHierarchy block's structure: making and freeing blocks,
// copying a subtree into another block, relinking chains of slots, keeping subtree sizes, the
// transform type of a slot, converting a world pose into a slot's local pose, and the changed bits
// of one slot. None sends a message or a notification: the callers do. Main thread, unlocked,
// except the pure reads (the type and the world-to-local conversion), which may run wherever the
// block is not being written.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

struct TransformHierarchy;
struct Vector3f;
struct Quaternionf;
class Matrix3x3f;

// Blocks.

/// One allocation under `label` with `capacity` slots (at least 1), every slot free and chained in
/// slot order, not queued, no changes, the change dispatch's kind masks copied.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelIdentifier label);
/// Takes the block out of the change dispatch's queue and frees it; null is ignored.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

// Copies between blocks. Per slot: pose, type, subtree size, Transform and change-message bit are
// copied and the pending flags cleared. With `reset` the copy is changed and interested for exactly
// `systems` and has no hierarchy interest; without it, it keeps its source's bits, gains the bits
// of `systems` it was interested in, and the destination's changedSystemsUnion gains its changes.
// parentIndex is left to the caller (RelinkHierarchySlots), as is pointing the Transforms at it.

/// Copies the subtree at `sourceSlot`, depth first, into as many slots taken in order from the
/// destination's free chain, which must have enough; cuts them off the chain and answers the first
/// and last of them (already chained depth first). The source is unchanged.
void MoveSubtreeToHierarchy(const TransformHierarchy& source, int32_t sourceSlot, TransformHierarchy& destination,
    int32_t& outFirst, int32_t& outLast, uint64_t systems, bool reset);
/// Copies the subtree at `sourceSlot` into slots 0 .. n-1 of a block fresh from
/// CreateTransformHierarchy with at least n slots; slot numbers follow the chain afterwards.
void CopySubtreeToNewHierarchy(const TransformHierarchy& source, int32_t sourceSlot, TransformHierarchy& destination,
    uint64_t systems, bool reset);

// Chain edits.

/// Inserts the chain first .. last right after `slot`.
void LinkChainAfter(TransformHierarchy& hierarchy, int32_t slot, int32_t first, int32_t last);
/// Takes first .. last out of its chain; `first` always has a predecessor.
void UnlinkChain(TransformHierarchy& hierarchy, int32_t first, int32_t last);
/// The slots after `slot` become the free chain and `slot` ends its chain.
void TakeFreeChainAfter(TransformHierarchy& hierarchy, int32_t slot);
/// Puts first .. last in front of the free chain.
void ReturnChainToFreeList(TransformHierarchy& hierarchy, int32_t first, int32_t last);
/// Adds `delta` to the subtree size of `slot` and of every ancestor.
void AddToSubtreeSizes(TransformHierarchy& hierarchy, int32_t slot, int32_t delta);

// World pose.

/// Converts a world position and rotation into the local space of `slot` (applying every level
/// from the root down to the slot itself).
void WorldToLocalPositionAndRotation(const TransformHierarchy& hierarchy, int32_t slot, Vector3f& position,
    Quaternionf& rotation);
/// Writes the slot's local pose so that it has the world position, rotation and
/// rotation-and-scale matrix under its current parents, flagging what changed. True when
/// anything changed. Nothing is queued or sent.
bool RestoreWorldPose(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& worldPosition,
    const Quaternionf& worldRotation, const Matrix3x3f& worldRotationAndScale);

// Changed bits.

/// `set` ORs `bits` into the slot's changedSystems and changedSystemsUnion; clearing removes them
/// from the slot only.
void SetChangedBits(TransformHierarchy& hierarchy, int32_t slot, uint64_t bits, bool set);

// Transform type.

/// The TransformTypeBits of the slot's own scale.
int32_t ComputeLocalTransformType(const TransformHierarchy& hierarchy, int32_t slot);
/// Stores ComputeLocalTransformType in the slot's transformType.
void UpdateTransformType(TransformHierarchy& hierarchy, int32_t slot);
/// Writes the slot's local pose, then its type; records no change.
void SetLocalTRSAndType(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& position,
    const Quaternionf& rotation, const Vector3f& scale);
/// The type in world space: the slot's bits combined with every ancestor's.
int32_t ComputeTransformType(const TransformHierarchy& hierarchy, int32_t slot);
