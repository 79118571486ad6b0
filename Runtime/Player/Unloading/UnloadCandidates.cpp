#include "Runtime/Player/Unloading/UnloadCandidates.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"

namespace
{
constexpr int32_t kUnloadMapEmptyKey = -1;
constexpr int32_t kUnloadMapDeletedKey = -2;
} // namespace

UnloadCandidateMap::~UnloadCandidateMap()
{
    FreeMemory(m_Buckets, kMemTempAlloc);
}

void UnloadCandidateMap::Build(const UnloadCandidateList& candidates)
{
    FreeMemory(m_Buckets, kMemTempAlloc);
    uint32_t bucketCount = kMinimumMapBucketCount;
    while (uint64_t(candidates.size()) * 2 >= bucketCount / 2)
        bucketCount *= 2;
    m_Buckets = static_cast<Bucket*>(AllocateMemory(sizeof(Bucket) * bucketCount, alignof(Bucket), kMemTempAlloc));
    m_Mask = bucketCount - 1;
    for (uint32_t index = 0; index < bucketCount; ++index)
        m_Buckets[index] = Bucket{kUnloadMapEmptyKey, 0};

    for (size_t index = 0; index < candidates.size(); ++index)
    {
        const UnloadCandidate& candidate = candidates[index];
        if (candidate.marked)
            continue;
        const int32_t key = candidate.object->GetInstanceID();
        // The map never holds an ID twice: the instance-ID map gave each object once.
        uint32_t bucket = JenkinsHash32(uint32_t(key)) & m_Mask;
        for (uint32_t step = 1; m_Buckets[bucket].key != kUnloadMapEmptyKey; ++step)
            bucket = (bucket + step) & m_Mask;
        m_Buckets[bucket] = Bucket{key, uint32_t(index)};
    }
}

int64_t UnloadCandidateMap::Find(int32_t instanceID) const
{
    if (m_Buckets == nullptr || instanceID == kUnloadMapEmptyKey || instanceID == kUnloadMapDeletedKey)
        return -1;
    uint32_t bucket = JenkinsHash32(uint32_t(instanceID)) & m_Mask;
    for (uint32_t step = 1; step <= m_Mask + 1; ++step)
    {
        const Bucket& entry = m_Buckets[bucket];
        if (entry.key == instanceID)
            return entry.index;
        if (entry.key == kUnloadMapEmptyKey)
            return -1;
        bucket = (bucket + step) & m_Mask;
    }
    return -1;
}
