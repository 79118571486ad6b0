/*
 * Gives stored locations their instance IDs and translates back, either by arithmetic inside the
 * reserved block or through two hash tables that mirror each other. The block is tried first in
 * both directions, and its IDs never enter the tables. New IDs and new blocks both advance the
 * same highest ID, so neither reuses a number the other has taken. Code that changes one table
 * must change the other in the same call.
 */
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"

InstanceIDRemapper::InstanceIDRemapper() : m_LocationToID(kMemSerialization), m_IDToLocation(kMemSerialization)
{
}

bool InstanceIDRemapper::IsInBlockFile(const StoredObjectLocation& location) const
{
    // Only the local IDs the block was reserved for have block IDs; a larger one would land on
    // IDs handed out after the block.
    if (m_BlockFileIndex == -1 || location.serializedFileIndex != m_BlockFileIndex)
        return false;
    // Inverse of the ID formula: a block from 12 to 18 covers local IDs 0 to (18 - 12) / 2 = 3.
    const int64_t blockHighestLocalID = (int64_t(m_BlockLast) - int64_t(m_BlockFirst)) / 2;
    return location.localID >= 0 && location.localID <= blockHighestLocalID;
}

int32_t InstanceIDRemapper::GetOrCreateInstanceID(const StoredObjectLocation& location)
{
    if (location.serializedFileIndex == -1)
        return 0;
    if (IsInBlockFile(location))
        return int32_t(int64_t(m_BlockFirst) + 2 * location.localID);
    if (const int32_t* found = m_LocationToID.Find(location))
        return *found;
    // Tested before adding, so the sum cannot overflow; the last ID that can be given is
    // kLargestInstanceID itself.
    if (m_HighestID > kLargestInstanceID - 2)
    {
        ReportError("Out of instance IDs for stored objects: no new stored location can be given an instance ID.");
        return 0;
    }
    m_HighestID += 2;
    m_LocationToID.Set(location, m_HighestID);
    m_IDToLocation.Set(m_HighestID, location);
    return m_HighestID;
}

bool InstanceIDRemapper::Lookup(int32_t instanceID, StoredObjectLocation& location) const
{
    if (IsInBlock(instanceID))
    {
        location.serializedFileIndex = m_BlockFileIndex;
        // In a block that starts at 12, ID 16 gives local ID (16 - 12) / 2 = 2.
        location.localID = (int64_t(instanceID) - int64_t(m_BlockFirst)) / 2;
        return true;
    }
    const StoredObjectLocation* found = m_IDToLocation.Find(instanceID);
    if (found == nullptr)
    {
        location = StoredObjectLocation{};
        return false;
    }
    location = *found;
    return true;
}

void InstanceIDRemapper::SetMapping(int32_t instanceID, const StoredObjectLocation& location)
{
    // Both old partners have to go first. If ID 4 belongs to A and ID 6 to B, mapping 4 to B drops
    // A and 6 entirely, leaving no one-way entry behind.
    RemoveInstanceID(instanceID);
    if (const int32_t* oldID = m_LocationToID.Find(location))
    {
        // The old ID is read through a pointer into the other table, so that table's entry is
        // erased second.
        m_IDToLocation.Erase(*oldID);
        m_LocationToID.Erase(location);
    }
    m_LocationToID.Set(location, instanceID);
    m_IDToLocation.Set(instanceID, location);
}

void InstanceIDRemapper::RemoveInstanceID(int32_t instanceID)
{
    const StoredObjectLocation* found = m_IDToLocation.Find(instanceID);
    if (found == nullptr)
        return;
    // The found pointer refers into m_IDToLocation, so the location must be used before that
    // table's entry is erased.
    m_LocationToID.Erase(*found);
    m_IDToLocation.Erase(instanceID);
}

void InstanceIDRemapper::CollectMappingsOfFile(int32_t fileIndex, dynamic_array<StoredObjectLocation>& locations,
    dynamic_array<int32_t>& ids) const
{
    struct Mapping
    {
        int64_t localID;
        int32_t instanceID;
    };
    dynamic_array<Mapping> mappings(kMemTempAlloc);
    m_LocationToID.ForEach([&](const StoredObjectLocation& location, int32_t instanceID) {
        if (location.serializedFileIndex == fileIndex)
            mappings.push_back({location.localID, instanceID});
    });
    // The table is not visited in location order; the file index is the same for all, so the local
    // ID alone decides.
    std::sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) { return a.localID < b.localID; });
    locations.reserve(mappings.size());
    ids.reserve(mappings.size());
    for (const Mapping& mapping : mappings)
    {
        locations.push_back(StoredObjectLocation{fileIndex, mapping.localID});
        ids.push_back(mapping.instanceID);
    }
}

void InstanceIDRemapper::RemoveFile(int32_t fileIndex, dynamic_array<int32_t>& freedIDs)
{
    dynamic_array<StoredObjectLocation> locations(kMemTempAlloc);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Collected into copies first, so nothing is erased while ForEach walks the table. A reserved
    // block has no entries here and stays set.
    CollectMappingsOfFile(fileIndex, locations, ids);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        m_IDToLocation.Erase(ids[i]);
        m_LocationToID.Erase(locations[i]);
        freedIDs.push_back(ids[i]);
    }
}

void InstanceIDRemapper::CollectLoadedInstanceIDsOfFile(int32_t fileIndex, InstanceIDSet& ids) const
{
    const InstanceIDMap* objects = GetInstanceIDMap();
    if (objects == nullptr)
        return;
    m_LocationToID.ForEach([&](const StoredObjectLocation& location, int32_t instanceID) {
        if (location.serializedFileIndex == fileIndex && objects->FindValue(instanceID) != nullptr)
            ids.insert(instanceID);
    });
}

void InstanceIDRemapper::CollectInstanceIDsOfFile(int32_t fileIndex, InstanceIDSet& ids) const
{
    m_LocationToID.ForEach([&](const StoredObjectLocation& location, int32_t instanceID) {
        if (location.serializedFileIndex == fileIndex)
            ids.insert(instanceID);
    });
}

bool InstanceIDRemapper::ReserveBlock(int64_t highestLocalID, int32_t fileIndex, int32_t& first, int32_t& last)
{
    if (highestLocalID < 0)
        return false;
    // Computed wide: a block past the largest ID is refused instead of wrapping onto negative
    // (run-time) IDs.
    const int64_t blockFirst = int64_t(m_HighestID) + 2;
    // Dividing the remaining room avoids multiplying an unchecked local ID, which could overflow.
    // With no room left the quotient is negative, so even highestLocalID 0 is refused.
    if (highestLocalID > (int64_t(kLargestInstanceID) - blockFirst) / 2)
        return false;
    const int64_t blockLast = blockFirst + 2 * highestLocalID;
    m_BlockFirst = int32_t(blockFirst);
    m_BlockLast = int32_t(blockLast);
    m_BlockFileIndex = fileIndex;
    // Ordinary IDs continue after the block: with highest ID 10 and highestLocalID 3, the block is
    // 12 to 18 and the next new ID is 20.
    m_HighestID = m_BlockLast;
    first = m_BlockFirst;
    last = m_BlockLast;
    return true;
}

void InstanceIDRemapper::ClearBlock()
{
    // m_HighestID stays where the block left it, so the block's IDs are not handed out again.
    m_BlockFirst = 0;
    m_BlockLast = 0;
    m_BlockFileIndex = -1;
}

bool InstanceIDRemapper::IsInBlock(int32_t instanceID) const
{
    return m_BlockFileIndex != -1 && instanceID >= m_BlockFirst && instanceID <= m_BlockLast;
}
