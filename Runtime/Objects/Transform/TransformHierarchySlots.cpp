/*
 * Keeps a transform tree inside one allocated block, as parallel arrays whose slots are strung on
 * a used chain and a free chain. A new block starts with every slot free; a copy fills slots from
 * the head of the free chain and then cuts them off it, and the chain edits splice such runs in,
 * take them out or give them back. Chains, parentIndex and subtreeSize are edited separately, so a
 * caller must bring all three into agreement. The pose routines walk parentIndex, convert world
 * values to local ones, and record changes in the slots for the change dispatch.
 */
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/BatchAllocator.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"
#include "Runtime/Objects/Transform/TransformTypeBits.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelIdentifier label)
{
    // Every block has at least one slot: the chain set-up below writes the last slot.
    if (capacity == 0)
        capacity = 1;
    const size_t n = capacity;
    // Rounded up to whole words: 32 slots need 1 word, 33 need 2.
    const size_t messageWords = (n + 31) / 32;
    TransformHierarchy* hierarchy = nullptr;
    BatchAllocator batch;
    batch.Allocate(hierarchy, 1);
    const auto field = [&batch](size_t offset, size_t elementSize, size_t count, size_t alignment) {
        batch.AllocateField(offset, 0, elementSize, count, alignment);
    };
    field(offsetof(TransformHierarchy, localTRS), sizeof(TransformTRS), n, alignof(TransformTRS));
    field(offsetof(TransformHierarchy, parentIndex), sizeof(int32_t), n, alignof(int32_t));
    field(offsetof(TransformHierarchy, subtreeSize), sizeof(int32_t), n, alignof(int32_t));
    field(offsetof(TransformHierarchy, changeMessageBits), sizeof(uint32_t), messageWords, alignof(uint32_t));
    field(offsetof(TransformHierarchy, transformObjects), sizeof(Transform*), n, alignof(Transform*));
    field(offsetof(TransformHierarchy, pendingChangeFlags), sizeof(uint8_t), n, alignof(uint8_t));
    field(offsetof(TransformHierarchy, transformType), sizeof(int32_t), n, alignof(int32_t));
    field(offsetof(TransformHierarchy, changedSystems), sizeof(uint64_t), n, alignof(uint64_t));
    field(offsetof(TransformHierarchy, interestedSystems), sizeof(uint64_t), n, alignof(uint64_t));
    field(offsetof(TransformHierarchy, hierarchyInterest), sizeof(uint32_t), n, alignof(uint32_t));
    field(offsetof(TransformHierarchy, nextIndex), sizeof(int32_t), n, alignof(int32_t));
    field(offsetof(TransformHierarchy, prevIndex), sizeof(int32_t), n, alignof(int32_t));
    // The header and array pointers are usable only after the commit, so nothing is written
    // through them before this test, and a failed allocation returns with nothing to undo.
    if (batch.Commit(label) == nullptr)
        return nullptr;

    hierarchy->capacity = capacity;
    hierarchy->freeHead = 0;
    hierarchy->dispatchQueueIndex = -1;
    hierarchy->changedSystemsUnion = 0;
    hierarchy->memLabel = label;
    const int32_t count = int32_t(capacity);
    for (int32_t slot = 0; slot < count; ++slot)
    {
        hierarchy->prevIndex[slot] = slot - 1;
        hierarchy->nextIndex[slot] = slot + 1;
    }
    // The loop gave the last slot a successor past the arrays. With capacity 4 the finished links
    // are next 1, 2, 3, -1 and prev -1, 0, 1, 2.
    hierarchy->nextIndex[count - 1] = -1;
    // The bits of several slots share a word, so every word starts clear; the other arrays are
    // written whole when a slot is taken.
    std::memset(hierarchy->changeMessageBits, 0, messageWords * sizeof(uint32_t));
    // RestoreWorldPose builds its change bits from these masks, so they must be filled before the
    // block is handed out.
    GetTransformChangeDispatch()->CopyKindSystems(hierarchy);
    return hierarchy;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // Must come before the free, or the dispatch's queue could keep a pointer to released memory.
    GetTransformChangeDispatch()->RemoveHierarchy(hierarchy);
    FreeMemory(hierarchy, hierarchy->memLabel);
}

namespace
{
// The per-slot step shared by both copies.
void CopySlot(const TransformHierarchy& source, int32_t s, TransformHierarchy& destination, int32_t d,
    uint64_t systems, bool reset)
{
    destination.localTRS[d] = source.localTRS[s];
    destination.transformType[d] = source.transformType[s];
    // A size counts transforms within the subtree, so it holds in either block. parentIndex holds
    // slot numbers, which differ between blocks, and so is not copied.
    destination.subtreeSize[d] = source.subtreeSize[s];
    destination.transformObjects[d] = source.transformObjects[s];
    destination.SetChangeMessageBit(d, source.GetChangeMessageBit(s));
    destination.pendingChangeFlags[d] = 0;
    if (reset)
    {
        destination.changedSystems[d] = systems;
        destination.interestedSystems[d] = systems;
        destination.hierarchyInterest[d] = 0;
    }
    else
    {
        // Changes not yet collected survive, and new ones are added only for watching systems.
        // With systems 0110, interest 0011 and earlier changes 1000, the result is 1010.
        const uint64_t changed = (systems & source.interestedSystems[s]) | source.changedSystems[s];
        destination.changedSystems[d] = changed;
        destination.interestedSystems[d] = source.interestedSystems[s];
        destination.hierarchyInterest[d] = source.hierarchyInterest[s];
        destination.changedSystemsUnion |= changed;
    }
}
} // namespace

void MoveSubtreeToHierarchy(const TransformHierarchy& source, int32_t sourceSlot, TransformHierarchy& destination,
    int32_t& outFirst, int32_t& outLast, uint64_t systems, bool reset)
{
    const int32_t count = source.subtreeSize[sourceSlot];
    int32_t s = sourceSlot;
    int32_t d = destination.freeHead;
    outFirst = d;
    // The exit sits between the copy and the advance, so d still names the last filled slot
    // afterwards. For 3 transforms there are 3 copies and 2 advances. The count is at least 1, as
    // a size includes its own slot.
    for (int32_t i = 0;; ++i)
    {
        QUELT_ASSERT(d != -1, "the destination block was not grown to hold the moved subtree");
        CopySlot(source, s, destination, d, systems, reset);
        if (i + 1 == count)
            break;
        s = source.nextIndex[s];
        d = destination.nextIndex[d];
    }
    outLast = d;
    TakeFreeChainAfter(destination, d);
}

void CopySubtreeToNewHierarchy(const TransformHierarchy& source, int32_t sourceSlot, TransformHierarchy& destination,
    uint64_t systems, bool reset)
{
    const int32_t count = source.subtreeSize[sourceSlot];
    QUELT_ASSERT(uint32_t(count) <= destination.capacity, "the new block is smaller than the copied subtree");
    // In a fresh block slots follow the chain, so cutting after count - 1 takes exactly slots 0 to
    // count - 1. Copying 3 transforms into 8 slots leaves freeHead at 3; filling the block leaves
    // it at -1.
    TakeFreeChainAfter(destination, count - 1);
    int32_t s = sourceSlot;
    for (int32_t d = 0; d < count; ++d, s = source.nextIndex[s])
        CopySlot(source, s, destination, d, systems, reset);
}

// To keep the order depth first, slot must be the new parent itself or the last slot of the
// preceding sibling's subtree. Putting X, Y after A in A, B gives A, X, Y, B.
void LinkChainAfter(TransformHierarchy& hierarchy, int32_t slot, int32_t first, int32_t last)
{
    const int32_t next = hierarchy.nextIndex[slot];
    hierarchy.nextIndex[slot] = first;
    hierarchy.prevIndex[first] = slot;
    hierarchy.nextIndex[last] = next;
    if (next != -1)
        hierarchy.prevIndex[next] = last;
}

void UnlinkChain(TransformHierarchy& hierarchy, int32_t first, int32_t last)
{
    const int32_t previous = hierarchy.prevIndex[first];
    const int32_t next = hierarchy.nextIndex[last];
    // previous is used without a test, so the run must not begin at slot 0, which heads the used
    // chain.
    hierarchy.nextIndex[previous] = next;
    if (next != -1)
        hierarchy.prevIndex[next] = previous;
    hierarchy.prevIndex[first] = -1;
    hierarchy.nextIndex[last] = -1;
}

// The old freeHead is overwritten, so slot must lie on the free chain and the free slots up to it
// must be the ones being taken.
void TakeFreeChainAfter(TransformHierarchy& hierarchy, int32_t slot)
{
    const int32_t next = hierarchy.nextIndex[slot];
    hierarchy.freeHead = next;
    if (next != -1)
        hierarchy.prevIndex[next] = -1;
    hierarchy.nextIndex[slot] = -1;
}

// The run's outer links are overwritten without mending its old neighbours, so it has to be
// unlinked from the used chain first.
void ReturnChainToFreeList(TransformHierarchy& hierarchy, int32_t first, int32_t last)
{
    hierarchy.nextIndex[last] = hierarchy.freeHead;
    if (hierarchy.freeHead != -1)
        hierarchy.prevIndex[hierarchy.freeHead] = last;
    hierarchy.freeHead = first;
    hierarchy.prevIndex[first] = -1;
}

void AddToSubtreeSizes(TransformHierarchy& hierarchy, int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s != -1; s = hierarchy.parentIndex[s])
        hierarchy.subtreeSize[s] += delta;
}

void WorldToLocalPositionAndRotation(const TransformHierarchy& hierarchy, int32_t slot, Vector3f& position,
    Quaternionf& rotation)
{
    // Recursion over slot indices applies the levels from the root down; it is as deep as the tree.
    if (slot != 0)
        WorldToLocalPositionAndRotation(hierarchy, hierarchy.parentIndex[slot], position, rotation);
    const TransformTRS& trs = hierarchy.localTRS[slot];
    // position and rotation arrive here already in the parent's space. With an unrotated root at x
    // = 10, scale 2, and a child at x = 1, scale 1, world x = 14 becomes 2, then 1.
    position = InverseTransformPointByLevel(position, trs.position, trs.rotation, trs.scale);
    rotation = InverseTransformRotationByLevel(rotation, trs.rotation, trs.scale);
}

bool RestoreWorldPose(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& worldPosition,
    const Quaternionf& worldRotation, const Matrix3x3f& worldRotationAndScale)
{
    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    const int32_t parent = hierarchy.parentIndex[slot];
    // Slot 0 has parent -1, which must not be used as an index; its world pose is already its
    // local pose.
    if (slot != 0)
        WorldToLocalPositionAndRotation(hierarchy, parent, position, rotation);

    TransformTRS& trs = hierarchy.localTRS[slot];
    rotation = NormalizeTransformRotation(rotation);
    // trs refers to the stored pose, so both comparisons must precede the writes below.
    const bool rotationChanged = RotationDiffers(trs.rotation, rotation);
    const bool positionChanged = Vector3Differs(trs.position, position);
    trs.position = position;
    trs.rotation = rotation;
    // Turning a slot also moves its descendants, so position systems are flagged for either
    // change, rotation systems only for a turn.
    if (positionChanged || rotationChanged)
        FlagSubtreeChanged(hierarchy, slot,
            hierarchy.positionKindSystems | (rotationChanged ? hierarchy.rotationKindSystems : 0));

    // W⁻¹ = S⁻¹(parent)·R(parent)ᵀ · ... · S⁻¹(root)·R(root)ᵀ; the identity for the root.
    Matrix3x3f inverseParent = Matrix3x3f::identity;
    if (slot != 0)
    {
        for (int32_t a = parent; a != -1; a = hierarchy.parentIndex[a])
        {
            const TransformTRS& level = hierarchy.localTRS[a];
            // Transposing inverts a pure rotation only, so the scale is inverted separately and
            // applied after it.
            Matrix3x3f inverseLevel = QuaternionToMatrix(level.rotation).Transpose();
            Matrix3x3f reciprocalScale;
            reciprocalScale.SetScale(SafeScaleReciprocal(level.scale));
            inverseParent = inverseParent * (reciprocalScale * inverseLevel);
        }
    }
    const Matrix3x3f localScaleMatrix =
        QuaternionToMatrix(rotation).Transpose() * inverseParent * worldRotationAndScale;
    // Removing the parents and the slot's own rotation leaves its scale: a world scale of 6 under
    // a parent scale of 2 gives 3. Off-diagonal terms, such as skew from unevenly scaled parents,
    // cannot be stored in three components and are dropped.
    const Vector3f scale(localScaleMatrix.Get(0, 0), localScaleMatrix.Get(1, 1), localScaleMatrix.Get(2, 2));
    const bool scaleChanged = Vector3Differs(trs.scale, scale);
    if (scaleChanged)
    {
        trs.scale = scale;
        // The type is derived from the stored scale, so it is refreshed after the write. Rotation
        // systems are flagged as well because a negative scale mirrors the rotations below it.
        UpdateTransformType(hierarchy, slot);
        FlagSubtreeChanged(hierarchy, slot,
            hierarchy.positionKindSystems | hierarchy.rotationKindSystems | hierarchy.scaleKindSystems);
    }
    return positionChanged || rotationChanged || scaleChanged;
}

void SetChangedBits(TransformHierarchy& hierarchy, int32_t slot, uint64_t bits, bool set)
{
    if (set)
    {
        hierarchy.changedSystems[slot] |= bits;
        hierarchy.changedSystemsUnion |= bits;
    }
    else
    {
        // The union stays as it is, since another slot may still hold the same bit; it may
        // therefore contain bits that no slot has any more.
        hierarchy.changedSystems[slot] &= ~bits;
    }
}

int32_t ComputeLocalTransformType(const TransformHierarchy& hierarchy, int32_t slot)
{
    return ComputeTransformTypeOfScale(hierarchy.localTRS[slot].scale);
}

void UpdateTransformType(TransformHierarchy& hierarchy, int32_t slot)
{
    hierarchy.transformType[slot] = ComputeLocalTransformType(hierarchy, slot);
}

void SetLocalTRSAndType(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& position,
    const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& trs = hierarchy.localTRS[slot];
    trs.position = position;
    trs.positionW = 0.0f;
    trs.rotation = rotation;
    trs.scale = scale;
    trs.scaleW = 0.0f;
    // Has to follow the scale write, because the type is read back from the slot.
    UpdateTransformType(hierarchy, slot);
}

int32_t ComputeTransformType(const TransformHierarchy& hierarchy, int32_t slot)
{
    int32_t type = hierarchy.transformType[slot];
    // Reads the stored types, so each ancestor's must be current with its scale. The finishing
    // step runs once, after the root has been combined.
    for (int32_t a = hierarchy.parentIndex[slot]; a != -1; a = hierarchy.parentIndex[a])
        type = CombineTransformTypes(type, hierarchy.transformType[a]);
    return FinishTransformType(type);
}
