#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"

InstanceIDRemapper::InstanceIDRemapper() = default;

bool InstanceIDRemapper::IsInBlockFile(const StoredObjectLocation& location) const
{
    // Only the local IDs the block was reserved for have block IDs; a larger one would land on
    // IDs handed out after the block.
    if (m_BlockFileIndex == -1 || location.serializedFileIndex != m_BlockFileIndex)
        return false;
    const int64_t blockHighestLocalID = (int64_t(m_BlockLast) - int64_t(m_BlockFirst)) / 2;
    return location.localID >= 0 && location.localID <= blockHighestLocalID;
}

int32_t InstanceIDRemapper::GetOrCreateInstanceID(const StoredObjectLocation& location)
{
    if (location.serializedFileIndex == -1)
        return 0;
    if (IsInBlockFile(location))
        return int32_t(int64_t(m_BlockFirst) + 2 * location.localID);
    const LocationToID::const_iterator found = m_LocationToID.find(location);
    if (found != m_LocationToID.end())
        return found->second;
    if (m_HighestID > kLargestInstanceID - 2)
    {
        ReportError("Out of instance IDs for stored objects: no new stored location can be given an instance ID.");
        return 0;
    }
    m_HighestID += 2;
    m_LocationToID.emplace(location, m_HighestID);
    m_IDToLocation.emplace(m_HighestID, location);
    return m_HighestID;
}

bool InstanceIDRemapper::Lookup(int32_t instanceID, StoredObjectLocation& location) const
{
    if (IsInBlock(instanceID))
    {
        location.serializedFileIndex = m_BlockFileIndex;
        location.localID = (int64_t(instanceID) - int64_t(m_BlockFirst)) / 2;
        return true;
    }
    const IDToLocation::const_iterator found = m_IDToLocation.find(instanceID);
    if (found == m_IDToLocation.end())
    {
        location = StoredObjectLocation{};
        return false;
    }
    location = found->second;
    return true;
}

void InstanceIDRemapper::SetMapping(int32_t instanceID, const StoredObjectLocation& location)
{
    RemoveInstanceID(instanceID);
    const LocationToID::iterator oldID = m_LocationToID.find(location);
    if (oldID != m_LocationToID.end())
    {
        m_IDToLocation.erase(oldID->second);
        m_LocationToID.erase(oldID);
    }
    m_LocationToID.emplace(location, instanceID);
    m_IDToLocation.emplace(instanceID, location);
}

void InstanceIDRemapper::RemoveInstanceID(int32_t instanceID)
{
    const IDToLocation::iterator found = m_IDToLocation.find(instanceID);
    if (found == m_IDToLocation.end())
        return;
    m_LocationToID.erase(found->second);
    m_IDToLocation.erase(found);
}

void InstanceIDRemapper::RemoveFile(int32_t fileIndex, dynamic_array<int32_t>& freedIDs)
{
    const LocationToID::iterator first = m_LocationToID.lower_bound(StoredObjectLocation{fileIndex, INT64_MIN});
    LocationToID::iterator last = first;
    while (last != m_LocationToID.end() && last->first.serializedFileIndex == fileIndex)
        ++last;
    for (LocationToID::iterator i = first; i != last; ++i)
    {
        if (i->first.serializedFileIndex != fileIndex)
            ReportError("i->first.serializedFileIndex != serializedFileIndex");
        m_IDToLocation.erase(i->second);
        freedIDs.push_back(i->second);
    }
    m_LocationToID.erase(first, last);
}

void InstanceIDRemapper::CollectLoadedInstanceIDsOfFile(int32_t fileIndex, InstanceIDSet& ids) const
{
    const InstanceIDMap* objects = GetInstanceIDMap();
    if (objects == nullptr)
        return;
    for (LocationToID::const_iterator i = m_LocationToID.lower_bound(StoredObjectLocation{fileIndex, INT64_MIN});
         i != m_LocationToID.end() && i->first.serializedFileIndex == fileIndex; ++i)
    {
        if (objects->FindValue(i->second) != nullptr)
            ids.insert(i->second);
    }
}

void InstanceIDRemapper::CollectInstanceIDsOfFile(int32_t fileIndex, InstanceIDSet& ids) const
{
    for (LocationToID::const_iterator i = m_LocationToID.lower_bound(StoredObjectLocation{fileIndex, INT64_MIN});
         i != m_LocationToID.end() && i->first.serializedFileIndex == fileIndex; ++i)
        ids.insert(i->second);
}

bool InstanceIDRemapper::ReserveBlock(int64_t highestLocalID, int32_t fileIndex, int32_t& first, int32_t& last)
{
    if (highestLocalID < 0)
        return false;
    // Computed wide: a block past the largest ID is refused instead of wrapping onto negative
    // (run-time) IDs.
    const int64_t blockFirst = int64_t(m_HighestID) + 2;
    if (highestLocalID > (int64_t(kLargestInstanceID) - blockFirst) / 2)
        return false;
    const int64_t blockLast = blockFirst + 2 * highestLocalID;
    m_BlockFirst = int32_t(blockFirst);
    m_BlockLast = int32_t(blockLast);
    m_BlockFileIndex = fileIndex;
    m_HighestID = m_BlockLast;
    first = m_BlockFirst;
    last = m_BlockLast;
    return true;
}

void InstanceIDRemapper::ClearBlock()
{
    m_BlockFirst = 0;
    m_BlockLast = 0;
    m_BlockFileIndex = -1;
}

bool InstanceIDRemapper::IsInBlock(int32_t instanceID) const
{
    return m_BlockFileIndex != -1 && instanceID >= m_BlockFirst && instanceID <= m_BlockLast;
}
