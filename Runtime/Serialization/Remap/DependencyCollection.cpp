/*
 * Walks references with a work list: CollectDependencies takes an ID off the list and runs that
 * object's remap operation, whose transfer reports to DependencyCollector::Remap, which adds new
 * objects to both the set and the list.
 */
#include "Runtime/Serialization/Remap/DependencyCollection.h"

#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

int32_t DependencyCollector::Remap(int32_t instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kTransferMetaFollowedReference) == 0 || instanceID == 0)
        return instanceID;
    // The set is asked first, so an object already collected is not looked up or loaded again.
    if (m_Collected.count(instanceID) != 0 || !GetObjectReferenceServices().FindOrLoadObject(instanceID))
        return instanceID;
    m_Collected.insert(instanceID);
    m_Pending.push_back(instanceID);
    return instanceID;
}

void CollectDependencies(int32_t instanceID, InstanceIDSet& collected)
{
    if (instanceID == 0)
        return;
    const ObjectReferenceServices& services = GetObjectReferenceServices();
    // A start object already in the set ends the call without a walk.
    if (!services.FindOrLoadObject(instanceID) || !collected.insert(instanceID).second)
        return;
    // Newest first: the walk goes depth-first, as a recursive one would, without its stack.
    dynamic_array<int32_t> pending(kMemTempAlloc);
    pending.push_back(instanceID);
    DependencyCollector collector(collected, pending);
    PPtrRemapTransfer transfer;
    while (!pending.empty())
    {
        // Copied and popped before the walk, because Remap pushes onto this same array meanwhile.
        const int32_t next = pending.back();
        pending.pop_back();
        transfer.Init(kNoTransferOptions, false);
        transfer.SetRemapFunctor(&collector);
        services.RemapObjectReferences(next, transfer);
    }
}
