#pragma once
// Dependency collection: every object reachable from an object through references whose
// accumulated meta flags carry kTransferMetaFollowedReference. Objects are found (or loaded) and
// walked through ObjectReferenceServices. The set both collects and stops cycles, so each object
// is walked once; the walk keeps its pending objects in a work list, so a long chain of
// references costs memory, never stack. The calling thread; loads take the manager's own locks.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/InstanceIDSet.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"

/// Adds the object of `instanceID` and everything reachable from it through followed references
/// to `collected`. An ID of 0, or one whose object neither exists nor loads, adds nothing.
void CollectDependencies(int32_t instanceID, InstanceIDSet& collected);

/// The remap callback of a collection: it answers every ID unchanged and queues each newly found
/// object behind a followed reference for walking.
class DependencyCollector final : public RemapFunctor
{
public:
    /// Collects into `collected` (borrowed) and queues on `pending` (borrowed).
    DependencyCollector(InstanceIDSet& collected, dynamic_array<int32_t>& pending)
        : m_Collected(collected), m_Pending(pending)
    {
    }

    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override;

private:
    InstanceIDSet& m_Collected;
    dynamic_array<int32_t>& m_Pending;
};
