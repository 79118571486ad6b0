/*
 * Indexes the unmarked candidates by instance ID: Build inserts pointers into the list, and Find
 * subtracts the list's first element to answer an index.
 */
#include "Runtime/Player/Unloading/UnloadCandidates.h"

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/OpenAddressingMap.inl"

template class OpenAddressingMap<Int32MapKeyTraits, const UnloadCandidate>;

void UnloadCandidateMap::Build(const UnloadCandidateList& candidates)
{
    uint32_t bucketCount = kMinimumMapBucketCount;
    // Widened to 64 bits so that doubling cannot overflow. For 100 candidates, 256 buckets would
    // double to 512.
    while (uint64_t(candidates.size()) * 2 >= bucketCount / 2)
        bucketCount *= 2;
    m_Map.reset();
    m_Map.emplace(kMemTempAlloc, bucketCount, false);
    m_First = candidates.data();
    for (const UnloadCandidate& candidate : candidates)
    {
        if (!candidate.marked)
            m_Map->Insert(candidate.object->GetInstanceID(), &candidate);
    }
}

int64_t UnloadCandidateMap::Find(int32_t instanceID) const
{
    // Before Build, and for the map's two reserved keys, nothing is looked up.
    if (!m_Map || instanceID == Int32MapKeyTraits::EmptyKey() || instanceID == Int32MapKeyTraits::DeletedKey())
        return -1;
    const UnloadCandidate* candidate = m_Map->FindValue(instanceID);
    return candidate != nullptr ? int64_t(candidate - m_First) : -1;
}
