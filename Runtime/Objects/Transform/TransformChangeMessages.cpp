// Recording a change in a subtree's slots and delivering OnTransformChanged for it.
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

void FlagSubtreeChanged(TransformHierarchy& hierarchy, int32_t slot, uint64_t systems)
{
    const int32_t count = hierarchy.subtreeSize[slot];
    uint64_t flagged = 0;
    int32_t s = slot;
    for (int32_t i = 0; i < count; ++i, s = hierarchy.nextIndex[s])
    {
        const uint64_t bits = systems & hierarchy.interestedSystems[s];
        hierarchy.changedSystems[s] |= bits;
        flagged |= bits;
    }
    hierarchy.changedSystemsUnion |= flagged;
}

namespace
{
struct ChangeMessageRecord
{
    // By ID: a receiver may destroy any transform of the subtree before its turn comes.
    int32_t transformID;
    int32_t flags;
};

// Subtrees up to this size keep their records on the stack.
constexpr int32_t kStackChangeRecords = 124;
} // namespace

bool SendTransformChangedMessages(TransformHierarchy& hierarchy, int32_t slot, uint32_t flags)
{
    uint8_t* pending = hierarchy.pendingChangeFlags;
    pending[slot] = uint8_t(pending[slot] | (flags & kTransformChangePendingMask));

    // Descendants inherit their parent's flags (parents come first in the chain, so theirs are
    // already final); one that had none of its own is marked as changed through an ancestor.
    const int32_t count = hierarchy.subtreeSize[slot];
    int32_t d = hierarchy.nextIndex[slot];
    for (int32_t i = 1; i < count; ++i, d = hierarchy.nextIndex[d])
    {
        const uint32_t own = pending[d];
        const uint32_t inherited = pending[hierarchy.parentIndex[d]];
        pending[d] = uint8_t(own == 0 ? (own | inherited | kTransformChangedThroughAncestor | kTransformPositionChanged)
                                      : ((own | inherited | kTransformPositionChanged) & ~kTransformChangedThroughAncestor));
    }

    ChangeMessageRecord stackRecords[kStackChangeRecords];
    ChangeMessageRecord* records = stackRecords;
    if (count > kStackChangeRecords)
        records = static_cast<ChangeMessageRecord*>(
            AllocateMemory(sizeof(ChangeMessageRecord) * size_t(count), 8, kMemTempAlloc));
    int32_t recorded = 0;
    d = slot;
    for (int32_t i = 0; i < count; ++i, d = hierarchy.nextIndex[d])
    {
        if (hierarchy.GetChangeMessageBit(d))
            records[recorded++] =
                ChangeMessageRecord{hierarchy.transformObjects[d]->GetInstanceID(), int32_t(pending[d] | flags)};
        pending[d] = 0;
    }

    // The receivers may edit the tree or destroy parts of it (the block too); everything they need
    // was gathered above, and a transform destroyed meanwhile hears nothing.
    for (int32_t i = 0; i < recorded; ++i)
    {
        const Transform* transform = FindLiveTransform(records[i].transformID);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        MessageData data = MessageData::Make(g_OnTransformChangedMessage.m_ParameterType, records[i].flags);
        gameObject->SendMessageToComponents(g_OnTransformChangedMessage, data);
    }
    if (records != stackRecords)
        FreeMemory(records, kMemTempAlloc);
    return recorded != 0;
}

namespace
{
// A subtree in which no Transform answers change messages runs no receiver while it is delivered,
// so nothing can edit or destroy it under the walk: its flagged slots are delivered as they are met,
// without finding each one again by ID. False, with nothing done, when a receiver is there.
bool DeliverWithoutReceivers(TransformHierarchy& block, int32_t slot, uint32_t added)
{
    const int32_t count = block.subtreeSize[slot];
    int32_t s = slot;
    for (int32_t i = 0; i < count; ++i, s = block.nextIndex[s])
        if (block.GetChangeMessageBit(s))
            return false;
    s = slot;
    for (int32_t walked = 0; walked < count;)
    {
        const uint32_t pendingFlags = block.pendingChangeFlags[s];
        if (pendingFlags == 0)
        {
            s = block.nextIndex[s];
            ++walked;
            continue;
        }
        // The delivery covers the flagged slot's whole subtree (and clears it), so the walk goes on
        // after it.
        const int32_t flaggedSlot = s;
        const int32_t covered = block.subtreeSize[s];
        for (int32_t i = 0; i < covered; ++i)
            s = block.nextIndex[s];
        walked += covered;
        SendTransformChangedMessages(block, flaggedSlot, pendingFlags | added);
    }
    return true;
}
} // namespace

void Transform::DeliverPendingChanges()
{
    DeliverPendingChangesWithFlags(0);
}

void Transform::DeliverPendingChangesWithFlags(uint32_t extraFlags)
{
    EnsureTransformHierarchy(*this);
    QueueForDispatch();
    const uint32_t added = extraFlags & 0x3C0u;
    if (DeliverWithoutReceivers(*hierarchy, hierarchyIndex, added))
        return;
    // The flagged subtrees are gathered first, by ID: each delivery may reach a script that edits
    // or destroys the tree, this transform and its block included.
    dynamic_array<int32_t> flagged(kMemTempAlloc);
    {
        const TransformHierarchy& block = *hierarchy;
        const int32_t count = block.subtreeSize[hierarchyIndex];
        int32_t s = hierarchyIndex;
        for (int32_t walked = 0; walked < count;)
        {
            if (block.pendingChangeFlags[s] == 0)
            {
                s = block.nextIndex[s];
                ++walked;
                continue;
            }
            // The delivery covers the flagged slot's whole subtree, so the walk goes on after it.
            flagged.push_back(block.transformObjects[s]->GetInstanceID());
            const int32_t covered = block.subtreeSize[s];
            for (int32_t i = 0; i < covered; ++i)
                s = block.nextIndex[s];
            walked += covered;
        }
    }
    for (const int32_t id : flagged)
    {
        Transform* transform = FindLiveTransform(id);
        if (transform == nullptr || transform->hierarchy == nullptr)
            continue;
        TransformHierarchy& block = *transform->hierarchy;
        const uint32_t pendingFlags = block.pendingChangeFlags[transform->hierarchyIndex];
        if (pendingFlags != 0)
            SendTransformChangedMessages(block, transform->hierarchyIndex, pendingFlags | added);
    }
}
